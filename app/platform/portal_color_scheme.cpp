/*
 * Keeps the desktop's dark preference up to date from the portal. The constructor subscribes to
 * changes and sends one asynchronous read; both answers pass through the same conversion and then
 * the same update step, which stores the value and signals a difference. Until a usable value
 * arrives the preference stays empty.
 */
#include "platform/portal_color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// `Read` answers the value wrapped in one variant more than `SettingChanged` does; unwrap both.
QVariant unwrapped(QVariant value)
{
    // Peels one wrapper per round and stops at the first plain value: a number inside two variants
    // takes two rounds. The limit bounds the work on deeper nesting.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>())
            value = qdbus_cast<QDBusVariant>(value.value<QDBusArgument>()).variant();
        else
            break;
    }
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) {
        // Settled without a signal, since nobody can be connected while the constructor runs;
        // callers check the flag first.
        m_settled = true;
        return;
    }
    // Subscribed before the read is sent, so a switch in between is not missed.
    m_bus.connect(service, path, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        // Deferred because the watcher is still emitting its signal here.
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // No portal, or one without the key: the palette keeps deciding.
        if (!reply.isError())
            apply(prefersDarkFrom(QVariant::fromValue(reply.value())));
        // Set after the value is applied, so a listener to `settled` already sees the preference.
        m_settled = true;
        emit settled();
    });
}

PortalColorScheme &PortalColorScheme::instance()
{
    static auto *reader = new PortalColorScheme(QDBusConnection::sessionBus());
    return *reader;
}

void PortalColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal reports changes of other settings too, so both group and key must match.
    if (group == appearanceGroup && key == colorSchemeKey)
        apply(prefersDarkFrom(value.variant()));
}

std::optional<bool> PortalColorScheme::prefersDarkFrom(const QVariant &value)
{
    bool ok = false;
    // `ok` separates a real 0, which means no preference, from a value that is no number.
    const uint scheme = unwrapped(value).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // 0 no preference, 1 prefer dark, 2 prefer light.
    return scheme == 1;
}

void PortalColorScheme::apply(std::optional<bool> prefersDark)
{
    // An unreadable value keeps the last known one. A first answer of light still differs from the
    // empty state and is signalled.
    if (!prefersDark || m_prefersDark == prefersDark)
        return;
    // Stored before the signal, so slots that ask at once get the new value.
    m_prefersDark = prefersDark;
    emit changed();
}
