// Authentication of the device's owner: biometrics, or the system's own fallback, behind a
// prompt that shows the application's reason.
//
// Desktop Linux has no such service for applications, so the real layer says the device is
// not supported and every prompt fails with the code "NotAvailable".
#pragma once

#include <QCoroTask>
#include <QString>

struct DeviceAuthResult {
    enum class Outcome {
        Authenticated,
        Refused,   // the owner cancelled, or did not pass the check
        Error,     // the platform could not prompt; see code and message
    };
    Outcome outcome = Outcome::Refused;
    QString code;      // the platform's error code
    QString message;

    bool authenticated() const { return outcome == Outcome::Authenticated; }
};

class DeviceOwnerAuth {
public:
    virtual ~DeviceOwnerAuth() = default;

    // Whether the device can authenticate its owner at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Whether biometrics are enrolled and can be checked now.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    // Shows the system prompt with `reason` and waits for the owner.
    virtual QCoro::Task<DeviceAuthResult> authenticate(QString reason) = 0;
};

class UnsupportedDeviceOwnerAuth final : public DeviceOwnerAuth {
public:
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<DeviceAuthResult> authenticate(QString reason) override;
};
