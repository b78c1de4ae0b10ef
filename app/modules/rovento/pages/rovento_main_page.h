// The driver's main window frame: the resizable sidebar with the driver's user card, and beside
// it the page view with the five driver pages, each created once and kept while the window
// exists. Sheets of the pages open as the kit's panels at the window's right-hand edge: the
// window has no side panel of its own.
#pragma once

#include "modules/rovento/shell/main_page_state.h"
#include "shared/appearance/app_view.h"

class AiOrderSuggestions;
class ShellSidebar;
class SidebarResizeHandle;
class SwipePageView;

class RoventoMainPage final : public AppView {
    Q_OBJECT

public:
    explicit RoventoMainPage(QWidget *parent = nullptr);
    // Stops the position reports and the listeners, then the order suggestions, then the pages.
    ~RoventoMainPage() override;

    RoventoMainPageState *state() const { return m_state; }
    ShellSidebar *sidebar() const { return m_sidebar; }
    SidebarResizeHandle *resizeHandle() const { return m_handle; }
    SwipePageView *pageView() const { return m_pageView; }

protected:
    void retranslate() override;
    void appearanceChanged() override;

private:
    class HeldPageArea;
    void refresh();
    // Whether the pages keep their width while the sidebar moves (see HeldPageArea).
    bool holdsPageWidth() const;

    RoventoMainPageState *m_state;
    ShellSidebar *m_sidebar;
    SidebarResizeHandle *m_handle;
    SwipePageView *m_pageView;
    HeldPageArea *m_pageArea;
    AiOrderSuggestions *m_suggestions;
};
