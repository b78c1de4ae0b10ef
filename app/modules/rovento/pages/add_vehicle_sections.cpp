// The vehicle wizard's load sections (the card with the painted truck, its rows and the add,
// edit and delete sheets) and the temperature range. Numbers here are plain digits with a
// point, whatever the number format; only the edit sheet's prefilled amount uses the format.
#include "modules/rovento/pages/add_vehicle_modal.h"

#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_value_slider.h"
#include "utils/number_formatters.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using VehicleWizardRules::SectionKind;

namespace {

constexpr VelkaroIcon sectionsHopperIcon{0xe1a1};
constexpr VelkaroIcon sectionsTankIcon{0xe798};
constexpr VelkaroIcon sectionsBoxIcon{0xe1a1};
constexpr VelkaroIcon sectionsWarningIcon{0xe000};
constexpr VelkaroIcon sectionsDeleteIcon{0xe872};
constexpr VelkaroIcon sectionsEditIcon{0xe3c9};
constexpr VelkaroIcon sectionsPlusIcon{0xe145};
constexpr VelkaroIcon sectionsSnowIcon{0xeb3b};
constexpr VelkaroIcon sectionsThermometerIcon{0xe1ff};

// QString::number() ignores the locale, so 12345.6 with no decimals gives "12346", without a
// grouping mark.
QString plainNumber(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// A missing or non-numeric share counts as 0, and so does NaN or infinity, so the sums and the
// painting get a finite number.
double sectionShareOf(const QJsonObject &section)
{
    const double share = section.value("percentage"_L1).toDouble();
    return std::isfinite(share) ? share : 0;
}

VelkaroText *sectionsText(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, VelkaroText::inkStyle(size, weight, opacity), parent);
}

// Takes the ink style for size and weight and replaces its colour, so the text keeps this colour
// whatever the theme. The values are captured by copy because the style is evaluated later.
VelkaroText::Style colouredStyle(qreal size, int weight, QColor colour)
{
    return [=](const QWidget *context) { return VelkaroText::inkStyle(size, weight)(context).withColor(colour); };
}

// The cab and the cargo body, one segment per section by its whole share.
class SectionTruck final : public QWidget {
public:
    // Keeps a copy of the shares and does not watch the state; a refresh replaces the whole truck
    // with a new one.
    SectionTruck(QList<double> shares, QWidget *parent) : QWidget(parent), m_shares(std::move(shares))
    {
        setObjectName(u"sectionTruck"_s);
        setFixedHeight(64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF cab(0, 16, 44, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, 0.8));
        VelkaroPaint::drawRoundedRect(painter, cab, 8, 8);
        // The body starts 8 px behind the cab, and both end at 56, so they stand on the same line.
        const QRectF body(52, 4, width() - 52, 52);
        // Shares are rounded and held between 1 and 100, then used as weights, so the segments
        // fill the body even when the shares do not add up to 100. Shares of 50 and 30 give 80 in
        // total and take 62.5% and 37.5% of the width.
        double weights = 0;
        for (double share : m_shares)
            weights += std::clamp(std::round(share), 1.0, 100.0);
        QPainterPath outline;
        outline.addRoundedRect(body, 10, 10);
        // The segments are plain rectangles; the clip rounds the outer corners of the first and
        // the last.
        painter.setClipPath(outline);
        qreal x = body.left();
        painter.setFont(VelkaroTheme::font(12, 700));
        for (qsizetype i = 0; i < m_shares.size(); ++i) {
            // Must round and clamp just as the sum above does, or the last segment would miss the
            // body's end. The minimum of 1 keeps a tiny section visible and the divisor above
            // zero. With a body of 248, shares of 50 and 30 give 155 and 93.
            const qreal w = body.width() * std::clamp(std::round(m_shares.at(i)), 1.0, 100.0) / weights;
            const QRectF segment(x, body.top(), w, body.height());
            const QColor colour = VehicleWizardRules::sectionColor(i);
            QLinearGradient ground(segment.topLeft(), segment.bottomRight());
            ground.setColorAt(0, colour);
            ground.setColorAt(1, VelkaroTheme::withAlpha(colour, 0.7));
            // Leaves 1 px free between neighbours, but not after the last segment, which runs to
            // the end of the body.
            painter.fillRect(segment.adjusted(0, 0, i + 1 < m_shares.size() ? -1 : 0, 0), ground);
            painter.setPen(Qt::white);
            // Shows the section's own share, not its weight: a share of 0.2 is drawn with a weight
            // of 1 but reads "0%".
            painter.drawText(segment, Qt::AlignCenter, plainNumber(m_shares.at(i), 0) + u'%');
            painter.setPen(Qt::NoPen);
            x += w;
        }
    }

private:
    QList<double> m_shares;
};

// A sheet's amount, its share and whether it passes; `over` decides for the sheet.
struct SectionSheetFields {
    VelkaroTextField *amount = nullptr;
    VelkaroTextField *name = nullptr;
    VelkaroText *share = nullptr;
    VelkaroText *exceeds = nullptr;
    VelkaroButton *confirm = nullptr;
};

} // namespace

