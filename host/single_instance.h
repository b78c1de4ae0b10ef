// One running instance per user: a later start hands its URLs to it over a local socket.
//
// Which process runs is decided by a lock file beside the socket, never by whether a listen
// happens to fail: two starts at the same moment get one running instance, and a live
// instance's socket is never taken away (only the lock holder removes a socket file, which is
// then one left by a crash). The socket lives in the user's runtime directory (mode 0700) and
// is itself open to the same user only, so no other account can pose as the running instance
// and receive a callback code.
#pragma once

#include <QLockFile>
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

    enum class Start {
        Serving,      // this process is the running instance (see isListening)
        HandedOver,   // the running instance took the URLs: this process has nothing more to do
        Unreachable,  // another process runs but did not answer in time
    };
    // Becomes the running instance, or hands `urls` (possibly none) to the one that runs,
    // waiting up to `timeout` for it to answer (it may be starting at this very moment).
    Start start(const QStringList &urls, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Gives `urls` to the running instance, trying again until `timeout` while nothing answers.
    // True when one took them.
    bool handOver(const QStringList &urls, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Whether other starts can reach this one (start() gave Serving and the socket is open).
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // The URLs a hand-over carries: one per line, empty lines dropped.
    static QStringList urlsOfMessage(const QByteArray &message);

    // Largest hand-over accepted: a few URLs, never a flood.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    // Another start handed these over (empty: it was started without a URL).
    void urlsReceived(const QStringList &urls);

private:
    void accept();

    bool listen();

    QString m_serverName;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
