// QR code scanning: a scanner shows what its camera sees and reports every QR code it reads.
//
// The owner starts and stops the scanner; frames are decoded on a worker thread, one at a time
// (a frame that arrives meanwhile is shown but not decoded), and each QR code read is reported
// with its text on the UI thread, once per frame that shows it, only while the scanner runs.
// Results always arrive on a later turn of the event loop, never inside the call that asked.
// `scanImageFile` reads a picture instead (for machines without a camera, or a code received
// as a file): it shows the picture and reports its codes the same way, running or not.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The QR codes in `image`, in the order the decoder found them; thread-safe.
QStringList decodeQrCodes(const QImage &image);

class QrScanner : public QObject {
    Q_OBJECT

public:
    enum class Failure { NoCamera, Camera, UnreadablePicture };
    Q_ENUM(Failure)

    explicit QrScanner(QObject *parent = nullptr);

    virtual void start() = 0;
    virtual void stop() = 0;
    bool isActive() const { return m_active; }

    void scanImageFile(const QString &path);

    // What the camera (or the scanned picture) shows now; null before the first frame.
    const QImage &preview() const { return m_preview; }

signals:
    void detected(const QString &text);
    void previewChanged();
    void activeChanged(bool active);
    // No camera, a camera that could not be opened or stopped working, or a picture file that
    // could not be read. The scanner is stopped after a camera failure.
    void failed(QrScanner::Failure failure);

protected:
    void setActive(bool active);
    // A camera frame: shown, and decoded unless a decode is under way.
    void offerFrame(const QImage &frame);

private:
    void setPreview(QImage image);
    // Reports `codes`; those of a camera frame only while the same run lasts.
    void report(const QStringList &codes, std::optional<quint64> run = std::nullopt);

    QImage m_preview;
    bool m_active = false;
    bool m_decoding = false;
    quint64 m_run = 0;   // counts starts and stops, so a decode of an earlier run is dropped
};

// The machine's cameras: makes scanners on the default camera.
class QrScanning {
public:
    virtual ~QrScanning() = default;
    virtual QrScanner *createScanner(QObject *parent);
};
