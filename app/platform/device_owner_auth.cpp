/*
 * Answers both queries with false and each prompt with `Error` without ever suspending; it is not
 * `Refused`, because no owner was asked.
 */
#include "platform/device_owner_auth.h"

QCoro::Task<bool> UnsupportedDeviceOwnerAuth::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> UnsupportedDeviceOwnerAuth::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<DeviceAuthResult> UnsupportedDeviceOwnerAuth::authenticate(QString)
{
    co_return DeviceAuthResult{DeviceAuthResult::Outcome::Error, QStringLiteral("NotAvailable"),
                               QStringLiteral("Device-owner authentication is not available on this platform")};
}
