// The capture sheet's camera area, painted as it is on every preview frame: a 1920 x 1080
// camera frame covering the area, with its overlay on top. Each part is one overlay; every frame
// must be painted in under 8 ms (the worst frame is judged; median and 95th printed beside it).
//   card: the document card frame (dimmed surround, corner marks, the glow once the document
//         is seen: cached, so only its first frame draws the blur), the status pill and the
//         countdown ring.
//   face: the selfie preview's face oval while scanning (veil, dashes, two turning arcs), while
//         a face is seen (ripples and the blurred glow) and while capturing (glow only). The
//         dashes are made once, in the first scanning frame, the two glows in the scanning
//         frames after it (one each); those frames are counted with the others, the first of
//         each look also reported apart.
#include "bench_support.h"

#include "auth/pages/driver_registration/document_capture_page.h"
#include "auth/pages/driver_registration/document_capture_state.h"
#include "auth/pages/driver_registration/face_oval_painter.h"
#include "platform/camera.h"

#include <QCoroTask>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

namespace {

// A camera frame with some detail in it, so drawing it scaled is real work.
QImage cameraFrame()
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient shade(0, 0, 1920, 1080);
    shade.setColorAt(0, QColor(40, 60, 80));
    shade.setColorAt(1, QColor(200, 180, 150));
    painter.fillRect(frame.rect(), shade);
    painter.setPen(QPen(Qt::white, 3));
    for (int x = 0; x < 1920; x += 48)
        painter.drawLine(x, 0, 1920 - x, 1080);
    return frame;
}

int card()
{
    Bench::useMemoryStores();
    QTemporaryDir pictures;
    const QString file = pictures.filePath(QStringLiteral("frame.png"));
    cameraFrame().save(file);
    Platform::setCamera(makeImageFileCamera(file));

    DriverRegistrationRecord record;
    DocumentCaptureState state(DocumentCaptureSteps::identityFront(), record, [] {}, [] {});
    QCoro::waitFor(state._initializeCamera());
    if (!state._isCameraInitialized || !state._cameraController) {
        std::printf("the picture camera did not start\n");
        return 1;
    }
    // The first frame arrives on a later turn, as a camera's would.
    for (int i = 0; i < 20 && state._cameraController->previewFrame().isNull(); ++i)
        QCoreApplication::processEvents();

    DocumentCameraArea area(&state);
    area.resize(1920, 1080);

    Bench::FrameRecorder scanning;
    scanning.change();
    for (int round = 0; round < 120; ++round)
        scanning.frame(&area, [&] { state._countdown = 0; });

    Bench::FrameRecorder countdown;
    state._isDocumentDetected = true;
    state._isCountingDown = true;
    for (int round = 0; round < 120; ++round) {
        if (round % 30 == 0)
            countdown.change();
        countdown.frame(&area, [&, round] { state._countdown = 5 - round / 30; });
    }
    state._isCountingDown = false;
    state._isDocumentDetected = false;

    Bench::checkFrames("card overlay while scanning, 1920x1080", scanning, 8);
    Bench::checkFrames("card overlay with glow and countdown, 1920x1080", countdown, 8);
    return Bench::exitCode();
}

// A selfie camera frame: a face-coloured oval on a dim background.
QImage faceCameraFrame()
{
    QImage frame(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient shade(0, 0, 1920, 1080);
    shade.setColorAt(0, QColor(0x5a, 0x4a, 0x3a));
    shade.setColorAt(1, QColor(0x1f, 0x2a, 0x33));
    painter.fillRect(frame.rect(), shade);
    painter.setBrush(QColor(0xd8, 0xb0, 0x90));
    painter.drawEllipse(QPointF(960, 540), 150, 200);
    return frame;
}

// The first frame of a look makes what is kept (glow, dashes, veil): it is the first after the
// change to that look and counts like the others.
Bench::FrameRecorder ovalFrames(bool faceDetected, bool capturing)
{
    const QImage camera = faceCameraFrame();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    // Written once now: the memory of a new image is handed out page by page on its first write.
    target.fill(Qt::transparent);
    const QSizeF size(1920, 1080);
    Bench::FrameRecorder recorder;
    recorder.change();
    for (int tick = 0; tick < 400; ++tick) {
        const qreal rotation = std::fmod(tick * 0.035, 2 * std::numbers::pi);
        const qreal ripple = std::fmod(tick / 108.0, 1.0);
        // The frame's CPU time, faults and waits beside its wall time, for the cost line.
        const Bench::FrameCost before = Bench::threadCostNow();
        const auto start = Bench::Clock::now();
        {
            QPainter painter(&target);
            painter.drawImage(QPointF(0, 0), camera);
            FaceOvalPainter(rotation, faceDetected && !capturing ? ripple : 0, faceDetected, capturing)
                .paint(painter, size);
        }
        const double ms = Bench::msSince(start);
        recorder.add(ms, Bench::costSince(before));
    }
    return recorder;
}

int face()
{
    Bench::checkFrames("1920x1080 frame, face oval scanning", ovalFrames(false, false), 8);
    Bench::checkFrames("1920x1080 frame, face seen (ripples, glow)", ovalFrames(true, false), 8);
    Bench::checkFrames("1920x1080 frame, capturing (glow)", ovalFrames(true, true), 8);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"card", card}, {"face", face}});
}
