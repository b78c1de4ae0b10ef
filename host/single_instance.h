// One running instance per user: a later start hands its URLs to it over a local socket.
//
// Which process runs is decided by a lock file beside the socket, never by whether a listen
// happens to fail: two starts at the same moment get one running instance, and a live
// instance's socket is never taken away (only the lock holder removes a socket file, which is
// then one left by a crash). Socket and lock live in a folder of the user's alone: the runtime
// folder when it is one (owned by the user, mode 0700), else a folder of our own under the
// user's cache folder, made 0700 and checked the same way. A shared or relative place would
// let another local account take the name first and receive the sign-in callback's code, and
// let two starts from different working folders both run. The socket is open to the same user
// only, and each end checks the other's user id on every connection, so no other account can
// pose as the running instance nor hand it a callback of its own.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QProcessEnvironment;

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);

    // <private folder>/penvira-ravevidi.socket; empty when there is no private folder.
    static QString defaultServerName();

    // The folder for socket and lock: $XDG_RUNTIME_DIR when it is absolute and private to
    // `user`, else `$XDG_CACHE_HOME/Penvira Ravevidi` (without an absolute XDG_CACHE_HOME:
    // `$HOME/.cache/Penvira Ravevidi`), made 0700 when missing, tightened to 0700 when it is
    // the user's own with a looser mode. Empty when neither is private (for instance owned by
    // someone else, or a link).
    static QString privateFolder(const QProcessEnvironment &environment, quint32 user);
    // An absolute path naming a folder itself (not a link to one) owned by `user`, mode 0700.
    static bool isPrivateFolder(const QString &path, quint32 user);
    // The effective user id of this process.
    static quint32 currentUser();

    enum class Start {
        Serving,      // this process is the running instance (see isListening)
        HandedOver,   // the running instance took the URLs: this process has nothing more to do
        Unreachable,  // another process runs but did not answer in time, or is another user's
        Alone,        // no private place for the socket: runs on its own, reached by no other start
    };
    // Becomes the running instance, or hands `urls` (possibly none) to the one that runs,
    // waiting up to `timeout` for it to answer (it may be starting at this very moment).
    Start start(const QStringList &urls, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Gives `urls` to the running instance, trying again until `timeout` while nothing answers.
    // True when one took them; false at once when the one listening is another user.
    bool handOver(const QStringList &urls, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

    // Whether other starts can reach this one (start() gave Serving and the socket is open).
    bool isListening() const;
    QString serverName() const { return m_serverName; }

    // The URLs a hand-over carries: one per line, empty lines dropped.
    static QStringList urlsOfMessage(const QByteArray &message);

    // Largest hand-over accepted: a few URLs, never a flood.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    // The user id the other end of each connection must have (default: currentUser()).
    void setExpectedPeerUser(quint32 user) { m_peerUser = user; }
    // The user id at the other end of a connected socket; nothing when it cannot be told.
    static std::optional<quint32> peerUser(const QLocalSocket &socket);

signals:
    // Another start handed these over (empty: it was started without a URL).
    void urlsReceived(const QStringList &urls);

private:
    void accept();

    bool listen();

    bool isExpectedPeer(const QLocalSocket &socket) const;

    QString m_serverName;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    quint32 m_peerUser;
};
