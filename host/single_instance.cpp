#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent), m_serverName(serverName), m_lock(serverName + QStringLiteral(".lock"))
{
    // Held for as long as the instance runs: never stale by age, only when its process is gone.
    m_lock.setStaleLockTime(0);
}

QString SingleInstance::defaultServerName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("penvira-ravevidi.socket"));
}

SingleInstance::Start SingleInstance::start(const QStringList &urls, std::chrono::milliseconds timeout)
{
    if (m_lock.isLocked() || m_lock.tryLock(0)) {
        listen();
        return Start::Serving;
    }
    return handOver(urls, timeout) ? Start::HandedOver : Start::Unreachable;
}

bool SingleInstance::handOver(const QStringList &urls, std::chrono::milliseconds timeout)
{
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
