#include "platform/keychain_secure_store.h"

#include "core/async/aside.h"

#include <QCoroSignal>
#include <QLibrary>
#include <qt6keychain/keychain.h>

namespace {

template<typename Job>
QCoro::Task<QKeychain::Error> run(Job *job)
{
    job->setAutoDelete(false);
    // Never the plain file QtKeychain can fall back to: a keyring that cannot be reached is a failure.
    job->setInsecureFallback(false);
    // A job may finish inside start() (a backend missing at once); starting it from the event
    // loop lets the await below connect to `finished` first.
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

SecretResult failure(const QKeychain::Job &job)
{
    return {false, std::nullopt, job.errorString()};
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
    // QtKeychain loads the Secret Service client (libsecret and GLib's GIO under it) on the UI
    // thread at the first job, where it costs the start-up a few milliseconds; loaded aside
    // first, the job finds it in memory.
    static bool preloaded = false;
    if (!std::exchange(preloaded, true))
        Async::runAside([] { QLibrary(QStringLiteral("secret-1"), 0).load(); });
}

const QStringList &KeychainSecureStore::knownKeys()
{
    static const QStringList keys{QStringLiteral("auth_token"), QStringLiteral("refresh_token"),
                                  QStringLiteral("two_factor_code")};
    return keys;
}

QCoro::Task<SecretResult> KeychainSecureStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    const QKeychain::Error error = co_await run(&job);
    if (error == QKeychain::EntryNotFound)
        co_return SecretResult{true, std::nullopt, {}};
    if (error != QKeychain::NoError)
        co_return failure(job);
    co_return SecretResult{true, job.textData(), {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    // Into a local first: GCC 12 mishandles a `co_await` inside a condition.
    const QKeychain::Error error = co_await run(&job);
    if (error != QKeychain::NoError)
        co_return failure(job);
    co_return SecretResult{true, std::nullopt, {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    const QKeychain::Error error = co_await run(&job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        co_return failure(job);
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
