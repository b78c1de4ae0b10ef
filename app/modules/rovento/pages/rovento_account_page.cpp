/*
 * Shows one of three stacked views, loading, no data or the account sections, as the page state
 * dictates; state, settings, language and appearance changes all end in `refresh`. The first time
 * there is data, `buildSections` starts filling the column, one section per event-loop turn, so
 * that the page can paint in between. When the entrance animation begins, the sections still
 * missing are built at once. After that they stay, and `m_nextPlacement` records how far the
 * building has come.
 */
#include "modules/rovento/pages/rovento_account_page.h"

#include "core/console.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_rules.h"
#include "shared/appearance/page_entrance.h"
#include "shared/appearance/page_layout.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_text.h"

#include <QHideEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <span>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto driverEntranceDelay = 150ms;
constexpr auto driverEntranceDuration = 800ms;
constexpr int driverColumnWidth = 800;

} // namespace

RoventoAccountPage::RoventoAccountPage(QWidget *parent)
    : RoventoAccountPage(new RoventoAccountPageState, parent)
{
}

RoventoAccountPage::RoventoAccountPage(RoventoAccountPageState *state, QWidget *parent)
    : AppView(parent), m_state(state), m_stack(new QStackedLayout(this)), m_loading(new QWidget(this)),
      m_scroll(new QScrollArea(this)),
      m_entrance(new PageEntrance(driverEntranceDelay, driverEntranceDuration, AccountRules::sectionStagger, this))
{
    setObjectName(u"RoventoAccountPage"_s);
    setAutoFillBackground(true);
    // The page takes over the state it was given, so the state is destroyed with the page.
    m_state->setParent(this);

    m_loading->setObjectName(u"driverAccountLoading"_s);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new PenviraLoadingIndicator(80, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_noData = AccountRows::text(QString(), 16, 400, 1, this);
    m_noData->setObjectName(u"driverAccountNoData"_s);
    m_noData->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noData);

    m_column = new QWidget;
    m_column->setObjectName(u"driverAccountSections"_s);
    m_column->setMaximumWidth(driverColumnWidth);
    auto *sections = new QVBoxLayout(m_column);
    // The bottom leaves room for the shell's floating controls.
    sections->setContentsMargins(20, 0, 20, 80);
    sections->setSpacing(0);
    m_refreshControl = new PenviraSliverRefreshControl([this] { return m_state->_refreshAllData(); }, m_column);
    m_refreshControl->setObjectName(u"driverAccountRefresh"_s);
    sections->addWidget(m_refreshControl);
    sections->addSpacing(32);
    PageLayout::centreInScroll(m_scroll, m_column);
    m_scroll->widget()->setObjectName(u"driverAccountContent"_s);
    m_refreshControl->attach(m_scroll);
    m_stack->addWidget(m_scroll);

    // If data is still loading at that moment this builds nothing, as `m_nextPlacement` is still
    // negative; `buildSections` then sees that the entrance has begun and builds everything
    // itself.
    connect(m_entrance, &PageEntrance::beginning, this, &RoventoAccountPage::buildRemainingSections);
    connect(m_state, &RoventoAccountPageState::changed, this, &RoventoAccountPage::refresh);
    connect(m_state, &RoventoAccountPageState::notice, this, &RoventoAccountPage::showNotice);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RoventoAccountPage::refresh);
    // The sections come in once, from the page's start: those built later draw in place.
    m_entrance->start();
    // Sets the no-data text and, through `refresh`, picks the first view.
    retranslate();
}

RoventoAccountPage::~RoventoAccountPage() = default;

bool RoventoAccountPage::isLight() const
{
    return AppSettings::instance().isLightMode(this);
}

bool RoventoAccountPage::openSheet(const QString &name)
{
    const DriverAccountSheetOpener open = driverAccountSheetOpener(name);
    if (!open) {
        consoleLine(u"⚠️ [DriverAccountPage] No sheet named "_s + name);
        return false;
    }
    open(*this);
    return true;
}

QWidget *RoventoAccountPage::section(DriverAccountSection section) const
{
    return m_sections.value(section);
}

// Counts placements gone through, including those that gave no widget. The cast to a signed type
// matters: compared as unsigned, the negative start value would look like a finished layout.
bool RoventoAccountPage::hasAllSections() const
{
    return m_nextPlacement >= qsizetype(driverAccountSectionLayout().size());
}

