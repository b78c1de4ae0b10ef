/*
 * Builds the driver's order screen once, then brings it into line with the state object in one
 * pass that can be repeated at will. The constructor makes the header, one tab page per filter and
 * the floating start button, then connects signals and hooks; the language pass comes last because
 * it creates the tab strip and ends in the first full refresh. Taps go to the state or its hooks,
 * and the state's change signal leads back to the refresh. A tab choice and a finished swipe both
 * write the selected index and the page position into the state, so strip, pages and filter agree.
 */
#include "modules/rovento/pages/rovento_orders_page.h"

#include "modules/rovento/pages/driver_order_icons.h"
#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/orders_tools_hooks.h"
#include "modules/rovento/pages/request_sheet_hooks.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/transform_effect.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/swipe_page_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int pageMaxWidth = 800;
constexpr auto tabSlideDuration = 300ms;
// The position in this array is the tab index: the constructor makes one page per entry, the
// labels follow the same order, and the refresh takes index 3 as the requests tab. Index 1, for
// instance, is "delivered" here and "Delivered" in the strip. Moving an entry means changing those
// places too.
const QString tabFilters[] = {u"open"_s, u"delivered"_s, u"all"_s, u"requests"_s};

// The open count's pill: green from one order on, else the ink.
class OpenCountChip final : public QWidget {
public:
    explicit OpenCountChip(QWidget *parent) : QWidget(parent) {}
    // The text inside the chip picks its colour from this count, so the refresh sets the count
    // before it writes the text.
    void setCount(int count)
    {
        m_count = count;
        update();
    }
    int count() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_count >= 1 ? AccentColors::systemGreen : VelkaroTheme::ink(VelkaroTheme::isLight(this)));
        // A radius of half the height makes both ends full half circles: a chip 30 high is rounded
        // by 15.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    int m_count = 0;
};

// Read again at each language change, because the strip takes its labels only when it is built.
QStringList tabLabels()
{
    return {localizedText(u"openLabel", u"Open"_s), localizedText(u"delivered", u"Delivered"_s),
            localizedText(u"allLabel", u"All"_s), u"Requests"_s};
}

} // namespace

