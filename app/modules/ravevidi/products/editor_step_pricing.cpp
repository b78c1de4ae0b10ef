// Step 3 of the product editor: each variant's unit price and selling unit, whether it is
// always available or counts stock, the daily production of an always-available product, the
// minimum order, and the values calculated from them.
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "utils/number_formatters.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductEditorSteps {

namespace {

QString _getCurrencySymbol()
{
    return AppSettings::instance().currencySymbol();
}

// A one-line number field showing only its hint; its label picks the formatter.
VelkaroTextField *_buildPricingFormField(const QString &name, const QString &label, const QString &hint,
                                         const QString &initial, std::function<void(const QString &)> onChanged,
                                         bool enabled = true, bool useCurrencyFormatter = false)
{
    TextInputFormatters formatters;
    // The label is not passed on to the field; it only goes to this rule. Rewording a label at a
    // call site can therefore change which formatter the field gets, and with it what can be
    // typed.
    switch (ProductRules::pricingFormatterFor(label, useCurrencyFormatter)) {
    case ProductRules::PricingFormatter::currency:
        formatters.push_back(std::make_shared<CurrencyInputFormatter>());
        break;
    case ProductRules::PricingFormatter::integer:
        formatters.push_back(std::make_shared<IntegerInputFormatter>());
        break;
    // The list stays empty, so the field gets no formatter at all.
    case ProductRules::PricingFormatter::none:
        break;
    }
    return field({hint, initial, std::move(onChanged), 1, enabled, true, std::move(formatters), name});
}

// Every edit goes straight into the variant, without a redraw.
std::function<void(const QString &)> store(ProductEditorState *state, qsizetype index,
                                           std::function<void(QJsonObject &, const QString &)> write)
{
    // The text field may outlive the state, so the callback holds a guarded pointer and drops the
    // edit once the state is gone. The variant is found by index on each edit, not held by
    // reference.
    QPointer<ProductEditorState> guard(state);
    return [guard, index, write = std::move(write)](const QString &text) {
        if (guard)
            guard->editVariant(index, [&](QJsonObject &variant) { write(variant, text); });
    };
}

// An icon, a title with an optional second line, and a switch at the right. The name goes to the
// switch, and the second line gets the same name with "Subtitle" added, as in
// alwaysAvailableSwitchSubtitle. Without a subtitle no second label is made.
QWidget *switchRow(VelkaroIcon icon, const QString &title, std::optional<QString> subtitle, bool value,
                   std::function<void(bool)> onChanged, const QString &name)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new VelkaroIconView(icon, 22));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ProductViews::text(title, 15, 600));
    if (subtitle) {
        VelkaroText *second = ProductViews::text(*subtitle, 13, 400, 0.54);
        second->setObjectName(name + u"Subtitle"_s);
        texts->addWidget(second);
    }
    // The texts take the spare width, which pushes the switch to the right edge.
    layout->addLayout(texts, 1);
    auto *toggle = new VelkaroSwitch(value, std::move(onChanged));
    toggle->setObjectName(name);
    layout->addWidget(toggle);
    return row;
}

// A label on the left and its value on the right. The name is set on the value, not on the row, so
// a lookup by name finds the figure itself. Without a colour the value is left to the default.
QWidget *valueRow(const QString &label, const QString &value, const QString &name, std::optional<QColor> colour = {})
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ProductViews::text(label, 14, 500, 0.6), 1);
    VelkaroText *shown = ProductViews::text(value, 15, 700, 1, colour);
    shown->setObjectName(name);
    layout->addWidget(shown);
    return row;
}

