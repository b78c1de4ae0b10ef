// What a QR scan and a shown QR code cost: decoding one camera frame (the scanner decodes one
// frame at a time, so this bounds how many frames per second are read), encoding a code, and
// formatting a typed IBAN. Every round counts (median and worst). Targets: a camera frame
// decoded within a frame of a 30 frames-a-second camera (33 ms), a code encoded and drawn
// within one 8 ms frame, a keystroke formatted in under 1 ms; exits non-zero on a miss.
#include "bench_support.h"
#include "platform/qr_scanner.h"
#include "shared/widgets/payment_input_formatters.h"
#include "shared/widgets/qr_code.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// `rounds` runs of `work`, in microseconds.
Bench::Series microseconds(int rounds, const std::function<void()> &work, double divisor = 1)
{
    Bench::Series times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Bench::Clock::now();
        work();
        times.add(Bench::msSince(start) * 1000.0 / divisor);
    }
    return times;
}

// A 1280 × 720 grey frame with a code of `text` in it, a third of the frame high.
QImage cameraFrame(const QString &text)
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(QColor(120, 120, 120));
    const QImage code = QrCode::encode(text)->toImage(240);
    QPainter(&frame).drawImage(QPoint(520, 240), code);
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString pickup = QStringLiteral(R"({"orderId":"ord_4711","code":"83920174","stop":2})");

    const QImage withCode = cameraFrame(pickup);
    QImage empty(1280, 720, QImage::Format_RGB32);
    empty.fill(QColor(120, 120, 120));
    if (decodeQrCodes(withCode) != QStringList{pickup}) {
        std::fprintf(stderr, "the frame's code was not read\n");
        return 1;
    }
    Bench::checkWorst("decode 1280x720 frame with a code", microseconds(50, [&] { decodeQrCodes(withCode); }), 33000, "us");
    Bench::checkWorst("decode 1280x720 frame without code", microseconds(50, [&] { decodeQrCodes(empty); }), 33000, "us");
    Bench::checkWorst("encode pickup code", microseconds(500, [&] { QrCode::encode(pickup); }), 8000, "us");
    Bench::checkWorst("encode and draw 400 px image", microseconds(500, [&] { QrCode::encode(pickup)->toImage(400); }), 8000, "us");

    IbanInputFormatter iban;
    const QString typed = QStringLiteral("FR1420041010050500013M02606");
    Bench::checkWorst("format one IBAN keystroke", microseconds(2000, [&] {
        TextEditingValue value;
        for (const QChar key : typed)
            value = iban.formatEditUpdate(value, {value.text + key, value.text.size() + 1});
    }, double(typed.size())), 1000, "us");
    return Bench::exitCode();
}
