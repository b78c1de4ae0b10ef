// Named one-way channels between the host program and the library.
//
// The host sends method calls (a method name and an argument) on a channel by name; the library
// installs a handler per channel. Calls arrive on a later turn of the event loop, never inside
// the sender's call, and nothing is answered: a call on a channel without a handler is dropped.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class MethodMessenger final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const QString &method, const QVariant &arguments)>;

    // The application's messenger, shared by the host and the library.
    static MethodMessenger &instance();

    // Installs the channel's handler (replacing any), called while `context` exists.
    // An empty handler removes it.
    void setHandler(const QString &channel, QObject *context, Handler handler);
    bool hasHandler(const QString &channel) const;
    void send(const QString &channel, const QString &method, const QVariant &arguments);

private:
    struct Entry {
        QPointer<QObject> context;
        Handler handler;
    };
    QHash<QString, Entry> m_handlers;
};

class MethodChannel {
public:
    explicit MethodChannel(QString name, MethodMessenger &messenger = MethodMessenger::instance());

    const QString &name() const { return m_name; }
    void setMethodCallHandler(QObject *context, MethodMessenger::Handler handler) const;
    // Sends the call and expects no answer.
    void invokeMethod(const QString &method, const QVariant &arguments = {}) const;

private:
    QString m_name;
    MethodMessenger *m_messenger;
};
