/*
 * Shows the merchant's account page as one of three faces in a stack: a spinner, an error with a
 * retry button, or the scrolling column of sections. The state object holds the data, and its
 * changed signal, a settings change, a new language and a new appearance lead to refresh(), which
 * picks the face again. The sections are built once, on the first refresh that finds user data,
 * from factories registered per section; the page header registers its own factory here. The
 * entrance needs both the column in front and the page visible, so refresh() and showEvent() can
 * each start it.
 */
#include "modules/ravevidi/pages/ravevidi_account_page.h"

#include "core/console.h"
#include "modules/ravevidi/account/account_rows.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/appearance/page_entrance.h"
#include "shared/appearance/page_layout.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto sectionEntranceDelay = 150ms;
constexpr auto sectionEntranceDuration = 800ms;
// With a run of 800 ms one place is worth 64 ms, so a section with stagger index 3 is set back by
// 192 ms.
constexpr double sectionEntranceStagger = 0.08;   // of the run, per place in the column

// The page's title and subtitle, with the gap below them.
class AccountHeader final : public QWidget {
public:
    explicit AccountHeader(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(u"accountHeader"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 32);
        column->setSpacing(4);
        // The style is a callback, so the ink is worked out from the widget it is drawn in and not
        // fixed here. The text stays empty until retranslate() at the end of the constructor.
        m_title = new VelkaroText(QString(), [](const QWidget *context) {
            return VelkaroTextStyle{34, 700, -0.5, VelkaroTheme::inkAt(context, 1)};
        }, this);
        m_title->setObjectName(u"accountTitle"_s);
        m_subtitle = AccountRows::text(QString(), 15, 400, 0.5, this);
        m_subtitle->setObjectName(u"accountSubtitle"_s);
        column->addWidget(m_title);
        column->addWidget(m_subtitle);
        retranslate();
    }

protected:
    // Qt delivers a language change to the widget as an event, so the header renews its own texts
    // and the page's retranslate() need not know about it.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(event);
    }

private:
    void retranslate()
    {
        m_title->setText(localizedText(u"account", u"Account"_s));
        m_subtitle->setText(localizedText(u"manageRavevidiProfile", u"Manage your business profile"_s));
    }

    VelkaroText *m_title;
    VelkaroText *m_subtitle;
};

// A namespace-scope object, constructed during static initialisation and so in place before a page
// asks for the factory. The header needs nothing from the page, and it is returned without a
// parent because buildSections() gives it a holder.
const AccountSectionRegistration header(AccountSection::header, [](RavevidiAccountPage &) -> QWidget * {
    return new AccountHeader;
});

} // namespace

RavevidiAccountPage::RavevidiAccountPage(QWidget *parent)
    : RavevidiAccountPage(new RavevidiAccountPageState, parent)
{
}

RavevidiAccountPage::RavevidiAccountPage(RavevidiAccountPageState *state, QWidget *parent)
    : AppView(parent), m_state(state), m_stack(new QStackedLayout(this)), m_loading(new QWidget(this)),
      m_error(new QWidget(this)), m_scroll(new QScrollArea(this)),
      m_entrance(new PageEntrance(sectionEntranceDelay, sectionEntranceDuration, sectionEntranceStagger, this))
{
    setObjectName(u"RavevidiAccountPage"_s);
    setAutoFillBackground(true);
    // The page owns the state from here on, including one handed in by a caller, who must not
    // delete it.
    m_state->setParent(this);

    m_loading->setObjectName(u"accountLoading"_s);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new PenviraLoadingIndicator(80, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_error->setObjectName(u"accountError"_s);
    auto *errorLayout = new QVBoxLayout(m_error);
    errorLayout->setSpacing(8);
    errorLayout->addStretch();
    m_errorTitle = AccountRows::text(QString(), 16, 500, 1, m_error);
    m_errorTitle->setObjectName(u"accountErrorTitle"_s);
    m_errorTitle->setAlignment(Qt::AlignCenter);
    m_errorDetail = AccountRows::text(QString(), 14, 400, 0.5, m_error);
    m_errorDetail->setObjectName(u"accountErrorDetail"_s);
    m_errorDetail->setAlignment(Qt::AlignCenter);
    m_errorDetail->setWordWrap(true);
    m_retry = new VelkaroButton(QString(), [state = m_state] { state->_loadUserData(); }, m_error);
    m_retry->setObjectName(u"accountRetry"_s);
    m_retry->setIcon(VelkaroIcons::refresh);
    errorLayout->addWidget(m_errorTitle, 0, Qt::AlignHCenter);
    errorLayout->addWidget(m_errorDetail, 0, Qt::AlignHCenter);
    errorLayout->addSpacing(8);
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_stack->addWidget(m_error);

    // Created without a parent; centreInScroll() below places it in the scroll area. That call has
    // to precede the use of m_scroll->widget(), which is null until a widget is set.
    m_column = new QWidget;
    m_column->setObjectName(u"accountSections"_s);
    auto *sections = new QVBoxLayout(m_column);
    sections->setContentsMargins(32, 0, 32, 80);
    sections->setSpacing(16);
    m_refreshControl = new PenviraSliverRefreshControl([this] { return m_state->_refreshData(); }, m_column);
    m_refreshControl->setObjectName(u"accountRefresh"_s);
    sections->addWidget(m_refreshControl);
    sections->addSpacing(16);
    PageLayout::centreInScroll(m_scroll, m_column);
    m_scroll->widget()->setObjectName(u"accountContent"_s);
    m_refreshControl->attach(m_scroll);
    m_stack->addWidget(m_scroll);

    connect(m_state, &RavevidiAccountPageState::changed, this, &RavevidiAccountPage::refresh);
    connect(m_state, &RavevidiAccountPageState::notice, this, &RavevidiAccountPage::showNotice);
    connect(m_state, &RavevidiAccountPageState::sessionExpired, this, &RavevidiAccountPage::showSessionExpiredSheet);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RavevidiAccountPage::refresh);
    // Fills the error texts and, through refresh(), chooses the first face, so it runs after every
    // widget exists.
    retranslate();
}

