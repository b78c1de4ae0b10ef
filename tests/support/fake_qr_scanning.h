// QR scanners for tests: no camera; a test injects what the camera would have read.
#pragma once

#include "platform/qr_scanner.h"

#include <QList>
#include <QPointer>

class FakeQrScanner final : public QrScanner {
    Q_OBJECT

public:
    using QrScanner::QrScanner;

    void start() override;
    void stop() override;

    // As if the camera had read `text` in a frame (reported only while the scanner runs).
    void inject(const QString &text);
    // A camera frame: shown, and decoded for real.
    void showFrame(const QImage &frame) { offerFrame(frame); }
    // The camera fails: the scanner stops and reports it.
    void fail(Failure failure);

    int starts = 0;
    int stops = 0;
};

class FakeQrScanning final : public QrScanning {
public:
    QrScanner *createScanner(QObject *parent) override;

    // Installs a fresh fake as the platform's cameras and hands out a pointer to it.
    static FakeQrScanning *install();

    // The scanners made so far (null once deleted), and the latest.
    QList<QPointer<FakeQrScanner>> scanners;
    FakeQrScanner *last() const { return scanners.isEmpty() ? nullptr : scanners.last().data(); }
};
