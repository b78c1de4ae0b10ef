/*
 * Lays out the first form of the driver sign-up and keeps its widgets in step with
 * DriverStep1PersonalInfoState, which holds the texts, the error marks and the availability flags.
 * Typing goes from an input's onChanged into the state's setText; the state answers with its
 * changed signal, and refresh() redraws cards, status lines, dial code, date and country. The
 * pickers open bottom sheets whose callbacks write to the state rather than to the widgets. The
 * builder methods register inputs by field in m_fields and cards by mark in m_cards, so they have
 * to run before the first refresh().
 */
#include "auth/pages/driver_registration/driver_step1_personal_info.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/driver_registration_answers.h"
#include "auth/pages/driver_registration/driver_registration_icons.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "auth/pages/register_views.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>


using Keyboard = VelkaroTextField::KeyboardType;
namespace Rules = DriverPersonalRules;

namespace {

// A card turns red (8 %) while its field is marked.
VelkaroSurface::ColorRole personalCardColour(const DriverStep1PersonalInfoState *state, int mark)
{
    // The role looks the mark up whenever it is called instead of storing a colour, so a repaint
    // is enough after _errors has changed. The guard covers the teardown of the page: the state is
    // a child object of the page and may be destroyed before the cards, which then fall back to
    // the unmarked tint.
    QPointer<const DriverStep1PersonalInfoState> guard(state);
    return [guard, mark](const QWidget *context) {
        const bool marked = guard && guard->_errors[size_t(mark)];
        return marked ? VelkaroTheme::withAlpha(AccentColors::systemRed, 0.08) : VelkaroTheme::inkAt(context, 0.04);
    };
}

// The rows of the two country sheets.
QWidget *personalCountrySheet(const QString &title, VelkaroIcon icon, bool withDialCode, int windowHeight,
                              std::function<bool(const DriverCountry &)> isSelected,
                              std::function<void(const DriverCountry &)> onSelected)
{
    // The sheet starts without a parent; both callers pass it straight to
    // VelkaroBottomSheet::show. Its minimum height is 70 % of the window and the callers set
    // maxHeight to the same share, so a window 800 high asks for 560 as minimum and maximum alike.
    auto *sheet = new QWidget;
    sheet->setObjectName(withDialCode ? QStringLiteral("phoneCodeSheet") : QStringLiteral("countrySheet"));
    sheet->setMinimumHeight(int(windowHeight * 0.7));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 8, 20, 20);
    layout->addWidget(new DragHandle(sheet), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    header->addWidget(new VelkaroIconView(icon, 22, sheet));
    header->addWidget(new VelkaroText(title, VelkaroText::inkStyle(20, 700), sheet), 1);
    layout->addLayout(header);

    auto *scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    // Both close handlers reach the sheet through this guard. A row calls onSelected first, and
    // the sheet may be gone by the time that returns.
    QPointer<QWidget> guard(sheet);
    for (const DriverCountry &country : DriverRegistration::countries()) {
        // Asked once per row while the list is built. The highlight never has to move, because a
        // tap closes the sheet and the next opening builds new rows.
        const bool selected = isSelected(country);
        // A country named Germany with dial code +49 reads "Germany" after its flag in the country
        // sheet and "Germany (+49)" in the dial code sheet.
        QString label = Rules::isoToFlag(country.isoCode) + QStringLiteral("  ") + country.name;
        if (withDialCode)
            label += QStringLiteral(" (") + country.dialCode + u')';
        auto *row = new VelkaroSurface(list);
        row->setObjectName(QStringLiteral("countryRow:") + country.name);
        row->setCornerRadius(12);
        row->setPadding(QMarginsF(14, 12, 14, 12));
        // The selected row is filled with full-strength ink, so its text has to flip to the
        // opposite colour below: white in the light theme, black in the dark one.
        row->setBackground([selected](const QWidget *context) {
            return selected ? VelkaroTheme::inkAt(context, 1.0) : VelkaroTheme::inkAt(context, 0.04);
        });
        auto *rowLayout = new QHBoxLayout;
        auto *text = new VelkaroText(label, [selected](const QWidget *context) {
            VelkaroTextStyle style = VelkaroTheme::bodyMedium(context);
            if (selected)
                style.color = VelkaroTheme::isLight(context) ? QColor(Qt::white) : QColor(Qt::black);
            return style;
        }, row);
        rowLayout->addWidget(text, 1);
        if (selected)
            rowLayout->addWidget(new VelkaroIconView(VelkaroIcons::check, 18, row));
        row->contentLayout()->addLayout(rowLayout);
        // The country and the callback are copied into the handler, because the loop variable and
        // the parameter no longer exist when the tap comes.
        row->setOnTap([guard, country, onSelected] {
            Platform::haptics().lightImpact();
            onSelected(country);
            if (guard)
                VelkaroBottomSheet::close(guard);
        });
        rows->addWidget(row);
    }
    // Takes up spare height, so that a short list keeps its rows together at the top.
    rows->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    auto *cancel = new VelkaroButton(DriverRegistration::tr(QStringLiteral("cancel"), QStringLiteral("Cancel")), [guard] {
        Platform::haptics().lightImpact();
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    layout->addWidget(cancel);
    return sheet;
}

} // namespace

// The state is created in the initialiser list because the builders called in the body take their
// starting texts from it and hand it to the card colours. It is a child of the page and is
// destroyed with it.
DriverStep1PersonalInfo::DriverStep1PersonalInfo(DriverRegistrationRecord initialData, std::function<void()> onNext,
                                                 QWidget *parent)
    : AppView(parent), m_state(new DriverStep1PersonalInfoState(std::move(initialData), std::move(onNext), this))
{
    setObjectName(QStringLiteral("DriverStep1PersonalInfo"));
    setAutoFillBackground(true);
    QVBoxLayout *layout = driverStepCentredColumn(this, QMargins(24, 16, 24, 32), 12);
    QWidget *column = layout->parentWidget();

    auto *back = VelkaroButton::icon(AuthIcons::chevronLeft, [this] {
        // Out of the wizard: the record goes with its route.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    }, column, true, 40);
    back->setObjectName(QStringLiteral("backButton"));
    layout->addWidget(back, 0, Qt::AlignLeft);

    auto *iconBox = new VelkaroSurface(column);
    iconBox->setFixedSize(80, 80);
    iconBox->setCornerRadius(20);
    iconBox->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1.0); });
    iconBox->setContent(new VelkaroIconView(DriverIcons::personAdd, 40, iconBox));
    layout->addWidget(iconBox, 0, Qt::AlignHCenter);
    auto *title = new VelkaroText(translated(u"personalInformation", QStringLiteral("Personal Information")),
                                  [](const QWidget *c) { return VelkaroTheme::titleLarge(c); }, column);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    auto *subtitle = new VelkaroText(translated(u"stepOfDriverRegistration", QStringLiteral("Step 1 of 10 - Driver Registration")),
                                     [](const QWidget *c) { return VelkaroTheme::bodySmall(c); }, column);
    subtitle->setAlignment(Qt::AlignHCenter);
    layout->addWidget(subtitle);

    layout->addWidget(_buildSectionHeader(QStringLiteral("Personal Details")));
    // The builders return cards without a parent. They get one when this row is added to the
    // column's layout, so a row that is filled but never added would leave its cards unowned.
    auto *names = new QHBoxLayout;
    names->addWidget(_buildModernTextField(Field::FirstName, QStringLiteral("firstName"), QStringLiteral("First Name"),
                                           VelkaroIcons::person, Rules::FirstNameMark), 1);
    names->addWidget(_buildModernTextField(Field::LastName, QStringLiteral("lastName"), QStringLiteral("Last Name"),
                                           VelkaroIcons::person, Rules::LastNameMark), 1);
    layout->addLayout(names);
    layout->addWidget(_buildDateField());

    layout->addWidget(_buildSectionHeader(QStringLiteral("Contact Information")));
    layout->addWidget(_buildEmailFieldWithLiveCheck());
    layout->addWidget(_buildPhoneFieldWithCode());

    layout->addWidget(_buildSectionHeader(QStringLiteral("Account Information")));
    layout->addWidget(_buildUsernameFieldWithLiveCheck());
    layout->addWidget(_buildModernTextField(Field::Password, QStringLiteral("password"), QStringLiteral("Password"),
                                            AuthIcons::lockOutline, Rules::PasswordMark, true));
    layout->addWidget(_buildModernTextField(Field::Confirmation, QStringLiteral("confirmPassword"), QStringLiteral("Confirm Password"),
                                            AuthIcons::lockOutline, Rules::ConfirmationMark, true));

    // The stretch factors divide the width of a row: street to number is 2 to 1 here, zip to city
    // 1 to 2 below.
    layout->addWidget(_buildSectionHeader(QStringLiteral("Address Information")));
    auto *streetRow = new QHBoxLayout;
    streetRow->addWidget(_buildModernTextField(Field::Street, QStringLiteral("streetName"), QStringLiteral("Street name"),
                                               AuthIcons::locationPin, Rules::StreetMark), 2);
    streetRow->addWidget(_buildModernTextField(Field::StreetNumber, QStringLiteral("nr"), QStringLiteral("Nr."),
                                               AuthIcons::locationPin, Rules::StreetNumberMark), 1);
    layout->addLayout(streetRow);
    auto *cityRow = new QHBoxLayout;
    cityRow->addWidget(_buildModernTextField(Field::ZipCode, QStringLiteral("zip"), QStringLiteral("Zip"),
                                             AuthIcons::locationPin, Rules::ZipMark, false, true), 1);
    cityRow->addWidget(_buildModernTextField(Field::City, QStringLiteral("city"), QStringLiteral("City"),
                                             AuthIcons::locationPin, Rules::CityMark), 2);
    layout->addLayout(cityRow);
    layout->addWidget(_buildCountryField());

    // The returned task is not awaited. The outcome comes back through the state's signals or, on
    // success, through onNext.
    auto *next = new VelkaroButton(translated(u"continueAction", QStringLiteral("Continue Action")),
                                   [this] { m_state->_validateAndContinue(); }, column);
    next->setObjectName(QStringLiteral("continueButton"));
    next->setIcon(DriverIcons::arrowForward);
    next->setButtonWidth(VelkaroButton::fullWidth);
    next->setButtonHeight(48);
    layout->addSpacing(12);
    layout->addWidget(next);
    layout->addStretch();

    // refresh() uses the availability marks, the status lines, the dial code and the country text
    // without a null test, so this connection and the call at the end have to stay below the
    // builders.
    connect(m_state, &DriverStep1PersonalInfoState::changed, this, &DriverStep1PersonalInfo::refresh);
    // The new formatters go in before the field is emptied. The state has already stored the new
    // dial code and an empty number when it emits this, so an empty text reported back by the
    // field equals the stored one and causes no further signal.
    connect(m_state, &DriverStep1PersonalInfoState::phoneCleared, this, [this] {
        applyPhoneRules();
        if (VelkaroTextField *phone = m_fields.value(Field::Phone))
            phone->setText(QString());
    });
    connect(m_state, &DriverStep1PersonalInfoState::errorShown, this, [this](const QString &text) { TopNotification::error(this, text); });
    connect(m_state, &DriverStep1PersonalInfoState::successShown, this, [this](const QString &text) { TopNotification::success(this, text); });
    // The sheet can be neither dismissed nor dragged away, so it stays until loadingSheetClosed
    // arrives or the page is destroyed. It keeps the form covered while the user name is being
    // checked for Continue.
    connect(m_state, &DriverStep1PersonalInfoState::loadingSheetShown, this, [this] {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("usernameCheckSheet"));
        auto *sheetLayout = new QVBoxLayout(content);
        sheetLayout->setContentsMargins(24, 24, 24, 24);
        sheetLayout->addWidget(new PenviraLoadingIndicator(80, content), 0, Qt::AlignHCenter);
        sheetLayout->addSpacing(16);
        m_loadingSheet = content;
        SheetOptions options;
        options.isDismissible = false;
        options.enableDrag = false;
        VelkaroBottomSheet::show(this, content, options);
    });
    connect(m_state, &DriverStep1PersonalInfoState::loadingSheetClosed, this, &DriverStep1PersonalInfo::closeLoadingSheet);
    // Draws the starting state. The record was loaded before anything was connected to changed,
    // and the dial code, country and status texts were built empty.
    refresh();
}

