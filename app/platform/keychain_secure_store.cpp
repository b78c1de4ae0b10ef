#include "platform/keychain_secure_store.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// What a finished job said, carried back from the keyring thread.
struct KeyringOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Every job runs on this thread: QtKeychain loads the Secret Service client (libsecret, and
// GLib's GIO under it) at its first job and then talks D-Bus and encrypts on the thread that
// started the job, which costs a start a dozen milliseconds the window would wait for. The
// thread runs an event loop of its own (libsecret answers through it) until the application
// ends.
QThread *keyringThread()
{
    static QThread *thread = nullptr;
    if (thread == nullptr) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        thread->start();
        qAddPostRoutine([] {
            thread->quit();
            thread->wait();
            delete std::exchange(thread, nullptr);
        });
    }
    return thread;
}

// Makes the job with `makeJob` and runs it on the keyring thread; the outcome arrives on the
// calling thread.
template<typename MakeJob>
QCoro::Task<KeyringOutcome> runOnKeyringThread(MakeJob makeJob)
{
    auto promise = std::make_shared<QPromise<KeyringOutcome>>();
    QFuture<KeyringOutcome> outcome = promise->future();
    promise->start();
    auto *context = new QObject;
    context->moveToThread(keyringThread());
    QMetaObject::invokeMethod(context, [context, promise, makeJob = std::move(makeJob)] {
        QKeychain::Job *job = makeJob();
        job->setParent(context);
        job->setAutoDelete(false);
        // Never the plain file QtKeychain can fall back to: a keyring that cannot be reached is a failure.
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, context, [context, promise](QKeychain::Job *done) {
            KeyringOutcome result{done->error(), done->errorString(), {}};
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                result.text = read->textData();
            promise->addResult(std::move(result));
            promise->finish();
            context->deleteLater();
        });
        job->start();
    }, Qt::QueuedConnection);
    co_return co_await outcome;
}

SecretResult failure(const KeyringOutcome &outcome)
{
    return {false, std::nullopt, outcome.errorText};
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

const QStringList &KeychainSecureStore::knownKeys()
{
    static const QStringList keys{QStringLiteral("auth_token"), QStringLiteral("refresh_token"),
                                  QStringLiteral("two_factor_code")};
    return keys;
}

QCoro::Task<SecretResult> KeychainSecureStore::read(QString key)
{
    const KeyringOutcome outcome = co_await runOnKeyringThread([service = m_service, key] {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    });
    if (outcome.error == QKeychain::EntryNotFound)
        co_return SecretResult{true, std::nullopt, {}};
    if (outcome.error != QKeychain::NoError)
        co_return failure(outcome);
    co_return SecretResult{true, outcome.text, {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::write(QString key, QString value)
{
    const KeyringOutcome outcome = co_await runOnKeyringThread([service = m_service, key, value] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        return job;
    });
    if (outcome.error != QKeychain::NoError)
        co_return failure(outcome);
    co_return SecretResult{true, std::nullopt, {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::remove(QString key)
{
    const KeyringOutcome outcome = co_await runOnKeyringThread([service = m_service, key] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    });
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        co_return failure(outcome);
    co_return SecretResult{true, std::nullopt, {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::clear()
{
    for (const QString &key : knownKeys()) {
        SecretResult result = co_await remove(key);
        if (!result.ok)
            co_return result;
    }
    co_return SecretResult{true, std::nullopt, {}};
}
