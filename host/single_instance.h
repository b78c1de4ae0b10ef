// One running instance per user: a later start hands its URLs to it over a local socket.
//
// The socket lives in the user's runtime directory (mode 0700) and is itself open to the same
// user only, so no other account can pose as the running instance and receive a callback code.
#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>

class QLocalServer;

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);

    // <runtime directory>/penvira-ravevidi.socket
    static QString defaultServerName();

    // Gives `urls` (possibly none) to the running instance. True when one took them: this
    // process has nothing more to do.
    bool handOver(const QStringList &urls, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Becomes the running instance. False when the socket cannot be opened.
    bool listen();
    QString serverName() const { return m_serverName; }

    // Largest hand-over accepted: a few URLs, never a flood.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    // Another start handed these over (empty: it was started without a URL).
    void urlsReceived(const QStringList &urls);

private:
    void accept();

    QString m_serverName;
    QLocalServer *m_server = nullptr;
};
