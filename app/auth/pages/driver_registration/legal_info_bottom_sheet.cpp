/*
 * Puts together the legal sheets and opens them. Each sheet is made the same way: a body with a
 * zero-margin column is filled, closed with a stretch, and handed with its name, icon and title to
 * one helper that frames and shows it. The entries of the main sheet carry a pointer to a static
 * method and pass the main body as its context, so the next sheet opens from there. The document
 * sheets differ only in header and text, while the contact sheet is a column of cards.
 */
#include "auth/pages/driver_registration/legal_info_bottom_sheet.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "auth/pages/driver_registration/legal_contacts.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Gives the height of the top-level window around `context`. A widget without a parent window is
// its own window, so the 800 is reached only when `context` is null.
int legalWindowHeight(const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    return window ? window->height() : 800;
}

// Hands back two things: the body as the result and its layout through `column`, which must not be
// null. The body has no parent yet; the caller fills it and passes it on to openLegalSheet, which
// gives it to the frame.
QWidget *legalBodyColumn(QVBoxLayout **column)
{
    auto *body = new QWidget;
    *column = new QVBoxLayout(body);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(12);
    return body;
}

// The window height is read once, at the moment the sheet is opened, and goes into the frame
// together with the finished body.
void openLegalSheet(const QWidget *context, const QString &name, VelkaroIcon icon, const QString &title, QWidget *body)
{
    VelkaroBottomSheet::show(context, driverLegalSheetFrame(name, icon, title, body, legalWindowHeight(context)));
}

void openLegalDocument(const QWidget *context, const QString &name, VelkaroIcon icon, const QString &title,
                       const QString &text)
{
    QVBoxLayout *column = nullptr;
    QWidget *body = legalBodyColumn(&column);
    // 16 with a line height of 1.6: the extra leading comes from the line spacing below.
    auto *document = new VelkaroText(text, inkText(16, 400), body);
    document->setObjectName(QStringLiteral("documentText"));
    // The documents are long paragraphs; without wrapping, the text would ask for the width of its
    // longest line.
    document->setWordWrap(true);
    column->addWidget(document);
    // The stretch takes the spare height, so a text shorter than the sheet stays at the top
    // instead of being spread over it.
    column->addStretch(1);
    openLegalSheet(context, name, icon, title, body);
}

} // namespace

// The entries are rows of a table, and the table's order is the order on the sheet. A further
// entry needs a row here and a static method with the same two parameters as the others.
void LegalInfoBottomSheet::show(const QWidget *context, bool isLightMode)
{
    QVBoxLayout *column = nullptr;
    QWidget *body = legalBodyColumn(&column);
    // The sheet's content outlives nothing: each entry opens its sheet on the main sheet's own
    // navigator, so a closed document returns to it.
    struct Entry {
        VelkaroIcon icon;
        // The keys and texts are pointers to string literals, which last as long as the program,
        // so a row copies no text.
        const char16_t *titleKey;
        const char *title;
        const char16_t *subtitleKey;
        const char *subtitle;
        // One signature for all the entries, so that their addresses fit the table; the document
        // methods take the light mode flag only for this reason.
        void (*open)(const QWidget *, bool);
        // Becomes the object name of the row's tap widget, not of the card inside it.
        const char *name;
    };
    const Entry entries[] = {
        {DriverStepIcons::document, u"termsConditions", "Terms & Conditions", u"readOurTermsAndConditions",
         "Read Our Terms And Conditions", &LegalInfoBottomSheet::_showTermsAndConditions, "termsEntry"},
        {DriverStepIcons::privacy, u"privacyPolicy", "Privacy Policy", u"howWeHandleYourData", "How We Handle Your Data",
         &LegalInfoBottomSheet::_showPrivacyPolicy, "privacyEntry"},
        {DriverStepIcons::thumbUp, u"independentContractorAgreement", "Independent Contractor Agreement",
         u"driverContractorAgreementTerms", "Driver Contractor Agreement Terms",
         &LegalInfoBottomSheet::_showIndependentContractorAgreement, "agreementEntry"},
        {DriverStepIcons::help, u"contact", "Contact", u"getInTouchWithUs", "Get In Touch With Us",
         &LegalInfoBottomSheet::_showContactInfo, "contactEntry"},
    };
    for (const Entry &entry : entries) {
        // The callback is kept by a child of the body and uses the body as context. The guarded
        // pointer turns null when the body is destroyed, and a late tap then opens nothing.
        QPointer<QWidget> holder(body);
        // Copied out of the row because `entries` is gone once this method returns, long before a
        // tap; capturing `entry` by reference would leave the callback with a dangling one.
        auto open = entry.open;
        QWidget *section = _buildLegalSection(
            entry.icon, isLightMode,
            [holder, open, isLightMode] {
                if (holder)
                    open(holder, isLightMode);
            },
            localizedText(entry.subtitleKey, QString::fromUtf8(entry.subtitle)),
            localizedText(entry.titleKey, QString::fromUtf8(entry.title)), body);
        section->setObjectName(QString::fromLatin1(entry.name));
        column->addWidget(section);
    }
    column->addStretch(1);
    openLegalSheet(context, QStringLiteral("legalInformationSheet"), DriverStepIcons::document,
                   localizedText(u"legalInformation", QStringLiteral("Legal Information")), body);
}

