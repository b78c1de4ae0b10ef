/*
 * Builds the company step of the driver sign-up as one scrolling column and keeps it in line with
 * a state object that the page owns. Typing, card taps and picker choices go to the state; its
 * `changed` signal leads to `refresh`, which copies values, visibility and error marks back into
 * the widgets. Text in the input fields is the exception: it flows from field to state, and comes
 * back only when the state signals that the phone was cleared. The constructor has to create the
 * widgets first and call `retranslate` last, because `refresh` uses the stored widget pointers
 * without null checks.
 */
#include "auth/pages/driver_registration/driver_step8_company.h"

#include "auth/auth_widgets.h"
#include "auth/pages/driver_registration/company_catalogs.h"
#include "auth/pages/driver_registration/company_formatters.h"
#include "auth/pages/driver_registration/driver_step_cards.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using Field = DriverStep8CompanyState::Field;

namespace {

// The phone field's formatter follows the dial code chosen at the moment of the edit.
class CompanyPhoneFormatter final : public TextInputFormatter {
public:
    // The formatter is handed to a text field through a shared pointer, so its lifetime is not
    // tied to the state. The QPointer turns null when the state is deleted.
    explicit CompanyPhoneFormatter(QPointer<DriverStep8CompanyState> state) : m_state(std::move(state)) {}
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override
    {
        // Asked again at each edit, so a new dial code takes effect on the next keystroke without
        // replacing the formatter. Once the state is gone the German format applies.
        if (m_state && m_state->usesUsPhoneFormat())
            return m_us.formatEditUpdate(oldValue, newValue);
        return m_german.formatEditUpdate(oldValue, newValue);
    }

private:
    QPointer<DriverStep8CompanyState> m_state;
    CompanyFormatters::USPhoneFormatter m_us;
    CompanyFormatters::GermanPhoneFormatter m_german;
};

// Tint for the card of a field that fails validation: red 255, green 59, blue 48, opaque.
const QColor companyErrorRed(0xFFFF3B30u);

// Returns a style that works out its colour when called, not when it is created. It keeps the raw
// card pointer, so the card must outlive the text that uses the style; here the text is a child of
// that card. A chosen card gets the opposite ink of the theme: in a light theme a chosen card
// yields `ink(false)` and a faint one `ink(true)`.
VelkaroText::Style companyChoiceText(qreal size, int weight, const DriverStepCard *card)
{
    return [=](const QWidget *context) {
        const bool light = VelkaroTheme::isLight(context);
        const bool chosen = card->fill() == DriverStepCard::Fill::Chosen;
        return textStyle(size, weight, 0, VelkaroTheme::ink(chosen ? !light : light));
    };
}

} // namespace