// The order matters here: the tabs, the start button and the connections must exist before the
// hooks are installed and the texts are set, because the refresh at the end touches them.
RoventoOrdersPage::RoventoOrdersPage(QWidget *parent)
    : AppView(parent), m_state(new RoventoOrdersPageState(this))
{
    setObjectName(u"RoventoOrdersPage"_s);
    setAutoFillBackground(true);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    column->setObjectName(u"ordersColumn"_s);
    column->setMaximumWidth(pageMaxWidth);
    // The stretches on both sides take only what the column cannot use. In a window 1000 wide the
    // column stops at 800 and is centred with about 100 on each side; in a narrower one it takes
    // the full width.
    outer->addStretch();
    outer->addWidget(column, 100);
    outer->addStretch();
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 0);
    layout->setSpacing(16);

    // --- the header ---
    m_header = new QWidget(column);
    m_header->setObjectName(u"ordersHeader"_s);
    // This effect lives only until the entrance animation has finished; after that the pointer is
    // null and must be tested before use.
    m_headerEffect = new TransformEffect(m_header, 60);
    m_header->setGraphicsEffect(m_headerEffect);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(12);
    m_title = new VelkaroText(QString(), VelkaroText::inkStyle(34, 700, 1.0, -0.5), m_header);
    m_subtitle = new VelkaroText(QString(), VelkaroText::inkStyle(15, 400, 0.5), m_header);
    headerColumn->addWidget(m_title);
    headerColumn->addWidget(m_subtitle);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    auto *chip = new OpenCountChip(m_header);
    chip->setObjectName(u"openCountChip"_s);
    // Held as a plain widget because the chip's class is known only in this source file. The
    // refresh casts it back, so nothing but an OpenCountChip may be stored here.
    m_openChip = chip;
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(14, 6, 14, 6);
    // The text is white on the green pill in both themes. At a count of zero it is white in the
    // light theme and black in the dark one, to stand out from the ink. The captured chip is the
    // text's parent, so it outlives the function.
    m_openText = new VelkaroText(QString(), [chip](const QWidget *) {
        VelkaroTextStyle style;
        style.size = 14;
        style.weight = 700;
        const bool light = VelkaroTheme::isLight(chip);
        style.color = chip->count() >= 1 || light ? QColor(Qt::white) : QColor(Qt::black);
        return style;
    }, chip);
    m_openText->setObjectName(u"openCount"_s);
    chipRow->addWidget(m_openText);
    controls->addWidget(chip, 0, Qt::AlignVCenter);

    // The order is tested again at the press, since navigation may have ended after the button was
    // last shown.
    m_resume = new VelkaroButton(QString(), [this] {
        if (!m_state->_activeNavigationOrder)
            return;
        Platform::haptics().mediumImpact();
        m_state->_openNavigationModal(m_state->_activeNavigationOrder, isLight());
    }, m_header);
    m_resume->setObjectName(u"resumeNavigation"_s);
    m_resume->setIcon(DriverOrderIcons::place);
    m_resume->setBackgroundColor(AccentColors::systemGreen);
    m_resume->setForegroundColor(QColor(Qt::white));
    m_resume->setButtonHeight(36);
    controls->addWidget(m_resume, 0, Qt::AlignVCenter);
    controls->addStretch();

    m_join = VelkaroButton::icon(VelkaroIcons::add, [this] {
        Platform::haptics().mediumImpact();
        if (m_state->hooks.showJoinOrderDialog)
            m_state->hooks.showJoinOrderDialog(isLight());
    }, m_header);
    m_join->setObjectName(u"joinOrder"_s);
    controls->addWidget(m_join, 0, Qt::AlignVCenter);
    m_multiSelect = VelkaroButton::icon(DriverOrderIcons::layers, [this] { m_state->toggleMultiSelectMode(); }, m_header);
    m_multiSelect->setObjectName(u"multiSelect"_s);
    // The refresh casts this button's effect to an opacity effect without a test, so it must stay
    // installed for the life of the button.
    m_multiSelect->setGraphicsEffect(new QGraphicsOpacityEffect(m_multiSelect));
    controls->addWidget(m_multiSelect, 0, Qt::AlignVCenter);
    // Made without a handler: the refresh gives it one, or takes it away while the prices load.
    m_pricing = VelkaroButton::icon(VelkaroIcons::settings, {}, m_header);
    m_pricing->setObjectName(u"requestPricing"_s);
    controls->addWidget(m_pricing, 0, Qt::AlignVCenter);
    headerColumn->addLayout(controls);

    // A fixed place for the strip inside the header, so that the strip can be deleted and made
    // again without changing the order of the header's rows.
    m_tabStripBox = new QWidget(m_header);
    auto *stripRow = new QHBoxLayout(m_tabStripBox);
    stripRow->setContentsMargins(0, 0, 0, 0);
    headerColumn->addWidget(m_tabStripBox);
    layout->addWidget(m_header);

    // --- the tab pages ---
    m_body = new QWidget(column);
    m_body->setObjectName(u"ordersBody"_s);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_pages = new SwipePageView(m_body);
    m_pages->setObjectName(u"ordersPages"_s);
    // Tabs are appended to the list and to the page view in the same turn, so one index serves
    // both.
    for (const QString &filter : tabFilters) {
        auto *tab = new DriverOrdersTabPage(m_state, filter);
        connect(tab, &DriverOrdersTabPage::mainPressed, this, &RoventoOrdersPage::mainPressed);
        connect(tab, &DriverOrdersTabPage::infoPressed, this, [this](const DriverOrderRef &order) {
            Platform::haptics().lightImpact();
            if (m_state->hooks.openOrderDetails)
                m_state->hooks.openOrderDetails(order, isLight());
        });
        m_tabs.append(tab);
        m_pages->addPage(tab);
    }
    bodyLayout->addWidget(m_pages);
    layout->addWidget(m_body, 1);
    // Writes a page that has come to rest back into the state, so that a swipe changes the filter
    // just as a choice in the strip does.
    connect(m_pages, &SwipePageView::settled, this, [this](int index) {
        m_state->_pageController.page = index;
        if (m_state->_selectedTabIndex != index)
            m_state->_selectedTabIndex = index;
        m_state->_changeFilterByIndex(index);
        refresh();
    });

    // A child of the body but not in its layout, so it floats over the pages instead of taking
    // room from them. Its place must therefore be set by hand.
    m_startWith = new VelkaroButton(QString(), [this] {
        Platform::haptics().mediumImpact();
        m_state->_showMultiOrderConfirmation(isLight());
    }, m_body);
    m_startWith->setObjectName(u"startWithOrders"_s);
    m_startWith->setIcon(DriverOrderIcons::place);
    m_startWith->setButtonHeight(48);
    m_startWith->hide();

    // The desktop's refresh keys stand in for pulling the list down.
    for (const QKeySequence &keys : {QKeySequence(QKeySequence::Refresh), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *reload = new QShortcut(keys, this);
        // The keys work only while the focus is in this page or one of its children, so another
        // page in the same window does not set off a reload here.
        reload->setContext(Qt::WidgetWithChildrenShortcut);
        connect(reload, &QShortcut::activated, this, [this] {
            // An index outside the list gives a null pointer, and the key press then does nothing.
            if (DriverOrdersTabPage *tab = m_tabs.value(m_state->_selectedTabIndex))
                tab->refreshControl()->refresh();
        });
    }

    connect(m_state, &RoventoOrdersPageState::changed, this, &RoventoOrdersPage::refresh);
    connect(m_state, &RoventoOrdersPageState::headerAnimated, this, &RoventoOrdersPage::placeHeader);
    connect(m_state, &RoventoOrdersPageState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    // Currency, units and text size reach every card.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        // The cards' looks are dropped first, so the refresh that follows builds them with the new
        // settings.
        for (DriverOrdersTabPage *tab : std::as_const(m_tabs))
            tab->invalidateLooks();
        refresh();
    });
    installDriverOrdersNavigationHooks(*this);
    installDriverRequestSheetHooks(*this);
    installDriverOrderToolsHooks(*this);
    retranslate();
}

