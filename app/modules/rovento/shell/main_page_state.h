// The state of the driver's main window: which of the five pages is shown, the sidebar's width
// and the driver's profile on its user card.
//
// While it exists it has the driver's position reported every 10 s, and it listens to the
// driver signals: a dock or sheet change redraws, a new active order on the map page closes
// the account page's sheet flag, a raised `refreshUserDataNotifier` loads the profile again,
// and a swipe request of the map page shows its neighbour. Created, it records the driver side
// as the last application used and loads the profile.
//
// The profile load asks for the stored user name's profile, else finds the stored e-mail in the
// user list; it never tells the driver when it fails: the card keeps what it shows (the
// signed-in name, or "Driver", and the initial) and the console says why. Loads may overlap;
// the last to end decides. Nothing is applied once the state is gone.
#pragma once

#include "modules/rovento/records/driver_profile_record.h"
#include "shared/navigation/sidebar_model.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class RoventoMainPageState final : public QObject {
    Q_OBJECT

public:
    // How long `_navigateToPage` with `animate` slides (ease-out cubic).
    static constexpr std::chrono::milliseconds pageSlide{280};

    explicit RoventoMainPageState(QObject *parent = nullptr);
    ~RoventoMainPageState() override;

    // Stops the position reports and removes the listeners from the driver signals, in that
    // order; once. The destructor does it when nobody did before.
    void dispose();

    int _currentIndex = 0;
    std::optional<DriverProfileRecord> _userData;
    SidebarModel sidebar;
    bool _resizeHandleHovered = false;
    // The avatar drawn from `profile_image`; null: the initial stands in.
    QImage avatarImage;

    double _sidebarWidth() const { return sidebar._sidebarWidth; }
    bool _sidebarCollapsed() const { return sidebar._isSidebarCollapsed; }
    double _lastExpandedSidebarWidth() const { return sidebar._sidebarExpandedWidth; }

    // The five sidebar entries with their labels in the language on screen.
    QList<NavItem> _navItems() const;

    // --- pages ---
    // Shows page `index` (0 to 4): nothing when it is shown already; otherwise the selection
    // moves at once, the page view jumps or slides there, and a selection haptic follows.
    void _navigateToPage(int index, bool animate = false);
    // A click on sidebar entry `index` (the entry gives the click's own haptic).
    void onSidebarItemClicked(int index);
    // The page view came to rest on `index`, after a swipe or a navigation.
    void onPageSettled(int index);
    // Whether the page view may be swiped: not while the map page is shown.
    bool swipeEnabled() const;

    // --- sidebar ---
    void tapResizeHandle();
    void dragResizeHandle(double dx);
    void endResizeDrag();
    void setResizeHandleHovered(bool hovered);
    // From the first drag step on the handle to the end of the drag.
    bool isResizeDragging() const { return m_resizeDragging; }

    // --- user card ---
    QString nameLine() const;
    QString avatarInitial() const;

    // The address to load a stored image reference from (base URL for paths).
    static QString _getImageUrl(const QString &reference);

    void _saveLastApp();
    // The profile, then its avatar.
    QCoro::Task<void> _loadUserData();
    // How many profile loads have ended, however they went.
    int userDataLoadsEnded() const { return m_loadsEnded; }

    // --- listeners on the driver signals ---
    void _onDockVisibilityChanged();
    void _onActiveOrderChanged();
    void _onRefreshUserData();
    void _onMapsBottomSwipeNavigation();

signals:
    void changed();
    // The page view is to show `index`, sliding when `animate`.
    void pageRequested(int index, bool animate);
    // A profile load has ended (`userDataLoadsEnded` counts them).
    void userDataLoadEnded();
    // The drag on the resize handle ended (after `changed`, when the end snapped the sidebar).
    void resizeDragEnded();

private:
    // Whether a step of the profile load ended it (with the profile or with an error), or the
    // load goes on with the next source.
    enum class Step { Ended, Continue };
    void applyUserData(std::optional<DriverProfileRecord> user);
    QCoro::Task<Step> loadByUsername(QString username, std::optional<QString> token);
    QCoro::Task<Step> loadByEmail(QString email, std::optional<QString> token);
    QCoro::Task<void> loadAvatar();
    void endLoad();

    QString m_avatarReference;   // the `profile_image` that `avatarImage` shows
    int m_loadsEnded = 0;
    bool m_disposed = false;
    bool m_resizeDragging = false;
};
