// The merchant's main window frame: the resizable sidebar, the tab bar with its split view, the
// page area and the side panel in which every sheet opens.
#pragma once

#include "modules/ravevidi/shell/main_navigation_state.h"
#include "shared/appearance/app_view.h"

#include <QPointer>

class DesktopPageArea;
class DesktopTabBar;
class ShellSidebar;
class SidebarResizeHandle;

class MainNavigationPage final : public AppView {
    Q_OBJECT

public:
    explicit MainNavigationPage(QWidget *parent = nullptr);
    ~MainNavigationPage() override;

    MainNavigationPageState *state() const { return m_state; }
    ShellSidebar *sidebar() const { return m_sidebar; }
    SidebarResizeHandle *resizeHandle() const { return m_handle; }
    DesktopTabBar *tabBar() const { return m_tabBar; }
    DesktopPageArea *pageArea() const { return m_pageArea; }
    QWidget *sidePanel() const { return m_panel; }
    // Whether the side panel lies over the page (a window too narrow for both side by side).
    bool sidePanelOverlays() const { return m_panelOverlays; }

    // A page (or a sheet it opened) asks the window around it to show page `index`, as the
    // sidebar would. False when `context` is not inside a merchant window.
    static bool showPage(const QWidget *context, int index);

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeSidePanel();
    void sheetsChanged();
    QWidget *shownPage() const;
    void focusShownPage();
    void _showDesktopTabActions(int position);

    MainNavigationPageState *m_state;
    ShellSidebar *m_sidebar;
    SidebarResizeHandle *m_handle;
    DesktopTabBar *m_tabBar;
    DesktopPageArea *m_pageArea;
    QWidget *m_panel = nullptr;
    QWidget *m_panelSlot;
    QWidget *m_panelSpace;   // the panel's place in the row while it lies beside the page
    bool m_panelOverlays = false;
    int m_sheetCount = 0;
    bool m_buildingPanel = false;
    QPointer<QWidget> m_focusedPage;   // the page last given the focus
    bool m_entryPlayed = false;
    bool m_panelDark = false;
};