// The state goes down with the page, and its waiting coroutine then ends without emitting
// loadingSheetClosed. The sheet therefore has to be closed from here.
DriverStep1PersonalInfo::~DriverStep1PersonalInfo()
{
    // The user-name check's sheet cannot be dismissed: a page that goes mid-check takes it along.
    closeLoadingSheet();
}

VelkaroText *DriverStep1PersonalInfo::_buildSectionHeader(const QString &title)
{
    auto *header = new VelkaroText(title, [](const QWidget *c) { return VelkaroTheme::titleSmall(c); });
    header->setContentsMargins(0, 12, 0, 0);
    return header;
}

// Builds one labelled card with an input and registers both: the card under its mark for
// repainting, the input under its field for later lookups. The two hashes hold one widget per key,
// so a field or mark used twice would replace the earlier entry. The label key also forms the
// object names, for example "card:zip" and "field:zip".
QWidget *DriverStep1PersonalInfo::_buildModernTextField(Field field, const QString &labelKey, const QString &english,
                                                        VelkaroIcon icon, int mark, bool password, bool digits)
{
    auto *card = new VelkaroSurface;
    card->setObjectName(QStringLiteral("card:") + labelKey);
    card->setCornerRadius(16);
    card->setPadding(QMarginsF(14, 12, 14, 12));
    card->setBackground(personalCardColour(m_state, mark));
    m_cards.insert(mark, card);
    const QString label = translated(labelKey, english);
    auto *labelRow = new QHBoxLayout;
    auto *iconBox = new VelkaroSurface(card);
    iconBox->setFixedSize(36, 36);
    iconBox->setCornerRadius(10);
    iconBox->setBackground([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.08); });
    iconBox->setContent(new VelkaroIconView(icon, 18, iconBox));
    labelRow->addWidget(iconBox);
    labelRow->addWidget(new VelkaroText(label, [](const QWidget *c) { return VelkaroTheme::bodySmall(c); }, card), 1);
    card->contentLayout()->addLayout(labelRow);

    VelkaroTextField::Options options;
    // With the English texts, the label "First Name" gives the hint "Enter First Name".
    options.hint = translated(u"enterLabel", QStringLiteral("Enter")) + u' ' + label;
    options.text = m_state->text(field);
    options.isPassword = password;
    options.obscureText = password;
    // The digits flag picks the keyboard type and nothing else; no input formatters are set in
    // this builder.
    options.keyboardType = digits ? Keyboard::Number : Keyboard::Text;
    // The state ignores a text equal to the stored one, so writing a value from the state into the
    // input cannot start an endless exchange between the two.
    options.onChanged = [this, field](const QString &text) { m_state->setText(field, text); };
    auto *input = new VelkaroTextField(std::move(options), card);
    input->setObjectName(QStringLiteral("field:") + labelKey);
    m_fields.insert(field, input);
    card->contentLayout()->addWidget(input);
    return card;
}