void LegalInfoBottomSheet::_showTermsAndConditions(const QWidget *context, bool)
{
    openLegalDocument(context, QStringLiteral("termsSheet"), DriverStepIcons::findInPage,
                      localizedText(u"termsAndConditions", QStringLiteral("Terms And Conditions")), termsText());
}

void LegalInfoBottomSheet::_showPrivacyPolicy(const QWidget *context, bool)
{
    openLegalDocument(context, QStringLiteral("privacySheet"), DriverStepIcons::privacy,
                      localizedText(u"privacyPolicy", QStringLiteral("Privacy Policy")), privacyText());
}

void LegalInfoBottomSheet::_showIndependentContractorAgreement(const QWidget *context, bool)
{
    openLegalDocument(context, QStringLiteral("agreementSheet"), DriverStepIcons::assignmentDone,
                      localizedText(u"independentContractorAgreement", QStringLiteral("Independent Contractor Agreement")),
                      contractorAgreementText());
}

// The order of the calls is the order on screen: the mailboxes and the hotline first, as cards
// that set off the contact value, then the office hours and the address as plain text cards.
void LegalInfoBottomSheet::_showContactInfo(const QWidget *context, bool isLightMode)
{
    QVBoxLayout *column = nullptr;
    QWidget *body = legalBodyColumn(&column);
    column->addWidget(_buildContactCard(LegalContacts::driverSupportEmail(), DriverStepIcons::groups, isLightMode,
                                        localizedText(u"getHelpWithDeliveriesAndAccountIssues",
                                                      QStringLiteral("Get Help With Deliveries And Account Issues")),
                                        localizedText(u"driverSupport", QStringLiteral("Driver Support")), body));
    column->addWidget(_buildContactCard(LegalContacts::emergencyHotline(), DriverStepIcons::warning, isLightMode,
                                        localizedText(u"forUrgentSafetyOrSecurityIssues",
                                                      QStringLiteral("For Urgent Safety Or Security Issues")),
                                        localizedText(u"emergencyHotline", QStringLiteral("Emergency Hotline")), body));
    column->addWidget(_buildContactCard(LegalContacts::technicalSupportEmail(), DriverStepIcons::bug, isLightMode,
                                        localizedText(u"reportBugsOrTechnicalProblems",
                                                      QStringLiteral("Report Bugs Or Technical Problems")),
                                        localizedText(u"technicalSupport", QStringLiteral("Technical Support")), body));
    column->addWidget(_buildContactCard(LegalContacts::privacyEmail(), DriverStepIcons::privacy, isLightMode,
                                        localizedText(u"questionsAboutYourDataAndPrivacy",
                                                      QStringLiteral("Questions About Your Data And Privacy")),
                                        localizedText(u"privacyInquiries", QStringLiteral("Privacy Inquiries")), body));
    // The hours are one fixed text with a line break between weekdays and weekend; only the card's
    // title is looked up by language.
    column->addWidget(_buildInfoCard(DriverStepIcons::clock,
                                     QStringLiteral("Monday - Friday: 8:00 AM - 8:00 PM EST\n"
                                                    "Saturday - Sunday: 10:00 AM - 6:00 PM EST"),
                                     isLightMode, localizedText(u"ravevidiHours", QStringLiteral("Ravevidi Hours")), body));
    // The address comes as a list and is joined with line breaks, so a single text widget holds it
    // with one part to a line.
    column->addWidget(_buildInfoCard(DriverStepIcons::locationPin, LegalContacts::officeAddress().join(u'\n'),
                                     isLightMode, localizedText(u"officeAddress", QStringLiteral("Office Address")), body));
    column->addStretch(1);
    openLegalSheet(context, QStringLiteral("contactSheet"), DriverStepIcons::envelope,
                   localizedText(u"contactUs", QStringLiteral("Contact Us")), body);
}

