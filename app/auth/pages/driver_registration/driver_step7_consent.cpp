/*
 * Builds the tax step of a driver sign-up and keeps it in line with a state object that the page
 * owns. The constructor lays out the fixed parts once, connects the state's signals and then calls
 * refresh, which swaps the tax card, syncs the terms switch and dims or brightens the continue
 * button. Presses go from the widgets to the state; the state answers with a changed signal that
 * leads back to refresh, or with banner and sheet signals that the page shows over itself. The
 * parts refresh touches must therefore exist before its first call. Small helpers at the top
 * supply the shared text styles, tinted boxes and icon rows.
 */
#include "auth/pages/driver_registration/driver_step7_consent.h"

#include "auth/pages/driver_registration/driver_registration_icons.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using Banner = DriverStep7ConsentState::Banner;
using TaxSection = DriverStep7ConsentState::TaxSection;

namespace {

VelkaroText::Style consentStyle(qreal size, int weight, qreal opacity = 1)
{
    return VelkaroText::inkStyle(size, weight, opacity);
}

// Takes font and size from the ink style and then replaces the colour, so the text keeps this
// fixed colour where plain ink text asks the theme. The values are captured by copy because the
// style function runs later, each time with the widget it is given.
VelkaroText::Style colouredStyle(qreal size, int weight, QColor colour)
{
    return [size, weight, colour](const QWidget *context) {
        VelkaroTextStyle style = VelkaroText::inkStyle(size, weight)(context);
        style.color = colour;
        return style;
    };
}

// The background function captures the tint by value: callers may pass a temporary colour, as
// urlSheet does with grey, and the function is still called after that temporary is gone.
VelkaroSurface *tintedBox(const QColor &tint, qreal opacity, QWidget *parent)
{
    auto *box = new VelkaroSurface(parent);
    box->setCornerRadius(16);
    box->setPadding(QMarginsF(16, 14, 16, 14));
    box->setBackground([tint, opacity](const QWidget *) { return VelkaroTheme::withAlpha(tint, opacity); });
    return box;
}

// The returned layout has no parent yet, so the caller must add it to another layout. The icon is
// pinned to the top so that it stays beside the first line when the text wraps, and the text takes
// all the spare width.
QHBoxLayout *iconRow(VelkaroIcon icon, QColor colour, QWidget *text, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *glyph = new VelkaroIconView(icon, 22, parent);
    glyph->setColor(colour);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}

VelkaroText *wrapped(const QString &text, VelkaroText::Style style, QWidget *parent)
{
    auto *label = new VelkaroText(text, std::move(style), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The state is created in the initialiser list because the body already asks it for the country.
// It is a child of the page, so Qt deletes it along with the page and the handlers below can reach
// it through this.
DriverStep7Consent::DriverStep7Consent(std::function<void()> onNext, std::function<void()> onBack,
                                       DriverRegistrationRecord initialData, QWidget *parent)
    : AppView(parent), m_state(new DriverStep7ConsentState(std::move(onNext), std::move(onBack), std::move(initialData), this))
{
    setObjectName(QStringLiteral("DriverStep7Consent"));
    setAutoFillBackground(true);
    QVBoxLayout *layout = driverStepCentredColumn(this, QMargins(24, 24, 24, 32), 16);
    QWidget *column = layout->parentWidget();

    auto *iconBox = new VelkaroSurface(column);
    iconBox->setFixedSize(72, 72);
    iconBox->setCornerRadius(18);
    iconBox->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1.0); });
    auto *glyph = new VelkaroIconView(DriverIcons::document, 36, iconBox);
    glyph->setColorRole([](const QWidget *context) { return VelkaroTheme::isLight(context) ? QColor(Qt::white) : QColor(Qt::black); });
    iconBox->setContent(glyph);
    layout->addWidget(iconBox, 0, Qt::AlignHCenter);
    auto *title = new VelkaroText(translated(u"taxInformation", QStringLiteral("Tax Information")), consentStyle(28, 800), column);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    QString caption = translated(u"stepSixTaxCompliance", QStringLiteral("Step 7 of 10 – Tax compliance"));
    // Outside the United States the country is appended, so Canada gives "Step 7 of 10 – Tax
    // compliance (Canada)". The caption, the heading below and the consent wording read the
    // country just this once; refresh rebuilds the tax card alone.
    if (!m_state->_isUSCountry())
        caption += QStringLiteral(" (") + m_state->_selectedCountry() + u')';
    auto *subtitle = new VelkaroText(caption, consentStyle(14, 400, 0.6), column);
    subtitle->setObjectName(QStringLiteral("taxCaption"));
    subtitle->setAlignment(Qt::AlignHCenter);
    layout->addWidget(subtitle);

