/*
 * Scanners a test drives by hand: start and stop count their calls and switch the active state,
 * while inject and fail emit the signals.
 */
#include "support/fake_qr_scanning.h"

#include "platform/platform.h"

void FakeQrScanner::start()
{
    ++starts;
    setActive(true);
}

void FakeQrScanner::stop()
{
    ++stops;
    setActive(false);
}

void FakeQrScanner::inject(const QString &text)
{
    if (isActive())
        emit detected(text);
}

void FakeQrScanner::fail(Failure failure)
{
    // Marked inactive first, so slots connected to failed() find the scanner already stopped.
    setActive(false);
    emit failed(failure);
}

QrScanner *FakeQrScanning::createScanner(QObject *parent)
{
    auto *scanner = new FakeQrScanner(parent);
    scanners << scanner;
    return scanner;
}

FakeQrScanning *FakeQrScanning::install()
{
    auto scanning = std::make_unique<FakeQrScanning>();
    FakeQrScanning *fake = scanning.get();
    Platform::setQrScanning(std::move(scanning));
    return fake;
}