// `initialData` takes its copy of the record before the state moves the record away. That order
// comes from the member declarations in the header, so moving `m_state` above `initialData` there
// would leave the copy reading a moved-from record. The state is a QObject child of the page and
// is deleted with it.
DriverStep8Company::DriverStep8Company(DriverRegistrationRecord record, std::function<void()> next,
                                       std::function<void()> back, QWidget *parent)
    : AppView(parent), initialData(record), onNext(std::move(next)), onBack(std::move(back)),
      m_state(new DriverStep8CompanyState(std::move(record), [this] {
          // The member is read when the state asks to go on, so an `onNext` assigned after
          // construction is honoured, and an empty one is skipped.
          if (onNext)
              onNext();
      }, this))
{
    setObjectName(QStringLiteral("step_8_company"));
    QVBoxLayout *column = driverStepScrollColumn(this);
    QWidget *content = column->parentWidget();

    // 1. Header.
    auto *badge = new VelkaroIconView(DriverStepIcons::briefcase, 40, content);
    badge->setFixedSize(80, 80);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    VelkaroText *title = keyedText(u"companyInformation", QStringLiteral("Company Information"), 32, 700, content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // Created empty and left out of `m_keyed`, because its wording comes from the state; `refresh`
    // fills it in.
    m_subtitle = new VelkaroText(QString(), inkText(15, 400, 0.5), content);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    // 2. Driver type.
    column->addWidget(driverSectionHeader(QStringLiteral("Driver Type"), content));
    column->addWidget(_buildDriverTypeSelector());

    // 3. Company sections.
    m_companySections = new QWidget(content);
    // One container for the whole company part, so that a single `setVisible` in `refresh` hides
    // or shows it for the chosen driver type.
    m_companySections->setObjectName(QStringLiteral("companySections"));
    auto *company = new QVBoxLayout(m_companySections);
    company->setContentsMargins(0, 0, 0, 0);
    company->setSpacing(16);
    column->addWidget(m_companySections);

    // Nested inside the company container, so the carrier numbers appear only if both conditions
    // hold: a company driver and a United States country.
    m_carrierSection = new QWidget(m_companySections);
    m_carrierSection->setObjectName(QStringLiteral("carrierSection"));
    auto *carrier = new QVBoxLayout(m_carrierSection);
    carrier->setContentsMargins(0, 0, 0, 0);
    carrier->setSpacing(16);
    carrier->addWidget(driverSectionHeader(QStringLiteral("DOT & MC Numbers"), m_carrierSection));
    // The keyboard type travels as an int because the page's header only forward-declares
    // VelkaroTextField and so cannot name its nested enum. The builder casts it back.
    carrier->addWidget(_buildModernTextField(Field::Usdot, DriverStepIcons::box, u"usdotNumber",
                                             QStringLiteral("Usdot Number"), m_state->usdotHint(),
                                             {std::make_shared<CompanyFormatters::USDOTFormatter>()},
                                             int(VelkaroTextField::KeyboardType::Number)));
    carrier->addWidget(_buildModernTextField(Field::Mc, DriverStepIcons::document, u"mcNumber", QStringLiteral("Mc Number"),
                                             localizedText(u"sixToSevenDigits", QStringLiteral("6-7 digits")),
                                             {std::make_shared<CompanyFormatters::MCNumberFormatter>()},
                                             int(VelkaroTextField::KeyboardType::Number)));
    company->addWidget(m_carrierSection);

    // `selectorCard` hands the label back through this pointer. A local is enough, since `m_keyed`
    // keeps the label for later translation.
    VelkaroText *legalLabel = nullptr;
    company->addWidget(selectorCard(QStringLiteral("legalStructureSelector"), DriverStepIcons::building, &legalLabel,
                                    &m_legalValue, [this] { _showLegalStructureBottomSheet(); }));
    m_keyed.append({legalLabel, u"legalStructure", QStringLiteral("Legal Structure")});

    const int text = int(VelkaroTextField::KeyboardType::Text);
    company->addWidget(driverSectionHeader(QStringLiteral("Official Company Registration"), m_companySections));
    company->addWidget(_buildModernTextField(Field::CompanyName, DriverStepIcons::briefcase, u"officialCompanyName",
                                             QStringLiteral("Official Company Name"), {}, {}, text));
    company->addWidget(_buildModernTextField(Field::DbaName, DriverStepIcons::bag, u"dbaNameOptional",
                                             QStringLiteral("Dba Name Optional"), {}, {}, text));

    company->addWidget(driverSectionHeader(QStringLiteral("Main Ravevidi Address"), m_companySections));
    auto *streetRow = new QHBoxLayout;
    streetRow->setSpacing(12);
    // The stretch factors 2 and 1 share the width after the 12 pixel gap: a row 312 wide gives
    // about 200 to the street and 100 to the number, as far as the minimum sizes allow.
    streetRow->addWidget(_buildModernTextField(Field::Street, DriverStepIcons::locationPin, u"street",
                                               QStringLiteral("Street"), {}, {}, text), 2);
    streetRow->addWidget(_buildModernTextField(Field::StreetNumber, DriverStepIcons::tag, u"numberAbbreviation",
                                               QStringLiteral("Number Abbreviation"), {}, {}, text), 1);
    company->addLayout(streetRow);
    auto *cityRow = new QHBoxLayout;
    cityRow->setSpacing(12);
    cityRow->addWidget(_buildModernTextField(Field::City, DriverStepIcons::building, u"city", QStringLiteral("City"), {},
                                             {}, text), 2);
    cityRow->addWidget(_buildModernTextField(Field::Zip, DriverStepIcons::place, u"zip", QStringLiteral("Zip"), {}, {},
                                             int(VelkaroTextField::KeyboardType::Number)), 1);
    company->addLayout(cityRow);
    VelkaroText *countryLabel = nullptr;
    company->addWidget(selectorCard(QStringLiteral("countrySelector"), DriverStepIcons::globe, &countryLabel,
                                    &m_countryValue, [this] { _showCountryBottomSheet(); }));
    m_keyed.append({countryLabel, u"country", QStringLiteral("Country")});
    // This label is kept as a member instead of a translation key because its wording depends on
    // the chosen country; `refresh` asks the state for it.
    company->addWidget(selectorCard(QStringLiteral("stateSelector"), DriverStepIcons::map, &m_stateLabel, &m_stateValue,
                                    [this] { _showStateBottomSheet(); }));

    company->addWidget(driverSectionHeader(QStringLiteral("Company Contact Information"), m_companySections));
    company->addWidget(_buildModernTextField(Field::CompanyEmail, DriverStepIcons::envelope, u"companyEmail",
                                             QStringLiteral("Company Email"), {}, {},
                                             int(VelkaroTextField::KeyboardType::EmailAddress)));
    company->addWidget(_buildPhoneField());

    // 4. Back and continue.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *backButton = VelkaroButton::icon(DriverStepIcons::chevronLeft, [this] {
        if (onBack)
            onBack();
    }, content, false, 52);
    backButton->setObjectName(QStringLiteral("backButton"));
    buttons->addWidget(backButton);
    // The label is empty until `retranslate` sets it. Whether the page may be left is decided in
    // the state, which holds the callback that leads to `onNext`.
    auto *continueButton = new VelkaroButton(QString(), [this] { m_state->_validateAndContinue(); }, content);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    continueButton->setIcon(DriverStepIcons::arrowForward);
    continueButton->setButtonHeight(48);
    continueButton->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(continueButton, 1);
    column->addLayout(buttons);
    // Takes up spare height below the buttons, so a tall window does not spread the cards apart.
    column->addStretch(1);
    // Connected after the widgets exist, since `refresh` dereferences the cards and value texts
    // directly.
    connect(m_state, &DriverStep8CompanyState::changed, this, [this] { refresh(); });
    // `refresh` does not write into the inputs, so clearing the phone in the state would leave the
    // old number on screen. This signal empties the visible field as well.
    connect(m_state, &DriverStep8CompanyState::phoneCleared, this, [this] {
        m_fields[Field::CompanyPhone]->setText(QString());
    });
    m_continueButton = continueButton;
    // Does the first fill of labels and values. It has to stay last: it ends in `refresh`, which
    // needs the widgets built above. The class is final, so the virtual call from the constructor
    // reaches this class's own version.
    retranslate();
}