    if (m_state->_isUSCountry())
        layout->addWidget(new VelkaroText(QStringLiteral("Tax Compliance via Stripe"), consentStyle(18, 700), column));
    // An empty slot that holds the place of the tax card between heading and consent item. It has
    // to be part of the column's layout before refresh adds a card, since that is how the
    // parentless card gets its parent widget.
    m_sectionSlot = new QVBoxLayout;
    m_sectionSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_sectionSlot);
    layout->addWidget(_buildConsentItem());

    auto *buttons = new QHBoxLayout;
    // The callback is tested first because calling an empty std::function throws.
    auto *back = VelkaroButton::icon(DriverIcons::chevronLeft, [this] {
        if (m_state->onBack)
            m_state->onBack();
    }, column, true, 52);
    back->setObjectName(QStringLiteral("backButton"));
    buttons->addWidget(back);
    m_continue = new VelkaroButton(translated(u"continueToCompany", QStringLiteral("Continue To Company")), [this] {
        // Drawn at half opacity while the page is not valid: a press then does nothing.
        if (m_state->isValid())
            m_state->_proceedToVerification();
    }, column);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_continue->setIcon(DriverIcons::arrowForward);
    m_continue->setButtonWidth(VelkaroButton::fullWidth);
    m_continue->setButtonHeight(48);
    // The button takes ownership of the effect; the page keeps the pointer just to change the
    // opacity in refresh. The effect alters the drawing and does not disable the button, which is
    // why the press handler asks isValid itself.
    m_continueOpacity = new QGraphicsOpacityEffect(m_continue);
    m_continue->setGraphicsEffect(m_continueOpacity);
    buttons->addWidget(m_continue, 1);
    layout->addLayout(buttons);
    layout->addStretch();

    // The state already emitted changed once in its own constructor, before this connection
    // existed. That first signal reaches nobody, so the page has to call refresh itself at the
    // end.
    connect(m_state, &DriverStep7ConsentState::changed, this, &DriverStep7Consent::refresh);
    connect(m_state, &DriverStep7ConsentState::bannerShown, this, [this](Banner kind, const QString &text) {
        switch (kind) {
        case Banner::Success: TopNotification::success(this, text); break;
        case Banner::Error: TopNotification::error(this, text); break;
        case Banner::Warning: TopNotification::warning(this, text); break;
        case Banner::Info: TopNotification::info(this, text); break;
        }
    });
    // Two signals lead to two similar sheets: the manual one for an address that parsed but was
    // not opened in the browser, the address one for text that did not parse as a full web
    // address.
    connect(m_state, &DriverStep7ConsentState::manualSheetRequested, this, &DriverStep7Consent::_showEmbeddedTaxForm);
    connect(m_state, &DriverStep7ConsentState::addressSheetRequested, this, &DriverStep7Consent::showAddressSheet);
    connect(m_state, &DriverStep7ConsentState::errorSheetRequested, this, &DriverStep7Consent::_showErrorDialog);
    // Must stay last: refresh uses the section slot, the consent surface, the switch and the
    // opacity effect, all of which are set up above.
    refresh();
}