// Reuses the plain text field but makes it read-only, so that the date comes from the picker and
// always has the format the state gives it. The field is looked up in m_fields, which the builder
// call above has just filled.
QWidget *DriverStep1PersonalInfo::_buildDateField()
{
    QWidget *card = _buildModernTextField(Field::Birthdate, QStringLiteral("dateOfBirth"), QStringLiteral("Date Of Birth"),
                                          VelkaroIcons::calendarToday, Rules::BirthdateMark);
    VelkaroTextField *input = m_fields.value(Field::Birthdate);
    input->lineEdit()->setReadOnly(true);
    // A press is delivered to the innermost widget under the pointer, so the card, the input and
    // its editor all need the filter for the whole area to open the picker.
    for (QObject *target : {static_cast<QObject *>(card), static_cast<QObject *>(input), static_cast<QObject *>(input->editor())}) {
        target->installEventFilter(this);
        m_clickable.insert(target, [this] { _selectDate(); });
    }
    return card;
}

// Shared by e-mail and user name. The card sits in a box together with a status line, and both the
// mark and that line are handed back through the out parameters so that refresh() can reach them.
// A field other than Email is treated as the user name throughout, so a third kind of field would
// need its own cases here.
QWidget *DriverStep1PersonalInfo::liveCheckBox(Field field, VelkaroIcon icon, const QString &hint, int mark,
                                               AvailabilityMark **markOut, VelkaroText **statusOut)
{
    auto *box = new QWidget;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(4);
    auto *card = new VelkaroSurface(box);
    card->setCornerRadius(16);
    card->setPadding(QMarginsF(10, 4, 10, 4));
    card->setBackground(personalCardColour(m_state, mark));
    m_cards.insert(mark, card);
    VelkaroTextField::Options options;
    options.hint = hint;
    options.prefixIcon = icon;
    options.text = m_state->text(field);
    options.keyboardType = field == Field::Email ? Keyboard::EmailAddress : Keyboard::Text;
    if (field == Field::Username)
        options.inputFormatters = Rules::usernameFormatters();
    *markOut = new AvailabilityMark;
    options.suffixIcon = *markOut;
    options.onChanged = [this, field](const QString &text) { m_state->setText(field, text); };
    auto *input = new VelkaroTextField(std::move(options), card);
    input->setObjectName(field == Field::Email ? QStringLiteral("field:email") : QStringLiteral("field:username"));
    m_fields.insert(field, input);
    card->contentLayout()->addWidget(input);
    boxLayout->addWidget(card);
    *statusOut = new VelkaroText(QString(), [](const QWidget *c) { return VelkaroTheme::bodySmall(c); }, box);
    (*statusOut)->setObjectName(field == Field::Email ? QStringLiteral("emailStatus") : QStringLiteral("usernameStatus"));
    // The line stays empty until refresh() fills it, and it is hidden while it has no text, so an
    // unchecked field takes no extra room.
    boxLayout->addWidget(*statusOut);
    return box;
}

