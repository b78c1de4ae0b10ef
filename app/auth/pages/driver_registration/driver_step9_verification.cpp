/*
 * Builds the signing page once, in the constructor, and from then on only redraws it from the
 * state object. Taps and typing go to the state, which answers with signals: changed leads to
 * refresh, errorShown to a notification, and two more open and close the loading sheet. The
 * submitted signal is queued and ends in a route replacement that removes this page. The view
 * holds no answers of its own, so the tints and switch positions follow the state's flags at each
 * refresh.
 */
#include "auth/pages/driver_registration/driver_step9_verification.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/driver_step10_success.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "auth/pages/driver_registration/legal_info_bottom_sheet.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// QColor's constructor from an RGB number ignores the top byte, so the color is opaque whatever
// stands there.
const QColor verificationRed(0xFFFF3B30u);

bool verificationLight(const QWidget *page)
{
    return AppSettings::instance().isLightMode(page);
}

} // namespace

// The record is used twice: copied into initialData, then moved into the state. This works because
// initialData is declared before m_state and members are initialised in declaration order; with
// the two swapped in the class, initialData would copy a record that has already been moved from.
DriverStep9Verification::DriverStep9Verification(DriverRegistrationRecord record, std::function<void()> back,
                                                 QWidget *parent)
    : AppView(parent), initialData(record), onBack(std::move(back)),
      m_state(new DriverStep9VerificationState(std::move(record), this))
{
    setObjectName(QStringLiteral("step_9_verification"));
    QVBoxLayout *column = driverStepScrollColumn(this);
    // The scrolled widget that carries the column. Pieces made here take it as parent, so they
    // live and scroll with the content rather than with the page itself.
    QWidget *content = column->parentWidget();

    auto *badge = new VelkaroIconView(DriverStepIcons::checkCircle, 56, content);
    badge->setFixedSize(80, 80);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *title = new VelkaroText(localizedText(u"finalVerification", QStringLiteral("Final Verification")), inkText(32, 700), content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *caption = new VelkaroText(localizedText(u"step8ReviewAndSign", QStringLiteral("Step 9 of 10 – Review and sign")),
                                    inkText(15, 400, 0.5), content);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);

    column->addWidget(driverSectionHeader(localizedText(u"legalAgreements", QStringLiteral("Legal Agreements")), content));
    column->addWidget(_buildAgreementCard(QStringLiteral("termsCard"),
                                          localizedText(u"termsAndConditions", QStringLiteral("Terms And Conditions")),
                                          localizedText(u"iAgreeToTermsAndConditions",
                                                        QStringLiteral("I have read and agree to the Terms and Conditions")),
                                          true));
    column->addWidget(_buildAgreementCard(QStringLiteral("privacyCard"),
                                          localizedText(u"privacyPolicy", QStringLiteral("Privacy Policy")),
                                          localizedText(u"iAgreeToPrivacyPolicy",
                                                        QStringLiteral("I have read and agree to the Privacy Policy")),
                                          false));

    column->addWidget(driverSectionHeader(localizedText(u"electronicSignature", QStringLiteral("Electronic Signature")), content));
    auto *infoBox = new DriverStepCard(content);
    infoBox->setTint(AccentColors::systemBlue);
    auto *infoText = new VelkaroText(localizedText(u"typeNameInCapitalsToSign", QStringLiteral("Type Name In Capitals To Sign")),
                                     [](const QWidget *) { return textStyle(14, 500, 0, AccentColors::systemBlue); }, infoBox);
    infoText->setWordWrap(true);
    infoBox->content()->addWidget(infoText);
    column->addWidget(infoBox);
    // Without a registered name there is nothing to copy from, so the card is left out instead of
    // showing an empty line.
    if (!m_state->expectedName().isEmpty())
        column->addWidget(_buildNameReferenceCard());
    // This call also sets m_signatureCard, as the two agreement cards set their members above.
    // refresh() uses them all without a null test, so each has to be built before the first
    // refresh.
    column->addWidget(_buildModernTextField());

    column->addWidget(driverSectionHeader(localizedText(u"signatureDateAndTime", QStringLiteral("Signature Date & Time")), content));
    column->addWidget(_buildDateTimeCard());
    column->addWidget(_buildLegalNotice());
    auto *legal = new VelkaroButton(localizedText(u"termsPrivacyContact", QStringLiteral("Terms, Privacy & Contact")), [this] {
        LegalInfoBottomSheet::show(this, verificationLight(this));
    }, content);
    legal->setObjectName(QStringLiteral("legalButton"));
    legal->setSecondary(true);
    legal->setIcon(DriverStepIcons::info);
    legal->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(legal);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // The button always shows, but does nothing when the page was made without a back callback.
    auto *backButton = VelkaroButton::icon(DriverStepIcons::chevronLeft, [this] {
        if (onBack)
            onBack();
    }, content, false, 52);
    backButton->setObjectName(QStringLiteral("backButton"));
    buttons->addWidget(backButton);
    // The returned task is dropped on purpose of no result being needed: a QCoro task starts
    // running at the call and carries on after its handle is gone.
    auto *submit = new VelkaroButton(localizedText(u"submitApplication", QStringLiteral("Submit Application")),
                                     [this] { m_state->_validateAndContinue(); }, content);
    submit->setObjectName(QStringLiteral("submitButton"));
    submit->setIcon(DriverStepIcons::seal);
    submit->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(submit, 1);
    column->addLayout(buttons);
    column->addStretch(1);

    // The page is the context object of each connection, so they end with it. The first four run
    // directly inside the state's emit, which means the page has already reacted when the state
    // goes on to its next statement.
    connect(m_state, &DriverStep9VerificationState::changed, this, [this] { refresh(); });
    connect(m_state, &DriverStep9VerificationState::errorShown, this, [this](const QString &text) {
        TopNotification::error(this, text);
    });
    connect(m_state, &DriverStep9VerificationState::loadingSheetRequested, this, [this] { openLoadingSheet(); });
    connect(m_state, &DriverStep9VerificationState::loadingSheetCloseRequested, this, [this] { closeLoadingSheet(); });
    // Queued: replacing the route deletes this page, which must not happen inside the state's emit.
    connect(m_state, &DriverStep9VerificationState::submitted, this, [this] { showVerificationPage(); },
            Qt::QueuedConnection);
    // Brings in what the record already held: the switches are created off, and a stored agreement
    // turns them on only here.
    refresh();
}