// Returns one of three cards, chosen by taxSection: completed, in progress, or not started as the
// fall-through. The card is created without a parent and refresh puts it into the slot. Its
// buttons capture the state at build time, so a change of a flag shows up when the next changed
// signal causes a rebuild.
QWidget *DriverStep7Consent::_buildStripeTaxSection()
{
    const TaxSection section = m_state->taxSection();
    if (section == TaxSection::Complete) {
        auto *card = tintedBox(AccentColors::green, 0.1, nullptr);
        card->setObjectName(QStringLiteral("taxComplete"));
        auto *head = new QVBoxLayout;
        head->addWidget(new VelkaroText(translated(u"taxInformationComplete", QStringLiteral("Tax Information Complete")), consentStyle(18, 700), card));
        head->addWidget(new VelkaroText(translated(u"verifiedByStripe", QStringLiteral("Verified by Stripe")), colouredStyle(12, 600, AccentColors::green), card));
        // The two head lines are wrapped in a widget because iconRow accepts a widget beside the
        // icon, not a layout.
        auto *headWidget = new QWidget(card);
        headWidget->setLayout(head);
        card->contentLayout()->addLayout(iconRow(DriverIcons::checkSeal, AccentColors::green, headWidget, card));
        card->contentLayout()->addWidget(_buildCompletionBenefit(DriverIcons::document, translated(u"formsReady1099", QStringLiteral("1099 Forms Ready")),
            translated(u"automaticYearEndTaxDocumentGeneration", QStringLiteral("Automatic Year End Tax Document Generation")), card));
        card->contentLayout()->addWidget(_buildCompletionBenefit(DriverIcons::lock, translated(u"secureTaxStorage", QStringLiteral("Secure Tax Storage")),
            translated(u"yourInformationIsSafelyEncryptedByStripe", QStringLiteral("Your Information Is Safely Encrypted By Stripe")), card));
        card->contentLayout()->addWidget(_buildCompletionBenefit(DriverIcons::mail, translated(u"emailDelivery", QStringLiteral("Email Delivery")),
            translated(u"taxFormsDeliveredDirectlyToYourInbox", QStringLiteral("Tax Forms Delivered Directly To Your Inbox")), card));
        auto *strip = tintedBox(AccentColors::green, 0.15, card);
        strip->contentLayout()->addLayout(iconRow(DriverIcons::check, AccentColors::green,
            wrapped(translated(u"irsCompliantAndReady", QStringLiteral("IRS compliant and ready for earnings tracking")), consentStyle(13, 600), strip), strip));
        card->contentLayout()->addWidget(strip);
        return card;
    }
    if (section == TaxSection::InProgress) {
        auto *card = tintedBox(AccentColors::blue, 0.08, nullptr);
        card->setObjectName(QStringLiteral("taxInProgress"));
        auto *head = new QWidget(card);
        auto *headLayout = new QVBoxLayout(head);
        headLayout->setContentsMargins(0, 0, 0, 0);
        headLayout->addWidget(new VelkaroText(translated(u"taxFormInProgress", QStringLiteral("Tax Form In Progress")), consentStyle(18, 700), head));
        headLayout->addWidget(new VelkaroText(translated(u"stripeConnectSessionActive", QStringLiteral("Stripe Connect Session Active")), consentStyle(13, 400, 0.6), head));
        card->contentLayout()->addLayout(iconRow(DriverIcons::hourglass, AccentColors::blue, head, card));
        card->contentLayout()->addLayout(iconRow(DriverIcons::globe, AccentColors::blue, wrapped(translated(u"completeTaxFormInBrowser",
            QStringLiteral("Please complete the tax form in the browser. Once completed, your verification status will be updated automatically.")),
            consentStyle(13, 400, 0.8), card), card));
        card->contentLayout()->addLayout(iconRow(DriverIcons::phone, AccentColors::blue,
            wrapped(QStringLiteral("Return here and tap \"Verify\" to continue"), consentStyle(13, 400, 0.8), card), card));
        auto *buttons = new QHBoxLayout;
        // Restarting clears the old account and address, so the page falls back to the not-started
        // card with its "Creating Session…" label until the answer arrives. The returned task is
        // dropped on purpose: a QCoro task starts at once and keeps running without a holder.
        auto *restart = new VelkaroButton(translated(u"restart", QStringLiteral("Restart")), [this] { m_state->_createStripeTaxSession(); }, card);
        restart->setObjectName(QStringLiteral("restartButton"));
        restart->setIcon(DriverIcons::refresh);
        restart->setSecondary(true);
        restart->setButtonWidth(VelkaroButton::fullWidth);
        // While a check is running the button reads "Checking..." and has an empty action. The
        // state also refuses a second check by the same flag. Restart keeps its action meanwhile,
        // and the state then discards the late answer of the running check.
        auto *verify = new VelkaroButton(m_state->_isVerifying ? QStringLiteral("Checking...") : translated(u"verify", QStringLiteral("Verify")),
                                         m_state->_isVerifying ? std::function<void()>() : [this] { m_state->_verifyTaxFormCompletion(); }, card);
        verify->setObjectName(QStringLiteral("verifyButton"));
        verify->setIcon(DriverIcons::checkSeal);
        verify->setBackgroundColor(AccentColors::violet500);
        verify->setButtonWidth(VelkaroButton::fullWidth);
        buttons->addWidget(restart, 1);
        buttons->addWidget(verify, 1);
        card->contentLayout()->addLayout(buttons);
        return card;
    }
    auto *card = tintedBox(AccentColors::blue, 0.05, nullptr);
    card->setObjectName(QStringLiteral("taxNotStarted"));
    card->contentLayout()->addLayout(iconRow(DriverIcons::building, AccentColors::blue,
        new VelkaroText(translated(u"irsTaxInformation", QStringLiteral("IRS Tax Information")), consentStyle(18, 700), card), card));
    card->contentLayout()->addWidget(wrapped(QStringLiteral("To comply with IRS regulations, we collect your tax information via Stripe. This enables:"),
                                             consentStyle(14, 400, 0.7), card));
    // A braced list of ready strings, where just the last one goes through translation. Each
    // becomes its own wrapped line in the order given here.
    for (const QString &bullet : {QStringLiteral("Automatic 1099 form generation at year-end"), QStringLiteral("Secure tax data storage by Stripe"),
                                  QStringLiteral("IRS compliance for gig economy payments"),
                                  translated(u"automaticTaxFormDelivery", QStringLiteral("Automatic tax form delivery to your email"))})
        card->contentLayout()->addWidget(_buildInfoBullet(bullet, card));
    auto *note = tintedBox(AccentColors::blue, 0.1, card);
    note->contentLayout()->addLayout(iconRow(DriverIcons::info, AccentColors::blue,
        wrapped(QStringLiteral("You will complete W-9 (US) or W-8 (foreign) form securely via Stripe."), consentStyle(13, 400, 0.8), note), note));
    card->contentLayout()->addWidget(note);
    // Read once so that label and action agree. During creation the status is "pending" but no
    // address is known yet, which taxSection reports as not started; this flag is what tells that
    // moment apart from a page nobody has acted on.
    const bool creating = m_state->_isCreatingSession;
    auto *start = new VelkaroButton(creating ? translated(u"creatingSession", QStringLiteral("Creating Session…")) : QStringLiteral("Start Tax Form with Stripe"),
                                    creating ? std::function<void()>() : [this] { m_state->_createStripeTaxSession(); }, card);
    start->setObjectName(QStringLiteral("startTaxFormButton"));
    start->setIcon(DriverIcons::document);
    start->setButtonWidth(VelkaroButton::fullWidth);
    card->contentLayout()->addWidget(start);
    return card;
}

