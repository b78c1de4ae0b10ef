/*
 * Queues method calls by channel name and hands each to that channel's handler on a later event
 * loop turn. A channel object holds just a name and a messenger pointer, so two objects with the
 * same name and messenger reach the same handler. A handler installed after a send but before its
 * delivery still gets that call.
 */
#include "platform/method_channel.h"

MethodMessenger &MethodMessenger::instance()
{
    // Never deleted, so channels pointing at it stay valid during static destruction. Queued calls
    // run in the thread that first came here, because the object lives there.
    static auto *messenger = new MethodMessenger;
    return *messenger;
}

void MethodMessenger::setHandler(const QString &channel, QObject *context, Handler handler)
{
    if (!handler) {
        m_handlers.remove(channel);
        return;
    }
    m_handlers.insert(channel, Entry{context, std::move(handler)});
}

bool MethodMessenger::hasHandler(const QString &channel) const
{
    const auto it = m_handlers.constFind(channel);
    return it != m_handlers.cend() && it->context;
}

void MethodMessenger::send(const QString &channel, const QString &method, const QVariant &arguments)
{
    // The handler is looked up on delivery: one removed in between never sees the call.
    QMetaObject::invokeMethod(this, [this, channel, method, arguments] {
        const auto it = m_handlers.constFind(channel);
        if (it == m_handlers.cend())
            return;
        if (!it->context) {
            // A dead context is noticed at delivery; its entry stays in the table until then.
            m_handlers.remove(channel);
            return;
        }
        const Handler handler = it->handler;   // the handler may replace itself
        handler(method, arguments);
    }, Qt::QueuedConnection);
}

MethodChannel::MethodChannel(QString name, MethodMessenger &messenger)
    : m_name(std::move(name)), m_messenger(&messenger)
{
}

void MethodChannel::setMethodCallHandler(QObject *context, MethodMessenger::Handler handler) const
{
    m_messenger->setHandler(m_name, context, std::move(handler));
}

void MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    m_messenger->send(m_name, method, arguments);
}
