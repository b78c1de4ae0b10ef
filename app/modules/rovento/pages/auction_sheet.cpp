/*
 * Lays out one auction or order as a column: header, facts, required vehicle with the driver's
 * matching ones, places and items, and at the end either the driver's own bid or a route button.
 * The data sits in an `AuctionSheetState` that the sheet takes over. `rebuild()` runs once from
 * the constructor and again on each `tick`, replacing the whole content of `m_body`. The vehicles
 * and the wagon type are fetched through callbacks at each build, so a change in them shows at the
 * next tick. The route button closes the sheet first and then passes the record and point to
 * `m_onShowRoute`.
 */
#include "modules/rovento/pages/auction_sheet.h"

#include "modules/rovento/map/maps_page_state.h"
#include "shared/constants/wagon_types.h"
#include "utils/wagon_catalog.h"
#include "modules/rovento/map/vehicle_matching.h"
#include "modules/rovento/pages/driver_map_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using AccentColors::systemGreen;
using AccentColors::systemOrange;
using AccentColors::systemRed;

namespace {

// The glyphs of the sheet's icon names (the rules name them by what they show).
VelkaroIcon auctionSheetGlyph(const QString &name)
{
    // The table is built on the first call and then reused. A name it lacks gets the same glyph as
    // "box", so a new icon name still draws something.
    static const QHash<QString, char32_t> glyphs{
        {u"eco"_s, 0xea35},     {u"speed"_s, 0xe9e4},  {u"snowflake"_s, 0xeb3b}, {u"drop"_s, 0xe798},
        {u"box"_s, 0xe1a1},     {u"thermometer"_s, 0xe1ff}, {u"house"_s, 0xe88a}, {u"star"_s, 0xe838},
        {u"person"_s, 0xe7fd},  {u"car"_s, 0xe531},    {u"bus"_s, 0xe530},       {u"dollar"_s, 0xe263},
        {u"shield"_s, 0xe8e8},  {u"grid"_s, 0xe9b0},   {u"clock"_s, 0xe8b5},     {u"building"_s, 0xe0af}};
    return VelkaroIcon{glyphs.value(name, 0xe1a1)};
}

QString auctionSheetQuantity(double value)
{
    // Uses the map page's formatter, so a quantity reads the same here as there.
    return RoventoMapsPageState::_formatQuantity(value);
}

} // namespace

AuctionSheet::AuctionSheet(std::unique_ptr<AuctionSheetState> state, std::function<QList<VehicleRecord>()> vehicles,
                           std::function<QString()> wagonType,
                           std::function<void(const AuctionRecord &, const LatLng &)> onShowRoute, QWidget *parent)
    : QWidget(parent), m_state(state.release()), m_vehicles(std::move(vehicles)), m_wagonType(std::move(wagonType)),
      m_onShowRoute(std::move(onShowRoute))
{
    setObjectName(u"auctionSheet"_s);
    // The constructor has released the state from its `unique_ptr`; from here Qt's parent link
    // owns it and deletes it with the sheet. `state` must not be null, as it is used at once.
    m_state->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget();
    // A tap that no control takes only drops the keyboard focus.
    auto *tap = new VelkaroTap(m_body, this);
    tap->setOnTap([this] {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
    });
    column->addWidget(tap);
    // With the sheet as receiver, the connection ends when the sheet is destroyed.
    connect(m_state, &AuctionSheetState::tick, this, &AuctionSheet::rebuild);
    // Fills the body straight away; otherwise it would stay empty until the first tick.
    rebuild();
}

// An invalid `colour`, such as a default `QColor()`, means the normal ink. A valid one wraps the
// ink style and replaces only its colour, so size and weight still come from `inkStyle`.
void AuctionSheet::addText(QVBoxLayout *into, const QString &text, qreal size, int weight, const QColor &colour)
{
    VelkaroText::Style style = VelkaroText::inkStyle(size, weight);
    if (colour.isValid()) {
        style = [base = std::move(style), colour](const QWidget *context) {
            VelkaroTextStyle shown = base(context);
            shown.color = colour;
            return shown;
        };
    }
    // The label is parented to `m_body` directly, even when `into` is a nested layout not yet
    // attached to it. The clean-up in `rebuild()` looks at direct children only and relies on
    // this.
    auto *label = new VelkaroText(text, style, m_body);
    label->setWordWrap(true);
    into->addWidget(label);
}

// Searches the whole tree under `m_body`, so a `VelkaroText` nested inside another widget counts
// too.
QStringList AuctionSheet::shownTexts() const
{
    QStringList texts;
    for (const VelkaroText *text : m_body->findChildren<VelkaroText *>())
        texts << text->text();
    return texts;
}

