/*
 * Edits the merchant's personal details, business details and visibility choices in three sliding
 * pages within one sheet. The values live in PersonalEditorState: fields, pickers and switches
 * write straight into its values and then call touch(), and its changed signal runs refresh(),
 * which brings the caption, marks, buttons, error line and picker-backed values up to date. A
 * change of step starts two animations, one for the step marks and one for the pages, which are
 * placed by hand and not by a layout. The editor must exist before the pages are built, because
 * their callbacks keep pointers into its values.
 */
#include "modules/ravevidi/account/personal_editor_sheet.h"

#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_pickers.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/personal_editor_state.h"
#include "modules/ravevidi/account/personal_info_rules.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Keyboard = VelkaroTextField::KeyboardType;
const QColor switchGreen(0xFF34C759u);
using AccentColors::systemRed;

// A card of the editor: the sheet's card ground, corners 20.
AccountRows::FilledBox *fieldCard(QWidget *parent)
{
    return new AccountRows::FilledBox(AccountRows::sheetCardGround, 20, parent);
}

// The three step marks: the current one a bar 22 wide, the others dots 8 wide, sliding over
// 180 ms as the step changes.
class StepMarks final : public QWidget {
public:
    // m_position is the mark position being drawn and may lie between two steps. The animation
    // moves it and asks for a repaint with each value.
    explicit StepMarks(QWidget *parent)
        : QWidget(parent), m_animation(new QVariantAnimation(this))
    {
        setObjectName(u"editorStepMarks"_s);
        setFixedHeight(8);
        // One wide mark of 22, two dots of 8 and three gaps of 8 make 62, the same total that
        // paintEvent arrives at.
        setMinimumWidth(22 + 8 + 8 + 4 * 6);
        m_animation->setDuration(VelkaroTheme::animationMs(180ms));
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_position = value.toDouble();
            update();
        });
    }
    void setStep(int step)
    {
        // The new slide starts from the position now drawn, not from the previous step, so a step
        // change in the middle of a slide goes on without a jump.
        m_animation->stop();
        m_animation->setStartValue(m_position);
        m_animation->setEndValue(double(step));
        m_animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QList<qreal> widths;
        qreal total = 0;
        for (int step = 0; step < PersonalEditorState::stepCount; ++step) {
            // Closeness is 1 at the current step and falls to 0 one step away. At position 0.5 the
            // first two marks have 0.5 each and are 15 wide, and the third has 0 and stays 8 wide.
            // The widths still add up to 38, so the row keeps its length while it slides.
            const qreal closeness = std::max(0.0, 1.0 - std::abs(m_position - step));
            widths << 8 + 14 * closeness;
            total += widths.last() + 8;
        }
        // Each mark counts with a gap of 8, half of it on either side. In a widget 62 wide the row
        // therefore starts at 4 and ends at 58, which is centred.
        qreal x = (width() - total) / 2 + 4;
        for (int step = 0; step < PersonalEditorState::stepCount; ++step) {
            const qreal closeness = std::max(0.0, 1.0 - std::abs(m_position - step));
            // The same closeness sets the strength of the ink, from 0.15 for a distant dot up to 1
            // for the current mark.
            painter.setBrush(VelkaroTheme::inkAt(this, 0.15 + 0.85 * closeness));
            VelkaroPaint::drawRoundedRect(painter, QRectF(x, 0, widths[step], 8), 4, 4);
            x += widths[step] + 8;
        }
    }

private:
    QVariantAnimation *m_animation;
    double m_position = 0;
};

// Step 2 falls under the default, which also gives a step outside the range a caption.
QString stepCaption(int step)
{
    // Shown as written in every language.
    switch (step) {
    case 0:
        return u"Personal details"_s;
    case 1:
        return u"Ravevidi details"_s;
    default:
        return u"Privacy & visibility"_s;
    }
}