// Shows the tax table entry for the driver's country; no request is made and there is nothing to
// start or verify. The texts are resolved with the symbol of the country's currency, in the same
// way _proceedToVerification resolves the ones it stores, so a change to one place needs the same
// change in the other or the record will differ from what the driver saw.
QWidget *DriverStep7Consent::_buildNonUSTaxSection()
{
    const DriverCountryTaxInfo &info = m_state->_countryTaxInfo();
    const QString symbol = DriverTaxRules::currencySymbol(m_state->_getCountryCurrency());
    const QString country = m_state->_selectedCountry();
    auto *card = tintedBox(AccentColors::blue, 0.04, nullptr);
    card->setObjectName(QStringLiteral("localTax"));
    auto *head = new QHBoxLayout;
    auto *flag = new VelkaroText(info.emoji, consentStyle(28, 400), card);
    head->addWidget(flag);
    auto *names = new QVBoxLayout;
    names->addWidget(new VelkaroText(translated(u"taxInformation", QStringLiteral("Tax Information")), consentStyle(18, 700), card));
    names->addWidget(new VelkaroText(country, colouredStyle(14, 600, AccentColors::blue), card));
    head->addLayout(names, 1);
    card->contentLayout()->addLayout(head);

    auto *authority = tintedBox(AccentColors::blue, 0.08, card);
    auto *authorityText = wrapped(info.authority.resolved(symbol), consentStyle(15, 600), authority);
    authorityText->setObjectName(QStringLiteral("taxAuthority"));
    authority->contentLayout()->addLayout(iconRow(DriverIcons::building, AccentColors::blue, authorityText, authority));
    auto *ids = new QHBoxLayout;
    // Each tuple holds the translation key, the English fallback and the resolved value. Both
    // pairs get the same stretch and so share the width evenly; the value is elided, which keeps a
    // long identifier name from widening the card.
    for (const auto &[labelKey, english, value] : {std::tuple{QStringLiteral("taxId"), QStringLiteral("Tax ID"), info.taxId.resolved(symbol)},
                                                   std::tuple{QStringLiteral("vatId"), QStringLiteral("VAT ID"), info.vatId.resolved(symbol)}}) {
        auto *pair = new QVBoxLayout;
        pair->addWidget(new VelkaroText(translated(labelKey, english), consentStyle(12, 400, 0.6), authority));
        auto *valueText = new VelkaroText(value, consentStyle(13, 600), authority);
        valueText->setElide(true);
        pair->addWidget(valueText);
        ids->addLayout(pair, 1);
    }
    authority->contentLayout()->addLayout(ids);
    card->contentLayout()->addWidget(authority);

    auto *noForm = tintedBox(AccentColors::green, 0.1, card);
    noForm->contentLayout()->addLayout(iconRow(DriverIcons::checkSeal, AccentColors::green,
        new VelkaroText(QStringLiteral("No US W-8/W-9 tax form required"), consentStyle(13, 600), noForm), noForm));
    card->contentLayout()->addWidget(noForm);
    card->contentLayout()->addWidget(new VelkaroText(QStringLiteral("Requirements in ") + country + u':', consentStyle(15, 700), card));
    // One bullet per requirement, in table order. With an empty list the heading above stands
    // alone, followed directly by the note.
    for (const DriverTaxText &requirement : info.requirements)
        card->contentLayout()->addWidget(_buildInfoBullet(requirement.resolved(symbol), card));
    auto *note = tintedBox(AccentColors::orange, 0.1, card);
    note->contentLayout()->addLayout(iconRow(DriverIcons::lightBulb, AccentColors::orange,
        wrapped(info.note.resolved(symbol), consentStyle(13, 400, 0.8), note), note));
    card->contentLayout()->addWidget(note);
    return card;
}