QWidget *DriverStep1PersonalInfo::_buildEmailFieldWithLiveCheck()
{
    return liveCheckBox(Field::Email, VelkaroIcons::email, translated(u"emailAddress", QStringLiteral("Email Address")),
                        Rules::EmailMark, &m_emailMark, &m_emailStatus);
}

QWidget *DriverStep1PersonalInfo::_buildUsernameFieldWithLiveCheck()
{
    return liveCheckBox(Field::Username, VelkaroIcons::person, translated(u"username", QStringLiteral("Username")),
                        Rules::UsernameMark, &m_usernameMark, &m_usernameStatus);
}

QWidget *DriverStep1PersonalInfo::_buildPhoneFieldWithCode()
{
    auto *card = new VelkaroSurface;
    card->setObjectName(QStringLiteral("card:phoneNumber"));
    card->setCornerRadius(16);
    card->setPadding(QMarginsF(14, 12, 14, 12));
    card->setBackground(personalCardColour(m_state, Rules::PhoneMark));
    m_cards.insert(Rules::PhoneMark, card);
    card->contentLayout()->addWidget(new VelkaroText(translated(u"phoneNumber", QStringLiteral("Phone Number")),
                                                     [](const QWidget *c) { return VelkaroTheme::bodySmall(c); }, card));
    auto *row = new QHBoxLayout;
    // Built without text; refresh() writes flag and dial code into it from the state.
    m_dialCode = new VelkaroText(QString(), [](const QWidget *c) { return VelkaroTheme::bodyMedium(c); });
    auto *dialTap = new VelkaroTap(m_dialCode, card);
    dialTap->setObjectName(QStringLiteral("dialCodeButton"));
    dialTap->setOnTap([this] { _showPhoneCodeBottomSheet(); });
    row->addWidget(dialTap);
    VelkaroTextField::Options options;
    options.text = m_state->text(Field::Phone);
    options.keyboardType = Keyboard::Phone;
    options.onChanged = [this](const QString &text) { m_state->setText(Field::Phone, text); };
    auto *input = new VelkaroTextField(std::move(options), card);
    input->setObjectName(QStringLiteral("field:phoneNumber"));
    m_fields.insert(Field::Phone, input);
    row->addWidget(input, 1);
    card->contentLayout()->addLayout(row);
    // Has to come after the input is in m_fields, because the rules are applied to the field found
    // there.
    applyPhoneRules();
    return card;
}

