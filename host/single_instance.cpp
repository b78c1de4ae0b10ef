#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QThread>

#include <cerrno>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat: a link is never taken for the folder it points to (its target can change under us).
std::optional<struct stat> folderStatus(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

QString homeFolder(const QProcessEnvironment &environment, quint32 user)
{
    const QString home = environment.value(QStringLiteral("HOME"));
    if (QDir::isAbsolutePath(home))
        return home;
    if (const passwd *entry = ::getpwuid(uid_t(user)); entry != nullptr && entry->pw_dir != nullptr)
        return QFile::decodeName(entry->pw_dir);
    return {};
}

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName), m_lock(serverName + QStringLiteral(".lock")),
      m_peerUser(currentUser())
{
    // Held for as long as the instance runs: never stale by age, only when its process is gone.
    m_lock.setStaleLockTime(0);
}

quint32 SingleInstance::currentUser()
{
    return quint32(::geteuid());
}

QString SingleInstance::defaultServerName()
{
    const QString folder = privateFolder(QProcessEnvironment::systemEnvironment(), currentUser());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("penvira-ravevidi.socket"));
}

bool SingleInstance::isPrivateFolder(const QString &path, quint32 user)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const std::optional<struct stat> status = folderStatus(path);
    return status && S_ISDIR(status->st_mode) && status->st_uid == uid_t(user) && (status->st_mode & 07777) == 0700;
}

QString SingleInstance::privateFolder(const QProcessEnvironment &environment, quint32 user)
{
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (isPrivateFolder(runtime, user))
        return QDir::cleanPath(runtime);

    QString cache = environment.value(QStringLiteral("XDG_CACHE_HOME"));
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = homeFolder(environment, user);
        if (home.isEmpty())
            return {};
        cache = home + QStringLiteral("/.cache");
    }
    const QString folder = QDir::cleanPath(cache + QStringLiteral("/Penvira Ravevidi"));
    if (!QDir().mkpath(cache))
        return {};
    const QByteArray encoded = QFile::encodeName(folder);
    // Made with its final mode, never open for a moment; an existing one is checked below.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    const std::optional<struct stat> status = folderStatus(folder);
    if (!status || !S_ISDIR(status->st_mode) || status->st_uid != uid_t(user))
        return {};
    // The user's own folder with a looser mode (made by hand, or by an older start): tightened.
    if ((status->st_mode & 07777) != 0700 && ::chmod(encoded.constData(), 0700) != 0)
        return {};
    return isPrivateFolder(folder, user) ? folder : QString();
}

std::optional<quint32> SingleInstance::peerUser(const QLocalSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return std::nullopt;
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return std::nullopt;
    return quint32(credentials.uid);
}

bool SingleInstance::isExpectedPeer(const QLocalSocket &socket) const
{
    return peerUser(socket) == m_peerUser;
}

SingleInstance::Start SingleInstance::start(const QStringList &urls, std::chrono::milliseconds timeout)
{
    // Without a private folder there is no name another account could not take first.
    if (m_serverName.isEmpty())
        return Start::Alone;
    if (m_lock.isLocked() || m_lock.tryLock(0)) {
        listen();
        return Start::Serving;
    }
    return handOver(urls, timeout) ? Start::HandedOver : Start::Unreachable;
}

bool SingleInstance::handOver(const QStringList &urls, std::chrono::milliseconds timeout)
{
    if (m_serverName.isEmpty())
        return false;
    QByteArray message;
    for (const QString &url : urls)
        message += url.toUtf8() + '\n';

    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverName, QIODevice::WriteOnly);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        // The running instance may hold the lock and not listen yet.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    // A callback's code and state go to this user's own instance only.
    if (!isExpectedPeer(socket)) {
        socket.abort();
        return false;
    }
    socket.write(message);
    if (!message.isEmpty() && !socket.waitForBytesWritten(int(timeout.count())))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(timeout.count()));
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server != nullptr && m_server->isListening();
}

bool SingleInstance::listen()
{
    if (m_server == nullptr) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    if (m_server->isListening())
        return true;
    // Only the holder of the lock gets here, so a socket file that is there was left by an
    // instance that crashed.
    QLocalServer::removeServer(m_serverName);
    return m_server->listen(m_serverName);
}

QStringList SingleInstance::urlsOfMessage(const QByteArray &message)
{
    QStringList urls;
    for (const QByteArray &line : message.split('\n')) {
        if (!line.isEmpty())
            urls << QString::fromUtf8(line);
    }
    return urls;
}

void SingleInstance::accept()
{
    struct Message {
        QByteArray bytes;
        bool refused = false;
    };
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Another account must not hand this one a callback of its choosing (nor even wake it).
        if (!isExpectedPeer(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto message = std::make_shared<Message>();
        const auto take = [socket, message] {
            if (message->refused)
                return;
            message->bytes.append(socket->readAll());
            if (message->bytes.size() > maxMessageBytes) {
                message->refused = true;
                message->bytes.clear();
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, message, take] {
            take();
            socket->deleteLater();
            if (message->refused)
                return;
            emit urlsReceived(urlsOfMessage(message->bytes));
        });
    }
}