// Works the figures out once, from the variant as it is when the box is built. Nothing in here
// updates them later, so new figures need the section to be built again.
QWidget *calculatedValuesBox(const QJsonObject &variant)
{
    const VariantDrafts::CalculatedValues values = VariantDrafts::calculatedValues(variant);
    const AppSettings &settings = AppSettings::instance();
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 8);
    layout->addWidget(ProductViews::text(localizedText(u"calculatedValues", u"Calculated Values"_s), 15, 700));
    // An always-available product counts no stock, so there is no quantity to value and the
    // infinity text stands in for the amount.
    layout->addWidget(valueRow(localizedText(u"totalValueLabel", u"Total Value:"_s),
                               values.alwaysAvailable ? u"∞ (Always Available)"_s
                                                      : settings.formatCurrency(values.totalValue),
                               u"totalValue"_s));
    if (values.alwaysAvailable) {
        layout->addWidget(ProductViews::text(localizedText(u"alwaysAvailable", u"Always available"_s), 13, 500, 0.54));
        // Both production rows depend on a capacity above zero; with none, only the
        // always-available line appears under the total.
        if (values.dailyProduction > 0) {
            layout->addWidget(valueRow(localizedText(u"dailyProductionLabel", u"Daily Production:"_s),
                                       settings.formatNumber(2, values.dailyProduction) + u' '
                                           + VariantDrafts::text(variant.value("unit"_L1)) + u"/day"_s,
                                       u"dailyProductionValue"_s));
            layout->addWidget(valueRow(localizedText(u"dailyRevenueLabel", u"Daily Revenue:"_s),
                                       settings.formatCurrency(values.dailyRevenue), u"dailyRevenue"_s, systemGreen));
        }
    }
    VelkaroSurface *surface = box(content, ink(0.04), 16, 16);
    surface->setObjectName(u"calculatedValues"_s);
    return surface;
}

