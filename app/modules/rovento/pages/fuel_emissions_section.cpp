/*
 * Builds the fuel and emissions block as a title, two tinted panels of figures and a footnote,
 * then keeps its texts current. The constructor creates the labels once and ends in retranslate(),
 * which sets the fixed texts and calls refresh(). refresh() reads the totals and vehicles from the
 * page state, lets FuelEmissions::textsFor turn them into finished strings and hands these to the
 * figures; no arithmetic is done here. Changes of the page state, the settings or the look come
 * back to refresh(), so the widgets stay and their texts are replaced.
 */
#include "modules/rovento/pages/fuel_emissions_section.h"

#include "modules/rovento/home/fuel_emissions.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/home/vehicle_rules.h"
#include "modules/rovento/pages/vehicle_block_parts.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace VehicleBlockParts;

namespace FuelIcons {
// One glyph serves three figures: fuel used, consumption and fuel saved. Changing it changes all
// three.
inline constexpr VelkaroIcon speed{0xe9e4};
inline constexpr VelkaroIcon monetizationOn{0xe263};   // a dollar in a circle
inline constexpr VelkaroIcon cloud{0xe2bd};
inline constexpr VelkaroIcon eco{0xea35};              // a leaf
inline constexpr VelkaroIcon map{0xe55b};
} // namespace FuelIcons

namespace {

// A row of figures split by thin vertical lines.
QHBoxLayout *fuelFigureRow(std::initializer_list<QWidget *> figures)
{
    // The row starts without a parent. Adding it to a panel's layout gives it one, and Qt then
    // also adopts the hairlines made here without a parent.
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    bool first = true;
    for (QWidget *figure : figures) {
        // std::exchange returns the old value, so the first figure gets no line before it and the
        // later ones do: three figures give two lines.
        if (!std::exchange(first, false))
            row->addWidget(new VerticalHairline);
        // Equal stretch keeps the figures the same width whatever their texts; the hairlines have
        // none and keep their own width.
        row->addWidget(figure, 1);
    }
    return row;
}

// Both constructors share this. `value` and `caption` are references to the item's own pointer
// fields, which hold nothing usable until this has run.
void buildFuelStatItem(QWidget *item, const QString &name, VelkaroIcon icon,
                       std::function<QColor(const QWidget *)> colour, VelkaroText *&value, VelkaroText *&caption)
{
    item->setObjectName(name);
    auto *lines = new QVBoxLayout(item);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto *iconView = new VelkaroIconView(icon, 18, item);
    iconView->setColorRole(colour);
    // The lambda keeps its own copy of `colour`, because the parameter is gone once this function
    // returns while the box still asks for its tint.
    iconView->setBox(34, 10, [colour](const QWidget *context) { return VelkaroTheme::withAlpha(colour(context), 0.1); });
    lines->addWidget(iconView, 0, Qt::AlignLeft);
    // This adds to the layout's spacing of 4, so the value stands 8 below the icon while the
    // caption stands 4 below the value.
    lines->addSpacing(4);
    value = inkText(item, u"value"_s, 16, 700);
    caption = inkText(item, u"caption"_s, 12, 400, 0.5);
    caption->setWordWrap(true);
    lines->addWidget(value);
    lines->addWidget(caption);
}

} // namespace

FuelStatItem::FuelStatItem(const QString &name, VelkaroIcon icon, QColor iconColour, QWidget *parent) : QWidget(parent)
{
    // The widget argument is ignored: an accent colour is the same wherever the item stands.
    buildFuelStatItem(this, name, icon, [iconColour](const QWidget *) { return iconColour; }, m_value, m_caption);
}

FuelStatItem::FuelStatItem(const QString &name, VelkaroIcon icon, QWidget *parent) : QWidget(parent)
{
    // The ink is looked up from the widget that asks, so no colour is fixed at construction.
    buildFuelStatItem(this, name, icon, [](const QWidget *context) { return inkAt(context, 1); }, m_value, m_caption);
}

// The caption is set along with the value because it can change too: the one for consumption comes
// out of the same calculation as its figure.
void FuelStatItem::setTexts(const QString &value, const QString &caption)
{
    m_value->setText(value);
    m_caption->setText(caption);
}

QString FuelStatItem::value() const
{
    return m_value->text();
}

QString FuelStatItem::caption() const
{
    return m_caption->text();
}

