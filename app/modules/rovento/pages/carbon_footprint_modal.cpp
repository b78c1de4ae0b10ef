/*
 * Adds a CO₂ tile to the driver's account page and builds the bottom sheet behind it, where
 * odometer readings are entered month by month. Two constants register the section and the sheet's
 * opener; the tile asks the page for the sheet by key, which leads to `open`. The sheet draws from
 * a state object seeded with a copy of the page's entries. Its buttons call that state, and the
 * state's `changed` signal makes `rebuildRows` replace the rows, so a row is a throwaway view.
 * Saves and removals go back to the page's mileage log through two callbacks.
 */
#include "modules/rovento/pages/carbon_footprint_modal.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/carbon_footprint_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/account/mileage_log.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::emerald500;
constexpr VelkaroIcon carbonLeaf{0xea35};
constexpr VelkaroIcon carbonDocument{0xe873};

// Only the exact setting `Miles` selects miles; any other value falls through to kilometres.
bool carbonUsesMiles()
{
    return AppSettings::instance().effectiveDistanceUnit() == u"Miles"_s;
}

VelkaroText *carbonText(const QString &text, qreal size, int weight, std::optional<QColor> colour, QWidget *parent)
{
    // Without a colour the shared account text is used as it comes. With one, the ink style for
    // this size and weight is still worked out against the widget, and only its colour is
    // replaced.
    if (!colour)
        return AccountRows::text(text, size, weight, 1, parent);
    const QColor fixed = *colour;
    return new VelkaroText(text, [size, weight, fixed](const QWidget *context) {
        return VelkaroText::inkStyle(size, weight)(context).withColor(fixed);
    }, parent);
}

// The leaf on its faint green square.
QWidget *carbonLeafBox(int side, QWidget *parent)
{
    auto *box = new AccountRows::FilledBox([](const QWidget *) { return VelkaroTheme::withAlpha(emerald500, 0.12); }, 12,
                                           parent);
    box->setFixedSize(side, side);
    box->setIcon(carbonLeaf, side / 2.0, [](const QWidget *) { return emerald500; });
    return box;
}

// `_buildCarbonFootprintSection`: the heading and the tile that opens the sheet.
class CarbonFootprintSection final : public DriverAccountSectionView {
public:
    // The tile is made with an empty title, and `refresh` at the end supplies the words. That call
    // has to come last, since `refresh` writes to `m_tile` without testing it.
    explicit CarbonFootprintSection(RoventoAccountPage &page) : DriverAccountSectionView(page)
    {
        setObjectName(u"carbonFootprintSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(12);
        // The same heading in every language.
        column->addWidget(carbonText(u"Carbon Footprint"_s, 28, 700, std::nullopt, this));
        // `this->page()` is written out because the constructor parameter `page` hides the method
        // of that name. The page is tested at each tap, so a tap without one gives the haptic and
        // nothing more.
        m_tile = VelkaroListTile::navigation(carbonLeaf, QString(), [this] {
            Platform::haptics().lightImpact();
            if (this->page())
                this->page()->openSheet(DriverAccountSheets::carbonFootprint);
        });
        m_tile->setObjectName(u"carbonFootprintTile"_s);
        m_tile->setIcon(carbonLeaf, 22, emerald500);
        column->addWidget(new VelkaroCard(m_tile, this));
        refresh();
    }

private:
    void refresh() override
    {
        if (!state())
            return;
        const MileageEntries &entries = state()->_mileageEntries;
        // With no readings yet the tile prompts for the first one, and the early return skips the
        // total and the month count.
        if (entries.isEmpty()) {
            m_tile->setTitle(localizedText(u"enterOdometerReading", u"Enter odometer reading"_s));
            m_tile->setSubtitle(localizedText(u"monthlyDataCo2Certificate", u"Monthly consumption data & CO₂ certificate"_s));
            return;
        }
        m_tile->setTitle(MileageRules::tileTitle(MileageRules::totalCo2(entries)));
        m_tile->setSubtitle(QString::number(entries.size()) + u' '
                            + localizedText(u"monthsEnteredCertAvail", u"month(s) entered · Certificate available"_s));
    }

    VelkaroListTile *m_tile;
};

void openCarbonFootprint(RoventoAccountPage &page)
{
    CarbonFootprintModal::open(page);
}

// Nothing reads this constant; it exists for what its constructor does during static
// initialisation. The lambda needs a page as its argument, so the section itself is built later.
const DriverAccountSectionRegistration carbonSection(DriverAccountSection::carbonFootprint,
                                                     [](RoventoAccountPage &page) -> QWidget * {
                                                         return new CarbonFootprintSection(page);
                                                     });
// The key has to be the one the tile passes to `openSheet`, otherwise the tap would not reach this
// opener.
const DriverAccountSheetRegistration carbonSheet(DriverAccountSheets::carbonFootprint, openCarbonFootprint);

} // namespace