// One page of the pager: a column of cards.
QWidget *pageColumn(const QString &name, QVBoxLayout **column)
{
    // Created without a parent: scrolling() puts it into a scroll area, which then owns it. The
    // column is handed back through the pointer so that the caller can add its cards.
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    *column = layout;
    return page;
}

// The pager's box: as high as its tallest page wants, but never so high that the sheet's
// buttons leave the window (the pages scroll instead).
class PagerBox final : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int smallest = 240;
    // The height the sheet has for its pager.
    void setRoom(int room)
    {
        // The room never drops below the smallest height, so a very low sheet still leaves a pager
        // of 240.
        m_room = std::max(smallest, room);
        // The size hint depends on the room, so the layout around the box has to be told to ask
        // for it again.
        updateGeometry();
    }
    // Looks at the direct child scroll areas, which are the pages once the sheet has made them
    // children of this box. With a room of 500, a tallest page of 620 gives 500 and one of 310
    // gives 310. The width of 360 is just a preference.
    QSize sizeHint() const override
    {
        int wanted = smallest;
        for (const QScrollArea *page : findChildren<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
            wanted = std::max(wanted, page->widget()->sizeHint().height());
        return QSize(360, std::min(wanted, m_room));
    }

private:
    // The room assumed until setRoom() is called.
    int m_room = 420;
};

// Wraps a page so that it scrolls vertically when it is higher than the pager. The area takes
// ownership of the page and itself has no parent until the sheet places it in the pager.
QWidget *scrolling(QWidget *page)
{
    auto *area = new QScrollArea;
    // A thin bar in a grey that reads on light and dark sheets.
    area->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        " QScrollBar::handle:vertical { background: rgba(128,128,128,0.45); border-radius: 3px; min-height: 32px; }"
        " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s);
    area->setWidget(page);
    // The page follows the width of the area, so its cards stretch with the sheet. Together with
    // the hidden horizontal bar this leaves vertical scrolling.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns on the background fill of the widget it
    // receives. The sheet's own ground shows through the page this way.
    page->setAutoFillBackground(false);
    return area;
}

// A tappable card with an icon, a label over the current value and a chevron.
VelkaroCard *choiceCard(const QString &name, VelkaroIcon icon, const QString &label, VelkaroText **value,
                        std::function<void()> onTap, QWidget *parent)
{
    // The card starts empty and receives its content at the end, when the row is complete. The
    // value label is handed back through the pointer with no text in it, and refresh() fills it
    // from the editor.
    auto *card = new VelkaroCard(nullptr, parent);
    card->setObjectName(name);
    card->setColor(AccountRows::sheetCardGround(parent));
    auto *content = new QWidget(card);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new VelkaroIconView(icon, 22, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AccountRows::text(label, 12, 400, 0.5, content));
    *value = AccountRows::text(QString(), 16, 500, 1, content);
    (*value)->setObjectName(name + u"Value"_s);
    texts->addWidget(*value);
    row->addLayout(texts, 1);
    auto *chevron = new VelkaroIconView(AccountIcons::arrowForwardIos, 16, content);
    chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.4); });
    row->addWidget(chevron);
    card->setContent(content);
    card->setOnTap(std::move(onTap));
    return card;
}