// Serves both agreements; terms selects which flag a tap flips and which three members remember
// the card, the row and the switch. Passing the wrong value would leave one set of pointers null,
// and refresh() would then crash on them.
QWidget *DriverStep9Verification::_buildAgreementCard(const QString &name, const QString &title,
                                                      const QString &sentence, bool terms)
{
    // Created without a parent; adding it to the column's layout hands it to the content widget,
    // which then owns it.
    auto *card = new DriverStepCard;
    card->setObjectName(name);
    card->content()->addWidget(new VelkaroText(title, inkText(17, 700), card));
    auto *read = new VelkaroButton(localizedText(u"readDocument", QStringLiteral("Read Document")), [this] {
        LegalInfoBottomSheet::show(this, verificationLight(this));
    }, card);
    read->setObjectName(QStringLiteral("readDocument"));
    read->setSecondary(true);
    read->setIcon(DriverStepIcons::eye);
    card->content()->addWidget(read, 0, Qt::AlignLeft);
    auto *row = new DriverStepCard;
    row->setFill(DriverStepCard::Fill::Faint);
    auto *line = new QHBoxLayout;
    auto *text = new VelkaroText(sentence, inkText(14, 500), row);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    // Shared by the switch and the row around it, so a tap on the sentence counts as much as one
    // on the switch. It captures by value because it outlives this call.
    const auto toggle = [this, terms] {
        Platform::haptics().lightImpact();
        if (terms)
            m_state->toggleTerms();
        else
            m_state->togglePrivacy();
    };
    // The value the switch reports is ignored: the state flips its own flag, and refresh() sets
    // the switch to the result. The state therefore stays the one source of the position.
    auto *toggleSwitch = new VelkaroSwitch(false, [toggle](bool) { toggle(); }, 44, row);
    toggleSwitch->setObjectName(QStringLiteral("agreementSwitch"));
    line->addWidget(toggleSwitch);
    row->content()->addLayout(line);
    auto *tap = new VelkaroTap(row, card);
    tap->setObjectName(QStringLiteral("agreementRow"));
    tap->setOnTap(toggle);
    card->content()->addWidget(tap);
    (terms ? m_termsCard : m_privacyCard) = card;
    (terms ? m_termsRow : m_privacyRow) = row;
    (terms ? m_termsSwitch : m_privacySwitch) = toggleSwitch;
    return card;
}