// Creates a text and registers it for translation in one step. The key is stored as a bare
// pointer, so it must be a string literal or something else that lives as long as the page; the
// English text is copied and serves as the fallback.
VelkaroText *DriverStep8Company::keyedText(const char16_t *key, const QString &english, qreal size, int weight,
                                           QWidget *parent)
{
    auto *text = new VelkaroText(localizedText(key, english), inkText(size, weight), parent);
    m_keyed.append({text, key, english});
    return text;
}

QWidget *DriverStep8Company::_buildDriverTypeSelector()
{
    // Created without a parent; the page's column layout adopts the row when the constructor adds
    // it.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Captures by reference, which is sound because the helper is used only within this method,
    // while `row` and `layout` are still in scope.
    const auto makeCard = [&](bool single, VelkaroIcon icon, const char16_t *titleKey, const QString &title,
                              const char16_t *captionKey, const QString &caption) {
        auto *card = new DriverStepCard;
        card->setFixedHeight(120);
        auto *iconView = new VelkaroIconView(icon, 28, card);
        card->content()->addWidget(iconView, 0, Qt::AlignHCenter);
        // The card is passed twice: as the parent of the text and as the source of the fill from
        // which the text colour is derived.
        auto *titleText = new VelkaroText(localizedText(titleKey, title), companyChoiceText(15, 700, card), card);
        titleText->setAlignment(Qt::AlignHCenter);
        card->content()->addWidget(titleText);
        auto *captionText = new VelkaroText(localizedText(captionKey, caption), companyChoiceText(12, 400, card), card);
        captionText->setAlignment(Qt::AlignHCenter);
        card->content()->addWidget(captionText);
        m_keyed.append({titleText, titleKey, title});
        m_keyed.append({captionText, captionKey, caption});
        auto *tap = new VelkaroTap(card, row);
        tap->setObjectName(single ? QStringLiteral("singleDriverCard") : QStringLiteral("companyDriverCard"));
        // `single` is captured by value because it is a parameter of the helper and is gone by the
        // time of the tap. The handler reports the choice to the state and leaves the card fills
        // to `refresh`.
        tap->setOnTap([this, single] {
            Platform::haptics().lightImpact();
            m_state->setSingleDriver(single);
        });
        layout->addWidget(tap, 1);
        return card;
    };
    m_singleCard = makeCard(true, DriverStepIcons::person, u"singleDriver", QStringLiteral("Single Driver"),
                            u"independent", QStringLiteral("Independent"));
    m_companyCard = makeCard(false, DriverStepIcons::business, u"companyDriver", QStringLiteral("Company Driver"),
                             u"workForACompany", QStringLiteral("Work for a company"));
    return row;
}