// Sets the placeholder and the formatters that belong to the chosen dial code. It runs once while
// the card is built and again when the state clears the number.
void DriverStep1PersonalInfo::applyPhoneRules()
{
    VelkaroTextField *input = m_fields.value(Field::Phone);
    // m_phoneRulesFor remembers the code last applied, so choosing the same code again does not
    // install the formatters a second time.
    if (!input || m_phoneRulesFor == m_state->_selectedDialCode)
        return;
    m_phoneRulesFor = m_state->_selectedDialCode;
    // Code "+1" shows a sample number as placeholder; another code, such as "+49", shows the
    // translated "Phone Number".
    const bool us = m_phoneRulesFor == QLatin1String("+1");
    input->lineEdit()->setPlaceholderText(us ? QStringLiteral("(555) 123-4567")
                                             : translated(u"phoneNumber", QStringLiteral("Phone Number")));
    installInputFormatters(input->lineEdit(), Rules::phoneFormatters(m_phoneRulesFor));
}

QWidget *DriverStep1PersonalInfo::_buildCountryField()
{
    auto *card = new VelkaroSurface;
    card->setObjectName(QStringLiteral("card:country"));
    card->setCornerRadius(16);
    card->setPadding(QMarginsF(14, 12, 14, 12));
    card->setBackground(personalCardColour(m_state, Rules::CountryMark));
    m_cards.insert(Rules::CountryMark, card);
    card->contentLayout()->addWidget(new VelkaroText(translated(u"country", QStringLiteral("Country")),
                                                     [](const QWidget *c) { return VelkaroTheme::bodySmall(c); }, card));
    auto *row = new QHBoxLayout;
    m_countryText = new VelkaroText(QString(), [](const QWidget *c) { return VelkaroTheme::bodyMedium(c); }, card);
    m_countryText->setObjectName(QStringLiteral("countryText"));
    row->addWidget(m_countryText, 1);
    row->addWidget(new VelkaroIconView(AuthIcons::expandMore, 18, card));
    card->contentLayout()->addLayout(row);
    // The tap belongs to the whole card, not just to the text or the arrow.
    card->setOnTap([this] { _showCountryBottomSheet(); });
    return card;
}

