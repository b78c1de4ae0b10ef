// Signing in with the device owner's biometrics (or the system's own fallback), and the
// user's choice to do so, kept in the preference `biometric_enabled`.
// Every operation answers a plain boolean and never raises: any failure is false. A failed or
// cancelled prompt never changes the preference.
#pragma once

#include <QCoroTask>

class BiometricService {
public:
    BiometricService() = delete;

    static QCoro::Task<bool> isDeviceSupported();
    // The preference `biometric_enabled` (absent: false).
    static bool getLocalBiometricEnabled();
    // The preference is on, biometrics can be checked and the device is supported.
    static QCoro::Task<bool> isBiometricLoginAvailable();
    // Prompts only when biometric login is available; false without a prompt otherwise.
    static QCoro::Task<bool> authenticateForLogin();
    // Prompts and answers the result; the preference is not touched.
    static QCoro::Task<bool> testBiometric();
    // Prompts when the device has biometrics; stores the preference on only on success.
    static QCoro::Task<bool> enableBiometric();
    // Prompts; stores the preference off only on success.
    static QCoro::Task<bool> disableBiometric();
};