bool RoventoOrdersPage::isLight() const
{
    return AppSettings::instance().isLightMode(this);
}

// Sets the filter first, then reads the index back from the state, so the page position and the
// slide both use the tab the state has selected.
void RoventoOrdersPage::chooseTab(int index)
{
    Platform::haptics().selectionClick();
    m_state->_changeFilterByIndex(index);
    m_state->_pageController.page = m_state->_selectedTabIndex;
    m_pages->showPage(m_state->_selectedTabIndex, std::chrono::milliseconds(VelkaroTheme::animationMs(tabSlideDuration)));
}

void RoventoOrdersPage::retranslate()
{
    m_title->setText(localizedText(u"myOrders", u"My Orders"_s));
    m_subtitle->setText(localizedText(u"manageYourDeliveries", u"Manage your deliveries"_s));
    m_resume->setLabel(localizedText(u"resume", u"Resume"_s));
    // The strip is made anew with the labels of the language.
    delete m_tabStrip;
    // On the first run there is no strip yet, and deleting a null pointer does nothing. The new
    // strip starts at the state's selected tab, so a change of language does not move the driver
    // to another one.
    m_tabStrip = new VelkaroSliderExpanded(tabLabels(), m_state->_selectedTabIndex, [this](int index) { chooseTab(index); },
                                           m_tabStripBox);
    m_tabStrip->setObjectName(u"ordersTabs"_s);
    m_tabStripBox->layout()->addWidget(m_tabStrip);
    for (DriverOrdersTabPage *tab : std::as_const(m_tabs))
        tab->retranslate();
    refresh();
}

void RoventoOrdersPage::appearanceChanged()
{
    for (DriverOrdersTabPage *tab : std::as_const(m_tabs))
        tab->invalidateLooks();
    refresh();
}

void RoventoOrdersPage::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    placeStartButton();
}

// Runs for each step of the header animation and in each refresh, applying the fade and the
// vertical slide. The opacity is tested as well as the rest position, so the effect is not dropped
// while the header is still faint.
void RoventoOrdersPage::placeHeader()
{
    if (!m_headerEffect)
        return;
    m_headerEffect->setLook(m_state->_headerFadeAnim(), 1.0, QPointF(0.5, 0.5), QPointF(0, m_state->_headerSlideAnim()));
    // Once in place the header is drawn as it stands: taking its picture every frame costs.
    if (m_headerEffect->atRest() && m_state->_headerFadeAnim() >= 1.0) {
        // Taking the effect off the widget also deletes it, so the pointer must be cleared at
        // once. Later calls then return at the first test.
        m_header->setGraphicsEffect(nullptr);
        m_headerEffect = nullptr;
    }
}