// `state` may be null; the block then shows the figures worked out from zero totals and no
// vehicles.
FuelEmissionsSection::FuelEmissionsSection(RoventoHomePageState *state, QWidget *parent)
    : AppView(parent), m_state(state)
{
    setObjectName(u"FuelEmissionsSection"_s);
    using AccentColors::emerald500;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_title = inkText(this, u"fuelEmissionsTitle"_s, 18, 700);
    column->addWidget(m_title);

    VelkaroSurface *usage = tintedPanel(this, u"fuelUsagePanel"_s);
    auto *usageContent = new QWidget;
    auto *usageRows = new QVBoxLayout(usageContent);
    usageRows->setContentsMargins(0, 0, 0, 0);
    usageRows->setSpacing(0);
    m_fuelUsed = new FuelStatItem(u"fuelUsed"_s, FuelIcons::speed, AccentColors::amber500, usageContent);
    m_fuelCost = new FuelStatItem(u"fuelCost"_s, FuelIcons::monetizationOn, usageContent);
    m_co2Emissions = new FuelStatItem(u"co2Emissions"_s, FuelIcons::cloud, usageContent);
    m_consumption = new FuelStatItem(u"consumption"_s, FuelIcons::speed, AccentColors::violet500, usageContent);
    usageRows->addLayout(fuelFigureRow({m_fuelUsed, m_fuelCost}));
    // The rows have no spacing of their own, so the divider's margins of 14 make the whole gap
    // between the two pairs.
    usageRows->addWidget(new VelkaroDivider(usageContent, QMarginsF(0, 14, 0, 14)));
    usageRows->addLayout(fuelFigureRow({m_co2Emissions, m_consumption}));
    usage->setContent(usageContent);
    column->addWidget(usage);

    VelkaroSurface *savings = tintedPanel(this, u"fuelSavingsPanel"_s);
    auto *savingsContent = new QWidget;
    auto *savingsRows = new QVBoxLayout(savingsContent);
    savingsRows->setContentsMargins(0, 0, 0, 0);
    savingsRows->setSpacing(6);
    auto *headline = new QHBoxLayout;
    headline->setSpacing(12);
    VelkaroIconView *leaf = colouredIcon(savingsContent, FuelIcons::eco, 22, emerald500);
    leaf->setBox(40, 12, [](const QWidget *) { return VelkaroTheme::withAlpha(AccentColors::emerald500, 0.12); });
    headline->addWidget(leaf, 0, Qt::AlignTop);
    auto *headlineLines = new QVBoxLayout;
    headlineLines->setSpacing(2);
    m_savedCaption = inkText(savingsContent, u"co2SavedCaption"_s, 12, 500, 0.4);
    m_co2Saved = inkText(savingsContent, u"co2SavedValue"_s, 28, 800);
    m_trees = colouredText(savingsContent, u"treesText"_s, 13, 600, emerald500);
    headlineLines->addWidget(m_savedCaption);
    headlineLines->addWidget(m_co2Saved);
    headlineLines->addWidget(m_trees);
    headline->addLayout(headlineLines, 1);
    savingsRows->addLayout(headline);
    // With the layout's spacing of 6 this leaves 18 between the headline and the row of savings.
    savingsRows->addSpacing(12);
    m_filledRuns = new FuelStatItem(u"filledEmptyRuns"_s, VehicleIcons::cargoBox, emerald500, savingsContent);
    m_distanceSaved = new FuelStatItem(u"distanceSaved"_s, FuelIcons::map, emerald500, savingsContent);
    m_fuelSaved = new FuelStatItem(u"fuelSaved"_s, FuelIcons::speed, emerald500, savingsContent);
    savingsRows->addLayout(fuelFigureRow({m_filledRuns, m_distanceSaved, m_fuelSaved}));
    savings->setContent(savingsContent);
    column->addWidget(savings);

    auto *footnote = new QHBoxLayout;
    footnote->setSpacing(6);
    footnote->addWidget(inkIcon(this, VelkaroIcons::info, 14, 0.35), 0, Qt::AlignTop);
    m_footnote = inkText(this, u"fuelFootnote"_s, 12, 400, 0.4);
    m_footnote->setWordWrap(true);
    footnote->addWidget(m_footnote, 1);
    column->addLayout(footnote);

    if (m_state)
        connect(m_state, &RoventoHomePageState::changed, this, &FuelEmissionsSection::refresh);
    // The settings outlive this widget. With `this` as receiver, Qt drops the connection when the
    // section is destroyed.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &FuelEmissionsSection::refresh);
    // This must come last: it runs refresh(), which writes through the label and figure pointers
    // set above.
    retranslate();
}

// Sets the texts that depend on the language alone. The captions under the figures are translated
// in refresh(), so it has to follow here or they would stay in the old language.
void FuelEmissionsSection::retranslate()
{
    m_title->setText(translated(u"fuelEmissions", u"Fuel & Emissions"_s));
    m_savedCaption->setText(translated(u"co2Saved", u"CO₂ Saved"_s));
    m_footnote->setText(translated(u"fillingEmptyTripsHelpsReduce",
                                   u"By filling empty return trips, you help reduce unnecessary emissions."_s));
    refresh();
}

void FuelEmissionsSection::appearanceChanged()
{
    refresh();
}

void FuelEmissionsSection::refresh()
{
    // The pointer turns null if the state is destroyed first, so each read has a fallback: 0 for
    // the totals, an empty list for the vehicles.
    const double distance = m_state ? m_state->stat(u"totalDistance"_s) : 0;
    const double deliveries = m_state ? m_state->stat(u"totalDeliveries"_s) : 0;
    const QList<VehicleRecord> vehicles = m_state ? m_state->_vehicles : QList<VehicleRecord>();
    const FuelEmissions::Texts t = FuelEmissions::textsFor(distance, deliveries, vehicles, AppSettings::instance());
    m_fuelUsed->setTexts(t.fuel, translated(u"fuelUsed", u"Fuel Used"_s));
    m_fuelCost->setTexts(t.cost, translated(u"fuelCost", u"Fuel Cost"_s));
    m_co2Emissions->setTexts(t.co2, translated(u"co2Emissions", u"CO₂ Emissions"_s));
    // This caption comes with the figure rather than from a fixed translation, so the two must be
    // taken from the same `t`.
    m_consumption->setTexts(t.consumption, t.consumptionCaption);
    m_co2Saved->setText(t.co2Saved);
    m_trees->setText(u"🌳 "_s + t.trees);
    m_filledRuns->setTexts(t.filledRuns, translated(u"filledEmptyRuns", u"Filled empty runs"_s));
    m_distanceSaved->setTexts(t.distanceSaved, translated(u"distanceSaved", u"Distance saved"_s));
    m_fuelSaved->setTexts(t.fuelSaved, translated(u"fuelSaved", u"Fuel saved"_s));
}