// The header, warning and hint are built once, and `follow` updates them on each refresh. The
// truck and its rows are thrown away and rebuilt instead, since the number of sections can change.
QWidget *AddVehicleModal::_buildVehicleSectionsUI(QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(u"sectionsCard"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *kindIcon = new VelkaroIconView(sectionsBoxIcon, 22, card);
    header->addWidget(kindIcon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    VelkaroText *title = sectionsText(QString(), 17, 700, 1, card);
    title->setObjectName(u"sectionsTitle"_s);
    titles->addWidget(title);
    VelkaroText *total = sectionsText(QString(), 13, 500, 0.7, card);
    total->setObjectName(u"sectionsTotal"_s);
    titles->addWidget(total);
    header->addLayout(titles, 1);
    VelkaroButton *plus = VelkaroButton::icon(sectionsPlusIcon, [this] {
        Platform::haptics().lightImpact();
        _showAddSectionModal();
    }, card);
    plus->setObjectName(u"addSectionButton"_s);
    header->addWidget(plus);
    column->addLayout(header);

    auto *warning = new QWidget(card);
    warning->setObjectName(u"sectionsWarning"_s);
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto *warningIcon = new VelkaroIconView(sectionsWarningIcon, 18, warning);
    warningIcon->setColor(AccentColors::orange);
    warningRow->addWidget(warningIcon);
    auto *warningText = new VelkaroText(text(u"sectionPercentagesWarning"), colouredStyle(13, 500, AccentColors::orange), warning);
    warningText->setWordWrap(true);
    warningRow->addWidget(warningText, 1);
    column->addWidget(warning);

    // A container of its own for the truck block, so it can be replaced without losing its place
    // between the warning and the hint.
    auto *drawing = new QWidget(card);
    drawing->setObjectName(u"sectionsDrawing"_s);
    auto *drawingColumn = new QVBoxLayout(drawing);
    drawingColumn->setContentsMargins(0, 0, 0, 0);
    drawingColumn->setSpacing(0);
    column->addWidget(drawing);
    VelkaroText *hint = sectionsText(text(u"tapAddToCreateSections"), 14, 400, 0.6, card);
    hint->setObjectName(u"sectionsHint"_s);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);

    // Captured as a plain pointer and used unchecked, so the state must live at least as long as
    // the card. The connection below ends with the card.
    AddVehicleModalState *state = m_state;
    const auto follow = [=, this] {
        // Read again on each refresh, so icon and title change with the kind. A kind other than
        // hopper or tank gets the general box icon and title.
        const SectionKind kind = state->sectionKind();
        kindIcon->setIcon(kind == SectionKind::hopper ? sectionsHopperIcon
                          : kind == SectionKind::tank ? sectionsTankIcon
                                                      : sectionsBoxIcon);
        title->setText(kind == SectionKind::hopper ? text(u"hopperCompartments")
                       : kind == SectionKind::tank ? text(u"tankCompartments")
                                                   : u"Cargo Sections"_s);
        const qsizetype count = state->_vehicleSections.size();
        const double share = state->_getTotalSectionPercentage();
        const double capacity = state->_getTotalCargoCapacity();
        total->setVisible(count > 0);
        // With a capacity of 20000, the unit "kg" and shares adding up to 75, the line ends in
        // "20000 kg (75%)".
        total->setText(text(u"totalCapacity") + u": "_s + plainNumber(capacity, 0) + u' ' + state->_cargoUnit + u" ("_s
                       + plainNumber(share, 0) + u"%)"_s);
        total->setTextStyle(VehicleWizardRules::totalIsOff(share) ? colouredStyle(13, 600, AccentColors::orange)
                                                                  : VelkaroText::inkStyle(13, 500, 0.7));
        // The orange state is also kept as a property, so it can be read without looking at the
        // style.
        total->setProperty("off", VehicleWizardRules::totalIsOff(share));
        // A rule of its own, separate from the orange total above: it also takes the number of
        // sections into account.
        warning->setVisible(VehicleWizardRules::totalNeedsWarning(share, count));
        // The hint and the drawing take turns: the hint shows while there are no sections, the
        // drawing as soon as there is one.
        hint->setVisible(count == 0);
        drawing->setVisible(count > 0);
        // takeAt() hands over the layout item but does not delete its widget, so both are released
        // here. deleteLater() keeps the old block alive until control is back in the event loop,
        // so a refresh started by one of its own handlers does not delete the widget beneath it.
        while (QLayoutItem *item = drawingColumn->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        if (count > 0)
            drawingColumn->addWidget(_buildTruckWithSections(drawing));
    };
    connect(this, &AddVehicleModal::refreshed, card, follow);
    follow();
    return card;
}

// Draws the truck and under it a row per section, in the same order, so a row's dot and pill match
// its segment's colour. The handlers keep the section's index, which is good until the list
// changes; the card rebuilds this block on each refresh.
QWidget *AddVehicleModal::_buildTruckWithSections(QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QList<double> shares;
    for (const QJsonObject &section : m_state->_vehicleSections)
        shares.append(sectionShareOf(section));
    column->addWidget(new SectionTruck(shares, block));
    const double capacity = m_state->_getTotalCargoCapacity();
    for (qsizetype index = 0; index < m_state->_vehicleSections.size(); ++index) {
        const QJsonObject &section = m_state->_vehicleSections.at(index);
        const QColor colour = VehicleWizardRules::sectionColor(index);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 10, 8, 10);
        auto *dot = new QWidget(row);
        dot->setFixedSize(12, 12);
        // Half of the 12 px size as radius turns the square into a disc.
        dot->setStyleSheet(u"background:%1;border-radius:6px;"_s.arg(colour.name()));
        line->addWidget(dot);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(sectionsText(section.value("name"_L1).toString().toUpper(), 14, 700, 1, row));
        // The share is what is stored; the amount is worked out from it and from the current
        // capacity. A share of 25 with a capacity of 24000 shows 6000, and a new capacity changes
        // the amount but not the share.
        texts->addWidget(sectionsText(plainNumber(sectionShareOf(section) / 100.0 * capacity, 0) + u' '
                                          + m_state->_cargoUnit,
                                      13, 400, 0.6, row));
        line->addLayout(texts, 1);
        auto *pill = new VelkaroText(plainNumber(sectionShareOf(section), 0) + u'%', colouredStyle(13, 700, Qt::white), row);
        pill->setStyleSheet(u"background:%1;border-radius:10px;padding:2px 8px;"_s.arg(colour.name()));
        line->addWidget(pill);
        // Swiping to delete does not remove the section yet; it opens the sheet that asks first.
        VelkaroSwipeSpec remove(sectionsDeleteIcon, text(u"deleteLabel"), [this, index] { _confirmDeleteSection(index); });
        remove.backgroundColor = AccentColors::systemRed;
        remove.foregroundColor = Qt::white;
        VelkaroSwipeSpec edit(sectionsEditIcon, text(u"editLabel"), [this, index] { _editSection(index); });
        // A plain tap on the row does the same as the edit swipe.
        auto *swipe = new VelkaroSwipeAction(row, remove, edit, [this, index] {
            Platform::haptics().selectionClick();
            _editSection(index);
        }, QMarginsF(), block);
        swipe->setObjectName(u"section_"_s + QString::number(index));
        // A long press is a second way to the delete question, so the section can be removed
        // without the swipe.
        swipe->row()->setOnLongPress([this, index] {
            Platform::haptics().heavyImpact();
            _confirmDeleteSection(index);
        });
        column->addWidget(swipe);
    }
    return block;
}

// The common body of the add and edit sheets. The callers supply the texts, `over`, which says
// whether a share is too large, and `confirm`, which stores the result; neither function may be
// empty. The user types an amount, but `confirm` receives a share. The sheet is shown here and
// also returned.
QWidget *AddVehicleModal::buildSectionSheet(const QString &objectName, const QString &title, const QString &line,
                                            const QString &amountText, bool focusAmount, const QString &nameText,
                                            const QString &nameHint, const QString &confirmLabel,
                                            std::function<bool(double share)> over, QColor shareColour,
                                            std::function<void(double share, const QString &name)> confirm)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(sectionsText(title, 22, 700, 1, sheet));
    VelkaroText *available = sectionsText(line, 14, 500, 0.5, sheet);
    available->setObjectName(u"sectionAvailable"_s);
    column->addWidget(available);
    // Taken once when the sheet opens, so the share on display and the share handed to `confirm`
    // rest on the same capacity.
    const double capacity = m_state->_getTotalCargoCapacity();
    // `update` is created before the widgets it works on. Sharing the struct lets its copies see
    // the pointers filled in further down, and keeps the struct alive as long as a handler needs
    // it.
    auto fields = std::make_shared<SectionSheetFields>();
    // Runs on each change of the amount: text to number, number to share, share to verdict. The
    // verdict colours the share, shows or hides the message and decides about the button.
    const auto update = [fields, capacity, over, shareColour] {
        const double amount = GermanNumberFormatter::parseGermanNumber(fields->amount->text());
        const double share = VehicleWizardRules::shareOfAmount(amount, capacity);
        const bool exceeds = over(share);
        fields->share->setText(plainNumber(share, 1) + u'%');
        fields->share->setTextStyle(colouredStyle(28, 700, exceeds ? AccentColors::red400 : shareColour));
        fields->exceeds->setVisible(exceeds);
        // An amount of zero or less, as in an empty new sheet, blocks the button without the
        // message, which is kept for amounts that are too large.
        fields->confirm->setEnabled(amount > 0 && !exceeds);
        // Kept as a property because the button's handler reads the verdict back from it.
        fields->confirm->setProperty("allowed", amount > 0 && !exceeds);
    };
    VelkaroTextField::Options amountOptions;
    amountOptions.text = amountText;
    // The hint uses the decimal mark of the number format in force: a comma for "1.234,56",
    // otherwise a point.
    amountOptions.hint = AppSettings::instance().effectiveNumberFormat() == u"1.234,56" ? u"0,00"_s : u"0.00"_s;
    amountOptions.keyboardType = VelkaroTextField::KeyboardType::Decimal;
    amountOptions.textAlign = Qt::AlignRight;
    amountOptions.autofocus = focusAmount;
    amountOptions.suffixText = m_state->_cargoUnit;
    amountOptions.style = VelkaroText::inkStyle(28, 700);
    // The lambda holds a copy of `update`, and with it a share in the fields, after this method
    // has returned.
    amountOptions.onChanged = [update](const QString &) { update(); };
    fields->amount = new VelkaroTextField(amountOptions, sheet);
    fields->amount->setObjectName(u"sectionAmount"_s);
    column->addWidget(fields->amount);
    fields->share = sectionsText(QString(), 28, 700, 1, sheet);
    fields->share->setObjectName(u"sectionShare"_s);
    fields->share->setAlignment(Qt::AlignHCenter);
    column->addWidget(fields->share);
    fields->exceeds = new VelkaroText(text(u"exceedsCapacity"), colouredStyle(14, 600, AccentColors::red400), sheet);
    fields->exceeds->setObjectName(u"sectionExceeds"_s);
    fields->exceeds->setAlignment(Qt::AlignHCenter);
    column->addWidget(fields->exceeds);
    VelkaroTextField::Options nameOptions;
    nameOptions.text = nameText;
    nameOptions.hint = nameHint;
    nameOptions.textAlign = Qt::AlignHCenter;
    fields->name = new VelkaroTextField(nameOptions, sheet);
    fields->name->setObjectName(u"sectionName"_s);
    column->addWidget(fields->name);
    QPointer<QWidget> guard(sheet);
    fields->confirm = new VelkaroButton(confirmLabel, [fields, guard, capacity, confirm] {
        const double amount = GermanNumberFormatter::parseGermanNumber(fields->amount->text());
        // The handler checks the verdict itself and does not rely on the button's enabled state
        // alone.
        if (!fields->confirm->property("allowed").toBool())
            return;
        // The name is read and the result stored before the sheet closes, while its fields still
        // exist. `confirm` runs the caller's code, so the guard is checked after it and not
        // before.
        confirm(VehicleWizardRules::shareOfAmount(amount, capacity), fields->name->text());
        Platform::haptics().lightImpact();
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    fields->confirm->setObjectName(u"sectionConfirm"_s);
    fields->confirm->setButtonWidth(VelkaroButton::fullWidth);
    fields->confirm->setButtonHeight(48);
    column->addWidget(fields->confirm);
    // The first run gives a prefilled amount its share and an empty one its blocked button. It has
    // to wait until here because it uses the amount, share, message and confirm widgets unchecked.
    update();
    VelkaroBottomSheet::show(this, sheet);
    return sheet;
}

void AddVehicleModal::_showAddSectionModal()
{
    const SectionKind kind = m_state->sectionKind();
    const double capacity = m_state->_getTotalCargoCapacity();
    const double totalShare = m_state->_getTotalSectionPercentage();
    // What is still free, as an amount: with 70% used and a capacity of 24000 it is 7200. A total
    // over 100 is held at 0, so the line does not show a negative amount.
    const double free = std::clamp(100.0 - totalShare, 0.0, 100.0) / 100.0 * capacity;
    const QString title = kind == SectionKind::hopper ? text(u"newHopper")
                          : kind == SectionKind::tank ? text(u"newTank")
                                                      : text(u"newSection");
    // The sheet's handler can run when the state is already gone, so it gets a guarded pointer and
    // not m_state.
    QPointer<AddVehicleModalState> state(m_state);
    // The amount starts empty and takes the focus, while the name is filled in with a default
    // built from the next number, 3 when there are two sections. The check uses the total as it
    // was when the sheet opened.
    buildSectionSheet(u"addSectionSheet"_s, title, plainNumber(free, 0) + u' ' + m_state->_cargoUnit + u" available"_s,
                      QString(), true,
                      VehicleWizardRules::defaultSectionName(kind, m_state->_vehicleSections.size() + 1),
                      text(u"nameOptional"), text(u"add"),
                      [totalShare](double share) { return VehicleWizardRules::addExceedsCapacity(totalShare, share); },
                      VelkaroTheme::inkAt(this, 1), [state](double share, const QString &name) {
                          if (state)
                              state->addSection(share, name);
                      });
}

void AddVehicleModal::_editSection(qsizetype index)
{
    // The index comes from a row built earlier, so it is checked against the list as it is now;
    // one out of range opens nothing.
    if (index < 0 || index >= m_state->_vehicleSections.size())
        return;
    const SectionKind kind = m_state->sectionKind();
    // A copy, so the values used below do not depend on the list staying as it is.
    const QJsonObject section = m_state->_vehicleSections.at(index);
    const double capacity = m_state->_getTotalCargoCapacity();
    // The section's own share is taken out of the total, or it would compete with itself for room.
    // With a total of 80 and an own share of 30, the others hold 50.
    const double others = m_state->_getTotalSectionPercentage() - sectionShareOf(section);
    const double free = VehicleWizardRules::freeShare(others);
    const QString title = kind == SectionKind::hopper ? text(u"editHopper")
                          : kind == SectionKind::tank ? text(u"editTank")
                                                      : text(u"editSection");
    QPointer<AddVehicleModalState> state(m_state);
    // The prefilled amount comes from the stored share: 30% of 24000 gives 7200. `free` serves
    // twice, as the maximum shown in the line and as the limit for the check. The focus is not
    // taken, unlike in the add sheet.
    buildSectionSheet(u"editSectionSheet"_s, title,
                      text(u"maxCapacity") + u' ' + plainNumber(free / 100.0 * capacity, 0) + u' ' + m_state->_cargoUnit,
                      AppSettings::instance().formatNumber(2, sectionShareOf(section) / 100.0 * capacity), false,
                      section.value("name"_L1).toString(), text(u"name"), text(u"save"),
                      [free](double share) { return VehicleWizardRules::editExceedsCapacity(share, free); },
                      VehicleWizardRules::sectionColor(index), [state, index](double share, const QString &name) {
                          // Writes to the position the sheet was opened for, so the section keeps
                          // its place and its colour.
                          if (state)
                              state->updateSection(index, share, name);
                      });
}

// Asks before a section goes. The list stays untouched until the delete button is pressed; cancel
// just closes the sheet.
void AddVehicleModal::_confirmDeleteSection(qsizetype index)
{
    if (index < 0 || index >= m_state->_vehicleSections.size())
        return;
    Platform::haptics().mediumImpact();
    auto *sheet = new QWidget;
    sheet->setObjectName(u"deleteSectionSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(new VelkaroIconView(sectionsDeleteIcon, 32, sheet), 0, Qt::AlignHCenter);
    VelkaroText *title = sectionsText(text(u"deleteSection"), 20, 700, 1, sheet);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    VelkaroText *question = sectionsText(text(u"deleteSectionConfirm"), 14, 400, 0.7, sheet);
    question->setAlignment(Qt::AlignHCenter);
    question->setWordWrap(true);
    column->addWidget(question);
    QPointer<QWidget> guard(sheet);
    QPointer<AddVehicleModalState> state(m_state);
    // The sheet is closed first and the section removed after that. The handler uses its own
    // captured copies, so sheet and state are checked separately and one may be gone without
    // stopping the other.
    auto *remove = new VelkaroButton(text(u"delete"), [guard, state, index] {
        Platform::haptics().heavyImpact();
        if (guard)
            VelkaroBottomSheet::close(guard);
        if (state) {
            Platform::haptics().mediumImpact();
            state->_deleteSection(index);
        }
    }, sheet);
    remove->setObjectName(u"confirmDeleteSection"_s);
    remove->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(remove);
    auto *cancel = new VelkaroButton(text(u"cancel"), [guard] {
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);
    VelkaroBottomSheet::show(this, sheet);
}

// Builds the unit switch and two rows, for the lowest and the highest temperature. Moves go to the
// state, and `follow` brings unit, labels and sliders back in line on each refresh.
QWidget *AddVehicleModal::_buildTemperatureRangeWidget(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(u"temperatureBlock"_s);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 32, 0, 0);
    column->setSpacing(12);
    // A plain pointer, used unchecked by the handlers below, so the state must outlive this block.
    AddVehicleModalState *state = m_state;
    auto *header = new QHBoxLayout;
    header->addWidget(_buildSectionHeader(text(u"temperatureRange"), block), 1);
    // Index 0 is °C and index 1 is °F, here and in `follow`. A unit other than "°F" counts as °C.
    auto *unit = new VelkaroSlider({u"°C"_s, u"°F"_s}, state->_temperatureUnit == u"°F" ? 1 : 0,
                                   [state](int index) { state->selectTemperatureUnit(index == 1 ? u"°F"_s : u"°C"_s); },
                                   60, 40, 16, block);
    unit->setObjectName(u"temperatureUnitSlider"_s);
    header->addWidget(unit);
    column->addLayout(header);

    // Builds one row with its sliders and returns the label and the sliders for `follow`. It
    // captures by reference, which works because it is called only inside this method; the slider
    // handlers that outlive it capture by copy.
    const auto rangeRow = [&](VelkaroIcon icon, const QString &label, const QString &objectName, QColor colour,
                              bool minimum) {
        auto *line = new QHBoxLayout;
        line->addWidget(new VelkaroIconView(icon, 20, block));
        line->addWidget(sectionsText(label, 15, 600, 1, block), 1);
        VelkaroText *value = sectionsText(QString(), 15, 700, 1, block);
        value->setObjectName(objectName + u"Value"_s);
        line->addWidget(value);
        column->addLayout(line);
        // One slider per unit: the range and its steps are the unit's.
        QList<VelkaroValueSlider *> sliders;
        // The order fixes the positions: slider 0 is °C and slider 1 is °F, and `follow` picks
        // them by that index.
        for (const bool fahrenheit : {false, true}) {
            const VehicleWizardRules::SliderRange range =
                minimum ? VehicleWizardRules::minimumSlider(fahrenheit) : VehicleWizardRules::maximumSlider(fahrenheit);
            VelkaroValueSlider::Options options;
            options.min = range.low;
            options.max = range.high;
            options.divisions = range.steps;
            // The state holds one value, in the current unit, but both sliders are built from it.
            // Clamping gives the slider of the other unit a start inside its own range.
            options.value = std::clamp(minimum ? state->_minTemperature : state->_maxTemperature, range.low, range.high);
            options.activeColor = colour;
            // The moved value goes to the state and not straight to the label; the label changes
            // when `follow` runs.
            options.onChanged = [state, minimum](qreal moved) {
                if (minimum)
                    state->moveMinimumTemperature(moved);
                else
                    state->moveMaximumTemperature(moved);
            };
            auto *slider = new VelkaroValueSlider(options, block);
            slider->setObjectName(objectName + (fahrenheit ? u"F"_s : u"C"_s));
            column->addWidget(slider);
            sliders.append(slider);
        }
        return std::pair{value, sliders};
    };
    const auto [minValue, minSlider] = rangeRow(sectionsSnowIcon, text(u"minTemp"), u"minTemperature"_s,
                                                AccentColors::blue, true);
    const auto [maxValue, maxSlider] = rangeRow(sectionsThermometerIcon, text(u"maxTemp"), u"maxTemperature"_s,
                                                AccentColors::orange, false);
    const auto follow = [=] {
        const bool fahrenheit = state->_temperatureUnit == u"°F";
        unit->setSelectedIndex(fahrenheit ? 1 : 0);
        // The label shows the state's own value, rounded to whole degrees: 4.6 in °C reads "5 °C".
        minValue->setText(plainNumber(state->_minTemperature, 0) + u' ' + state->_temperatureUnit);
        maxValue->setText(plainNumber(state->_maxTemperature, 0) + u' ' + state->_temperatureUnit);
        const VehicleWizardRules::SliderRange low = VehicleWizardRules::minimumSlider(fahrenheit);
        const VehicleWizardRules::SliderRange high = VehicleWizardRules::maximumSlider(fahrenheit);
        // Shows the slider whose index fits the unit: in °C slider 0 is visible and slider 1
        // hidden, in °F the other way round.
        for (int shown = 0; shown < 2; ++shown) {
            minSlider.at(shown)->setVisible((shown == 1) == fahrenheit);
            maxSlider.at(shown)->setVisible((shown == 1) == fahrenheit);
        }
        // Only the visible slider gets the value, since the hidden one's range is in the other
        // unit. It is set in the refresh that makes it visible. The clamp keeps the value within
        // the slider's ends.
        minSlider.at(fahrenheit ? 1 : 0)->setValue(std::clamp(state->_minTemperature, low.low, low.high));
        maxSlider.at(fahrenheit ? 1 : 0)->setValue(std::clamp(state->_maxTemperature, high.low, high.high));
    };
    connect(this, &AddVehicleModal::refreshed, block, follow);
    // Needed before the first refresh: until now the labels are empty and the sliders of both
    // units are shown.
    follow();
    return block;
}