// Builds one labelled input and ties it to its `Field`. The enum value serves as array index and
// as part of the object names: a field with value 3 gets "fieldCard3" for its card and "field3"
// for its input. The card is returned without a parent and is adopted by the layout it is added
// to.
QWidget *DriverStep8Company::_buildModernTextField(Field field, VelkaroIcon icon, const char16_t *labelKey,
                                                   const QString &english, const QString &hint,
                                                   TextInputFormatters formatters, int keyboard)
{
    auto *card = new DriverStepCard;
    card->setObjectName(QStringLiteral("fieldCard%1").arg(int(field)));
    QWidget *badgeRow = driverBadgeRow(icon, localizedText(labelKey, english), card);
    // The label is found by its object name inside the badge row. `findChild` gives null if there
    // is no such child, which `retranslate` tolerates by skipping the entry.
    m_keyed.append({badgeRow->findChild<VelkaroText *>(QStringLiteral("badgeLabel")), labelKey, english});
    card->content()->addWidget(badgeRow);
    VelkaroTextField::Options options;
    // Starts from the state's text, so values already entered show at once. Later changes run from
    // the field to the state.
    options.text = m_state->text(field);
    // An empty hint means "none given" and leaves the option at its default.
    if (!hint.isEmpty())
        options.hint = hint;
    options.keyboardType = VelkaroTextField::KeyboardType(keyboard);
    options.inputFormatters = std::move(formatters);
    auto *input = new VelkaroTextField(std::move(options), card);
    // What the field shows, after its formatter, typed or pasted.
    connect(input->lineEdit(), &QLineEdit::textChanged, this, [this, field](const QString &text) { m_state->setText(field, text); });
    input->setObjectName(QStringLiteral("field%1").arg(int(field)));
    card->content()->addWidget(input);
    // `refresh` walks through the fields from 0 to `fieldCount` and dereferences `m_cards` for
    // each, so a new `Field` value needs a card registered here or in `_buildPhoneField`.
    m_fields[field] = input;
    m_cards[field] = card;
    return card;
}

