// The merchant's main window frame: the resizable sidebar, the tab bar with its split view, the
// page area and the side panel in which every sheet opens.
#pragma once

#include "modules/ravevidi/shell/main_navigation_state.h"
#include "shared/appearance/app_view.h"

class DesktopPageArea;
class DesktopTabBar;
class ShellSidebar;
class SidebarResizeHandle;

class MainNavigationPage final : public AppView {
    Q_OBJECT

public:
    explicit MainNavigationPage(QWidget *parent = nullptr);

    MainNavigationPageState *state() const { return m_state; }
    ShellSidebar *sidebar() const { return m_sidebar; }
    SidebarResizeHandle *resizeHandle() const { return m_handle; }
    DesktopTabBar *tabBar() const { return m_tabBar; }
    DesktopPageArea *pageArea() const { return m_pageArea; }
    QWidget *sidePanel() const { return m_panel; }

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
    void _showDesktopTabActions(int position);

    MainNavigationPageState *m_state;
    ShellSidebar *m_sidebar;
    SidebarResizeHandle *m_handle;
    DesktopTabBar *m_tabBar;
    DesktopPageArea *m_pageArea;
    QWidget *m_panel = nullptr;
    QWidget *m_panelSlot;
    bool m_entryPlayed = false;
    bool m_panelDark = false;
};