// Serves the widgets listed in m_clickable, which are those of the date field. Other events and
// other objects go on to the base class.
bool DriverStep1PersonalInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_clickable.contains(watched)) {
        m_clickable.value(watched)();
        // Consuming the press ends its way through the widgets. Passed on, it could travel from
        // the input up to the card, which carries the same filter, and open a second picker.
        return true;
    }
    return AppView::eventFilter(watched, event);
}

// Slot for the state's changed signal; it rebuilds what is shown from the state alone, so it can
// run at any time and any number of times. Typed fields are left out, since they already show what
// was typed.
void DriverStep1PersonalInfo::refresh()
{
    // The cards need no new value, just a repaint, because their colour role reads the mark
    // itself. The signal does not tell which mark changed, so they are all updated.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->update();
    const auto status = [this](AvailabilityMark *mark, VelkaroText *line, bool checking, std::optional<bool> available,
                               const QString &freeKey, const QString &freeText, const QString &takenKey, const QString &takenText) {
        mark->setStatus(checking, available);
        QString text;
        QColor colour;
        // A running check wins over an earlier answer. The comparisons below tell three cases
        // apart: an empty optional equals neither true nor false, so an unknown result yields no
        // text, whereas a plain negation would show it as taken.
        if (checking) {
            text = translated(u"checkingAvailability", QStringLiteral("Checking availability..."));
            colour = AccentColors::blue;
        } else if (available == true) {
            text = translated(freeKey, freeText);
            colour = AccentColors::green;
        } else if (available == false) {
            text = translated(takenKey, takenText);
            colour = AccentColors::systemRed;
        }
        line->setText(text);
        line->setVisible(!text.isEmpty());
        // The colour is captured by value because the style function outlives this call. It is
        // left unset just when the text is empty, and then the line is hidden.
        line->setTextStyle([colour](const QWidget *c) {
            VelkaroTextStyle style = VelkaroTheme::bodySmall(c);
            style.color = colour;
            return style;
        });
    };
    // With checking false and available false, for example, the line reads "✗ Email is already
    // registered" in red.
    status(m_emailMark, m_emailStatus, m_state->_isCheckingEmail, m_state->_isEmailAvailable,
           QStringLiteral("emailIsAvailable"), QStringLiteral("✓ Email is available"),
           QStringLiteral("emailIsAlreadyRegistered"), QStringLiteral("✗ Email is already registered"));
    status(m_usernameMark, m_usernameStatus, m_state->_isCheckingUsername, m_state->_isUsernameAvailable,
           QStringLiteral("usernameIsAvailable"), QStringLiteral("✓ Username is available"),
           QStringLiteral("usernameIsAlreadyTaken"), QStringLiteral("✗ Username is already taken"));
    m_dialCode->setText(Rules::isoToFlag(m_state->_selectedIsoCode) + u' ' + m_state->_selectedDialCode + QStringLiteral(" ▾"));
    // A picked date reaches the state without passing through the input, so it has to be copied
    // back here. The comparison spares the input a rewrite on changes that have nothing to do with
    // the date.
    if (VelkaroTextField *date = m_fields.value(Field::Birthdate); date && date->text() != m_state->text(Field::Birthdate))
        date->setText(m_state->text(Field::Birthdate));
    // Without a country the prompt takes its place at half opacity, which sets it apart from a
    // real choice.
    const bool hasCountry = m_state->_selectedCountry.has_value();
    m_countryText->setText(hasCountry ? *m_state->_selectedCountry : translated(u"selectCountry", QStringLiteral("Select Country")));
    m_countryText->setTextStyle([hasCountry](const QWidget *c) {
        VelkaroTextStyle style = VelkaroTheme::bodyMedium(c);
        if (!hasCountry)
            style.color = VelkaroTheme::withAlpha(style.color, 0.5);
        return style;
    });
}