// The state is created first, with the sheet as its parent, and takes over both callbacks.
// `m_total` and `m_rows` have no value until the body sets them, and `rebuildRows` uses both, so
// it is called only after the layout stands.
CarbonFootprintModal::CarbonFootprintModal(bool isLight, MileageEntries entries,
                                           std::function<void(const QString &, double, double)> onSave,
                                           std::function<void(const QString &)> onDelete, QWidget *parent)
    : QWidget(parent), m_isLight(isLight),
      m_state(new CarbonFootprintModalState(std::move(entries), std::move(onSave), std::move(onDelete), this))
{
    setObjectName(u"carbonFootprintSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(16);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(carbonLeafBox(44, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(carbonText(localizedText(u"co2Balance", u"CO₂ Balance"_s), 22, 700, std::nullopt, this));
    auto *subtitle = carbonText(localizedText(u"monthlyOdometerEntry", u"Enter monthly odometer reading"_s), 14, 400,
                                std::nullopt, this);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *summary = new AccountRows::FilledBox([](const QWidget *) { return VelkaroTheme::withAlpha(emerald500, 0.08); },
                                               16, this);
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(16, 16, 16, 16);
    auto *totals = new QVBoxLayout;
    totals->setSpacing(4);
    totals->addWidget(carbonText(localizedText(u"totalCo2_12months", u"Total CO₂ (12 months)"_s), 13, 500, std::nullopt,
                                 summary));
    m_total = carbonText(QString(), 28, 700, emerald500, summary);
    m_total->setObjectName(u"co2Total"_s);
    totals->addWidget(m_total);
    summaryRow->addLayout(totals, 1);
    // The button's handler holds a guarded pointer, which turns null when the state is destroyed,
    // so a click arriving after that does nothing.
    QPointer<CarbonFootprintModalState> state(m_state);
    auto *certificate = new VelkaroButton(localizedText(u"certificate", u"Certificate"_s), [state] {
        if (state)
            state->_downloadCertificate();
    }, summary);
    certificate->setObjectName(u"certificateButton"_s);
    certificate->setIcon(carbonDocument);
    certificate->setButtonHeight(40);
    certificate->setBackgroundColor(emerald500);
    certificate->setForegroundColor(Qt::white);
    summaryRow->addWidget(certificate, 0, Qt::AlignVCenter);
    column->addWidget(summary);

    column->addWidget(carbonText(localizedText(u"last12Months", u"Last 12 months"_s), 16, 600, std::nullopt, this));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"monthList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    // The list's layout is in place before `setWidget`, so the scroll area can size the list from
    // it; the area then owns the list.
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 24);
    m_rows->setSpacing(10);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    connect(m_state, &CarbonFootprintModalState::changed, this, &CarbonFootprintModal::rebuildRows);
    connect(m_state, &CarbonFootprintModalState::notice, this,
            [this](NotificationType type, const QString &message) { TopNotification::show(this, message, type); });
    rebuildRows();
}

