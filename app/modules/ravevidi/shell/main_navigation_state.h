// The state of the merchant's main window: the sidebar, the tabs and split view, and the
// business profile shown on the user card, loaded once per window.
#pragma once

#include "modules/ravevidi/records/ravevidi_profile_record.h"
#include "modules/ravevidi/shell/desktop_tab_model.h"
#include "shared/navigation/sidebar_model.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

class AppSettings;

class MainNavigationPageState final : public QObject {
    Q_OBJECT

public:
    // Listens to the settings and starts the profile load at once.
    explicit MainNavigationPageState(QObject *parent = nullptr);
    ~MainNavigationPageState() override;

    AppSettings &_settings;
    DesktopTabModel tabs;
    SidebarModel sidebar;
    std::optional<RavevidiProfileRecord> _userData;
    bool _isResizeHandleHovered = false;
    // The avatar drawn from `profilePic`; null: the initial stands in.
    QImage avatarImage;

    // --- sidebar ---
    void _onBottomNavTapped(int index);
    void tapResizeHandle();
    void dragResizeHandle(double dx);
    void endResizeDrag();
    void setResizeHandleHovered(bool hovered);

    // --- tabs and split view; each redraws when it changed something ---
    void addDesktopTab();
    void _openDesktopTab(int position);
    void _closeDesktopTab(int position);
    void _startDesktopSplit(int dragged, int target);
    // The tab actions sheet's entries, with the position and page recorded at its opening.
    void openRecordedTab(int position, int page);
    void splitLeft(int position);
    void splitRight(int position);
    void exitSplit();
    void dragSplitDivider(double dx, double width);

    // --- user card ---
    // "@" + the profile's `userName`, else the signed-in user's name, else "Ravevidi".
    QString userCardHandle() const;
    // The profile's business name, else "Ravevidi".
    QString userCardBusinessName() const;
    // The first letter of the signed-in user's name, upper-cased; "B" without one.
    QString avatarInitial() const;

    // The address of an avatar reference: a development backend's loopback host replaced by
    // the development machine's address, then "http…" as it is and anything else behind the
    // base URL, with no separator added. Empty for an empty reference.
    static QString _getImageUrl(const QString &reference);

    // The profile and then its avatar; once per window.
    QCoro::Task<void> _loadUserData();
    bool userDataLoadEnded() const { return m_userDataLoadEnded; }

signals:
    void changed();
    // The profile load has ended, however it went (the avatar included).
    void userDataLoaded();

private:
    void changedIf(bool changed);
    QCoro::Task<void> loadProfile();
    QCoro::Task<void> loadAvatar();

    bool m_userDataLoadEnded = false;
};
