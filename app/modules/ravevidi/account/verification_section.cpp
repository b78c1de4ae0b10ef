// The verification card of the account page and the verification centre it opens: how much of
// the business is verified (complete business profile, connected payment setup) by the same
// rule as the products page's editor gate.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_section_view.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor verifiedGreen(0xFF34C759u);
const QColor pendingOrange(0xFFFF9500u);

// The card and the centre both take their status from here, so they cannot disagree about the same
// state. `_hasPaymentSetup` stands in for a saved payment method; without a profile nothing is
// met, even when that flag is set.
RavevidiVerification::Status pageStatus(const RavevidiAccountPageState &state)
{
    return RavevidiVerification::statusOf(state.userMap(), state._hasPaymentSetup);
}

using AccountRows::FilledBox;

class VerificationSection final : public AccountSectionView {
public:
    // Lays out the seal, the title with the pill below it, and the chevron, all without their
    // final texts or colours. Everything that depends on the status is set in refresh().
    explicit VerificationSection(RavevidiAccountPage &page)
        : AccountSectionView(page), m_card(new VelkaroCard(nullptr, this))
    {
        setObjectName(u"verificationSection"_s);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(m_card);
        m_card->setObjectName(u"verificationCard"_s);
        auto *content = new QWidget(m_card);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        m_seal = new VelkaroIconView(AccountIcons::verified, 22, content);
        row->addWidget(m_seal);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        m_title = AccountRows::text(QString(), 16, 600, 1, content);
        texts->addWidget(m_title);
        // The fill is a placeholder until refresh() sets the tint that goes with the status.
        m_pill = new FilledBox([](const QWidget *) { return QColor(); }, -1, content);
        m_pill->setObjectName(u"verificationPill"_s);
        auto *pillRow = new QHBoxLayout(m_pill);
        pillRow->setContentsMargins(10, 4, 10, 4);
        // The style function reads m_fully each time it is evaluated, so the colour follows the
        // member without a new function being set. Capturing `this` works because the text is a
        // descendant of this section and does not outlive it.
        m_pillText = new VelkaroText(QString(), [this](const QWidget *) {
            return VelkaroTextStyle{12, 600, 0, m_fully ? verifiedGreen : pendingOrange};
        }, m_pill);
        m_pillText->setObjectName(u"verificationPillText"_s);
        pillRow->addWidget(m_pillText);
        // Left alignment keeps the pill as wide as its text instead of stretching it across the
        // column.
        texts->addWidget(m_pill, 0, Qt::AlignLeft);
        // The stretch gives the texts all the spare width, which pushes the chevron to the right
        // edge.
        row->addLayout(texts, 1);
        auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 20, content);
        chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
        row->addWidget(chevron);
        m_card->setContent(content);
        // The whole card is the tap target; the chevron has no action of its own. The task that
        // the centre returns is not awaited, as QCoro tasks start at once and run on by
        // themselves.
        m_card->setOnTap([this] {
            Platform::haptics().lightImpact();
            if (this->page())
                this->page()->showVerificationCenter();
        });
        refresh();
    }

private:
    void refresh() override
    {
        if (!state())
            return;
        const RavevidiVerification::Status status = pageStatus(*state());
        // Stored before the texts and colours below are set, because the pill's text style reads
        // this member.
        m_fully = status.fullyVerified();
        m_title->setText(localizedText(u"verificationCenter", u"Verification Center"_s));
        // With only the profile complete the pill reads "1/2 complete"; with both requirements met
        // the count gives way to the verdict.
        m_pillText->setText(m_fully ? localizedText(u"fullyVerified", u"Fully Verified"_s)
                                    : QString::number(status.metCount()) + u"/2 "_s
                                          + localizedText(u"complete", u"complete"_s));
        const QColor accent = m_fully ? verifiedGreen : pendingOrange;
        // The accent is captured by value, since the function is called for painting after
        // refresh() has returned.
        m_pill->setFill([accent](const QWidget *) { return VelkaroTheme::withAlpha(accent, 0.1); });
        // A local copy lets the seal's functions capture the value alone, without holding on to
        // the section.
        const bool fully = m_fully;
        m_seal->setIcon(fully ? AccountIcons::verified : AccountIcons::verifiedUser);
        m_seal->setColorRole([fully](const QWidget *context) {
            return fully ? verifiedGreen : VelkaroTheme::inkAt(context, 0.5);
        });
        m_seal->setBox(44, 12, [fully](const QWidget *context) {
            return fully ? VelkaroTheme::withAlpha(verifiedGreen, 0.1) : VelkaroTheme::surfaceColor(context);
        });
        // The pill's colour depends on m_fully and not on its text, so a repaint is requested
        // explicitly.
        m_pillText->update();
    }

    VelkaroCard *m_card;
    VelkaroIconView *m_seal;
    VelkaroText *m_title;
    FilledBox *m_pill;
    VelkaroText *m_pillText;
    // Verdict of the last refresh(), kept as a member only for the pill's text style.
    bool m_fully = false;
};

