#include "modules/ravevidi/pages/main_navigation.h"

#include "modules/ravevidi/pages/merchant_pages.h"
#include "modules/ravevidi/shell/desktop_page_area.h"
#include "modules/ravevidi/shell/desktop_tab_bar.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/shell_sidebar.h"
#include "shared/widgets/sidebar_resize_handle.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_list_tile.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The glyphs of the tab actions, from the kit's icon font.
namespace TabActionIcons {
constexpr VelkaroIcon openTab{0xeaaa};     // a filled circle with a right arrow
constexpr VelkaroIcon splitLeft{0xe8ec};   // a rectangle split into columns
constexpr VelkaroIcon splitRight{0xe8f3};
constexpr VelkaroIcon exitSplit{0xe3c6};   // a plain rectangle
} // namespace TabActionIcons

} // namespace

MainNavigationPage::MainNavigationPage(QWidget *parent)
    : AppView(parent), m_state(new MainNavigationPageState(this)), m_sidebar(new ShellSidebar(this)),
      m_handle(new SidebarResizeHandle(this)), m_tabBar(new DesktopTabBar(this)),
      m_pageArea(new DesktopPageArea(&buildMerchantPage, this)), m_panelSlot(new QWidget(this)),
      m_panelSpace(new QWidget(this))
{
    setObjectName(QStringLiteral("MainNavigationPage"));
    setAutoFillBackground(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addWidget(m_handle);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("contentColumn"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_tabBar);
    column->addWidget(m_pageArea, 1);
    row->addWidget(content, 1);
    // The panel is placed by hand (placeSidePanel): beside the page it keeps a space of its
    // width in the row; over the page it shows only while a sheet is open.
    m_panelSlot->setObjectName(QStringLiteral("sidePanelSlot"));
    auto *panelLayout = new QVBoxLayout(m_panelSlot);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelSpace->setObjectName(QStringLiteral("sidePanelSpace"));
    row->addWidget(m_panelSpace);
    // Connected before the panel is built, so a closing sheet's focus is moved before its tab goes.
    connect(&PenviraDesktopSheetStackController::instance(), &PenviraDesktopSheetStackController::changed, this,
            &MainNavigationPage::sheetsChanged);

    MainNavigationPageState *state = m_state;
    connect(m_sidebar, &ShellSidebar::itemTapped, state, &MainNavigationPageState::_onBottomNavTapped);
    connect(m_handle, &SidebarResizeHandle::tapped, state, &MainNavigationPageState::tapResizeHandle);
    connect(m_handle, &SidebarResizeHandle::dragged, state, &MainNavigationPageState::dragResizeHandle);
    connect(m_handle, &SidebarResizeHandle::dragEnded, state, &MainNavigationPageState::endResizeDrag);
    connect(m_handle, &SidebarResizeHandle::hoverChanged, state, &MainNavigationPageState::setResizeHandleHovered);
    connect(m_tabBar, &DesktopTabBar::tabTapped, state, &MainNavigationPageState::_openDesktopTab);
    connect(m_tabBar, &DesktopTabBar::tabCloseTapped, state, &MainNavigationPageState::_closeDesktopTab);
    connect(m_tabBar, &DesktopTabBar::tabDropped, state, &MainNavigationPageState::_startDesktopSplit);
    connect(m_tabBar, &DesktopTabBar::addTapped, state, &MainNavigationPageState::addDesktopTab);
    connect(m_tabBar, &DesktopTabBar::tabActionsRequested, this, &MainNavigationPage::_showDesktopTabActions);
    connect(m_pageArea, &DesktopPageArea::dividerDragged, state, &MainNavigationPageState::dragSplitDivider);
    connect(state, &MainNavigationPageState::changed, this, &MainNavigationPage::refresh);

    placeSidePanel();
    refresh();
}

MainNavigationPage::~MainNavigationPage()
{
    // The panel goes with the window's children and says so: not to this half-gone window.
    disconnect(&PenviraDesktopSheetStackController::instance(), nullptr, this, nullptr);
}

bool MainNavigationPage::showPage(const QWidget *context, int index)
{
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (auto *window = qobject_cast<const MainNavigationPage *>(w)) {
            window->m_state->_onBottomNavTapped(index);
            return true;
        }
    }
    return false;
}

void MainNavigationPage::refresh()
{
    const bool light = AppSettings::instance().isLightMode(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, light ? Qt::white : Qt::black);
    setPalette(palette);

    SidebarLook look;
    look.isLight = light;
    look.expanded = m_state->sidebar.isExpandedLook();
    look.selectedIndex = m_state->tabs._selectedIndex;
    for (int i = 0; i < int(merchantPages().size()); ++i)
        look.items << NavItem{merchantPage(i).icon, merchantPage(i).selectedIcon, merchantPageLabel(i)};
    look.handle = m_state->userCardHandle();
    look.businessName = m_state->userCardBusinessName();
    look.initial = m_state->avatarInitial();
    look.avatar = m_state->avatarImage;
    m_sidebar->setLook(look);

    m_sidebar->animateToWidth(qRound(m_state->sidebar._sidebarWidth));
    placeSidePanel();   // the sidebar's width decides whether the panel fits beside the page

    m_handle->setLight(light);
    m_handle->setHovered(m_state->_isResizeHandleHovered);
    m_tabBar->sync(m_state->tabs, light);
    m_pageArea->sync(m_state->tabs, light);
    if (shownPage() != m_focusedPage)
        focusShownPage();
}