// A visibility switch: the icon badge (green while on), the title over the description, and
// the switch.
QWidget *visibilityToggle(const QString &name, const QString &title, const QString &description, bool value,
                          VelkaroIcon icon, std::function<void(bool)> onChanged, QWidget *parent)
{
    auto *card = fieldCard(parent);
    card->setObjectName(name);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(12);
    auto *badge = new VelkaroIconView(icon, 20, card);
    // Built without a change handler, because the handler needs the switch itself and the badge
    // painter that reads it.
    auto *toggle = new VelkaroSwitch(value, {}, 44, card);
    toggle->setObjectName(u"visibilitySwitch"_s);
    // Takes the state from the switch and copies it into the colour functions, so each call
    // replaces both functions with ones for the present state.
    auto paintBadge = [badge, toggle] {
        const bool on = toggle->value();
        badge->setColorRole([on](const QWidget *context) { return on ? switchGreen : VelkaroTheme::inkAt(context, 0.6); });
        badge->setBox(40, 12, [on](const QWidget *context) {
            return on ? VelkaroTheme::withAlpha(switchGreen, 0.2) : VelkaroTheme::inkAt(context, 0.1);
        });
    };
    paintBadge();
    // The switch takes the new value first, since paintBadge reads it from there. In the other
    // order the badge would show the previous state. The caller is told last.
    toggle->setOnChanged([toggle, paintBadge, onChanged](bool now) {
        toggle->setValue(now);
        paintBadge();
        onChanged(now);
    });
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AccountRows::text(title, 16, 600, 1, card));
    VelkaroText *detail = AccountRows::text(description, 14, 400, 0.6, card);
    detail->setWordWrap(true);
    detail->setMaxLines(2);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addWidget(toggle);
    return card;
}

} // namespace

// Lays out the sheet from top to bottom, then connects the editor and fills the widgets once. The
// editor is created in the initialiser list because the page builders read their starting values
// from it.
PersonalEditorSheet::PersonalEditorSheet(RavevidiAccountPageState *page, QWidget *parent)
    : QWidget(parent), m_editor(new PersonalEditorState(page, this))
{
    setObjectName(u"personalEditor"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DragHandle(this));
    column->addWidget(AccountRows::sheetTitle(VelkaroIcons::person,
                                              localizedText(u"editPersonalInfo", u"Edit Personal Information"_s), this));
    m_caption = AccountRows::text(QString(), 13, 400, 0.5, this);
    m_caption->setObjectName(u"editorCaption"_s);
    column->addWidget(m_caption);
    m_marks = new StepMarks(this);
    column->addWidget(m_marks, 0, Qt::AlignHCenter);

    // PagerBox has no layout for its pages, since they slide past one another. placePages() sets
    // their geometry instead.
    m_viewport = new PagerBox(this);
    m_viewport->setObjectName(u"editorPager"_s);
    m_viewport->setMinimumHeight(PagerBox::smallest);
    // The order here is the step numbering: the page at index 1 is the one slid into view for step
    // 1, and stepCaption() names the pages in the same order.
    m_pages = {scrolling(buildPersonalPage()), scrolling(buildBusinessPage()), scrolling(buildVisibilityPage())};
    // The pages become direct children of the pager, which clips them while they slide and finds
    // them there for its size hint.
    for (QWidget *step : std::as_const(m_pages))
        step->setParent(m_viewport);
    // The pages get their geometry by hand, so a resize of the pager has to be noticed here to lay
    // them out again.
    m_viewport->installEventFilter(this);
    column->addWidget(m_viewport, 1);

    m_error = new VelkaroText(QString(), [](const QWidget *) { return VelkaroTextStyle{13, 500, 0, systemRed}; }, this);
    m_error->setObjectName(u"editorError"_s);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back = new VelkaroButton(u"Back"_s, [this] { m_editor->back(); }, this);
    m_back->setObjectName(u"editorBack"_s);
    m_back->setSecondary(true);
    m_back->setButtonHeight(50);
    m_back->setButtonWidth(VelkaroButton::fullWidth);
    // One button serves as next and as save. The step is read at the press, so the handler need
    // not be exchanged when the step changes.
    m_main = new VelkaroButton(QString(), [this] {
        if (m_editor->step() < PersonalEditorState::stepCount - 1)
            m_editor->next();
        else
            m_editor->save();
    }, this);
    m_main->setObjectName(u"editorMain"_s);
    m_main->setButtonHeight(50);
    m_main->setButtonWidth(VelkaroButton::fullWidth);
    // Back takes one part of the width and the main button two. On the first step Back is hidden
    // and the main button has the row to itself.
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_main, 2);
    column->addLayout(buttons);

    connect(m_editor, &PersonalEditorState::changed, this, &PersonalEditorSheet::refresh);
    connect(m_editor, &PersonalEditorState::saved, this, &PersonalEditorSheet::saved);
    // Fills in what the constructor left empty, such as the caption, the main button's label and
    // the chosen country. It reads nearly all the widgets made above, so it has to come after
    // them.
    refresh();
}