// Throws the rows away and builds them again from the state. This keeps each row's look, buttons
// and fields in step with the month being edited, without any row being updated in place.
void CarbonFootprintModal::rebuildRows()
{
    // `QString::number` ignores the locale, so the total has a decimal point in every language:
    // 412.34 becomes `412.3 kg`.
    m_total->setText(QString::number(m_state->total12(), 'f', 1) + u" kg"_s);
    // `takeAt` hands the layout item over to the caller, so the item is deleted here, and it
    // returns null once the layout is empty. The closing stretch has an item but no widget.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // The rebuild can be started by a button inside one of these rows, whose click is then
        // still being handled. `deleteLater` lets that handler finish before its row goes.
        if (QWidget *row = item->widget())
            row->deleteLater();
        delete item;
    }
    // Read once per rebuild, so the rows agree on the unit, and each handler passes on the unit
    // its row was drawn in even if the setting changes meanwhile.
    const bool useMiles = carbonUsesMiles();
    for (const QString &key : m_state->_last12MonthKeys())
        m_rows->addWidget(buildRow(key, useMiles));
    // Keeps the rows at the top when they do not fill the height; the next rebuild takes it out
    // with them.
    m_rows->addStretch();
}

// A row has one of three forms: open for entry, with stored readings, or still empty. The state
// names a single editing month, so no two months are open together.
QWidget *CarbonFootprintModal::buildRow(const QString &monthKey, bool useMiles)
{
    const bool editing = m_state->_editingMonth == monthKey;
    const bool hasEntry = m_state->_entries.contains(monthKey);
    const QString unit = useMiles ? u"mi"_s : u"km"_s;
    auto *row = new AccountRows::FilledBox([editing](const QWidget *context) {
        return editing ? VelkaroTheme::withAlpha(emerald500, 0.1) : VelkaroTheme::inkAt(context, 0.03);
    }, 14);
    row->setObjectName(u"monthRow_"_s + monthKey);
    row->setProperty("editing", editing);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    VelkaroText *title = carbonText(m_state->_formatMonth(monthKey), 16, 600, std::nullopt, row);
    title->setObjectName(u"monthTitle"_s);
    title->setMaxLines(1);
    titleRow->addWidget(title, 1);
    if (monthKey == m_state->_currentMonthKey()) {
        VelkaroText *badge = carbonText(localizedText(u"current", u"Current"_s), 11, 600, emerald500, row);
        badge->setObjectName(u"currentBadge"_s);
        titleRow->addWidget(badge);
    }
    texts->addLayout(titleRow);
    if (!editing) {
        VelkaroText *summary = carbonText(hasEntry ? MileageRules::summaryLine(m_state->_entries.value(monthKey), useMiles)
                                                   : localizedText(u"notEnteredYet", u"Not entered yet"_s),
                                          13, 400, std::nullopt, row);
        summary->setObjectName(u"monthSummary"_s);
        summary->setWordWrap(true);
        texts->addWidget(summary);
    }
    titleLine->addLayout(texts, 1);

    QPointer<CarbonFootprintModalState> state(m_state);
    if (editing) {
        // Leaves editing without calling `setFieldTexts`, so what was typed in the fields does not
        // reach the state.
        VelkaroButton *cancel = VelkaroButton::icon(VelkaroIcons::close, [state] {
            if (state)
                state->stopEditing();
        }, row, true, 36);
        cancel->setObjectName(u"stopEditingButton"_s);
        titleLine->addWidget(cancel);
    } else if (hasEntry) {
        // `monthKey` is captured by value: the parameter refers to an element of the list that
        // `rebuildRows` walks, which need not outlive the rebuild.
        VelkaroButton *remove = VelkaroButton::icon(VelkaroIcons::deleteIcon, [state, monthKey] {
            if (state)
                state->_deleteMonth(monthKey);
        }, row, true, 36);
        remove->setObjectName(u"deleteMonthButton"_s);
        remove->setForegroundColor(AccentColors::systemRed);
        titleLine->addWidget(remove);
        auto *edit = new VelkaroButton(localizedText(u"edit", u"Edit"_s), [state, monthKey, useMiles] {
            if (state)
                state->_startEditing(monthKey, useMiles);
        }, row);
        edit->setObjectName(u"editMonthButton"_s);
        edit->setSecondary(true);
        edit->setButtonHeight(36);
        titleLine->addWidget(edit);
    } else {
        auto *enter = new VelkaroButton(localizedText(u"enterLabel", u"Enter"_s), [state, monthKey, useMiles] {
            if (state)
                state->_startEditing(monthKey, useMiles);
        }, row);
        enter->setObjectName(u"enterMonthButton"_s);
        enter->setButtonHeight(36);
        enter->setBackgroundColor(VelkaroTheme::withAlpha(emerald500, 0.12));
        enter->setForegroundColor(emerald500);
        titleLine->addWidget(enter);
    }
    column->addLayout(titleLine);

    if (editing) {
        auto *fields = new QHBoxLayout;
        fields->setSpacing(12);
        const QString eg = localizedText(u"egAbbr", u"e.g."_s);
        // The hints are fixed sample readings chosen by unit, not taken from the driver's entries.
        // Both pairs span about the same distance: 126800 − 125000 is 1800 km, roughly 1118 miles,
        // and 78100 − 77000 is 1100 miles.
        VelkaroTextField *start = VelkaroTextField::withLabel(
            eg + (useMiles ? u" 77000"_s : u" 125000"_s),
            localizedText(u"odometerStart", u"Start reading"_s) + u" ("_s + unit + u')', row);
        start->setObjectName(u"startReadingField"_s);
        // Filled from the state, so a rebuild shows the last texts the state was given; anything
        // typed since then lives only in the field until Save.
        start->setText(m_state->_startText);
        VelkaroTextField *end = VelkaroTextField::withLabel(
            eg + (useMiles ? u" 78100"_s : u" 126800"_s),
            localizedText(u"odometerEnd", u"End reading"_s) + u" ("_s + unit + u')', row);
        end->setObjectName(u"endReadingField"_s);
        end->setText(m_state->_endText);
        fields->addWidget(start, 1);
        fields->addWidget(end, 1);
        column->addLayout(fields);
        QPointer<VelkaroTextField> startField(start);
        QPointer<VelkaroTextField> endField(end);
        auto *save = new VelkaroButton(localizedText(u"save", u"Save"_s), [state, startField, endField, monthKey, useMiles] {
            if (!state || !startField || !endField)
                return;
            // `_saveMonth` receives just the month and the unit, so the texts have to be in the
            // state before it runs.
            state->setFieldTexts(startField->text(), endField->text());
            state->_saveMonth(monthKey, useMiles);
        }, row);
        save->setObjectName(u"saveMonthButton"_s);
        save->setButtonWidth(VelkaroButton::fullWidth);
        save->setButtonHeight(48);
        save->setBackgroundColor(emerald500);
        save->setForegroundColor(Qt::white);
        column->addWidget(save);
    }
    return row;
}

// The page must already have a state when this is called. The callbacks hold that state through a
// guarded pointer, as they can be called after it has gone.
CarbonFootprintModal *CarbonFootprintModal::open(RoventoAccountPage &page)
{
    RoventoAccountPageState *pageState = page.state();
    QPointer<RoventoAccountPageState> target(pageState);
    // The sheet does not wait for the page's store and send.
    auto onSave = [target](const QString &monthKey, double startKm, double endKm) {
        if (target)
            target->part<DriverMileageLog>()._saveMileageEntry(monthKey, startKm, endKm);
    };
    auto onDelete = [target](const QString &monthKey) {
        if (target)
            target->part<DriverMileageLog>()._deleteMileageEntry(monthKey);
    };
    // The entries are copied into the sheet, so edits there leave the page's list alone until a
    // callback reaches the mileage log.
    auto *modal = new CarbonFootprintModal(page.isLight(), pageState->_mileageEntries, onSave, onDelete);
    pageState->whileSheetOpen(VelkaroBottomSheet::show(&page, modal), RoventoAccountPageState::SheetConvention::headerOnly);
    return modal;
}