void AuctionSheet::rebuild()
{
    // Runs before any other part of the state is read. Its result selects the live badge, the
    // title and the line below the title.
    const AuctionSheetRules::Header header = m_state->build();
    // A fresh body each build: the sheet is small and a build happens once a second at most.
    delete m_body->layout();
    // The old layout has to go first, because a widget that still has one does not accept another.
    // Its widgets are deleted later, not here, so one that is in the middle of handling an event
    // stays valid until control returns to the event loop.
    for (QWidget *child : m_body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->deleteLater();
    // The old widgets live on until the event loop deletes them; hiding them keeps them from
    // showing among the new ones.
    for (QWidget *child : m_body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
    // The old button is among the widgets just given up. The pointer stays null for this build if
    // the driver's own bid is shown instead.
    m_showRoute = nullptr;

    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);
    column->addWidget(new DragHandle(m_body), 0, Qt::AlignHCenter);

    const QJsonObject &fields = m_state->record.fields();
    const AuctionRecord &record = m_state->record;
    // Header.
    if (header == AuctionSheetRules::Header::Live)
        addText(column, u"● "_s + localizedText(u"live", u"LIVE"_s), 12, 800, systemRed);
    // A header that is neither live nor ended is titled "Order" and gets neither a countdown nor
    // the "Expired" line.
    addText(column,
            header == AuctionSheetRules::Header::Ended       ? localizedText(u"ended", u"Ended"_s)
                : header == AuctionSheetRules::Header::Live ? u"Auction"_s
                                                            : localizedText(u"order", u"Order"_s),
            22, 800);
    if (header == AuctionSheetRules::Header::Live)
        addText(column, m_state->countdownText(), 15, 700);
    else if (header == AuctionSheetRules::Header::Ended)
        addText(column, localizedText(u"expired", u"Expired"_s), 15, 700, systemRed);
    if (const std::optional<QString> chip = AuctionSheetRules::bidsChipText(record.totalBids()))
        addText(column, *chip, 13, 600);

    // Facts.
    const AppSettings &settings = AppSettings::instance();
    auto *facts = new QGridLayout();
    // Adds one cell of the grid, a faint label over a bold value. Leaving out `colour` passes an
    // invalid colour on, which `addText` draws in the normal ink.
    const auto fact = [&](int row, int col, const QString &label, const QString &value, const QColor &colour = {}) {
        auto *cell = new QVBoxLayout();
        addText(cell, label, 11, 600, VelkaroTheme::withAlpha(m_state->isLight ? QColor(Qt::black) : QColor(Qt::white), 0.55));
        addText(cell, value, 15, 700, colour);
        facts->addLayout(cell, row, col);
    };
    fact(0, 0, localizedText(u"qty", u"Qty"_s), auctionSheetQuantity(m_state->quantity) + u' ' + m_state->unit);
    fact(0, 1, localizedText(u"valueLabel", u"Value"_s), settings.formatCurrency(m_state->goodsValue), systemGreen);
    fact(1, 0, localizedText(u"dist", u"Dist"_s), m_state->distanceText());
    // Only a required cleaning is coloured, as it asks something extra of the driver; "No" keeps
    // the normal ink.
    fact(1, 1, localizedText(u"cleaning", u"Cleaning"_s),
         m_state->requiresCleaning ? localizedText(u"yes", u"Yes"_s) : u"No"_s,
         m_state->requiresCleaning ? systemOrange : QColor());
    column->addLayout(facts);

    // Requirement block.
    const QString typeId = m_wagonType ? m_wagonType() : QString();
    // Both callbacks may be empty: the type is then an empty string and the list has no vehicles,
    // and the build carries on.
    const QList<VehicleRecord> vehicles = m_vehicles ? m_vehicles() : QList<VehicleRecord>();
    QList<VehicleRecord> matching;
    for (const VehicleRecord &vehicle : vehicles) {
        if (VehicleMatching::vehicleMatchesWagonType(vehicle, typeId))
            matching.append(vehicle);
    }
    auto *requirement = new QHBoxLayout();
    requirement->addWidget(new VelkaroIconView(auctionSheetGlyph(AuctionSheetRules::wagonTypeIcon(typeId)), 18, m_body));
    auto *requirementText = new QVBoxLayout();
    addText(requirementText, localizedText(u"requiredVehicle", u"Required Vehicle"_s), 12, 600);
    // Only the label uses the normalized id. The icon and the matching above get the id as the
    // callback returned it.
    addText(requirementText, WagonTypesCatalog::englishLabel(normalizeWagonTypeId(typeId)), 14, 700);
    requirement->addLayout(requirementText, 1);
    column->addLayout(requirement);
    // A driver without vehicles also gets "No Match", since `matching` is then empty as well.
    addText(column, matching.isEmpty() ? localizedText(u"noMatch", u"No Match"_s) : u"✓ Match"_s, 12, 800,
            matching.isEmpty() ? systemOrange : systemGreen);
    if (!matching.isEmpty()) {
        addText(column, u"✓ "_s + localizedText(u"yourMatchingVehicles", u"Your matching vehicles"_s), 12, 700, systemGreen);
        for (const VehicleRecord &vehicle : std::as_const(matching)) {
            auto *row = new QHBoxLayout();
            row->addWidget(new VelkaroIconView(auctionSheetGlyph(AuctionSheetRules::vehicleIcon(vehicle)), 16, m_body));
            auto *lines = new QVBoxLayout();
            addText(lines, AuctionSheetRules::vehicleTitle(vehicle), 13, 600);
            if (const std::optional<QString> plate = vehicle.licensePlate())
                addText(lines, *plate, 12, 500, QColor(0x8E, 0x8E, 0x93));
            row->addLayout(lines, 1);
            column->addLayout(row);
        }
    } else if (!vehicles.isEmpty()) {
        // Shown only if the driver has vehicles and none fits; the number is how many were
        // checked. Three unsuitable vehicles end the line in "(3)", while an empty list leaves
        // just "No Match".
        addText(column,
                u"⚠ "_s + localizedText(u"noneOfYourVehiclesMatch", u"None of your vehicles match"_s) + u" ("_s
                    + QString::number(vehicles.size()) + u')',
                12, 600, systemOrange);
    }

    // Places and items.
    const auto placeRow = [&](const QString &icon, const QString &label, const QString &value) {
        auto *row = new QHBoxLayout();
        row->addWidget(new VelkaroIconView(auctionSheetGlyph(icon), 16, m_body));
        auto *lines = new QVBoxLayout();
        addText(lines, label, 12, 600);
        addText(lines, value, 14, 500);
        row->addLayout(lines, 1);
        column->addLayout(row);
    };
    // The pickup row is always there. The delivery row needs an address and the items row a cart
    // that is not empty, so neither appears as a bare label.
    placeRow(u"building"_s, localizedText(u"pickup", u"Pickup"_s), m_state->pickupText);
    if (m_state->deliveryAddress)
        placeRow(u"house"_s, localizedText(u"delivery", u"Delivery"_s), AuctionSheetRules::deliveryRowText(*m_state->deliveryAddress));
    if (!m_state->cart.isEmpty())
        placeRow(u"box"_s, localizedText(u"items", u"Items"_s),
                 AuctionSheetRules::itemsRowText(m_state->cart, localizedText(u"unknown", u"Unknown"_s)));

    // Own bid, else the route.
    if (const std::optional<QJsonObject> bid = record.myBid()) {
        addText(column,
                u"✓ "_s + localizedText(u"yourBid", u"Your Bid"_s) + u"   "_s
                    + AuctionSheetRules::bidStatusChip(*bid, localizedText(u"pending", u"Pending"_s)),
                14, 800);
        // Receives all the driver's vehicles, not just the matching ones, so the bid's rows do not
        // depend on the match above.
        for (const AuctionSheetRules::BidRow &row : AuctionSheetRules::ownBidRows(*bid, vehicles)) {
            auto *line = new QHBoxLayout();
            line->addWidget(new VelkaroIconView(auctionSheetGlyph(row.icon), 14, m_body));
            auto *label = new VelkaroText(localizedText(row.labelKey, row.labelEnglish), VelkaroText::inkStyle(12, 500, 0.7), m_body);
            auto *value = new VelkaroText(row.value, VelkaroText::inkStyle(12, 700), m_body);
            // The value takes the rest of the line and is cut with an ellipsis when too long, so
            // the row stays one line high.
            value->setElide(true);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(label);
            line->addWidget(value, 1);
            column->addLayout(line);
        }
    } else {
        auto *button = new VelkaroButton(localizedText(u"showRoute", u"Show Route"_s), {}, m_body);
        button->setIcon(DriverMapIcons::map);
        button->setFixedHeight(48);
        // The handler holds a `QPointer`, which turns null when the sheet is destroyed, so a late
        // press returns without touching it.
        QPointer<AuctionSheet> self(this);
        // Record and point are copied, so the press hands over what this build has drawn even if
        // the state changes afterwards.
        const AuctionRecord shown = record;
        const LatLng point = m_state->shownAt;
        button->setOnPressed([self, shown, point] {
            if (!self)
                return;
            // Copied out before the close, so the call below does not read a member of a sheet
            // that may be going away.
            const auto onShowRoute = self->m_onShowRoute;
            VelkaroBottomSheet::close(self);
            if (onShowRoute)
                onShowRoute(shown, point);
        });
        m_showRoute = button;
        column->addWidget(button);
    }
    // Takes up spare height at the bottom, which keeps the rows together at the top when the body
    // is taller than its content.
    column->addStretch(1);
    Q_UNUSED(fields);
}