// Shows the same expectedName() that the state compares the signature with, so what the driver
// copies from here is what the check wants.
QWidget *DriverStep9Verification::_buildNameReferenceCard()
{
    auto *card = new DriverStepCard;
    card->setObjectName(QStringLiteral("nameReferenceCard"));
    card->setFill(DriverStepCard::Fill::Faint);
    card->content()->addWidget(new VelkaroText(QStringLiteral("Your name from registration:"), inkText(13, 400, 0.6), card));
    auto *name = new VelkaroText(m_state->expectedName(), inkText(22, 800, 1, 1.2), card);
    name->setObjectName(QStringLiteral("expectedName"));
    card->content()->addWidget(name);
    return card;
}

QWidget *DriverStep9Verification::_buildModernTextField()
{
    m_signatureCard = new DriverStepCard;
    m_signatureCard->setObjectName(QStringLiteral("signatureCard"));
    m_signatureCard->content()->addWidget(
        driverBadgeRow(DriverStepIcons::pencil, localizedText(u"fullNameSignature", QStringLiteral("Full Name Signature")),
                       m_signatureCard));
    VelkaroTextField::Options options;
    // A signature stored in the record is put back in the field, so a driver who returns to this
    // step need not type it again.
    options.text = m_state->_signature;
    options.hint = localizedText(u"typeFullLegalNameHere", QStringLiteral("Type Full Legal Name Here"));
    options.inputFormatters = {std::make_shared<UpperCaseTextFormatter>()};
    options.textCapitalization = VelkaroTextField::Capitalization::None;
    // The field starts with the text the state already holds, and the connection is made
    // afterwards, so only later edits flow back to the state.
    m_signature = new VelkaroTextField(std::move(options), m_signatureCard);
    // What the field shows, in capitals after its formatter.
    connect(m_signature->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) { m_state->setSignature(text); });
    m_signature->setObjectName(QStringLiteral("signatureField"));
    m_signatureCard->content()->addWidget(m_signature);
    return m_signatureCard;
}

QWidget *DriverStep9Verification::_buildDateTimeCard()
{
    auto *card = new DriverStepCard;
    auto *row = new QHBoxLayout;
    // Builds one labelled half of the row. The card is the widgets' parent, while the returned
    // layout has no owner until addLayout takes it; the equal stretch of 1 keeps both halves the
    // same width.
    const auto half = [card](VelkaroIcon icon, const QString &label, const QString &value, const QString &name) {
        auto *box = new QVBoxLayout;
        box->addWidget(driverBadgeRow(icon, label, card));
        auto *text = new VelkaroText(value, inkText(16, 600), card);
        text->setObjectName(name);
        box->addWidget(text);
        return box;
    };
    row->addLayout(half(DriverStepIcons::calendar, localizedText(u"dateLabel", QStringLiteral("Date")), m_state->_currentDate,
                        QStringLiteral("signatureDate")), 1);
    row->addLayout(half(DriverStepIcons::clock, localizedText(u"timeLabel", QStringLiteral("Time")), m_state->_currentTime,
                        QStringLiteral("signatureTime")), 1);
    card->content()->addLayout(row);
    return card;
}