// Separate from `_buildModernTextField` because the input shares its row with the dial code button
// and its format depends on that code. It must fill the same two array slots as the general
// builder.
QWidget *DriverStep8Company::_buildPhoneField()
{
    auto *card = new DriverStepCard;
    card->setFixedHeight(140);
    QWidget *badgeRow = driverBadgeRow(DriverStepIcons::phone, localizedText(u"companyPhone", QStringLiteral("Company Phone")), card);
    m_keyed.append({badgeRow->findChild<VelkaroText *>(QStringLiteral("badgeLabel")), u"companyPhone",
                    QStringLiteral("Company Phone")});
    card->content()->addWidget(badgeRow);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    // Stays empty until `refresh` writes the flag and the dial code.
    m_dialValue = new VelkaroText(QString(), inkText(16, 600), card);
    auto *dialRow = new QWidget;
    auto *dialLayout = new QHBoxLayout(dialRow);
    dialLayout->setContentsMargins(8, 0, 8, 0);
    dialLayout->addWidget(m_dialValue);
    dialLayout->addWidget(new VelkaroIconView(DriverStepIcons::expandMore, 18, dialRow));
    auto *dialButton = new VelkaroTap(dialRow, card);
    dialButton->setObjectName(QStringLiteral("dialCodeButton"));
    dialButton->setOnTap([this] { _showPhoneCountryCodeBottomSheet(); });
    bar->addWidget(dialButton);
    auto *divider = new QWidget(card);
    divider->setFixedSize(1, 28);
    // A plain QWidget does not paint a background of its own; without this the one pixel divider
    // would be invisible.
    divider->setAutoFillBackground(true);
    divider->setBackgroundRole(QPalette::Mid);
    bar->addWidget(divider);
    VelkaroTextField::Options options;
    options.text = m_state->text(Field::CompanyPhone);
    options.keyboardType = VelkaroTextField::KeyboardType::Phone;
    // The formatter gets the state rather than a fixed format, so choosing another dial code does
    // not require rebuilding the field.
    options.inputFormatters = {std::make_shared<CompanyPhoneFormatter>(QPointer<DriverStep8CompanyState>(m_state))};
    auto *input = new VelkaroTextField(std::move(options), card);
    connect(input->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state->setText(Field::CompanyPhone, text);
    });
    input->setObjectName(QStringLiteral("field%1").arg(int(Field::CompanyPhone)));
    bar->addWidget(input, 1);
    card->content()->addLayout(bar);
    m_fields[Field::CompanyPhone] = input;
    m_cards[Field::CompanyPhone] = card;
    return card;
}

// Makes a card that looks like a field but opens a picker when tapped. The label and value texts
// are returned through the two pointer arguments, which must not be null; both start empty and are
// filled later by the caller's registrations or by `refresh`. The returned tap widget has no
// parent until a layout takes it.
QWidget *DriverStep8Company::selectorCard(const QString &name, VelkaroIcon icon, VelkaroText **label,
                                          VelkaroText **value, std::function<void()> open)
{
    auto *card = new DriverStepCard;
    card->setFixedHeight(140);
    QWidget *badgeRow = driverBadgeRow(icon, QString(), card);
    *label = badgeRow->findChild<VelkaroText *>(QStringLiteral("badgeLabel"));
    card->content()->addWidget(badgeRow);
    auto *bar = new QHBoxLayout;
    *value = new VelkaroText(QString(), inkText(16, 500), card);
    (*value)->setObjectName(QStringLiteral("value"));
    // The stretch gives the value the free width and pushes the arrow to the right edge.
    bar->addWidget(*value, 1);
    bar->addWidget(new VelkaroIconView(DriverStepIcons::expandMore, 20, card));
    card->content()->addLayout(bar);
    auto *tap = new VelkaroTap(card);
    tap->setObjectName(name);
    tap->setOnTap(std::move(open));
    return tap;
}

