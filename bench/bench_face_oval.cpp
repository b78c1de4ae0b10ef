// What the selfie preview's overlay costs per frame: a 1920 × 1080 camera frame painted with the
// face oval while scanning (veil, dashes, two turning arcs), while a face is seen (ripples and
// the blurred glow) and while capturing (glow only). The glow and the dashes are made once; the
// figure is taken with them made, as the preview meets them after its first frame. Target:
// 95th percentile under 8 ms per frame; exits non-zero on a miss.
#include "auth/pages/driver_registration/face_oval_painter.h"
#include "bench_support.h"

#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

QImage benchCameraFrame()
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

Bench::Series ovalFrames(bool faceDetected, bool capturing)
{
    const QImage camera = benchCameraFrame();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QSizeF size(1920, 1080);
    // The first frame makes what is kept (glow, dashes, veil); it is not what a frame costs.
    {
        QPainter painter(&target);
        FaceOvalPainter(0, 0.5, faceDetected, capturing).paint(painter, size);
    }
    int tick = 0;
    return Bench::timeRounds(400, [&] {
        const qreal rotation = std::fmod(tick * 0.035, 2 * std::numbers::pi);
        const qreal ripple = std::fmod(tick / 108.0, 1.0);
        ++tick;
        QPainter painter(&target);
        painter.drawImage(QPointF(0, 0), camera);
        FaceOvalPainter(rotation, faceDetected && !capturing ? ripple : 0, faceDetected, capturing).paint(painter, size);
    });
}

void judge(const char *name, const Bench::Series &series)
{
    std::printf("%s: %lld frames, median %.2f ms, 95th %.2f ms, worst %.2f ms\n", name, qlonglong(series.count()),
                series.median(), series.p95(), series.worst());
    Bench::check(qPrintable(QStringLiteral("%1, 95th percentile").arg(QString::fromUtf8(name))), series.p95(), 8, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    judge("1920x1080 frame, face oval scanning", ovalFrames(false, false));
    judge("1920x1080 frame, face seen (ripples, glow)", ovalFrames(true, false));
    judge("1920x1080 frame, capturing (glow)", ovalFrames(true, true));
    return Bench::exitCode();
}