RavevidiAccountPage::~RavevidiAccountPage() = default;

bool RavevidiAccountPage::isLight() const
{
    return AppSettings::instance().isLightMode(this);
}

bool RavevidiAccountPage::openSheet(const QString &name)
{
    const AccountSheetOpener open = accountSheetOpener(name);
    if (!open) {
        consoleLine(u"⚠️ [AccountPage] No sheet named "_s + name);
        return false;
    }
    open(*this);
    return true;
}

QWidget *RavevidiAccountPage::section(AccountSection section) const
{
    return m_sections.value(section);
}

void RavevidiAccountPage::showNotice(NotificationType type, const QString &message)
{
    TopNotification::show(this, message, type);
}

void RavevidiAccountPage::refresh()
{
    const bool light = isLight();
    // Done before the early returns, so the spinner and error faces follow a change of look too.
    PageLayout::applyPageColours(this, m_scroll, light);

    if (m_state->_isLoading) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // Without user data the title stands alone unless there is a load error; the detail and the
    // retry button appear only with one.
    if (!m_state->_userData) {
        m_errorDetail->setText(m_state->_loadError);
        m_errorDetail->setVisible(!m_state->_loadError.isEmpty());
        m_retry->setVisible(!m_state->_loadError.isEmpty());
        m_stack->setCurrentWidget(m_error);
        return;
    }
    buildSections();
    // Repeated on each refresh that reaches the column, since the sections are not rebuilt when
    // the state changes its answer. The widget around the section is hidden, not the section
    // itself.
    if (QWidget *summary = m_sections.value(AccountSection::profileSummary))
        summary->parentWidget()->setVisible(m_state->showsProfileSummary());
    m_stack->setCurrentWidget(m_scroll);
    if (isVisible())
        m_entrance->start();
}

void RavevidiAccountPage::buildSections()
{
    // Filled sections mean the column is complete; later refreshes keep the same widgets.
    if (!m_sections.isEmpty())
        return;
    auto *column = static_cast<QVBoxLayout *>(m_column->layout());
    // The layout list sets the order on the page, so the order in which factories were registered
    // does not matter.
    for (const AccountSectionPlacement &placement : accountSectionLayout()) {
        const AccountSectionFactory build = accountSectionFactory(placement.section);
        if (!build)
            continue;
        QWidget *built = build(*this);
        if (!built)
            continue;
        QWidget *holder = m_entrance->hold(built, placement.staggerIndex, placement.fromBelow);
        holder->setObjectName(u"accountSectionHolder"_s);
        column->addWidget(holder);
        // The section itself is stored, not its holder, so section() hands out what the factory
        // built. A slot skipped above has no entry and reads as nullptr.
        m_sections.insert(placement.section, built);
    }
    column->addStretch();
}

void RavevidiAccountPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // Covers data that arrived while the page was hidden, when refresh() left the entrance alone.
    if (m_stack->currentWidget() == m_scroll)
        m_entrance->start();
}

double RavevidiAccountPage::entranceValue() const
{
    return m_entrance->value();
}

void RavevidiAccountPage::retranslate()
{
    m_errorTitle->setText(translated(u"unableToLoadAccountData", u"Unable to load account data"_s));
    m_retry->setLabel(translated(u"retry", u"Retry"_s));
    refresh();
}

void RavevidiAccountPage::appearanceChanged()
{
    refresh();
}
