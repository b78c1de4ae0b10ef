#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
}

QString SingleInstance::defaultServerName()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("penvira-ravevidi.socket"));
}

bool SingleInstance::handOver(const QStringList &urls, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    QByteArray message;
    for (const QString &url : urls)
        message += url.toUtf8() + '\n';
    socket.write(message);
    if (!message.isEmpty() && !socket.waitForBytesWritten(int(timeout.count())))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(timeout.count()));
    return true;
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
    if (m_server->listen(m_serverName))
        return true;
    // Left behind by an instance that crashed: nobody answered `handOver`, so it is stale.
    QLocalServer::removeServer(m_serverName);
    return m_server->listen(m_serverName);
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
            QStringList urls;
            for (const QByteArray &line : message->bytes.split('\n')) {
                if (!line.isEmpty())
                    urls << QString::fromUtf8(line);
            }
            emit urlsReceived(urls);
        });
    }
}
