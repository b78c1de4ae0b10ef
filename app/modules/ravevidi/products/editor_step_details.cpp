// Step 4 of the product editor: each variant's nutrition values on a chosen basis (per 100 g,
// per serving, or none) and its additional details, written into `nutrition` and
// `additionalDetails`.
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_text.h"
#include "utils/number_formatters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductEditorSteps {

namespace {

// Every edit goes into the nested record's `key` as typed, without a redraw.
std::function<void(const QString &)> storeNested(ProductEditorState *state, qsizetype index, const QString &record,
                                                 const QString &key)
{
    // The field that holds this callback may outlive the editor state, so the state is checked at
    // each edit. The index is fixed when the step is built and therefore fits the order the
    // variants had at that time.
    QPointer<ProductEditorState> guard(state);
    return [guard, index, record, key](const QString &text) {
        if (guard)
            guard->editNested(index, record, [&](QJsonObject &nested) { nested.insert(key, text); });
    };
}

// Builds the nutrition block for one variant: a heading with the basis chip, then either a note or
// the grid of eight values.
QWidget *_buildNutritionSection(MultiStepProductModal &editor, qsizetype index)
{
    ProductEditorState *state = editor.state();
    // Building this block writes to the draft. The preparation has to come before the read below,
    // so that the basis and the values shown are the prepared ones.
    state->editVariant(index, [](QJsonObject &v) { VariantDrafts::prepareNutrition(v); });
    // A copy for filling the fields. Edits do not go into it but through storeNested() into the
    // state, so it must not be used for anything later than this build.
    const QJsonObject nutrition = state->variant(index).value("nutrition"_L1).toObject();
    const QString basis = nutrition.value("servingSize"_L1).toString();
    const QString basisText = VariantDrafts::basisText(basis);

    auto *content = new QWidget;
    content->setObjectName(u"nutritionBlock"_s);
    QVBoxLayout *layout = column(content, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(new VelkaroIconView(ProductIcons::flask, 20));
    top->addWidget(ProductViews::text(localizedText(u"nutritionInformation", u"Nutrition Information"_s), 16, 700), 1);
    QPointer<MultiStepProductModal> owner(&editor);
    // The chip opens the sheet for choosing the basis. It holds the editor by a guarded pointer
    // because a tap comes long after this function has returned.
    QWidget *chip = selectorChip(basisText, [owner, index] {
        if (owner)
            owner->_showServingSizeBottomSheet(index);
    }, u"servingSizeChip"_s);
    top->addWidget(chip);
    layout->addLayout(top);

    // With this basis the block ends after the note. The chip above stays, so another basis can
    // still be chosen, and values already in the record are not touched here.
    if (basis == "none"_L1) {
        VelkaroText *note = ProductViews::text(localizedText(u"nutritionInfoDisabled",
                                               u"Nutrition information is disabled. Select a format above to add nutrition values."_s),
                                 13, 500, 0.6);
        note->setWordWrap(true);
        VelkaroSurface *info = box(note, ink(0.04), 14, 14);
        info->setObjectName(u"nutritionDisabled"_s);
        layout->addWidget(info);
        return content;
    }
    // One nutrition field: the key it has in the record and the unit that opens its hint. The unit
    // ends in a space because the basis text is appended directly to it.
    struct Value {
        QLatin1StringView key;
        QLatin1StringView unitWord;
    };
    static constexpr Value values[] = {{"energy_kj"_L1, "kJ "_L1}, {"energy_kcal"_L1, "kcal "_L1},
                                       {"fat"_L1, "g "_L1},        {"fsat"_L1, "g "_L1},
                                       {"carb"_L1, "g "_L1},       {"sugar"_L1, "g "_L1},
                                       {"protein"_L1, "g "_L1},    {"salt"_L1, "g "_L1}};
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // The table's order decides the place, two fields to a row: energy_kj (0) lands in row 0,
    // column 0, and salt (7) in row 3, column 1. The bound has to match the number of table
    // entries, so a new value means changing both.
    for (int i = 0; i < 8; ++i) {
        const Value &value = values[i];
        // The key serves three purposes: it selects the starting text, names the entry that edits
        // are stored under, and forms the object name, such as "nutrition_fat". Renaming one
        // changes the stored data as well.
        grid->addWidget(field({QString(value.unitWord) + basisText, VariantDrafts::text(nutrition.value(value.key)),
                               storeNested(state, index, u"nutrition"_s, value.key), 1, true, true,
                               {std::make_shared<CurrencyInputFormatter>()}, u"nutrition_"_s + value.key}),
                        i / 2, i % 2);
    }
    layout->addLayout(grid);
    return content;
}

// Builds the free-text details and the organic switch of one variant. A record without
// "additionalDetails" yields an empty object here, so the fields are still built and the first
// edit supplies the entry.
QWidget *_buildAdditionalDetailsSection(MultiStepProductModal &editor, qsizetype index)
{
    ProductEditorState *state = editor.state();
    const QJsonObject details = state->variant(index).value("additionalDetails"_L1).toObject();
    // Captures by reference, which holds because it is called just within this function. The
    // callback it hands to the field comes from storeNested() and keeps its own copies. "origin"
    // gives a field named "detail_origin".
    const auto detailField = [&](QLatin1StringView key, const QString &hint, int lines) {
        return field({hint, VariantDrafts::text(details.value(key)),
                      storeNested(state, index, u"additionalDetails"_s, key), lines, true, false, {},
                      u"detail_"_s + key});
    };
    auto *content = new QWidget;
    content->setObjectName(u"detailsBlock"_s);
    QVBoxLayout *layout = column(content, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(new VelkaroIconView(ProductIcons::infoOutline, 20));
    top->addWidget(ProductViews::text(localizedText(u"additionalDetails", u"Additional Details"_s), 16, 700), 1);
    layout->addLayout(top);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    pair->addWidget(detailField("origin"_L1, localizedText(u"countryOfOrigin", u"Country of origin"_s), 1), 1);
    pair->addWidget(detailField("bioControlNr"_L1,
                                localizedText(u"bioCertificationNumber", u"Bio certification number"_s), 1), 1);
    layout->addLayout(pair);
    layout->addWidget(detailField("features"_L1, localizedText(u"productFeaturesAndCharacteristics",
                                                               u"Product features and characteristics"_s), 3));
    layout->addWidget(detailField("ingredients"_L1, localizedText(u"listOfIngredients", u"List of ingredients"_s), 3));
    layout->addWidget(detailField("allergens"_L1, localizedText(u"listOfAllergens", u"List of allergens"_s), 2));
    layout->addWidget(detailField("terpenes"_L1, u"e.g. Myrcene, Limonene, Pinene"_s, 1));

    // The organic toggle: a leaf, the label and the switch.
    auto *organic = new QWidget;
    auto *row = new QHBoxLayout(organic);
    row->setContentsMargins(0, 0, 0, 0);
    auto *leaf = new VelkaroIconView(ProductIcons::leaf, 20);
    leaf->setColor(systemGreen);
    row->addWidget(leaf);
    row->addWidget(ProductViews::text(localizedText(u"organicLabel", u"Organic"_s), 15, 600), 1);
    QPointer<ProductEditorState> guard(state);
    auto *toggle = new VelkaroSwitch(VariantDrafts::flag(details.value("organic"_L1)), [guard, index](bool on) {
        // Unlike the typed fields, which leave the last argument of editNested() out, the switch
        // passes true, and it stores a JSON boolean instead of text.
        if (guard)
            guard->editNested(index, u"additionalDetails"_s, [on](QJsonObject &d) { d.insert(u"organic"_s, on); }, true);
    });
    toggle->setObjectName(u"organicSwitch"_s);
    row->addWidget(toggle);
    layout->addWidget(box(organic, ink(0.04), 14, 12));
    return content;
}

// Puts the two sections of one variant into a common card. Both read the variant from the state by
// index, so the index must be valid when this is called.
QWidget *_buildVariantNutritionAndDetails(MultiStepProductModal &editor, qsizetype index)
{
    auto *content = new QWidget;
    content->setObjectName(u"variantDetails"_s);
    QVBoxLayout *layout = column(content, 16);
    layout->addWidget(heading(ProductIcons::flask, localizedText(u"nutritionAndDetails", u"Nutrition & Details"_s),
                              localizedText(u"additionalProductInfo", u"Additional product information"_s), 18));
    // The variant's name is there to tell several cards apart; a product with a single variant
    // does without it.
    if (editor.state()->variantCount() > 1) {
        VelkaroText *name = ProductViews::text(VariantDrafts::heading(editor.state()->variant(index), index, false), 14, 700);
        name->setObjectName(u"variantName"_s);
        layout->addWidget(box(name, ink(0.06), 12, 10));
    }
    layout->addWidget(_buildNutritionSection(editor, index));
    layout->addSpacing(4);
    layout->addWidget(_buildAdditionalDetailsSection(editor, index));
    return box(content, ink(0.03), 20, 18);
}

} // namespace

// Makes one card per variant, in the order of the state. With no variants the column receives an
// empty list. Since each card prepares its nutrition record on the way, building this step can
// change the draft before the user edits anything.
QWidget *_buildStep4Content(MultiStepProductModal &editor)
{
    QList<QWidget *> blocks;
    for (qsizetype i = 0; i < editor.state()->variantCount(); ++i)
        blocks << _buildVariantNutritionAndDetails(editor, i);
    return stepColumn(blocks);
}

} // namespace ProductEditorSteps