// Passes on the sheet's height less 300 for the parts around the pager. A height of 800 leaves a
// room of 500. A height of 500 would leave 200, which setRoom() raises to 240.
void PersonalEditorSheet::setSheetHeight(qreal height)
{
    // The title, caption, marks, error line and buttons take the rest.
    static_cast<PagerBox *>(m_viewport)->setRoom(int(height) - 300);
}

// Gives the scroll area around the page, not the page inside it. A step outside the range gives
// null.
QWidget *PersonalEditorSheet::stepPage(int step) const
{
    return m_pages.value(step);
}

// Makes a card with a label over an input that is bound to *value: the input starts with that text
// and writes each change back. The pointer is kept by the callback, so it must point into the
// editor's values and not at a local string. The keyboard arrives as an int and is cast back to
// the field's type.
QWidget *PersonalEditorSheet::field(QWidget *page, const QString &name, const QString &label, QString *value,
                                   int keyboard, VelkaroTextField **inputOut)
{
    QWidget *card = fieldCard(page);
    card->setObjectName(name + u"Card"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    column->addWidget(AccountRows::text(label, 12, 400, 0.5, card));
    VelkaroTextField::Options options;
    options.text = *value;
    // "Enter" reads the same in every language.
    options.hint = u"Enter "_s + label;
    options.keyboardType = Keyboard(keyboard);
    // The values live in the editor, a child of this sheet: they outlive the field.
    options.onChanged = [this, value](const QString &text) {
        *value = text;
        // The value is stored before the editor is told, so whatever reacts to the call finds the
        // new text.
        m_editor->touch();
    };
    auto *input = new VelkaroTextField(options, card);
    input->setObjectName(name);
    column->addWidget(input);
    // Handed out just when the caller asks for it, as with the birthdate, whose input needs
    // further setup and is written again by refresh().
    if (inputOut)
        *inputOut = input;
    return card;
}

// Builds the first step. Names and email are plain bound fields, the birthdate is a field that
// opens a picker, and the phone is split into a dial code button and a number field that write to
// separate values.
QWidget *PersonalEditorSheet::buildPersonalPage()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = pageColumn(u"editorPersonalPage"_s, &column);
    // A reference, not a copy: the addresses of its members go into the field callbacks and have
    // to stay valid after this method returns.
    PersonalEditorValues &values = m_editor->values;
    column->addWidget(field(page, u"firstNameField"_s, localizedText(u"firstName", u"First Name"_s), &values.firstName,
                            int(Keyboard::Text)));
    column->addWidget(field(page, u"lastNameField"_s, localizedText(u"lastName", u"Last Name"_s), &values.lastName,
                            int(Keyboard::Text)));
    column->addWidget(field(page, u"emailField"_s, localizedText(u"email", u"Email"_s), &values.email,
                            int(Keyboard::EmailAddress)));
    column->addWidget(field(page, u"birthdateField"_s, localizedText(u"birthdate", u"Birthdate"_s), &values.birthdate,
                            int(Keyboard::DateTime), &m_birthdate));
    // Only the picker writes the birthdate.
    m_birthdate->lineEdit()->setReadOnly(true);
    m_birthdate->lineEdit()->setCursor(Qt::PointingHandCursor);
    // The sheet watches the inner line edit, because that is the widget which receives the mouse.
    // eventFilter() opens the picker when the button is released over it.
    m_birthdate->lineEdit()->installEventFilter(this);

    QWidget *phone = fieldCard(page);
    phone->setObjectName(u"phoneCard"_s);
    auto *phoneColumn = new QVBoxLayout(phone);
    phoneColumn->setContentsMargins(16, 12, 16, 12);
    phoneColumn->setSpacing(8);
    phoneColumn->addWidget(AccountRows::text(localizedText(u"phone", u"Phone"_s), 12, 400, 0.5, phone));
    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(8);
    // The picker gets the dial code as it stands at the press, not the one from when the page was
    // built. The label is empty here and is set by refresh() from the flag and the code.
    m_dialCode = new VelkaroButton(QString(), [this] {
        AccountPickers::showDialCodePicker(this, m_editor->values.phone.dialCode, [this](const QString &code) {
            m_editor->values.phone.dialCode = code;
            m_editor->touch();
        });
    }, phone);
    m_dialCode->setObjectName(u"dialCodeButton"_s);
    m_dialCode->setSecondary(true);
    m_dialCode->setButtonWidth(VelkaroButton::fullWidth);
    m_dialCode->setButtonHeight(50);
    VelkaroTextField::Options number;
    // Set once from the editor. Afterwards the text flows from the field to the value, and
    // refresh() does not write the number back.
    number.text = values.phone.number;
    number.hint = u"123 456 7890"_s;
    number.keyboardType = Keyboard::Phone;
    number.onChanged = [this](const QString &text) {
        m_editor->values.phone.number = text;
        m_editor->touch();
    };
    auto *numberField = new VelkaroTextField(number, phone);
    numberField->setObjectName(u"phoneNumberField"_s);
    // The row is shared four to six, which leaves the number the wider part.
    phoneRow->addWidget(m_dialCode, 4);
    phoneRow->addWidget(numberField, 6);
    phoneColumn->addLayout(phoneRow);
    column->addWidget(phone);
    // Takes up the spare height, so the cards stay together at the top when the pager is higher
    // than they need.
    column->addStretch();
    return page;
}

