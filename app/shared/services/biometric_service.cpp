/*
 * Asks the platform to confirm the device owner and keeps the user's choice to sign in that way.
 * Signing in first passes the stored choice and two device checks, then the shared `prompt`;
 * enabling and disabling write the choice after a passed prompt. The class holds no state of its
 * own: the preference store is the one thing these calls share.
 */
#include "shared/services/biometric_service.h"

#include "core/console.h"
#include "platform/device_owner_auth.h"
#include "platform/platform.h"
#include "platform/preference_store.h"

// GCC 12 mishandles a `co_await` inside an `if` condition (the frame leaks, or the awaiting
// coroutine is resumed after its awaited task is gone): awaited results go into locals first.

namespace {

// Read by `getLocalBiometricEnabled` and written on enabling and disabling. With a different text
// here, a choice stored earlier would read as off.
const QString enabledKey = QStringLiteral("biometric_enabled");

DeviceOwnerAuth &deviceAuth() { return Platform::deviceOwnerAuth(); }

QString platformError(const DeviceAuthResult &result) { return result.code + QStringLiteral(" - ") + result.message; }

// One prompt; a platform error is printed after `errorLine` and counts as false, like a refusal.
QCoro::Task<bool> prompt(QString reason, QString errorLine)
{
    // Both texts are taken by value, so they live in the coroutine's frame; `errorLine` is needed
    // again after this wait.
    const DeviceAuthResult result = co_await deviceAuth().authenticate(std::move(reason));
    if (result.outcome == DeviceAuthResult::Outcome::Error)
        consoleLine(errorLine + platformError(result));
    co_return result.authenticated();
}

} // namespace

QCoro::Task<bool> BiometricService::isDeviceSupported()
{
    const bool supported = co_await deviceAuth().isDeviceSupported();
    co_return supported;
}

bool BiometricService::getLocalBiometricEnabled()
{
    return Platform::preferences().boolean(enabledKey).value_or(false);
}

QCoro::Task<bool> BiometricService::isBiometricLoginAvailable()
{
    // The stored choice is checked first, so the device is not asked at all while the feature is
    // off.
    if (!getLocalBiometricEnabled())
        co_return false;
    const bool available = co_await deviceAuth().canCheckBiometrics();
    if (!available)
        co_return false;
    const bool supported = co_await deviceAuth().isDeviceSupported();
    co_return supported;
}

QCoro::Task<bool> BiometricService::authenticateForLogin()
{
    const bool available = co_await isBiometricLoginAvailable();
    if (!available)
        co_return false;
    const bool passed = co_await prompt(QStringLiteral("Use your biometric to sign in to your account"),
                                        QStringLiteral("PlatformException during biometric login: "));
    co_return passed;
}

QCoro::Task<bool> BiometricService::testBiometric()
{
    // There is no availability check before this prompt, and the stored choice plays no part; a
    // platform error is printed and comes back as false.
    const bool passed = co_await prompt(QStringLiteral("Test your biometric authentication"),
                                        QStringLiteral("Error during biometric test: "));
    co_return passed;
}

QCoro::Task<bool> BiometricService::enableBiometric()
{
    // Asks the device directly, since `isBiometricLoginAvailable` would answer false as long as
    // the preference is still off. Both answers are fetched before either is judged, so the
    // console line can show which one was missing.
    const bool available = co_await deviceAuth().canCheckBiometrics();
    const bool supported = co_await deviceAuth().isDeviceSupported();
    if (!available || !supported) {
        consoleLine(QStringLiteral("Biometric not available: isAvailable=") + consoleFlag(available)
                    + QStringLiteral(", isDeviceSupported=") + consoleFlag(supported));
        co_return false;
    }
    const bool passed = co_await prompt(QStringLiteral("Please verify your biometric to enable this feature"),
                                        QStringLiteral("PlatformException enabling biometric: "));
    if (!passed)
        co_return false;
    Platform::preferences().setBoolean(enabledKey, true);
    co_return true;
}

QCoro::Task<bool> BiometricService::disableBiometric()
{
    // Unlike enabling, this goes straight to the prompt. If the device can no longer authenticate,
    // the preference stays on, but `isBiometricLoginAvailable` still checks the device itself
    // before any sign-in prompt.
    const bool passed = co_await prompt(QStringLiteral("Please verify your biometric to disable this feature"),
                                        QStringLiteral("Error disabling biometric: "));
    if (!passed)
        co_return false;
    Platform::preferences().setBoolean(enabledKey, false);
    co_return true;
}
