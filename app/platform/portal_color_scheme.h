// The desktop's light or dark preference, read the freedesktop way: `color-scheme` of
// `org.freedesktop.appearance` from the desktop portal's Settings interface on the session
// bus, followed through its `SettingChanged` signal. Qt 6.4 reads only the palette, which
// many desktops leave light in dark mode.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusVariant;
class QVariant;

class PortalColorScheme final : public QObject {
    Q_OBJECT

public:
    // Asks the portal on `bus` at once, without waiting for the answer.
    explicit PortalColorScheme(QDBusConnection bus, QObject *parent = nullptr);

    // The process-wide reader on the session bus, created (and asking) on first use.
    static PortalColorScheme &instance();

    // True for "prefer dark", false for "prefer light" or "no preference"; nothing while no
    // portal has answered (none runs, or the answer is still on its way): then the palette
    // decides.
    std::optional<bool> prefersDark() const { return m_prefersDark; }
    // The first question has had its answer (or its error).
    bool isSettled() const { return m_settled; }

    // What a `color-scheme` value says, unwrapped from the variants it travels in (`Read` wraps
    // it once more than `SettingChanged`): 1 prefers dark, any other number light; nothing for
    // a value that holds no number.
    static std::optional<bool> prefersDarkFrom(const QVariant &value);

signals:
    // The portal answered, or the desktop switched.
    void changed();
    // The first question was answered or failed (`isSettled`).
    void settled();

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(std::optional<bool> prefersDark);

    QDBusConnection m_bus;
    std::optional<bool> m_prefersDark;
    bool m_settled = false;
};