// May be called with no sheet open, as the destructor does on most exits; the pointer is then null
// and nothing happens.
void DriverStep1PersonalInfo::closeLoadingSheet()
{
    if (m_loadingSheet)
        VelkaroBottomSheet::close(m_loadingSheet);
    // Dropping the pointer at once keeps a second call from closing the same sheet again while it
    // still exists.
    m_loadingSheet.clear();
}

// The picker starts from the date already in the field and from today, and its range is bounded by
// the rules. A picked date goes to setBirthdate, whose changed signal brings it into the input
// through refresh().
void DriverStep1PersonalInfo::_selectDate()
{
    const QDate today = Platform::clock().now().date();
    SheetOptions options;
    options.maxHeight = 420;
    // The callback belongs to the sheet, which may outlive the page, so it tests the guard before
    // it touches the state.
    QPointer<DriverStep1PersonalInfo> guard(this);
    QWidget *sheet = birthdatePickerSheet(Rules::pickerStartDate(m_state->text(Field::Birthdate), today), Rules::earliestBirthdate,
                                          Rules::latestBirthdate(today), [guard](const QDate &date) {
                                              Platform::haptics().lightImpact();
                                              if (guard)
                                                  guard->m_state->setBirthdate(date);
                                          });
    sheet->setObjectName(QStringLiteral("birthdateSheet"));
    VelkaroBottomSheet::show(this, sheet, options);
}

void DriverStep1PersonalInfo::_showCountryBottomSheet()
{
    QPointer<DriverStep1PersonalInfo> guard(this);
    // A copy, so that the row test does not depend on the state. While no country is chosen the
    // optional is empty, equals no name, and no row is highlighted.
    const std::optional<QString> selected = m_state->_selectedCountry;
    SheetOptions options;
    options.maxHeight = window()->height() * 0.7;
    VelkaroBottomSheet::show(this, personalCountrySheet(
        translated(u"selectCountry", QStringLiteral("Select Country")), AuthIcons::globe, false, window()->height(),
        [selected](const DriverCountry &country) { return selected == country.name; },
        [guard](const DriverCountry &country) {
            if (guard)
                guard->m_state->selectCountry(country.name);
        }), options);
}

// Passes the whole country on, because the state needs the ISO code for the flag besides the dial
// code. The rows are matched by dial code alone, so entries that share one are highlighted
// together.
void DriverStep1PersonalInfo::_showPhoneCodeBottomSheet()
{
    QPointer<DriverStep1PersonalInfo> guard(this);
    const QString dialCode = m_state->_selectedDialCode;
    SheetOptions options;
    options.maxHeight = window()->height() * 0.7;
    VelkaroBottomSheet::show(this, personalCountrySheet(
        translated(u"countryCode", QStringLiteral("Country Code")), AuthIcons::phone, true, window()->height(),
        [dialCode](const DriverCountry &country) { return country.dialCode == dialCode; },
        [guard](const DriverCountry &country) {
            if (guard)
                guard->m_state->selectDialCode(country);
        }), options);
}
