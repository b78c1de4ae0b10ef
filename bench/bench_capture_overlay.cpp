// The capture sheet's camera area, painted as it is on every preview frame: a 1920 x 1080
// camera frame covering the area, with its overlay on top. Each part is one overlay; a frame
// must be painted in under 8 ms at the 95th percentile.
//   card: the document card frame (dimmed surround, corner marks, the glow once the document
//         is seen: cached, so only its first frame draws the blur), the status pill and the
//         countdown ring.
#include "bench_support.h"

#include "auth/pages/driver_registration/document_capture_page.h"
#include "auth/pages/driver_registration/document_capture_state.h"
#include "platform/camera.h"

#include <QCoroTask>
#include <QPainter>
#include <QTemporaryDir>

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

    const auto report = [](const char *name, const Bench::FrameRecorder &recorder) {
        const Bench::Series &frames = recorder.frames();
        std::printf("%s: %lld frames, median %.2f ms, 95th %.2f ms, worst %.2f ms\n", name, qlonglong(frames.count()),
                    frames.median(), frames.p95(), frames.worst());
        Bench::check(qPrintable(QStringLiteral("%1, 95th percentile").arg(QString::fromUtf8(name))), frames.p95(), 8, "ms");
    };
    report("card overlay while scanning, 1920x1080", scanning);
    report("card overlay with glow and countdown, 1920x1080", countdown);
    return Bench::exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    return Bench::runParts(argc, argv, {{"card", card}});
}