double RoventoAccountPage::entranceValue() const
{
    return m_entrance->value();
}

void RoventoAccountPage::showNotice(NotificationType type, const QString &message)
{
    TopNotification::show(this, message, type);
}

void RoventoAccountPage::refresh()
{
    // The page's colours send it a palette change, which asks for this again: the sections are
    // built once the colours have reached the widgets that exist, and take them from the page.
    if (m_refreshing)
        return;
    // Resets the flag on every way out, including the early returns below.
    const QScopedValueRollback refreshing(m_refreshing, true);
    PageLayout::applyPageColours(this, m_scroll, isLight());
    switch (m_state->view()) {
    case RoventoAccountPageState::View::loading:
        m_stack->setCurrentWidget(m_loading);
        return;
    case RoventoAccountPageState::View::noData:
        m_stack->setCurrentWidget(m_noData);
        return;
    case RoventoAccountPageState::View::shown:
        buildSections();
        m_stack->setCurrentWidget(m_scroll);
        return;
    }
}

// Does its work once: a later return to the shown view finds `m_nextPlacement` at zero or more and
// leaves the existing sections in place.
void RoventoAccountPage::buildSections()
{
    if (m_nextPlacement >= 0)
        return;
    m_nextPlacement = 0;
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    column->addSpacing(24);
    column->addStretch();
    if (m_entrance->hasBegun()) {
        buildRemainingSections();
        return;
    }
    // A call queued now still runs among the events of this turn, which lay out and paint the
    // page: the first section comes on the turn after.
    QMetaObject::invokeMethod(this, &RoventoAccountPage::queueNextSection, Qt::QueuedConnection);
}

// Builds at most one section and returns whether it did. The index moves on before the factory is
// tried, so a placement without a factory or widget is skipped for good, not retried.
bool RoventoAccountPage::buildNextSection()
{
    const std::span<const DriverAccountSectionPlacement> layout = driverAccountSectionLayout();
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    while (m_nextPlacement >= 0 && m_nextPlacement < qsizetype(layout.size())) {
        const DriverAccountSectionPlacement &placement = layout[size_t(m_nextPlacement++)];
        const DriverAccountSectionFactory build = driverAccountSectionFactory(placement.section);
        QWidget *built = build ? build(*this) : nullptr;
        if (!built)
            continue;
        // Before the closing gap and stretch.
        const int at = column->count() - 2;
        // In the fresh column the refresh control, the spacing, the closing gap and the stretch
        // make four items, so the gap goes in at 2. The count is then five, and the holder, placed
        // by a new count, lands at 3, right below its gap.
        if (placement.gapAbove > 0)
            column->insertSpacing(at, placement.gapAbove);
        QWidget *holder = m_entrance->hold(built, placement.staggerIndex, placement.fromBelow);
        holder->setObjectName(u"driverAccountSectionHolder"_s);
        column->insertWidget(column->count() - 2, holder);
        m_sections.insert(placement.section, built);
        return true;
    }
    return false;
}

void RoventoAccountPage::buildRemainingSections()
{
    while (buildNextSection()) {
    }
}

// Each section queues the next, so other events run between them and the chain ends when nothing
// is left. With the page as context, a pending call is dropped if the page is destroyed.
void RoventoAccountPage::queueNextSection()
{
    QMetaObject::invokeMethod(this, [this] {
        if (buildNextSection())
            queueNextSection();
    }, Qt::QueuedConnection);
}

void RoventoAccountPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // The exchange stands first so that the flag is cleared even when the view is not shown and no
    // reload follows.
    if (std::exchange(m_leftOnce, false) && m_state->view() == RoventoAccountPageState::View::shown)
        m_state->_refreshAllData();
}

void RoventoAccountPage::hideEvent(QHideEvent *event)
{
    AppView::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and do not count as
    // leaving the page.
    if (!event->spontaneous())
        m_leftOnce = true;
}

void RoventoAccountPage::retranslate()
{
    m_noData->setText(translated(u"unableToLoadAccountData", u"Unable to load account data"_s));
    refresh();
}

void RoventoAccountPage::appearanceChanged()
{
    refresh();
}