void RoventoOrdersPage::placeStartButton()
{
    const int margin = 20;
    // Keeps the button 20 from the sides and the bottom. In a body of 800 by 600 it gets x 20, y
    // 532, width 760 and height 48. The lower limits of zero prevent a negative place or width in
    // a very small body.
    m_startWith->setGeometry(margin, std::max(0, m_body->height() - 48 - margin), std::max(0, m_body->width() - 2 * margin), 48);
    m_startWith->raise();
}

// One press has two meanings: in multi-select mode it adds or removes the order, otherwise it
// opens navigation, except for an order that is already being navigated.
void RoventoOrdersPage::mainPressed(const DriverOrderRef &order)
{
    if (!order)
        return;
    if (m_state->_isMultiSelectMode) {
        m_state->toggleOrderSelection(*order);
        return;
    }
    if (m_state->_isOrderActiveInNavigation(*order))
        return;
    m_state->_openNavigationModal(order, isLight());
}

// Derives the whole look from the state and keeps nothing of its own, so it may run at any time
// and as often as needed once the widgets exist.
void RoventoOrdersPage::refresh()
{
    QPalette palette = this->palette();
    // The page fills its own background from the palette's window colour, so this is what switches
    // it between white and black.
    palette.setColor(QPalette::Window, isLight() ? QColor(Qt::white) : QColor(Qt::black));
    setPalette(palette);

    m_header->setVisible(!m_state->_navigationStarted);
    placeHeader();
    const int open = m_state->_getOpenOrdersCount();
    static_cast<OpenCountChip *>(m_openChip)->setCount(open);
    m_openText->setText(QString::number(open) + u" Open"_s);
    m_resume->setVisible(m_state->_hasActiveNavigation && m_state->_activeNavigationOrder);

    const bool requests = m_state->_selectedTabIndex == 3;
    // The requests tab swaps the order tools for the pricing button, so the two sets never show
    // together.
    m_join->setVisible(!requests);
    m_multiSelect->setVisible(!requests);
    m_pricing->setVisible(requests);
    m_multiSelect->setIcon(m_state->_isMultiSelectMode ? VelkaroIcons::check : DriverOrderIcons::layers);
    m_multiSelect->setBackgroundColor(m_state->_isMultiSelectMode ? std::optional(AccentColors::systemGreen) : std::nullopt);
    m_multiSelect->setForegroundColor(m_state->_isMultiSelectMode ? std::optional(QColor(Qt::white)) : std::nullopt);
    // Half opacity marks active navigation. It changes only the look: the press handler stays in
    // place.
    static_cast<QGraphicsOpacityEffect *>(m_multiSelect->graphicsEffect())->setOpacity(m_state->_hasActiveNavigation ? 0.5 : 1.0);
    if (m_state->_isLoadingPricing) {
        // With an empty handler a second press cannot start another load while one is running.
        m_pricing->setOnPressed({});
    } else {
        m_pricing->setOnPressed([this] {
            Platform::haptics().lightImpact();
            // The page may be gone by the time the prices arrive, so the continuation holds a
            // guarded pointer and tests it before it reaches the state.
            QPointer<RoventoOrdersPage> self(this);
            m_state->_loadDriverPricingSettings(true).then([self] {
                if (self && self->m_state->hooks.showRequestPricingSettingsSheet)
                    self->m_state->hooks.showRequestPricingSettingsSheet(self->isLight());
            });
        });
    }
    // The strip exists only from the first language pass on, so an earlier refresh skips it.
    if (m_tabStrip)
        m_tabStrip->setSelectedIndex(m_state->_selectedTabIndex);

    for (DriverOrdersTabPage *tab : std::as_const(m_tabs))
        tab->refresh();

    // The button needs the mode, at least one selected order and no navigation under way. With
    // three orders selected its label reads "Start with 3" in English.
    const bool startShows = m_state->_isMultiSelectMode && !m_state->_selectedOrderIds.isEmpty() && !m_state->_navigationStarted;
    m_startWith->setLabel(localizedText(u"startWithOrders", u"Start with"_s) + u' '
                          + QString::number(m_state->_selectedOrderIds.size()));
    m_startWith->setVisible(startShows);
    if (startShows)
        placeStartButton();
}
