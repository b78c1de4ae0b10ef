// A sign-in in the system browser that ends at a URL of the application's own scheme.
//
// The browser opens the provider's authorization page; when the user has chosen, the
// provider's redirect page sends the browser to a "penvira-business:" URL. The desktop hands
// that URL to this program (a second start passes it on to the running one) and the host
// delivers it on the channel "penvira_ravevidi/oauth_callback". Only a URL of the scheme the
// session waits for completes it; one that arrives while no session waits is dropped.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

struct WebAuthenticationResult {
    std::optional<QUrl> callbackUrl;   // the whole callback URL
    QString error;                     // why the session ended without one; empty otherwise
};

class WebAuthentication {
public:
    virtual ~WebAuthentication() = default;

    // Opens `url` and waits for a callback URL of `callbackScheme`, at most `timeout`. One
    // session at a time: a new one ends the waiting one as cancelled.
    virtual QCoro::Task<WebAuthenticationResult> authenticate(QUrl url, QString callbackScheme,
                                                              std::chrono::milliseconds timeout) = 0;
    // Ends the waiting session as cancelled by the user (the browser cannot tell us it closed).
    virtual void cancel() = 0;
    virtual bool isWaiting() const = 0;
};

// The real session: the system browser through the platform's URL opener, the callback from
// the host's channel.
class BrowserWebAuthentication final : public QObject, public WebAuthentication {
    Q_OBJECT

public:
    BrowserWebAuthentication();

    QCoro::Task<WebAuthenticationResult> authenticate(QUrl url, QString callbackScheme,
                                                      std::chrono::milliseconds timeout) override;
    void cancel() override;
    bool isWaiting() const override { return m_waiting; }

    // A callback URL from the desktop. False (and dropped) when no session waits for its scheme.
    bool deliver(const QUrl &callbackUrl);

    // The callback URL the host's "onCode" call stands for: its `code`, `state` and `error`
    // items, in that order, on the given scheme.
    static QUrl callbackUrlFromChannel(const QString &scheme, const QVariant &arguments);

signals:
    // Delivered on a later turn of the event loop, so the waiting sign-in never resumes inside
    // the call that ended it.
    void ended(quint64 session, const WebAuthenticationResult &result);

private:
    void finish(WebAuthenticationResult result);

    quint64 m_session = 0;
    bool m_waiting = false;
    QString m_scheme;
    QTimer m_deadline;
};
