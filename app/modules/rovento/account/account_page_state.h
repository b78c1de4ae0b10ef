// The state of the driver's account page and of every sheet opened from it: the driver's account
// data (one map the sections and sheets share), the reviews, the groups, the odometer entries,
// the waiting-time credits and settings, the header's visibility, and the entrance of the
// sections. The page is made anew on every visit; so is this state, which then loads
// everything again.
//
// Loading: the profile first (its identity from the preferences `username`, `rovento_username`,
// then the session's e-mail and name), then the earnings figures merged into it; the groups
// once the profile load has ended; the odometer entries, the waiting-time credits and the
// reviews at once beside it. A pull-to-refresh runs all five together and keeps the list on
// screen. A profile that cannot be had shows the fallback data (the session's name and e-mail,
// no id), never a spinner that stays; a failed figures load keeps the figures shown; a failed
// reviews load shows no reviews. Nothing is shown to the driver for a failed load.
//
// Answers are applied in the order their requests went out: an answer to an older request that
// arrives after a newer one's has been applied is dropped. Nothing is applied once the state is
// gone.
//
// Banners go out as `notice`; the page shows them while it exists.
#pragma once

#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/records/driver_account_data_record.h"
#include "shared/navigation/route_result.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QVariantAnimation;

class RoventoAccountPageState final : public QObject {
    Q_OBJECT

public:
    // Starts the loads on the next turn of the event loop (so whoever made the state is
    // listening by then). The sections' entrance is the page's (`PageEntrance`).
    explicit RoventoAccountPageState(QObject *parent = nullptr);
    ~RoventoAccountPageState() override;

    // --- the driver and the page ---
    DriverAccountData _userData;          // null until the first load has ended
    bool _isLoading = true;
    bool _isRefreshing = false;
    QList<QJsonObject> _userGroups;       // `DriverGroupRecord` maps
    QList<QJsonObject> _reviews;
    bool _isLoadingReviews = true;        // no reviews answer has arrived yet
    double _averageRating = 0;
    QList<QJsonObject> _waitingChargeCredits;
    QVariantAnimation *_headerAnimController;        // 600 ms, started at once
    QVariantAnimation *_headerVisibilityController;  // 300 ms; 1 shown, 0 hidden
    bool _isHeaderHidden = false;
    // Month key ("YYYY-MM") to {`startKm`, `endKm`}.
    QMap<QString, QJsonObject> _mileageEntries;
    // The driver's switches and waiting-time settings (filled by the app settings sheet).
    bool _notificationsEnabled = true;
    bool _locationSharing = true;
    bool _autoAcceptOrders = false;
    bool _showDock = true;
    bool _locationPermissionGranted = false;
    bool _settingsLoaded = false;
    int _waitingFreeMinutes = 15;
    double _waitingRatePerHour = 25.0;
    bool _waitingSettingsLoaded = false;

    // What the page shows now.
    enum class View { loading, noData, shown };
    View view() const;

    // --- loading ---
    // The pull-to-refresh: the five loaders together; ends when all of them have.
    QCoro::Task<void> _refreshAllData();
    // The profile into `_userData`, then the earnings figures merged into it.
    QCoro::Task<void> _loadUserData();
    // The session's name and e-mail as the data, without any id.
    void _setFallbackUserData();
    // The data taken whole from `GET /api/driver/user-data/{id}`, the delivery statistics
    // merged into it, then the groups; a failure keeps the data shown.
    QCoro::Task<void> _loadSpecificUserData(QString id);
    // The reviews from `GET /api/reviews/driver/{id}` (5 s at most).
    QCoro::Task<void> _loadReviews();
    // The registered loaders of the later parts (nothing while none is registered).
    QCoro::Task<void> _loadUserGroups();
    QCoro::Task<void> _loadMileageEntries();
    QCoro::Task<void> _loadWaitingChargeCredits();

    // --- sheets ---
    // The page's header leaves while a sheet that covers it is open; twice in a row does nothing.
    void _hideHeader();
    void _showHeader();
    // How a sheet's opener treats the page while the sheet is open.
    enum class SheetConvention {
        large,        // the header hidden and the shell's `bottomSheetOpenNotifier` raised
        headerOnly,   // the header hidden, the flag left alone (profile editor, carbon footprint)
    };
    // Applies `convention` now and undoes it when `sheet` completes, however it closes. The
    // shell's flag comes back even when the page has gone meanwhile; the header only while the
    // page exists.
    void whileSheetOpen(const RouteFuture &sheet, SheetConvention convention);

    // --- the profile photo (the photo sheet calls it with the new address, empty after a
    // removal) ---
    // Stores the address, asks the shell to reload its profile, and reloads the data.
    void _onProfileImageUpdated(const QString &url);

    // --- the profile editor (defined with the editor) ---
    // The editor's result taken into the data at once, then sent.
    void _saveProfileEdit(const QJsonObject &result);
    QCoro::Task<void> _updateProfileInDatabase(QJsonObject result);

    // --- sign-out ---
    // Forgets the session on this machine: every secret and every preference, then the session
    // in memory. Nothing goes to the backend. False (with a banner) when the secrets could not
    // be cleared; then nothing was forgotten.
    QCoro::Task<bool> _signOut();

    // The helper object of type T that a later part keeps its own fields in: found, or made
    // with this state (`T(RoventoAccountPageState &)`) and owned by it.
    template<typename T>
    T &part()
    {
        if (T *found = findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return *found;
        return *new T(*this);
    }

    // Requests still awaited by every account page, also by those already gone (whose answers
    // are then dropped): what a shutdown or a test waits for.
    static int loadsInFlight() { return s_loadsInFlight; }
    // Counts one load in `loadsInFlight` while it lives; the later parts' loaders hold one too.
    class RunningLoad {
    public:
        RunningLoad() { ++s_loadsInFlight; }
        ~RunningLoad() { --s_loadsInFlight; }
        RunningLoad(const RunningLoad &) = delete;
        RunningLoad &operator=(const RunningLoad &) = delete;
    };

signals:
    void changed();
    // A banner for the page.
    void notice(NotificationType type, const QString &message);

private:
    QCoro::Task<void> runRegistered(DriverAccountLoad slot);
    QCoro::Task<void> loadProfileThenGroups();
    void animateHeader(double to);

    // Request order of the whole-data answers (profile and user data) and of the figures merged
    // into them; what was applied last.
    int m_dataRequests = 0;
    int m_dataApplied = 0;
    int m_figuresRequests = 0;
    int m_figuresApplied = 0;
    int m_reviewRequests = 0;
    int m_reviewsApplied = 0;
    static inline int s_loadsInFlight = 0;
};