QWidget *DriverStep9Verification::_buildLegalNotice()
{
    auto *card = new DriverStepCard;
    card->setFill(DriverStepCard::Fill::Faint);
    auto *row = new QHBoxLayout;
    // Aligned to the top so that the icon stays beside the first line when the notice wraps.
    row->addWidget(new VelkaroIconView(DriverStepIcons::info, 20, card), 0, Qt::AlignTop);
    auto *text = new VelkaroText(QStringLiteral("By typing your name above, you agree that this constitutes a legal electronic "
                                                "signature and has the same effect as a handwritten signature."),
                                 inkText(13, 400, 0.7), card);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    card->content()->addLayout(row);
    return card;
}

void DriverStep9Verification::openLoadingSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("submissionLoadingSheet"));
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(new PenviraLoadingIndicator(80, sheet), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    // Kept in a QPointer, which turns null by itself if the sheet's content is deleted in some
    // other way, so closeLoadingSheet never gets a dangling handle.
    m_loadingSheet = sheet;
    SheetOptions options;
    // Neither a tap outside nor a drag may close the sheet while the request runs, since it is
    // what keeps the page covered; it goes away through closeLoadingSheet.
    options.isDismissible = false;
    options.enableDrag = false;
    VelkaroBottomSheet::show(this, sheet, options);
}

void DriverStep9Verification::closeLoadingSheet()
{
    // By the sheet's own handle: a pop of the navigator could take the wizard's route instead.
    if (m_loadingSheet)
        VelkaroBottomSheet::close(m_loadingSheet);
    // Reset at once, whether or not the widget has been deleted by now, because
    // showVerificationPage takes a set handle for an open sheet and would stay on this page.
    m_loadingSheet = nullptr;
}

void DriverStep9Verification::showVerificationPage()
{
    Navigator *navigator = Navigator::of(this);
    // The call arrives queued, so things may have changed since the emit: with no navigator above
    // the page, or with a loading sheet open again, the route is left alone.
    if (!navigator || m_loadingSheet)
        return;
    auto *page = new DriverStep10Success(initialData);
    // Has to stay the last statement: the replacement removes this page, so no member may be used
    // after it.
    navigator->pushReplacement(std::make_unique<PageRoute>(page, RouteSettings{QStringLiteral("step_10_success"), {}}));
}

// Sets every tint and switch from the state on each call, whatever changed, so it can run at any
// time and in any number.
void DriverStep9Verification::refresh()
{
    // An empty optional takes the tint away again. The red has to be wrapped explicitly, because a
    // plain QColor and std::nullopt have no common type for the conditional.
    const auto tint = [](bool error) { return error ? std::optional<QColor>(verificationRed) : std::nullopt; };
    m_signatureCard->setTint(tint(m_state->_signatureError));
    m_termsCard->setTint(tint(m_state->_termsError));
    m_privacyCard->setTint(tint(m_state->_privacyError));
    // The row inside the card turns green for a given agreement, separately from the card's red
    // for a missing one.
    m_termsRow->setTint(m_state->_termsAgreed ? std::optional<QColor>(AccentColors::systemGreen) : std::nullopt);
    m_privacyRow->setTint(m_state->_privacyAgreed ? std::optional<QColor>(AccentColors::systemGreen) : std::nullopt);
    m_termsSwitch->setValue(m_state->_termsAgreed);
    m_privacySwitch->setValue(m_state->_privacyAgreed);
}

void DriverStep9Verification::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The mode is read at each paint, so the next repaint after a change of appearance already
    // uses the right background.
    painter.fillRect(rect(), verificationLight(this) ? QColor(Qt::white) : QColor(Qt::black));
}