// Builds one variant's card in a fixed order: prepare the data, read it, then create the fields.
// Typed text is stored without a redraw, while the two switches ask for one because they change
// which fields exist or can be edited.
QWidget *_buildVariantPricingSection(MultiStepProductModal &editor, qsizetype index)
{
    ProductEditorState *state = editor.state();
    // Has to run before the values are read below, since it may change them. It asks for no
    // redraw, as the section is being drawn at this moment.
    state->editVariant(index, [](QJsonObject &v) { VariantDrafts::preparePricing(v); });
    // Read only while the section is being built. The callbacks capture the index instead and get
    // the variant afresh from the state when they run.
    const QJsonObject &variant = state->variant(index);
    const bool alwaysAvailable = VariantDrafts::flag(variant.value("alwaysAvailable"_L1));
    const bool productionEnabled = VariantDrafts::flag(variant.value("dailyProductionEnabled"_L1));
    // Two guards for two owners of work: edits go to the state, while the unit sheet is opened by
    // the editor.
    QPointer<ProductEditorState> guard(state);
    QPointer<MultiStepProductModal> owner(&editor);

    auto *content = new QWidget;
    content->setObjectName(u"variantPricing"_s);
    QVBoxLayout *layout = column(content, 14);
    layout->addWidget(ProductViews::text(VariantDrafts::heading(variant, index, false), 17, 700));

    // The price starts in the formatter's own form, so a first keystroke never rescales it.
    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(12);
    // With $ as the symbol the label reads "Unit Price ($)". The currency flag is left at false
    // here, so the choice of formatter rests on that text alone.
    priceRow->addWidget(_buildPricingFormField(
                            u"priceField"_s, u"Unit Price ("_s + _getCurrencySymbol() + u')', u"0.00"_s,
                            formatNumberUS(2, VariantDrafts::number(variant.value("price"_L1))),
                            store(state, index, [](QJsonObject &v, const QString &text) {
                                // The stored price is the number read from the formatted text, not
                                // the text itself, so the calculations need not parse it again.
                                v.insert(u"price"_s, CurrencyInputFormatter::amountOf(text));
                            })),
                        2);
    // The stretch factors 2 and 1 give the price field about twice the width of the unit chip.
    priceRow->addWidget(labelled(localizedText(u"unitLabel", u"Unit"_s),
                                 selectorChip(VariantDrafts::text(variant.value("unit"_L1)), [owner, index] {
                                     if (owner)
                                         owner->_showUnitBottomSheet(index);
                                 }, u"unitDropdown"_s)),
                        1);
    layout->addLayout(priceRow);

    // Icon, subtitle and switch position all come from the flag read at the start of the section,
    // so they agree with each other until the next redraw.
    QWidget *availability = switchRow(
        alwaysAvailable ? ProductIcons::infinity : ProductIcons::stockBox,
        localizedText(u"alwaysAvailable", u"Always available"_s),
        alwaysAvailable ? localizedText(u"productAlwaysInStock", u"Product is always in stock"_s)
                        : localizedText(u"trackStockQuantityManually", u"Track stock quantity manually"_s),
        alwaysAvailable, [guard, index](bool on) {
            // The redraw is needed because this flag decides whether the stock field is enabled
            // and whether the daily production block exists; neither is adjusted in place.
            if (guard)
                guard->editVariant(index, [on](QJsonObject &v) { VariantDrafts::setAlwaysAvailable(v, on); }, true);
        }, u"alwaysAvailableSwitch"_s);
    layout->addWidget(box(availability, ink(0.04), 16, 14));

    // The stock field is built directly with the whole-number formatter, without the label rule
    // that the other number fields go through.
    TextInputFormatters whole{std::make_shared<IntegerInputFormatter>()};
    // For an always-available product the field is disabled and shows 0, whatever stock the
    // variant holds.
    layout->addWidget(labelled(
        localizedText(u"stockQuantity", u"Stock Quantity"_s),
        field({u"0"_s, alwaysAvailable ? u"0"_s : QString::number(VariantDrafts::wholeNumber(variant.value("stock"_L1))),
               store(state, index, [](QJsonObject &v, const QString &text) {
                   // The flag is read from the variant at the time of the edit, not captured from
                   // the build. Text arriving after the product became always available therefore
                   // stores 0 and not a quantity.
                   const bool always = VariantDrafts::flag(v.value("alwaysAvailable"_L1));
                   v.insert(u"stock"_s, always ? 0 : VariantDrafts::wholeNumberOfText(text, 0));
               }),
               1, !alwaysAvailable, true, whole, u"stockField"_s})));

    // Daily production applies only to an always-available product, so a product that counts stock
    // gets no such block.
    if (alwaysAvailable) {
        auto *production = new QWidget;
        production->setObjectName(u"dailyProductionBlock"_s);
        QVBoxLayout *block = column(production, 10);
        block->addWidget(switchRow(ProductIcons::factory,
                                   localizedText(u"dailyProductionCapacity", u"Daily Production Capacity"_s),
                                   std::nullopt, productionEnabled, [guard, index](bool on) {
                                       // Redraws because the field below is created enabled or
                                       // disabled and does not follow the switch by itself.
                                       if (guard)
                                           guard->editVariant(index, [on](QJsonObject &v) {
                                               VariantDrafts::setDailyProductionEnabled(v, on);
                                           }, true);
                                   }, u"dailyProductionSwitch"_s));
        // The last argument asks the rule for the currency formatter explicitly, since this label
        // is translated. The starting text has two decimals, so a capacity of 5 appears as 5.00.
        block->addWidget(_buildPricingFormField(
            u"dailyProductionField"_s, localizedText(u"dailyProduction", u"Daily Production"_s), u"0.00"_s,
            formatNumberUS(2, VariantDrafts::number(variant.value("dailyProduction"_L1))),
            store(state, index, [](QJsonObject &v, const QString &text) {
                // Text is ignored while the switch is off, so the amount already in the variant is
                // not overwritten through a disabled field.
                if (VariantDrafts::flag(v.value("dailyProductionEnabled"_L1)))
                    v.insert(u"dailyProduction"_s, CurrencyInputFormatter::amountOf(text));
            }),
            productionEnabled, true));
        block->addWidget(ProductViews::text(localizedText(u"productionCapacity", u"How many units can you produce per day?"_s), 13,
                              400, 0.54));
        layout->addWidget(production);
    }

    // Shares the label rule with the price but starts from the stored value as plain text, without
    // forcing decimals on it. What is typed is stored as a whole number.
    layout->addWidget(_buildPricingFormField(
        u"minOrderField"_s, localizedText(u"minimumOrderQuantity", u"Minimum Order Quantity"_s), u"1"_s,
        VariantDrafts::text(variant.value("minOrder"_L1)),
        store(state, index, [](QJsonObject &v, const QString &text) {
            v.insert(u"minOrder"_s, VariantDrafts::wholeNumberOfText(text, 1));
        })));

    // The calculation itself decides whether there is anything worth showing.
    // calculatedValuesBox() runs it again for the figures, from the same variant.
    if (VariantDrafts::calculatedValues(variant).shown)
        layout->addWidget(calculatedValuesBox(variant));
    return box(content, ink(0.03), 20, 18);
}

} // namespace

QWidget *_buildStep3Content(MultiStepProductModal &editor)
{
    QList<QWidget *> blocks{heading(ProductIcons::dollar, localizedText(u"pricingAndStock", u"Pricing & Stock"_s),
                                    localizedText(u"setPricesAndInventory", u"Set prices and inventory levels"_s))};
    // Sections follow the order of the variants, and each one prepares its own variant just before
    // drawing it.
    for (qsizetype i = 0; i < editor.state()->variantCount(); ++i)
        blocks << _buildVariantPricingSection(editor, i);
    return stepColumn(blocks);
}

} // namespace ProductEditorSteps