// Builds the second step. The texts are bound fields, with street and house number in one row and
// ZIP code and city in another. Country and size are cards that open a picker and show the chosen
// value.
QWidget *PersonalEditorSheet::buildBusinessPage()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = pageColumn(u"editorBusinessPage"_s, &column);
    PersonalEditorValues &values = m_editor->values;
    // The address parts are a member of the editor's values, so pointers to them last as long as
    // the editor does.
    PersonalInfo::AddressParts &address = values.address;
    column->addWidget(field(page, u"ravevidiNameField"_s, localizedText(u"ravevidiName", u"Ravevidi Name"_s),
                            &values.ravevidiName, int(Keyboard::Text)));
    column->addWidget(field(page, u"ravevidiDescriptionField"_s,
                            localizedText(u"ravevidiDescription", u"Ravevidi Description"_s), &values.ravevidiDescription,
                            int(Keyboard::Text)));
    column->addWidget(field(page, u"ravevidiWebsiteField"_s, localizedText(u"ravevidiWebsite", u"Ravevidi Website"_s),
                            &values.ravevidiWebsite, int(Keyboard::Url)));
    auto *streetRow = new QHBoxLayout;
    streetRow->setSpacing(12);
    streetRow->addWidget(field(page, u"streetField"_s, localizedText(u"street", u"Street"_s), &address.street,
                               int(Keyboard::Text)), 3);
    streetRow->addWidget(field(page, u"houseNumberField"_s, localizedText(u"numberLabel", u"Number"_s),
                               &address.houseNumber, int(Keyboard::Text)), 2);
    column->addLayout(streetRow);
    auto *placeRow = new QHBoxLayout;
    placeRow->setSpacing(12);
    placeRow->addWidget(field(page, u"zipCodeField"_s, localizedText(u"zipCode", u"ZIP Code"_s), &address.zipCode,
                              int(Keyboard::Text)), 1);
    placeRow->addWidget(field(page, u"cityField"_s, localizedText(u"city", u"City"_s), &address.city,
                              int(Keyboard::Text)), 1);
    column->addLayout(placeRow);
    column->addWidget(field(page, u"stateField"_s, localizedText(u"state", u"State"_s), &address.state,
                            int(Keyboard::Text)));

    // The card's label is stored in m_country. The picker's answer goes into the editor's value
    // and not into the label, which refresh() sets from that value.
    column->addWidget(choiceCard(u"countryCard"_s, AccountIcons::publicGlobe, localizedText(u"country", u"Country"_s),
                                 &m_country, [this] {
                                     AccountPickers::showCountryPicker(this, m_editor->values.country,
                                                                       [this](const QString &country) {
                                                                           m_editor->values.country = country;
                                                                           m_editor->touch();
                                                                       });
                                 }, page));
    // Works like the country card, with m_size as the label that refresh() fills.
    column->addWidget(choiceCard(u"sizeCard"_s, AccountIcons::people, localizedText(u"ravevidiSize", u"Ravevidi Size"_s),
                                 &m_size, [this] {
                                     AccountPickers::showSizePicker(this, m_editor->values.size, [this](const QString &size) {
                                         m_editor->values.size = size;
                                         m_editor->touch();
                                     });
                                 }, page));
    column->addStretch();
    return page;
}