// Lays out a tinted badge, two lines of text and a closing tick. The badge and the tick keep their
// size while the texts take the remaining width, so the ticks of the stacked rows line up at the
// right edge.
QWidget *DriverStep7Consent::_buildCompletionBenefit(VelkaroIcon icon, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *badge = new VelkaroSurface(row);
    badge->setFixedSize(36, 36);
    badge->setCornerRadius(10);
    badge->setBackground([](const QWidget *) { return VelkaroTheme::withAlpha(AccentColors::green, 0.15); });
    auto *glyph = new VelkaroIconView(icon, 18, badge);
    glyph->setColor(AccentColors::green);
    badge->setContent(glyph);
    layout->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new VelkaroText(title, consentStyle(14, 600), row));
    texts->addWidget(wrapped(subtitle, consentStyle(12, 400, 0.5), row));
    layout->addLayout(texts, 1);
    auto *check = new VelkaroIconView(DriverIcons::check, 18, row);
    check->setColor(AccentColors::green);
    layout->addWidget(check);
    return row;
}

// The bullet sign is part of the text, not a separate widget, so one wrapping label is enough for
// a row. All rows share one object name, so a lookup by that name finds several.
QWidget *DriverStep7Consent::_buildInfoBullet(const QString &text, QWidget *parent)
{
    auto *bullet = wrapped(QStringLiteral("•  ") + text, consentStyle(13, 400, 0.5), parent);
    bullet->setObjectName(QStringLiteral("infoBullet"));
    return bullet;
}

