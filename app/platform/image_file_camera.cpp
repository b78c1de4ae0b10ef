// The camera made of picture files (PENVIRA_CAMERA_IMAGES): one "camera" whose preview shows
// the pictures in name order, each for a few seconds, and whose stills are the picture shown.
#include "platform/camera.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "utils/image_decoding.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Long enough to hold a document still through a check and a countdown.
constexpr auto kImageFilePictureShown = 8s;

// A single file is taken whatever its extension; a folder gives only its own files with the listed
// ones, not those in subfolders. The order is by character, so "10.png" comes before "2.png".
QStringList pictureFilesAt(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile())
        return {info.absoluteFilePath()};
    if (!info.isDir())
        return {};
    QStringList files;
    const QDir folder(path);
    const QStringList names = folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                                QStringLiteral("*.png"), QStringLiteral("*.JPG"),
                                                QStringLiteral("*.JPEG"), QStringLiteral("*.PNG")},
                                               QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names)
        files << folder.absoluteFilePath(name);
    files.removeDuplicates();
    return files;
}

std::optional<QImage> readPictureFile(const QString &path)
{
    QFile file(path);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > ImageDecoding::maxEncodedBytes)
        return std::nullopt;
    return ImageDecoding::decode(file.readAll());
}

// Decodes its pictures once, at the start, and keeps them in memory. The timer then only moves
// `m_index`, which the preview and the stills share.
class ImageFileController final : public CameraController {
public:
    ImageFileController(const CameraDescription &description, QStringList files, QObject *parent)
        : CameraController(description, parent), m_files(std::move(files))
    {
        m_next.setInterval(Platform::clock().scaled(kImageFilePictureShown));
        connect(&m_next, &QTimer::timeout, this, [this] { showPicture(m_index + 1); });
    }
    // Has to happen here, while `m_next` and this class's `stopCamera()` still exist.
    ~ImageFileController() override { release(); }

    QCoro::Task<CameraResult> setFlashOff() override { co_return CameraResult{}; }

protected:
    // Unreadable files are skipped, and the start fails only when none is left. The first picture
    // is queued on the event loop because `offerFrame` drops frames until `initialize` has seen
    // this start succeed; shown directly from here it would be lost.
    QCoro::Task<CameraResult> startCamera() override
    {
        for (const QString &file : std::as_const(m_files)) {
            if (std::optional<QImage> picture = readPictureFile(file))
                m_pictures << *picture;
        }
        if (m_pictures.isEmpty())
            co_return CameraResult{QStringLiteral("None of the camera's pictures could be read")};
        // The first frame follows the start, as a real camera's would.
        QTimer::singleShot(0, this, [this] { showPicture(0); });
        // A single picture needs no timer and simply stays on screen.
        if (m_pictures.size() > 1)
            m_next.start();
        co_return CameraResult{};
    }

    QCoro::Task<CapturedPicture> captureStill() override
    {
        CapturedPicture picture;
        // `value` gives a null image for an index outside the list, which the check below turns
        // into an error.
        const QImage shown = m_pictures.value(m_index);
        QBuffer buffer(&picture.encoded);
        buffer.open(QIODevice::WriteOnly);
        // On failure the whole result is replaced, so bytes of a half-written JPEG do not go out
        // with the error.
        if (shown.isNull() || !shown.save(&buffer, "JPEG", 90))
            picture = CapturedPicture{{}, QStringLiteral("The picture could not be encoded")};
        co_return picture;
    }

    void stopCamera() override { m_next.stop(); }

private:
    void showPicture(qsizetype index)
    {
        // Keeps the remainder below from dividing by zero.
        if (m_pictures.isEmpty())
            return;
        // Wraps around: with three pictures, index 3 shows picture 0 again. The index is stored
        // before the frame is offered, so a still taken from a `previewFrameChanged` slot is the
        // picture just shown.
        m_index = index % m_pictures.size();
        offerFrame(m_pictures.at(m_index));
    }

    QStringList m_files;
    QList<QImage> m_pictures;
    qsizetype m_index = 0;
    QTimer m_next;
};

// The file list is fixed when the camera is made, so pictures added to the folder later do not
// appear; each controller reads the files' contents afresh at its own start.
class ImageFileCamera final : public Camera {
public:
    ImageFileCamera(QString path, QStringList files) : m_path(std::move(path)), m_files(std::move(files)) {}

protected:
    QCoro::Task<CameraList> queryCameras() override
    {
        co_return CameraList{{CameraDescription{m_path, QStringLiteral("Picture files"), CameraLens::External}}, {}};
    }
    CameraController *makeController(const CameraDescription &camera, QObject *parent) override
    {
        return new ImageFileController(camera, m_files, parent);
    }

private:
    QString m_path;
    QStringList m_files;
};

} // namespace

// Only names are looked at here. A folder whose pictures are all damaged still gives a camera, and
// the failure comes when its controller is started.
std::unique_ptr<Camera> makeImageFileCamera(const QString &path)
{
    QStringList files = pictureFilesAt(path);
    if (files.isEmpty())
        return nullptr;
    return std::make_unique<ImageFileCamera>(path, std::move(files));
}
