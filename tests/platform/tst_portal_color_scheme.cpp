// NEEDS_SESSION_BUS: runs on a private session bus, where it offers a stand-in desktop portal.
#include "platform/device_locale.h"
#include "platform/platform.h"
#include "platform/portal_color_scheme.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"

#include "support/fake_platform.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {
// The portal's bus name, its object path and the one settings group the fake knows. The fake is
// registered under the first two and refuses any group but the third.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
} // namespace

// The Settings interface of a desktop portal, answering as the real one does: `Read` wraps
// the value in one variant more than `SettingChanged`.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // What `Read` answers: by the rows below, 1 prefers dark, 2 prefers light and 0 states
    // nothing. Tests set it directly before they create a reader, and use `switchTo` when a
    // running reader has to hear of the change.
    uint colorScheme = 0;
    int reads = 0;

    // Stores the value before it announces it, so a `Read` made after the signal gives the same
    // answer. The value is wrapped once here, against twice in `Read`.
    void switchTo(uint scheme)
    {
        colorScheme = scheme;
        emit SettingChanged(appearance, QStringLiteral("color-scheme"), QDBusVariant(scheme));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        // `sendErrorReply` has already answered the call, so the empty value returned after it is
        // not sent.
        if (group != appearance || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // With 1, the reply is a variant holding a variant holding the uint 1. A reader that
        // unwraps only once finds a variant where it expects a number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

class TestPortalColorScheme : public QObject {
    Q_OBJECT

private:
    // One fake serves all the tests and keeps its last value, so each test sets `colorScheme`
    // before it relies on it.
    FakePortalSettings portal;
    // A connection needs a name to be constructed; this one is not connected until `initTestCase`
    // replaces it.
    QDBusConnection portalBus{QStringLiteral("unset")};

    // Takes or releases the bus name only. The object stays exported, so taking the name again is
    // enough to bring the portal back.
    void offerPortal(bool offered)
    {
        if (offered)
            QVERIFY(portalBus.registerService(portalService));
        else
            QVERIFY(portalBus.unregisterService(portalService));
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips every test of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run through with-session-bus.sh)");
        // A connection of its own, apart from the shared `sessionBus()` the readers use, so
        // questions and signals cross the bus as between two programs.
        portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        // The object is exported before the name is taken, so whoever sees the name also finds the
        // object.
        QVERIFY(portalBus.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        offerPortal(true);
    }

    void readsThePortalsPreference_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer dark") << 1u << true;
        QTest::newRow("prefer light") << 2u << false;
        // No preference reads as false, not as an empty optional: that one is kept for when there
        // is no portal to ask.
        QTest::newRow("no preference") << 0u << false;
    }
    void readsThePortalsPreference()
    {
        QFETCH(uint, scheme);
        QFETCH(bool, dark);
        portal.colorScheme = scheme;
        PortalColorScheme reader(QDBusConnection::sessionBus());
        QSignalSpy settled(&reader, &PortalColorScheme::settled);
        QVERIFY(!reader.isSettled());   // the question goes out without waiting
        QVERIFY(settled.wait());
        QCOMPARE(reader.prefersDark(), std::optional(dark));
    }

    void followsTheSettingChangedSignal()
    {
        portal.colorScheme = 2;
        PortalColorScheme reader(QDBusConnection::sessionBus());
        QSignalSpy changed(&reader, &PortalColorScheme::changed);
        // Lets the first answer arrive before the switch, so that it counts as a change of its
        // own.
        QTRY_COMPARE(reader.prefersDark(), std::optional(false));
        portal.switchTo(1);
        QTRY_COMPARE(reader.prefersDark(), std::optional(true));
        // The first answer (nothing to light) and the switch to dark.
        QCOMPARE(changed.count(), 2);
        // Another setting of the group, or another group, changes nothing.
        emit portal.SettingChanged(appearance, QStringLiteral("accent-color"), QDBusVariant(2u));
        emit portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                                   QDBusVariant(2u));
        portal.switchTo(2);   // signals arrive in order: the two above came first
        QTRY_COMPARE(reader.prefersDark(), std::optional(false));
        QCOMPARE(changed.count(), 3);
    }

    // A question that fails still settles the reader, and leaves it without a preference instead
    // of with "not dark".
    void withoutAPortalThePaletteDecides()
    {
        offerPortal(false);
        PortalColorScheme reader(QDBusConnection::sessionBus());
        QSignalSpy settled(&reader, &PortalColorScheme::settled);
        QVERIFY(settled.wait());
        QCOMPARE(reader.prefersDark(), std::nullopt);
        offerPortal(true);

        // No connection goes by this name, so there is nobody to ask and the reader is settled as
        // soon as it is constructed, before the event loop runs.
        PortalColorScheme offline{QDBusConnection(QStringLiteral("not connected"))};
        QVERIFY(offline.isSettled());
        QCOMPARE(offline.prefersDark(), std::nullopt);
    }

    void systemThemeFollowsTheDesktop()
    {
        FakePlatform::install();
        // Set after the fakes are installed, so that this locale is the one in place.
        Platform::setDeviceLocale(std::make_unique<DeviceLocale>());   // the real one, over the portal
        AppSettings::instance().resetForTesting();
        portal.colorScheme = 2;
        PortalColorScheme &process = PortalColorScheme::instance();
        QTRY_VERIFY(process.isSettled());
        QVERIFY(!Platform::deviceLocale().prefersDark());
        AppearanceController::instance().apply();
        QVERIFY(!AppearanceController::instance().isDark());

        portal.switchTo(1);
        // Nobody calls `apply()` here: the controller has to follow the portal's signal by itself.
        QTRY_VERIFY(AppearanceController::instance().isDark());
        QVERIFY(Platform::deviceLocale().prefersDark());

        AppSettings::instance().setSelectedTheme(QStringLiteral("Light"));   // a choice wins
        AppearanceController::instance().apply();
        // The portal still says dark, so only the selected theme can have made this light.
        QVERIFY(!AppearanceController::instance().isDark());
        AppSettings::instance().setSelectedTheme(QStringLiteral("System"));
    }
};

QTEST_MAIN(TestPortalColorScheme)
#include "tst_portal_color_scheme.moc"
