// What the driver's app settings sheet does on the account page's state (whose fields
// `_notificationsEnabled` ... `_waitingSettingsLoaded` it reads and writes): the three driver
// switches and the Motion Dock switch, stored as booleans of their own and read once per page;
// the location permission and its request; the waiting-time settings on the backend; and the
// clearing of the navigation's saved sessions. The display settings are `AppSettings`' own.
//
// Kept in `page.part<DriverAppSettingsState>()`: it lives as long as the page's state, so a
// sheet closed while a load runs still gets its values onto the page, and a page gone drops
// them. Every awaited step checks that the state still exists; every request counts in
// `RoventoAccountPageState::loadsInFlight`.
//
// The driver is named by `NavigationModalState::_getDriverId`; without an id nothing is sent
// and the rows keep their values. The waiting rate is US dollars, on the backend and here; the
// rows show it in the chosen currency. No banner comes from the waiting settings: a failure
// only writes a console line, and an edit stays on screen whether or not its save arrived.
// Clearing tells its outcome as a banner (`notice`): success only on a 2xx answer.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class RoventoAccountPageState;

class DriverAppSettingsState final : public QObject {
    Q_OBJECT

public:
    explicit DriverAppSettingsState(RoventoAccountPageState &page);

    // The preference keys of the four switches.
    static inline const QString notificationsKey = QStringLiteral("notificationsEnabled");
    static inline const QString locationSharingKey = QStringLiteral("locationSharing");
    static inline const QString autoAcceptKey = QStringLiteral("autoAcceptOrders");
    static inline const QString showDockKey = QStringLiteral("showDock");

    // Reads the four switches once per page (marked read before reading, so a failed read is
    // not repeated), hands the dock's value to the shell, then checks the permission.
    QCoro::Task<void> _ensureSettingsLoaded();
    // The switch rows: the field at once, then stored.
    void setNotificationsEnabled(bool on);
    void setAutoAcceptOrders(bool on);
    void setShowDock(bool on);
    // Switched on, it asks for the permission first and stays off without it.
    QCoro::Task<void> setLocationSharing(bool on);
    void _saveSettingPref(const QString &key, bool value);

    QCoro::Task<void> _settingsCheckLocationPermission();
    // Asks for the permission where it can be asked; a permission refused for good opens the
    // system's page of the application instead.
    QCoro::Task<void> _settingsRequestLocationPermission();
    // The PERMISSIONS row's tap: the request, then a fresh check.
    QCoro::Task<void> requestThenCheckPermission();

    // GET of the waiting settings, until one answer has been taken.
    QCoro::Task<void> _loadWaitingTimeSettings();
    // PUT of the two values on screen.
    QCoro::Task<void> _saveWaitingTimeSettings();
    // The edit sheets' saves: a value within its bounds is taken and saved; any other text
    // changes nothing (false).
    bool saveFreeMinutesText(const QString &text);
    bool saveRatePerHourText(const QString &text);

    // After the driver confirmed: the three navigation keys removed, then the backend's
    // sessions deleted (10 s at most); the outcome as a banner.
    QCoro::Task<void> clearNavigationData();

    // The three navigation keys, in the order they are removed.
    static QStringList navigationKeys();

signals:
    // A field changed: the open sheet redraws.
    void changed();

private:
    RoventoAccountPageState *page() const { return m_page; }

    QPointer<RoventoAccountPageState> m_page;
    bool m_waitingLoadRunning = false;   // one GET at a time, however often the sheet redraws
    bool m_saveRunning = false;
    bool m_saveAgain = false;            // an edit arrived while a save was under way
};