namespace {
// Measures the window and not the page, because the sheets are sized against the full window: a
// page 600 high in a window 900 high gives 900.
int driverStep8WindowHeight(const QWidget *page)
{
    return page->window() ? page->window()->height() : 800;
}
} // namespace

// Rows are added in catalogue order, so a row's index is also the index of its country, and the
// callback can look the name up again. `current` stays -1 when the stored country is not in the
// catalogue, so no row matches.
void DriverStep8Company::_showCountryBottomSheet()
{
    QList<DriverPickerRow> rows;
    int current = -1;
    const QList<CompanyCatalogs::CompanyCountry> &countries = CompanyCatalogs::countries();
    for (int i = 0; i < countries.size(); ++i) {
        rows.append({countries[i].emoji, countries[i].name, {}});
        if (countries[i].name == m_state->_companyCountry)
            current = i;
    }
    // The sheet may still report a choice after the page and its state are gone; the QPointer then
    // makes the callback do nothing.
    const QPointer<DriverStep8CompanyState> state(m_state);
    VelkaroBottomSheet::show(this, driverPickerSheet(QStringLiteral("countryPicker"), DriverStepIcons::globe,
                                                     localizedText(u"selectCountry", QStringLiteral("Select Country")),
                                                     rows, current, true, driverStep8WindowHeight(this), [state](int i) {
        if (state)
            state->chooseCountry(CompanyCatalogs::countries().at(i).name);
    }));
}

void DriverStep8Company::_showStateBottomSheet()
{
    // The list is copied into the callback. The chosen index therefore refers to the rows that
    // were shown, even if the state's country, and with it the list, has changed in the meantime.
    const QStringList states = m_state->_statesList();
    QList<DriverPickerRow> rows;
    for (const QString &state : states)
        rows.append({{}, state, {}});
    const QPointer<DriverStep8CompanyState> state(m_state);
    // `indexOf` gives -1 when the stored state is not in this list, the same "no current row"
    // value the other pickers use.
    VelkaroBottomSheet::show(this, driverPickerSheet(QStringLiteral("statePicker"), DriverStepIcons::locationPin,
                                                     QStringLiteral("Select ") + m_state->_getStateLabel(m_state->_companyCountry),
                                                     rows, int(states.indexOf(m_state->_companyState)), true,
                                                     driverStep8WindowHeight(this), [state, states](int i) {
        if (state)
            state->chooseState(states.at(i));
    }));
}

void DriverStep8Company::_showLegalStructureBottomSheet()
{
    // As with the states, the callback keeps its own copy of the list, so index and row stay
    // matched whatever the state returns later.
    const QStringList structures = m_state->_legalStructures();
    QList<DriverPickerRow> rows;
    for (const QString &structure : structures)
        rows.append({{}, structure, {}});
    const QPointer<DriverStep8CompanyState> state(m_state);
    VelkaroBottomSheet::show(this, driverPickerSheet(QStringLiteral("legalStructurePicker"), DriverStepIcons::building,
                                                     localizedText(u"selectLegalStructure", QStringLiteral("Select Legal Structure")),
                                                     rows, int(structures.indexOf(m_state->_legalStructure)), false,
                                                     driverStep8WindowHeight(this), [state, structures](int i) {
        if (state)
            state->chooseLegalStructure(structures.at(i));
    }));
}

