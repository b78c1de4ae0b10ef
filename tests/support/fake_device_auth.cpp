/*
 * Answers support questions from plain fields and prompts according to `answer`. A prompt set to
 * Never suspends on the answered() signal and counts as pending; answerPending() then sends one
 * result to all the prompts waiting at that moment.
 */
#include "support/fake_device_auth.h"

#include "platform/platform.h"

#include <QCoroSignal>

FakeDeviceOwnerAuth::~FakeDeviceOwnerAuth()
{
    // A prompt left waiting would keep its caller suspended for ever.
    if (m_pending > 0)
        answerPending(Answer::Refuse);
}

QCoro::Task<bool> FakeDeviceOwnerAuth::isDeviceSupported()
{
    ++questions;
    co_return supported;
}

QCoro::Task<bool> FakeDeviceOwnerAuth::canCheckBiometrics()
{
    ++questions;
    co_return biometrics;
}

DeviceAuthResult FakeDeviceOwnerAuth::resultOf(Answer answer)
{
    switch (answer) {
    case Answer::Pass:
        return {DeviceAuthResult::Outcome::Authenticated, {}, {}};
    case Answer::Fail:
        return {DeviceAuthResult::Outcome::Error, QStringLiteral("LockedOut"), QStringLiteral("Too many attempts")};
    // Never has no outcome of its own, so answerPending(Answer::Never) ends the waiting prompts as
    // refused.
    case Answer::Refuse:
    case Answer::Never:
        break;
    }
    return {DeviceAuthResult::Outcome::Refused, {}, {}};
}

QCoro::Task<DeviceAuthResult> FakeDeviceOwnerAuth::authenticate(QString reason)
{
    reasons << reason;
    if (answer != Answer::Never)
        co_return resultOf(answer);
    // Counted before suspending, so pendingPrompts() already includes this prompt while it waits.
    ++m_pending;
    const DeviceAuthResult result = co_await qCoro(this, &FakeDeviceOwnerAuth::answered);
    co_return result;
}

void FakeDeviceOwnerAuth::answerPending(Answer answer)
{
    // Reset before the signal: a caller that it resumes may prompt again, and that new prompt's
    // count must survive.
    m_pending = 0;
    emit answered(resultOf(answer));
}

FakeDeviceOwnerAuth *FakeDeviceOwnerAuth::install()
{
    auto fake = std::make_unique<FakeDeviceOwnerAuth>();
    FakeDeviceOwnerAuth *pointer = fake.get();
    Platform::setDeviceOwnerAuth(std::move(fake));
    return pointer;
}

#include "moc_fake_device_auth.cpp"
