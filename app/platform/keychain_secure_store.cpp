#include "platform/keychain_secure_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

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

// One job for the keyring thread, described in plain values (made there, never here).
struct KeyringJob {
    enum class Kind { Read, Write, Remove };
    Kind kind;
    QString service;
    QString key;
    QString value;   // what a write keeps
};

QKeychain::Job *makeJob(const KeyringJob &wanted)
{
    switch (wanted.kind) {
    case KeyringJob::Kind::Read: {
        auto *job = new QKeychain::ReadPasswordJob(wanted.service);
        job->setKey(wanted.key);
        return job;
    }
    case KeyringJob::Kind::Write: {
        auto *job = new QKeychain::WritePasswordJob(wanted.service);
        job->setKey(wanted.key);
        job->setTextData(wanted.value);
        return job;
    }
    case KeyringJob::Kind::Remove:
        break;
    }
    auto *job = new QKeychain::DeletePasswordJob(wanted.service);
    job->setKey(wanted.key);
    return job;
}

// Runs `wanted` on the keyring thread; the outcome arrives on the calling thread.
QCoro::Task<KeyringOutcome> runOnKeyringThread(KeyringJob wanted)
{
    auto promise = std::make_shared<QPromise<KeyringOutcome>>();
    QFuture<KeyringOutcome> outcome = promise->future();
    promise->start();
    auto *context = new QObject;
    context->moveToThread(keyringThread());
    QMetaObject::invokeMethod(context, [context, promise, wanted = std::move(wanted)] {
        QKeychain::Job *job = makeJob(wanted);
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

// The folder's path with every link resolved, also for a folder not made yet (its nearest
// existing parent is resolved and the rest kept), so the name does not change once it exists.
QString canonicalFolder(const QString &path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            break;
        missing.prepend(info.fileName());
        existing = parent;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString &part : std::as_const(missing))
        resolved = QDir(resolved).filePath(part);
    return QDir::cleanPath(resolved);
}

SecretResult failure(const KeyringOutcome &outcome)
{
    return {false, std::nullopt, outcome.errorText};
}

} // namespace

KeychainSecureStore::KeychainSecureStore()
    : KeychainSecureStore(serviceNameFor(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                         QDir::homePath() + QStringLiteral("/.config")))
{
}

QString KeychainSecureStore::serviceNameFor(const QString &configFolder, const QString &defaultConfigFolder)
{
    const QString usual = QStringLiteral("Penvira_Ravevidi");
    if (configFolder.isEmpty())
        return usual;
    const QString folder = canonicalFolder(configFolder);
    if (!defaultConfigFolder.isEmpty() && folder == canonicalFolder(defaultConfigFolder))
        return usual;
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256);
    return usual + QLatin1Char('_') + QString::fromLatin1(digest.toHex().left(12));
}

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
    KeyringJob job{KeyringJob::Kind::Read, m_service, std::move(key), {}};
    // Into locals first: GCC 12 mishandles temporaries with captures inside a `co_await`.
    const KeyringOutcome outcome = co_await runOnKeyringThread(std::move(job));
    if (outcome.error == QKeychain::EntryNotFound)
        co_return SecretResult{true, std::nullopt, {}};
    if (outcome.error != QKeychain::NoError)
        co_return failure(outcome);
    co_return SecretResult{true, outcome.text, {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::write(QString key, QString value)
{
    KeyringJob job{KeyringJob::Kind::Write, m_service, std::move(key), std::move(value)};
    const KeyringOutcome outcome = co_await runOnKeyringThread(std::move(job));
    if (outcome.error != QKeychain::NoError)
        co_return failure(outcome);
    co_return SecretResult{true, std::nullopt, {}};
}

QCoro::Task<SecretResult> KeychainSecureStore::remove(QString key)
{
    KeyringJob job{KeyringJob::Kind::Remove, m_service, std::move(key), {}};
    const KeyringOutcome outcome = co_await runOnKeyringThread(std::move(job));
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