QWidget *MainNavigationPage::shownPage() const
{
    return m_pageArea->singlePage() ? m_pageArea->singlePage() : m_pageArea->leftPage();
}

// The page shown holds the focus, so its keys (F5 reloads) work without a click into it first.
void MainNavigationPage::focusShownPage()
{
    m_focusedPage = shownPage();
    if (m_focusedPage && isVisible())
        m_focusedPage->setFocus(Qt::OtherFocusReason);
}

void MainNavigationPage::sheetsChanged()
{
    const PenviraDesktopSheetStackController &stack = PenviraDesktopSheetStackController::instance();
    const int count = stack.count();
    // A sheet that closes with the focus would hand it on along the Tab chain, which draws a
    // keyboard ring on whatever comes next (a sidebar item): the page takes it instead.
    if (count < std::exchange(m_sheetCount, count)) {
        const QWidget *focus = QApplication::focusWidget();
        bool inOpenSheet = false;
        for (const auto &entry : stack.entries())
            inOpenSheet = inOpenSheet || (entry->child && (entry->child == focus || entry->child->isAncestorOf(focus)));
        if (focus == nullptr || (m_panelSlot->isAncestorOf(focus) && !inOpenSheet))
            focusShownPage();
    }
    placeSidePanel();
}

void MainNavigationPage::placeSidePanel()
{
    // Always there: while it exists, every sheet of every page opens in it as a tab.
    const bool dark = !AppSettings::instance().isLightMode(this);
    const int width = qRound(desktopRightPanelWidth(window()->width()));
    const double besidePanel = this->width() - m_state->sidebar._sidebarWidth - m_handle->width();
    m_panelOverlays = sidePanelOverlaysPage(besidePanel, width);
    m_panelSpace->setFixedWidth(m_panelOverlays ? 0 : width);
    m_panelSlot->setGeometry(this->width() - width, 0, width, height());
    // An empty panel over the page would only hide it.
    m_panelSlot->setVisible(!m_panelOverlays || PenviraDesktopSheetStackController::instance().count() > 0);
    m_panelSlot->raise();
    if (m_panel == nullptr) {
        if (std::exchange(m_buildingPanel, true))
            return;   // the new panel announces itself while it is being built
        m_panelDark = dark;
        m_panel = VelkaroBottomSheet::buildDesktopPanelHost(dark, width, m_panelSlot);
        m_buildingPanel = false;
        m_panel->setObjectName(QStringLiteral("desktopSidePanel"));
        m_panelSlot->layout()->addWidget(m_panel);
        return;
    }
    if (std::exchange(m_panelDark, dark) != dark || m_panel->width() != width)
        VelkaroBottomSheet::updateDesktopPanelHost(m_panel, dark, width);
}

void MainNavigationPage::_showDesktopTabActions(int position)
{
    // The sheet acts on the tab as it was when it opened; it may outlive the window's tab list.
    const int page = m_state->tabs.pageOf(position);
    const bool light = AppSettings::instance().isLightMode(this);
    QPointer<MainNavigationPageState> state(m_state);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("desktopTabActions"));
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const auto add = [&](VelkaroIcon icon, const char *title, std::function<void(MainNavigationPageState &)> action,
                         bool destructive = false) {
        auto *row = new VelkaroListTile(localizedText(QString::fromLatin1(title), QString::fromLatin1(title)), content);
        row->setIcon(icon);
        row->setDestructive(destructive);
        row->setOnTap([content, state, action] {
            VelkaroBottomSheet::close(content);
            if (state)
                action(*state);
        });
        rows->addWidget(row);
    };
    add(TabActionIcons::openTab, "Open Tab", [position, page](MainNavigationPageState &s) { s.openRecordedTab(position, page); });
    add(TabActionIcons::splitLeft, "Split Left", [position](MainNavigationPageState &s) { s.splitLeft(position); });
    add(TabActionIcons::splitRight, "Split Right", [position](MainNavigationPageState &s) { s.splitRight(position); });
    if (m_state->tabs._isDesktopSplit)
        add(TabActionIcons::exitSplit, "Exit Split Screen", [](MainNavigationPageState &s) { s.exitSplit(); });
    if (m_state->tabs.tabCount() > 1)
        add(VelkaroIcons::cancel, "Close Tab", [position](MainNavigationPageState &s) { s._closeDesktopTab(position); }, true);

    SheetOptions options;
    options.backgroundColor = light ? QColor(Qt::white) : QColor(Qt::black);
    VelkaroBottomSheet::show(this, content, options);
}

void MainNavigationPage::retranslate()
{
    refresh();
    m_sidebar->update();
}

void MainNavigationPage::appearanceChanged()
{
    refresh();
}

void MainNavigationPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    if (std::exchange(m_entryPlayed, true))
        return;
    focusShownPage();
    // After the first frame, as the window appears.
    QTimer::singleShot(0, m_sidebar, &ShellSidebar::playEntry);
}

void MainNavigationPage::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    placeSidePanel();
}