// One numbered requirement of the explanation: the number, then the title and its description.
QWidget *requirementStep(const QString &number, const QString &title, const QString &description, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Aligned to the top so that the number stays beside the title when the description wraps over
    // several lines.
    layout->addWidget(AccountRows::text(number, 13, 700, 0.4, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AccountRows::text(title, 13, 600, 1, row));
    VelkaroText *detail = AccountRows::text(description, 13, 400, 0.55, row);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    return row;
}

// One requirement as the centre shows it, met or not.
QWidget *verificationItem(const QString &name, const QString &title, bool met, const QString &status, VelkaroIcon icon,
                          QWidget *parent)
{
    auto *card = new VelkaroCard(nullptr, parent);
    card->setObjectName(name);
    card->setColor(AccountRows::sheetCardGround(parent));
    auto *content = new QWidget(card);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *leading = new VelkaroIconView(icon, 24, content);
    leading->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.6); });
    row->addWidget(leading);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AccountRows::text(title, 16, 600, 1, content));
    // `met` is captured by value, so the item is a snapshot of the status at the time the centre
    // was built. It does not change while the sheet is open.
    auto *statusLine = new VelkaroText(status, [met](const QWidget *context) {
        return VelkaroTextStyle{13, 500, 0, met ? verifiedGreen : VelkaroTheme::inkAt(context, 0.5)};
    }, content);
    statusLine->setObjectName(u"verificationItemStatus"_s);
    texts->addWidget(statusLine);
    row->addLayout(texts, 1);
    auto *mark = new VelkaroIconView(met ? VelkaroIcons::checkCircle : AccountIcons::radioUnchecked, 24, content);
    mark->setColorRole([met](const QWidget *context) { return met ? verifiedGreen : VelkaroTheme::inkAt(context, 0.3); });
    row->addWidget(mark);
    card->setContent(content);
    return card;
}

const AccountSectionRegistration card(AccountSection::verificationStatus, [](RavevidiAccountPage &page) -> QWidget * {
    return new VerificationSection(page);
});

} // namespace

