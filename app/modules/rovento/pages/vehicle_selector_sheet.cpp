/*
 * Builds a bottom sheet with one tappable row per vehicle, or a note when there are none, and
 * reports a tap through a signal. The constructor lays the sheet out once from its own copies of
 * the list and the selection, calling `buildRow` for each vehicle. Texts that depend on the
 * language are left blank or provisional until `retranslate` fills them in. `open` ties the sheet
 * to the page state: a tap closes the sheet first and passes the vehicle on afterwards.
 */
#include "modules/rovento/pages/vehicle_selector_sheet.h"

#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/home/vehicle_rules.h"
#include "modules/rovento/pages/vehicle_block_parts.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace VehicleBlockParts;

namespace {

// A small rounded chip of the row: a text on a tint.
VelkaroSurface *selectorChip(QWidget *parent, const QString &name, const QString &label, VelkaroSurface::ColorRole fill,
                             VelkaroText::Style style)
{
    auto *chip = new VelkaroSurface(parent);
    chip->setObjectName(name);
    chip->setCornerRadius(8);
    chip->setPadding(QMarginsF(8, 3, 8, 3));
    // The fill is a function of a widget, as the callers' lambdas show, so the colour is worked
    // out for the place where the chip sits and is not fixed here.
    chip->setBackground(std::move(fill));
    auto *text = new VelkaroText(label, std::move(style));
    text->setObjectName(u"chipText"_s);
    chip->setContent(text);
    return chip;
}

// The sections chip's green: darker on a light theme, lighter on a dark one.
QColor sectionsChipTextColour(const QWidget *context)
{
    return isLightAt(context) ? AccentColors::green800 : AccentColors::green300;
}

} // namespace

VehicleSelectorSheet::VehicleSelectorSheet(QList<VehicleRecord> vehicles, std::optional<VehicleRecord> selected,
                                           QWidget *parent)
    : AppView(parent), m_vehicles(std::move(vehicles)), m_selected(std::move(selected))
{
    setObjectName(u"vehicleSelectorSheet"_s);
    const SheetHeading heading = sheetHeading(this, VehicleIcons::car, u"selectorTitle"_s);
    QVBoxLayout *column = heading.column;
    m_title = heading.title;

    // The body has no parent yet: `setWidget` below makes the scroll area its owner.
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // With an empty list the loop below adds nothing, so this note is the only thing in the
    // column. `m_emptyText` stays null in every other case.
    if (m_vehicles.isEmpty()) {
        auto *empty = new QWidget(body);
        empty->setObjectName(u"noVehiclesRegistered"_s);
        auto *lines = new QVBoxLayout(empty);
        lines->setContentsMargins(0, 40, 0, 40);
        lines->setSpacing(12);
        lines->addWidget(inkIcon(empty, VehicleIcons::car, 64, 0.2), 0, Qt::AlignHCenter);
        m_emptyText = inkText(empty, u"noVehiclesText"_s, 15, 500, 0.5);
        lines->addWidget(m_emptyText, 0, Qt::AlignHCenter);
        rows->addWidget(empty);
    }
    // Without a selection the test stops at `m_selected`, so an empty optional is never
    // dereferenced and no row is marked.
    for (const VehicleRecord &vehicle : std::as_const(m_vehicles))
        rows->addWidget(buildRow(vehicle, m_selected && vehicle.sameVehicle(*m_selected), body));
    // The desktop window has no bottom inset: only the 20 below the list remain.
    rows->addSpacing(20);
    // The body is stretched to the height of the viewport; this takes up the spare height, so a
    // few rows stay together at the top.
    rows->addStretch();

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"vehicleList"_s);
    // The body already has its layout here, as `QScrollArea` needs it to before the widget is
    // handed over.
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // `setWidget` turns this flag on, so it has to be cleared after that call. With the viewport
    // cleared too, the sheet's own background shows behind the rows.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Runs last because it writes to the title, the untitled rows and the empty note, which must
    // all exist by now.
    retranslate();
}