QWidget *PersonalEditorSheet::buildVisibilityPage()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = pageColumn(u"editorVisibilityPage"_s, &column);
    column->setSpacing(16);
    // When the editor does not support these preferences the page stays empty, yet it still
    // exists, so the numbering of the steps and pages does not shift.
    if (m_editor->supportsVisibilityPrefs()) {
        PersonalEditorValues &values = m_editor->values;
        // One row of the table below: the text keys with their English fallbacks, the icon, and
        // the flag in the editor's values that the switch reads and writes.
        struct Toggle {
            const char16_t *name;
            const char16_t *titleKey;
            QString title;
            const char16_t *descriptionKey;
            QString description;
            VelkaroIcon icon;
            bool *flag;
        };
        const Toggle toggles[] = {
            {u"showPhoneToggle", u"showRavevidiPhone", u"Show Ravevidi Phone"_s, u"allowSeePhone",
             u"Allow others to see your business phone number"_s, AccountIcons::phone, &values.showPhone},
            {u"showEmailToggle", u"showRavevidiEmail", u"Show Ravevidi Email"_s, u"allowSeeEmail",
             u"Allow others to see your business email address"_s, AccountIcons::mailOutline, &values.showRavevidiEmail},
            {u"showCompanyToggle", u"showRavevidiCompanyInfo", u"Show Ravevidi Company Info"_s, u"allowSeeCompanyDetails",
             u"Allow others to see your company details"_s, AccountIcons::business, &values.showRavevidiCompany},
            {u"showSizeToggle", u"showRavevidiSize", u"Show Ravevidi Size"_s, u"allowSeeRavevidiSize",
             u"Allow others to see your business size"_s, AccountIcons::people, &values.showRavevidiSize},
            {u"showCountryToggle", u"showRavevidiCountry", u"Show Ravevidi Country"_s, u"allowSeeRavevidiCountry",
             u"Allow others to see your business country"_s, AccountIcons::publicGlobe, &values.showRavevidiCountry},
        };
        for (const Toggle &toggle : toggles) {
            // The table ends with this block while the callback lives on with the switch, so the
            // pointer is copied out of the row. It points into the editor's values and remains
            // valid.
            bool *flag = toggle.flag;
            column->addWidget(visibilityToggle(QString::fromUtf16(toggle.name),
                                               localizedText(toggle.titleKey, toggle.title),
                                               localizedText(toggle.descriptionKey, toggle.description), *flag,
                                               toggle.icon, [this, flag](bool on) {
                                                   *flag = on;
                                                   m_editor->touch();
                                               }, page));
        }
    }
    column->addStretch();
    return page;
}