// Called once, from the constructor. It fills m_consent and m_switch, which refresh later updates
// in place; unlike the tax card, this item is not rebuilt, so its wording stays as it was for the
// country at construction.
QWidget *DriverStep7Consent::_buildConsentItem()
{
    m_consent = new VelkaroSurface;
    m_consent->setObjectName(QStringLiteral("consentItem"));
    m_consent->setCornerRadius(16);
    m_consent->setPadding(QMarginsF(16, 14, 16, 14));
    // The background function may be called at any repaint, so it holds the state through a
    // QPointer. That pointer becomes null when the state is destroyed, and the function then falls
    // back to the neutral tint.
    QPointer<DriverStep7ConsentState> state(m_state);
    m_consent->setBackground([state](const QWidget *context) {
        return state && state->_agreeTerms ? VelkaroTheme::withAlpha(AccentColors::green, 0.12) : VelkaroTheme::inkAt(context, 0.04);
    });
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(new VelkaroText(translated(u"termsAgreement", QStringLiteral("Terms Agreement")), consentStyle(15, 700), m_consent));
    // Outside the United States the sentence is left open and runs on into the row of links below:
    // "... tax regulations in Canada, and accept the", then the terms link, "and", the privacy
    // link and a full stop.
    const QString lead = m_state->_isUSCountry()
        ? translated(u"iAgreeAccurateTaxInfo", QStringLiteral("I agree to provide accurate tax information via Stripe for IRS 1099 reporting.")) + u' '
        : QStringLiteral("I agree to provide accurate information, comply with local tax regulations in ") + m_state->_selectedCountry()
              + QStringLiteral(", and accept the ");
    texts->addWidget(wrapped(lead, consentStyle(13, 400, 0.6), m_consent));
    auto *links = new QHBoxLayout;
    // The fragment is copied into the tap handler because the arguments of this helper are gone by
    // the time the driver taps. It selects the section of the legal page that the state opens.
    const auto link = [this](const QString &name, const QString &text, QString fragment) {
        auto *label = new VelkaroText(text, colouredStyle(13, 600, AccentColors::blue));
        auto *tap = new VelkaroTap(label, m_consent);
        tap->setObjectName(name);
        tap->setOnTap([this, fragment] { m_state->openLegalPage(fragment); });
        return tap;
    };
    links->addWidget(link(QStringLiteral("termsLink"), translated(u"termsConditions", QStringLiteral("Terms & Conditions")), QStringLiteral("rovento_terms")));
    links->addWidget(new VelkaroText(QStringLiteral(" and "), consentStyle(13, 400, 0.6), m_consent));
    links->addWidget(link(QStringLiteral("privacyLink"), translated(u"privacyPolicy", QStringLiteral("Privacy Policy")), QStringLiteral("rovento_privacy")));
    links->addWidget(new VelkaroText(QStringLiteral("."), consentStyle(13, 400, 0.6), m_consent));
    links->addStretch();
    texts->addLayout(links);
    row->addLayout(texts, 1);
    // The switch reports the value it should have, while a tap on the surrounding surface asks the
    // state to toggle. The agreement itself lives in the state, and refresh writes it back to the
    // switch so that both ways end with the same picture.
    m_switch = new VelkaroSwitch(m_state->_agreeTerms, [this](bool value) { m_state->setAgreeTerms(value); }, 44, m_consent);
    m_switch->setObjectName(QStringLiteral("termsSwitch"));
    row->addWidget(m_switch);
    m_consent->contentLayout()->addLayout(row);
    m_consent->setOnTap([this] { m_state->toggleAgreeTerms(); });
    return m_consent;
}