// Brings the payment status up to date first and only then builds the sheet, so a tap may be
// followed by a short wait. The content is built once from a single Status, which keeps the score
// and the two items consistent with each other.
QCoro::Task<void> RavevidiAccountPage::showVerificationCenter()
{
    // Two guards for two phases: the sheet pointer covers an open centre, the flag covers the wait
    // below. The exchange runs only when no sheet is open, so a call refused by the first test
    // leaves the flag untouched. A second tap during the wait finds the flag already true and
    // returns.
    if (m_verificationSheet || std::exchange(m_openingVerification, true))
        co_return;
    QPointer<RavevidiAccountPage> self(this);
    co_await m_state->_refreshPaymentSetupStatus();
    // The page may have been destroyed during the wait, and then no member may be touched, not
    // even to reset the flag.
    if (!self)
        co_return;
    // Can be cleared already here, because nothing suspends between this line and the assignment
    // of m_verificationSheet. No other call can slip in between.
    m_openingVerification = false;
    // Read after the wait, so that it includes what the refresh found out about the payment setup.
    const RavevidiVerification::Status status = pageStatus(*m_state);

    // The helper returns the content widget and hands out its layout through the second argument;
    // the parts below are added to that layout.
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"verificationCenter"_s, &column);
    column->addWidget(AccountRows::sheetTitle(AccountIcons::shield, localizedText(u"verification", u"Verification"_s), content));

    auto *explanation = new FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.05); }, 16, content);
    explanation->setObjectName(u"verificationExplanation"_s);
    auto *notes = new QVBoxLayout(explanation);
    notes->setContentsMargins(16, 16, 16, 16);
    notes->setSpacing(8);
    // These texts are the same in every language.
    notes->addWidget(AccountRows::text(u"Was ist Ravevidi Verification?"_s, 14, 700, 1, explanation));
    VelkaroText *about = new VelkaroText(
        u"Verification confirms your business on Penvira. Fully verified accounts receive a Verified badge, "
        "more trust from customers and access to all features."_s,
        [](const QWidget *context) { return VelkaroTextStyle{13, 400, 0, VelkaroTheme::inkAt(context, 0.6), 1.45}; },
        explanation);
    about->setWordWrap(true);
    notes->addWidget(about);
    notes->addWidget(AccountRows::text(u"Was wird benötigt:"_s, 13, 600, 1, explanation));
    notes->addWidget(requirementStep(u"1."_s, u"Ravevidi-Profil vollständig"_s,
                                     u"Name, E-Mail, Telefon und Adresse deines Unternehmens müssen ausgefüllt sein."_s,
                                     explanation));
    notes->addWidget(requirementStep(u"2."_s, u"Bankkonto / Zahlungsmethode"_s,
                                     u"Verbinde ein Bankkonto oder eine Zahlungsmethode in den Payment Settings."_s,
                                     explanation));
    column->addWidget(explanation);

    const bool fully = status.fullyVerified();
    // Shows 0, 50 or 100 %: a complete profile without a payment setup gives "50% Verified", in
    // grey. The green appears only at 100.
    auto *score = new VelkaroText(QString::number(status.score()) + u"% "_s + localizedText(u"verified", u"Verified"_s),
                                  [fully](const QWidget *context) {
                                      return VelkaroTextStyle{15, 500, 0,
                                                              fully ? verifiedGreen : VelkaroTheme::inkAt(context, 0.5)};
                                  },
                                  content);
    score->setObjectName(u"verificationScore"_s);
    column->addWidget(score);

    const QString verified = localizedText(u"verified", u"Verified"_s);
    // Each item shows one half of the status. Its line names the result when the requirement is
    // met, and otherwise tells the merchant what to do.
    column->addWidget(verificationItem(u"verificationProfileItem"_s, u"Ravevidi Profile"_s, status.profileComplete,
                                       status.profileComplete ? verified : u"Name, E-Mail, Telefon & Adresse ausfüllen"_s,
                                       AccountIcons::accountBox, content));
    column->addWidget(verificationItem(u"verificationPaymentItem"_s, localizedText(u"bankAccount", u"Bank Account"_s),
                                       status.paymentConnected,
                                       status.paymentConnected
                                           ? localizedText(u"connected", u"Connected"_s)
                                           : localizedText(u"connectViaPaymentSettings", u"Connect via Payment Settings"_s),
                                       VelkaroIcons::creditCard, content));
    // Takes up the spare height, so the parts stay together at the top when the sheet is taller
    // than they are.
    column->addStretch();

    SheetOptions options;
    // In a window 800 high the sheet may grow to 600. Without a window the default of SheetOptions
    // stays.
    if (const QWidget *window = this->window())
        options.maxHeight = 0.75 * window->height();
    // Set before the sheet shows, taking over from the flag as the guard against a second centre.
    m_verificationSheet = content;
    NavigationVisibility::hide();
    // The navigation object is the context, so the navigation is shown again even if the page goes
    // while the centre is open. Clearing the pointer lets the next tap open a new centre.
    VelkaroBottomSheet::show(this, content, options).then(&NavigationVisibility::instance(), [self](const QVariant &) {
        NavigationVisibility::show();
        if (self)
            self->m_verificationSheet = nullptr;
    });
}