// Brings the widgets in line with the editor and can be run at any time after construction. Apart
// from the birthdate it leaves the text inputs alone, since those write to the editor themselves
// and hold the newer text.
void PersonalEditorSheet::refresh()
{
    const int step = m_editor->step();
    m_caption->setText(stepCaption(step));
    // The changed signal also arrives without a new step. Comparing with the step last shown keeps
    // such a refresh from restarting the slide and the marks.
    if (step != m_shownStep) {
        m_shownStep = step;
        static_cast<StepMarks *>(m_marks)->setStep(step);
        slideTo(step);
    }
    m_back->setVisible(step > 0);
    const bool last = step == PersonalEditorState::stepCount - 1;
    // "Next" reads the same in every language.
    m_main->setLabel(last ? localizedText(u"saveChanges", u"Save Changes"_s) : u"Next"_s);
    m_main->setLoading(m_editor->isSaving());
    m_error->setText(m_editor->saveError());
    // With no message the line is hidden and gives its room back to the layout.
    m_error->setVisible(!m_editor->saveError().isEmpty());

    const PersonalEditorValues &values = m_editor->values;
    // The picker writes the birthdate to the editor, and this carries it into the field. An
    // unchanged text is not set again.
    if (m_birthdate->text() != values.birthdate)
        m_birthdate->setText(values.birthdate);
    const QString flag = PersonalInfo::flagForDialCode(values.phone.dialCode);
    // A dial code without a known flag stands alone. Otherwise the flag comes first, with two
    // spaces between it and the code.
    m_dialCode->setLabel(flag.isEmpty() ? values.phone.dialCode : flag + u"  "_s + values.phone.dialCode);
    m_dialCode->setIcon(AccountIcons::expandMore);
    m_country->setText(values.country);
    m_size->setText(values.size);
}

// Serves two watched widgets: the pager, for its size, and the birthdate's line edit, for its
// click. What is not handled here goes on to the base class.
bool PersonalEditorSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Lays the pages out again at the present position, which may be in the middle of a slide. The
    // event is not swallowed and continues below.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placePages(m_position);
    // The first test covers events that arrive before the birthdate field has been stored.
    if (m_birthdate && watched == m_birthdate->lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        AccountPickers::showBirthdatePicker(this, m_editor->values.birthdate, [this](const QString &date) {
            m_editor->values.birthdate = date;
            m_editor->touch();
        });
        // The release is consumed, so the line edit does not act on the same click that opened the
        // picker.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the pages to a step over 250 ms. The animation is created on the first call and reused
// later, so its connection to placePages() is made once.
void PersonalEditorSheet::slideTo(int step)
{
    if (!m_slide) {
        m_slide = new QVariantAnimation(this);
        m_slide->setEasingCurve(VelkaroTheme::easeInOut());
        connect(m_slide, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { placePages(value.toDouble()); });
    }
    m_slide->stop();
    m_slide->setDuration(VelkaroTheme::animationMs(250ms));
    // Starts where the pages are now. When Next is pressed twice quickly, the second slide goes on
    // from a position such as 0.6 and does not jump to 1 first.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(double(step));
    m_slide->start();
}

// Puts the pages side by side, shifted by the position. With a width of 360 and a position of
// 0.25, page 0 lies at -90, page 1 at 270 and page 2 at 630. The position is remembered for the
// next slide and for a resize.
void PersonalEditorSheet::placePages(double position)
{
    m_position = position;
    const int width = m_viewport->width();
    for (int step = 0; step < m_pages.size(); ++step) {
        m_pages[step]->setGeometry(qRound((step - position) * width), 0, width, m_viewport->height());
        // Pages out of view take no focus and no clicks.
        m_pages[step]->setVisible(std::abs(step - position) < 1.0);
    }
}
