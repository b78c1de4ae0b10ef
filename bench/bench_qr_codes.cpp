// What a QR scan and a shown QR code cost: decoding one camera frame (the scanner decodes one
// frame at a time, so this bounds how many frames per second are read), encoding a code, and
// formatting a typed IBAN.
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

using Clock = std::chrono::steady_clock;

// The median of `rounds` runs of `work`, in microseconds.
double medianMicroseconds(int rounds, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    std::printf("decode 1280x720 frame with a code:   %8.0f us\n",
                medianMicroseconds(50, [&] { decodeQrCodes(withCode); }));
    std::printf("decode 1280x720 frame without code:  %8.0f us\n",
                medianMicroseconds(50, [&] { decodeQrCodes(empty); }));
    std::printf("encode pickup code:                  %8.1f us\n",
                medianMicroseconds(500, [&] { QrCode::encode(pickup); }));
    std::printf("encode and draw 400 px image:        %8.1f us\n",
                medianMicroseconds(500, [&] { QrCode::encode(pickup)->toImage(400); }));

    IbanInputFormatter iban;
    const QString typed = QStringLiteral("FR1420041010050500013M02606");
    std::printf("format one IBAN keystroke:           %8.2f us\n", medianMicroseconds(2000, [&] {
                    TextEditingValue value;
                    for (const QChar key : typed)
                        value = iban.formatEditUpdate(value, {value.text + key, value.text.size() + 1});
                }) / typed.size());
    return 0;
}