// Offers the dial codes with their countries, but passes only the code to the state. Rows that
// share a code are therefore the same choice as far as the state is concerned.
void DriverStep8Company::_showPhoneCountryCodeBottomSheet()
{
    QList<DriverPickerRow> rows;
    int current = -1;
    const QList<CompanyCatalogs::DialCodeRow> &codes = CompanyCatalogs::dialCodes();
    for (int i = 0; i < codes.size(); ++i) {
        rows.append({codes[i].emoji, codes[i].code, codes[i].country});
        // The check for `current < 0` keeps the first match. If the stored code stands in rows 4
        // and 9, row 4 is marked; without the check it would be row 9.
        if (current < 0 && codes[i].code == m_state->_phoneCountryCode)
            current = i;
    }
    const QPointer<DriverStep8CompanyState> state(m_state);
    VelkaroBottomSheet::show(this, driverPickerSheet(QStringLiteral("dialCodePicker"), DriverStepIcons::phone,
                                                     localizedText(u"selectCountryCode", QStringLiteral("Select Country Code")),
                                                     rows, current, true, driverStep8WindowHeight(this), [state](int i) {
        if (state)
            state->chooseDialCode(CompanyCatalogs::dialCodes().at(i).code);
    }));
}

// Renews the texts in the current language. The order matters: the keyed labels come first, then
// the state is told that its surroundings changed, and `refresh` follows so that the subtitle,
// state label and phone hint are read after that notice.
void DriverStep8Company::retranslate()
{
    // `std::as_const` keeps the range loop from detaching, and so copying, the shared QList.
    for (const LabelKey &label : std::as_const(m_keyed)) {
        if (label.text)
            label.text->setText(localizedText(label.key, label.english));
    }
    if (m_continueButton)
        m_continueButton->setLabel(localizedText(u"continueToVerification", QStringLiteral("Continue to Verification")));
    m_state->didChangeDependencies();
    refresh();
}

// Copies the state into the widgets. It can run any number of times, since it sets values outright
// and builds nothing. It leaves the text of the inputs alone, so a change signalled while the user
// types does not move the cursor.
void DriverStep8Company::refresh()
{
    const bool single = m_state->_isSingleDriver;
    m_singleCard->setFill(single ? DriverStepCard::Fill::Chosen : DriverStepCard::Fill::Faint);
    m_companyCard->setFill(single ? DriverStepCard::Fill::Faint : DriverStepCard::Fill::Chosen);
    // Asks for a repaint that also covers the two texts on the card, because their colour is
    // derived from the fill just set.
    m_singleCard->update();
    m_companyCard->update();
    m_companySections->setVisible(!single);
    // Inside a hidden container this only records the wish. For a single driver in the United
    // States the section stays off screen, and it appears together with the container once the
    // driver type changes.
    m_carrierSection->setVisible(m_state->_isUSCountry());
    m_subtitle->setText(m_state->subtitle());
    for (int field = 0; field < DriverStep8CompanyState::fieldCount; ++field) {
        // Each card is set on every pass, to red or to no tint, so a mark disappears as soon as
        // the state no longer reports an error for that field.
        const bool marked = m_state->hasError(Field(field));
        m_cards[field]->setTint(marked ? std::optional<QColor>(companyErrorRed) : std::nullopt);
    }
    m_countryValue->setText(CompanyCatalogs::countryFlag(m_state->_companyCountry) + u' ' + m_state->_companyCountry);
    m_stateLabel->setText(m_state->_getStateLabel(m_state->_companyCountry));
    m_stateValue->setText(m_state->_companyState);
    m_legalValue->setText(m_state->_legalStructure);
    // The flag is looked up by dial code and joined to it with a space, the same pattern as flag
    // and name for the country.
    m_dialValue->setText(CompanyCatalogs::dialCodeFlag(m_state->_phoneCountryCode) + u' ' + m_state->_phoneCountryCode);
    // Set directly on the line edit because this hint changes with the dial code, while the other
    // inputs keep the hint they were built with.
    m_fields[Field::CompanyPhone]->lineEdit()->setPlaceholderText(m_state->phoneHint());
}

// Fills the page with plain white or black. The mode is read at each paint, so a theme change
// needs no stored colour to be updated, just a repaint.
void DriverStep8Company::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppSettings::instance().isLightMode(this) ? QColor(Qt::white) : QColor(Qt::black));
}