QWidget *VehicleSelectorSheet::buildRow(const VehicleRecord &vehicle, bool selected, QWidget *parent)
{
    auto *surface = new VelkaroSurface;
    surface->setCornerRadius(14);
    surface->setPadding(QMarginsF(12, 12, 12, 12));
    // `selected` is captured by value because the function is kept by the surface and runs after
    // this call has returned.
    surface->setBackground([selected](const QWidget *context) { return selected ? inkAt(context, 0.05) : QColor(Qt::transparent); });
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    VelkaroIconView *icon = inkIcon(content, vehicleIconFor(vehicle), 22);
    icon->setObjectName(u"vehicleRowIcon"_s);
    icon->setBox(44, 12, [](const QWidget *context) { return inkAt(context, 0.06); });
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    VelkaroText *title = inkText(content, u"vehicleRowTitle"_s, 15, 600);
    title->setText(VehicleRules::selectorTitle(vehicle));
    // Without a make and model the title is the translated fallback, so the label is remembered
    // and `retranslate` replaces the text set just above.
    if (VehicleRules::makeAndModel(vehicle).isEmpty())
        m_untitledRows << title;
    lines->addWidget(title);
    const QString subtitle = VehicleRules::selectorSubtitle(vehicle);
    // An empty subtitle gets no label at all, so it leaves no blank line between the title and the
    // chips.
    if (!subtitle.isEmpty()) {
        VelkaroText *line = inkText(content, u"vehicleRowSubtitle"_s, 12, 400, 0.5);
        line->setText(subtitle);
        lines->addWidget(line);
    }
    const std::optional<QString> capacity = VehicleRules::capacityChipText(vehicle, AppSettings::instance());
    const std::optional<QString> sections = VehicleRules::sectionsChipText(vehicle);
    // The chip line is made only when there is something to put in it; either chip can appear
    // without the other.
    if (capacity || sections) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (capacity)
            chips->addWidget(selectorChip(content, u"capacityChip"_s, *capacity,
                                          [](const QWidget *context) { return inkAt(context, 0.06); },
                                          VelkaroText::inkStyle(11, 600, 0.7)));
        if (sections)
            chips->addWidget(selectorChip(
                content, u"sectionsChip"_s, *sections,
                [](const QWidget *context) {
                    return VelkaroTheme::withAlpha(AccentColors::green, isLightAt(context) ? 0.1 : 0.2);
                },
                [](const QWidget *context) { return VelkaroTextStyle{11, 600, 0, sectionsChipTextColour(context)}; }));
        // Takes the rest of the width, so the chips keep their natural size at the start of the
        // line.
        chips->addStretch();
        lines->addSpacing(3);
        lines->addLayout(chips);
    }
    row->addLayout(lines, 1);
    if (selected) {
        VelkaroIconView *mark = inkIcon(content, VelkaroIcons::checkCircle, 24);
        mark->setObjectName(u"selectedMark"_s);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    surface->setContent(content);

    auto *tap = new VelkaroTap(surface, parent);
    tap->setObjectName(u"vehicleRow"_s);
    tap->setProperty("selected", selected);
    // The handler keeps its own copy of the vehicle, and the signal passes a reference to that
    // copy. A receiver that destroys the row must therefore copy the vehicle first, as `open`
    // does.
    tap->setOnTap([this, vehicle] { emit vehicleChosen(vehicle); });
    return tap;
}

// Touches just the texts that come from translations; titles with a make or model, subtitles and
// chips keep what `buildRow` gave them.
void VehicleSelectorSheet::retranslate()
{
    m_title->setText(translated(u"selectVehicle", u"Select Vehicle"_s));
    for (VelkaroText *title : std::as_const(m_untitledRows))
        title->setText(translated(u"vehicle", u"Vehicle"_s));
    if (m_emptyText)
        m_emptyText->setText(translated(u"noVehiclesRegistered", u"No vehicles registered"_s));
}

VehicleSelectorSheet *VehicleSelectorSheet::open(const QWidget *context, RoventoHomePageState *state)
{
    // Without a state there is nothing to list or to notify, so no sheet is shown and the caller
    // must be ready for a null result.
    if (!state)
        return nullptr;
    auto *sheet = new VehicleSelectorSheet(state->_vehicles, state->_selectedVehicle);
    // The state can be destroyed while the sheet is still open; the guarded pointer then turns
    // null and the choice is dropped.
    QPointer<RoventoHomePageState> guard(state);
    // The sheet is also the context object, so the connection ends with it and the captured
    // `sheet` pointer cannot be used after its destruction.
    connect(sheet, &VehicleSelectorSheet::vehicleChosen, sheet, [sheet, guard](const VehicleRecord &vehicle) {
        // Copies first: closing may take the row, and this connection, with the sheet.
        const VehicleRecord chosen = vehicle;
        const QPointer<RoventoHomePageState> target = guard;
        VelkaroBottomSheet::close(sheet);
        if (target)
            target->chooseVehicle(chosen);
    });
    SheetOptions options;
    // The sheet may take up to 65 percent of the window's height: 520 in a window 800 high, with
    // longer lists scrolling inside.
    options.maxHeight = context->window()->height() * 0.65;
    VelkaroBottomSheet::show(context, sheet, options);
    return sheet;
}