// Returns the tap widget that wraps the card, not the card itself, so the caller must name and lay
// out this result. The whole row reacts to the tap, not just the arrow.
QWidget *LegalInfoBottomSheet::_buildLegalSection(VelkaroIcon icon, bool, std::function<void()> action,
                                                  const QString &subtitle, const QString &title, QWidget *parent)
{
    // Made without a parent, unlike the cards of the contact sheet, because it is handed to the
    // VelkaroTap below, and that is what gets `parent`.
    auto *card = new DriverStepCard;
    card->setFill(DriverStepCard::Fill::Faint);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *badge = new VelkaroIconView(icon, 22, card);
    // The fixed square keeps the texts of all rows aligned: they start 44 plus the spacing of 12
    // from the row's left edge, whatever the icon's own shape.
    badge->setFixedSize(44, 44);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new VelkaroText(title, inkText(16, 600), card));
    auto *caption = new VelkaroText(subtitle, inkText(13, 400, 0.6), card);
    caption->setWordWrap(true);
    texts->addWidget(caption);
    // The stretch of 1 gives the texts the spare width. It pushes the arrow to the right edge and
    // leaves the caption as much room as possible before it wraps.
    row->addLayout(texts, 1);
    row->addWidget(new VelkaroIconView(DriverStepIcons::arrowForward, 18, card));
    card->content()->addLayout(row);
    auto *tap = new VelkaroTap(card, parent);
    // The haptic pulse comes first, so it does not wait until the next sheet has been built.
    // `action` is this method's own copy and can be moved into the callback.
    tap->setOnTap([action = std::move(action)] {
        Platform::haptics().lightImpact();
        action();
    });
    return tap;
}

// The card gets `parent` directly and is returned as it is, since no tap widget goes around it.
// The contact value stands below the row of badge and texts, centred over the full width of the
// card.
QWidget *LegalInfoBottomSheet::_buildContactCard(const QString &contact, VelkaroIcon icon, bool,
                                                 const QString &subtitle, const QString &title, QWidget *parent)
{
    auto *card = new DriverStepCard(parent);
    card->setFill(DriverStepCard::Fill::Faint);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *badge = new VelkaroIconView(icon, 22, card);
    badge->setFixedSize(44, 44);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new VelkaroText(title, inkText(16, 600), card));
    auto *caption = new VelkaroText(subtitle, inkText(13, 400, 0.6), card);
    caption->setWordWrap(true);
    texts->addWidget(caption);
    row->addLayout(texts, 1);
    card->content()->addLayout(row);
    // The style function ignores the widget it is given and returns the same blue each time, which
    // sets the value apart from the ink-coloured title and caption.
    auto *value = new VelkaroText(contact, [](const QWidget *) { return textStyle(16, 600, 0, AccentColors::systemBlue); }, card);
    value->setObjectName(QStringLiteral("contactValue"));
    value->setAlignment(Qt::AlignCenter);
    card->content()->addWidget(value);
    return card;
}

// Icon and title come from the shared badge row; the text follows below it as one wrapping block,
// so several lines need only line breaks in `text`, not several widgets.
QWidget *LegalInfoBottomSheet::_buildInfoCard(VelkaroIcon icon, const QString &text, bool, const QString &title,
                                              QWidget *parent)
{
    auto *card = new DriverStepCard(parent);
    card->setFill(DriverStepCard::Fill::Faint);
    card->content()->addWidget(driverBadgeRow(icon, title, card));
    auto *lines = new VelkaroText(text, inkText(14, 400, 0.8), card);
    lines->setWordWrap(true);
    card->content()->addWidget(lines);
    return card;
}