// Runs on each changed signal. The tax card is replaced as a whole, while the switch, the consent
// surface and the continue button are adjusted in place. Because of this, nothing else should hold
// a pointer into the tax card across a state change.
void DriverStep7Consent::refresh()
{
    // The old card is hidden at once but deleted later, because a press on one of its own buttons
    // can be what led here: restart emits changed while its handler is still running, and deleting
    // the card directly would destroy that button under it. m_section is a QPointer, so it is null
    // on the first run.
    if (m_section) {
        m_section->hide();
        m_section->deleteLater();
    }
    m_section = m_state->_isUSCountry() ? _buildStripeTaxSection() : _buildNonUSTaxSection();
    m_sectionSlot->addWidget(m_section);
    m_switch->setValue(m_state->_agreeTerms);
    // The surface's tint is computed from the agreement when it is drawn, so a repaint is enough
    // to turn it green or neutral.
    m_consent->update();
    // For a United States driver with a pending form this gives 0.5 even when the terms are
    // accepted; the press handler in the constructor applies the same test.
    const bool valid = m_state->isValid();
    m_continueOpacity->setOpacity(valid ? 1.0 : 0.5);
}

// Builds the body shared by both address sheets and returns it without a parent, so the caller has
// to hand it to the bottom sheet. The confirmation arrives as key and English text because it is
// translated when the copy button is pressed, not when the sheet is built.
QWidget *DriverStep7Consent::urlSheet(const QString &address, const QString &title, const QString &lead, const QString &after,
                                      const QString &copiedKey, const QString &copiedText)
{
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(new DragHandle(sheet), 0, Qt::AlignHCenter);
    layout->addWidget(new VelkaroText(title, consentStyle(22, 700), sheet));
    layout->addWidget(wrapped(lead, consentStyle(14, 400, 0.7), sheet));
    auto *box = tintedBox(QColor(Qt::gray), 0.12, sheet);
    // Selectable, so the address can be taken by hand as well.
    auto *url = new QLabel(address, box);
    url->setObjectName(QStringLiteral("taxFormAddress"));
    url->setWordWrap(true);
    // QLabel by default guesses whether its text is markup. The address comes from a server
    // answer, so it is forced to plain text and shown character for character.
    url->setTextFormat(Qt::PlainText);
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = VelkaroTheme::font(13);
    mono.setFamilies({QStringLiteral("monospace")});
    // If the system has no family called monospace, the hint still steers Qt towards a fixed-width
    // font.
    mono.setStyleHint(QFont::Monospace);
    url->setFont(mono);
    box->contentLayout()->addWidget(url);
    layout->addWidget(box);
    // An empty text adds no label, so the sheet has no blank gap there.
    if (!after.isEmpty())
        layout->addWidget(wrapped(after, consentStyle(13, 400, 0.6), sheet));
    // Sheet and page can each be gone when a button handler runs, for example when the sheet was
    // closed another way. The handlers hold them through QPointer and test each one separately.
    QPointer<QWidget> guard(sheet);
    QPointer<DriverStep7Consent> page(this);
    // The address is copied first, as that needs neither widget. The sheet is then closed and the
    // confirmation shown on the page, because a notice attached to the sheet would go away with
    // it.
    auto *copy = new VelkaroButton(translated(u"copyUrl", QStringLiteral("Copy Url")), [guard, page, address, copiedKey, copiedText] {
        QGuiApplication::clipboard()->setText(address);
        if (guard)
            VelkaroBottomSheet::close(guard);
        if (page)
            TopNotification::success(page, DriverRegistration::tr(copiedKey, copiedText));
    }, sheet);
    copy->setObjectName(QStringLiteral("copyUrlButton"));
    copy->setButtonWidth(VelkaroButton::fullWidth);
    layout->addWidget(copy);
    auto *close = new VelkaroButton(translated(u"close", QStringLiteral("Close")), [guard] {
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setSecondary(true);
    close->setButtonWidth(VelkaroButton::fullWidth);
    layout->addWidget(close);
    return sheet;
}

// Shown when the address parsed but was refused by the rules, or when the browser did not take it.
// It includes the hint to come back after the form, since the driver can still complete it by hand
// and then press verify.
void DriverStep7Consent::_showEmbeddedTaxForm(const QString &address)
{
    QWidget *sheet = urlSheet(address, translated(u"taxForm", QStringLiteral("Tax Form")),
                              translated(u"pleaseOpenUrlInBrowserToCompleteTaxForm", QStringLiteral("Please Open Url In Browser To Complete Tax Form")),
                              translated(u"afterCompletingFormReturnHere", QStringLiteral("After Completing Form Return Here")),
                              QStringLiteral("urlCopiedToClipboardOpenItInSafariChrome"), QStringLiteral("Url Copied To Clipboard Open It In Safari Chrome"));
    sheet->setObjectName(QStringLiteral("manualTaxFormSheet"));
    VelkaroBottomSheet::show(this, sheet);
}

// Shown when the address lacks a scheme or host or does not parse. It passes an empty text in
// place of the return hint, which makes urlSheet leave that line out.
void DriverStep7Consent::showAddressSheet(const QString &address)
{
    QWidget *sheet = urlSheet(address, translated(u"taxFormUrl", QStringLiteral("Tax Form Url")),
                              translated(u"pleaseOpenThisUrlInYourBrowser", QStringLiteral("Please Open This Url In Your Browser")), QString(),
                              QStringLiteral("urlCopiedToClipboard"), QStringLiteral("Url Copied To Clipboard"));
    sheet->setObjectName(QStringLiteral("taxAddressSheet"));
    VelkaroBottomSheet::show(this, sheet);
}

// Answers errorSheetRequested, which the state emits when _proceedToVerification is called on an
// incomplete page. The continue button checks validity before calling it, so a press on the dimmed
// button does not bring up this sheet.
void DriverStep7Consent::_showErrorDialog(const QString &message)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("taxErrorSheet"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->addWidget(new DragHandle(sheet), 0, Qt::AlignHCenter);
    auto *title = new VelkaroText(translated(u"error", QStringLiteral("Error")), consentStyle(20, 700), sheet);
    layout->addLayout(iconRow(DriverIcons::error, AccentColors::systemRed, title, sheet));
    layout->addWidget(wrapped(message, consentStyle(14, 400, 0.7), sheet));
    // The button is a child of the sheet it closes, so the handler keeps a guarded pointer and
    // does nothing once the sheet is gone.
    QPointer<QWidget> guard(sheet);
    auto *ok = new VelkaroButton(translated(u"ok", QStringLiteral("OK")), [guard] {
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setButtonWidth(VelkaroButton::fullWidth);
    layout->addWidget(ok);
    VelkaroBottomSheet::show(this, sheet);
}
