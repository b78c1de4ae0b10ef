// Device-owner authentication for tests: a device that is supported (or not) and a prompt that
// passes, is refused, fails with a platform error, or waits until the test answers it.
#pragma once

#include "platform/device_owner_auth.h"

#include <QObject>
#include <QStringList>

class FakeDeviceOwnerAuth final : public QObject, public DeviceOwnerAuth {
    Q_OBJECT

public:
    enum class Answer { Pass, Refuse, Fail, Never };

    ~FakeDeviceOwnerAuth() override;

    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<DeviceAuthResult> authenticate(QString reason) override;

    // Installs a fresh fake as the platform's service and hands out a pointer to it.
    static FakeDeviceOwnerAuth *install();

    // Completes the prompts still waiting (those answered `Never`).
    void answerPending(Answer answer);
    int pendingPrompts() const { return m_pending; }

    bool supported = true;
    bool biometrics = true;
    Answer answer = Answer::Pass;
    QStringList reasons;   // every prompt's reason, in order
    int questions = 0;     // calls of isDeviceSupported and canCheckBiometrics

signals:
    void answered(DeviceAuthResult result);

private:
    static DeviceAuthResult resultOf(Answer answer);
    int m_pending = 0;
};
