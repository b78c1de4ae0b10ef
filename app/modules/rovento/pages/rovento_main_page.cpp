#include "modules/rovento/pages/rovento_main_page.h"

#include "modules/rovento/pages/driver_pages.h"
#include "modules/rovento/shell/ai_order_suggestions.h"
#include "modules/rovento/shell/driver_shell_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/shell_sidebar.h"
#include "shared/widgets/sidebar_resize_handle.h"
#include "shared/widgets/swipe_page_view.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <functional>

// Where the page view stands beside the sidebar. While the sidebar moves (a drag on its handle,
// or its width animation after a tap) the pages keep the width they had and the area moves them
// with their pixels: Qt copies what is drawn to the new place (the area is opaque with static
// contents) and paints only the strip that comes into view, instead of laying out and painting
// the whole page at every step. Once the sidebar rests, the pages take the area's width again.
class RoventoMainPage::HeldPageArea final : public QWidget {
public:
    HeldPageArea(SwipePageView *view, std::function<bool()> holds, QWidget *parent)
        : QWidget(parent), m_view(view), m_holds(std::move(holds))
    {
        setObjectName(QStringLiteral("pageArea"));
        setAttribute(Qt::WA_StaticContents);
        // The strip beyond a held page shows the window's colour.
        setAutoFillBackground(true);
        view->setParent(this);
    }
    // Gives the pages the area's width unless they are held.
    void place()
    {
        const int width = m_holds() && m_view->width() > 0 ? m_view->width() : this->width();
        m_view->setGeometry(0, 0, width, height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    SwipePageView *m_view;
    std::function<bool()> m_holds;
};

RoventoMainPage::RoventoMainPage(QWidget *parent)
    : AppView(parent), m_state(new RoventoMainPageState(this)), m_sidebar(new ShellSidebar(this)),
      m_handle(new SidebarResizeHandle(this)), m_pageView(new SwipePageView(this)),
      m_pageArea(new HeldPageArea(m_pageView, [this] { return holdsPageWidth(); }, this))
{
    setObjectName(QStringLiteral("RoventoMainPage"));
    setAutoFillBackground(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);
    row->addWidget(m_handle);
    row->addWidget(m_pageArea, 1);
    for (int i = 0; i < DriverShell::pageCount; ++i)
        m_pageView->addPage(buildDriverPage(i, m_pageView));

    RoventoMainPageState *state = m_state;
    connect(m_sidebar, &ShellSidebar::itemTapped, state, &RoventoMainPageState::onSidebarItemClicked);
    connect(m_handle, &SidebarResizeHandle::tapped, state, &RoventoMainPageState::tapResizeHandle);
    connect(m_handle, &SidebarResizeHandle::dragged, state, &RoventoMainPageState::dragResizeHandle);
    connect(m_handle, &SidebarResizeHandle::dragEnded, state, &RoventoMainPageState::endResizeDrag);
    connect(m_handle, &SidebarResizeHandle::hoverChanged, state, &RoventoMainPageState::setResizeHandleHovered);
    connect(m_pageView, &SwipePageView::settled, state, &RoventoMainPageState::onPageSettled);
    connect(state, &RoventoMainPageState::pageRequested, m_pageView, [this](int index, bool animate) {
        m_pageView->showPage(index, animate ? RoventoMainPageState::pageSlide : std::chrono::milliseconds(0));
    });
    connect(state, &RoventoMainPageState::changed, this, &RoventoMainPage::refresh);
    // A drag that ends where the sidebar already rests lets the pages go at once; otherwise
    // the last step of the sidebar's animation does.
    connect(state, &RoventoMainPageState::resizeDragEnded, m_pageArea, &HeldPageArea::place);

    m_suggestions = new AiOrderSuggestions(this);
    refresh();
}

RoventoMainPage::~RoventoMainPage()
{
    m_state->dispose();
    // The state outlives this part of the window by a moment: nothing of it may redraw.
    disconnect(m_state, nullptr, this, nullptr);
    delete m_suggestions;
}

void RoventoMainPage::refresh()
{
    const bool light = AppSettings::instance().isLightMode(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, light ? Qt::white : Qt::black);
    setPalette(palette);

    SidebarLook look;
    look.isLight = light;
    look.expanded = m_state->sidebar.isExpandedLook();
    look.selectedIndex = m_state->_currentIndex;
    look.items = m_state->_navItems();
    look.handle = m_state->nameLine();
    look.businessName = localizedText(u"driverLabel", QStringLiteral("Driver"));
    look.initial = m_state->avatarInitial();
    look.avatar = m_state->avatarImage;
    look.avatarSize = 40;
    look.selectedLabelWeight = 600;
    m_sidebar->setLook(look);
    m_sidebar->animateToWidth(qRound(m_state->_sidebarWidth()));

    m_handle->setLight(light);
    m_handle->setHovered(m_state->_resizeHandleHovered);
    m_pageView->setSwipeEnabled(m_state->swipeEnabled());
}

bool RoventoMainPage::holdsPageWidth() const
{
    // The layout gives the sidebar its new width before the area beside it.
    return m_state->isResizeDragging() || m_sidebar->width() != m_sidebar->targetWidth();
}

void RoventoMainPage::retranslate()
{
    refresh();
}

void RoventoMainPage::appearanceChanged()
{
    refresh();
}
