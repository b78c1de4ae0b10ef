// Step 1 of the product editor: how many variants the product has, and each one's title,
// subtitle, category and description.
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductEditorSteps {

// Stacks the blocks in the given order with 24 pixel margins at the top and the sides. The layout
// takes the blocks over as children of the returned widget, so deleting the step deletes them too.
// The caller owns the returned widget until it hands it to the scroll area.
QWidget *stepColumn(const QList<QWidget *> &blocks, int bottomSpace, int spacing)
{
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, spacing);
    layout->setContentsMargins(24, 24, 24, bottomSpace);
    for (QWidget *block : blocks)
        layout->addWidget(block);
    // Takes up spare height when the scroll area is taller than the step; without it the blocks
    // would be spread out or stretched.
    layout->addStretch();
    return content;
}

namespace {

// Writes every edit of a text field straight into the variant's `key`, without a redraw.
std::function<void(const QString &)> storeText(ProductEditorState *state, qsizetype index, const QString &key)
{
    // The field may outlive the state, so the handler checks this pointer on each edit.
    QPointer<ProductEditorState> guard(state);
    // The index is fixed when the card is built. It fits only as long as the variants before it
    // stay in place, so a change to the list calls for new cards.
    return [guard, index, key](const QString &text) {
        if (guard)
            guard->editVariant(index, [&](QJsonObject &variant) { variant.insert(key, text); });
    };
}

// Builds the tappable row that adds a variant. The stretches on both sides centre the icon and the
// label. The tile only tells the state; the new card appears when the step is built again.
QWidget *addTile(MultiStepProductModal &editor, const QString &label)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch();
    row->addWidget(new VelkaroIconView(ProductIcons::addCircleOutline, 22));
    row->addWidget(ProductViews::text(label, 15, 600));
    row->addStretch();
    QPointer<ProductEditorState> state(editor.state());
    VelkaroSurface *tile = box(content, ink(0.05), 16, 18, [state] {
        if (state)
            state->addVariant();
    });
    tile->setObjectName(u"addVariantTile"_s);
    return tile;
}

// Shows the variant's category in translation while the draft keeps the stored name. The default
// stands in when no text is stored, and showing it writes nothing; the category sheet uses the
// same default, so chip and ticked row agree.
QWidget *_buildVariantCategoryDropdown(MultiStepProductModal &editor, qsizetype index)
{
    const QString category = editor.state()->variant(index).value("category"_L1).toString(
        QString(ProductRules::defaultCategory));
    QPointer<MultiStepProductModal> guard(&editor);
    return labelled(localizedText(u"categoryLabel", u"Category Label"_s),
                    selectorChip(ProductRules::translateProductCategory(category), [guard, index] {
                        if (guard)
                            guard->_showCategoryBottomSheet(index);
                    }, u"categoryDropdown"_s));
}

// Builds one variant's card: heading, title, subtitle, category and description. The index must be
// valid, and each handler made here keeps that index.
QWidget *_buildVariantCard(MultiStepProductModal &editor, qsizetype index)
{
    ProductEditorState *state = editor.state();
    // Used only while the card is being built. The handlers take the state and the index instead,
    // so they work on the draft as it is at the time of the edit.
    const QJsonObject &variant = state->variant(index);
    auto *content = new QWidget;
    QVBoxLayout *layout = column(content, 12);
    auto *top = new QHBoxLayout;
    VelkaroText *headingView = ProductViews::text(VariantDrafts::heading(variant, index, true), 18, 700);
    headingView->setObjectName(u"variantHeading"_s);
    top->addWidget(headingView, 1);
    // With a single variant there is no delete button, so the last one can't be removed from this
    // step. _buildStep1Content() depends on that, as it builds card 0 without asking.
    if (state->variantCount() > 1) {
        QPointer<ProductEditorState> guard(state);
        auto *remove = VelkaroButton::icon(ProductIcons::deleteOutline, [guard, index] {
            if (guard)
                guard->removeVariant(index);
        }, nullptr, true, 36);
        remove->setObjectName(u"deleteVariant"_s);
        top->addWidget(remove);
    }
    layout->addLayout(top);
    layout->addWidget(field({u"e.g. Premium OG Kush"_s, VariantDrafts::text(variant.value("title"_L1)),
                             storeText(state, index, u"title"_s), 1, true, false, {}, u"productTitle"_s}));
    layout->addWidget(field({u"e.g. Indoor Grown, High THC"_s, VariantDrafts::text(variant.value("subtitle"_L1)),
                             storeText(state, index, u"subtitle"_s), 1, true, false, {}, u"subtitleLabel"_s}));
    layout->addWidget(_buildVariantCategoryDropdown(editor, index));
    layout->addWidget(field({localizedText(u"detailedProductDescription", u"Detailed product description..."_s),
                             VariantDrafts::text(variant.value("description"_L1)),
                             storeText(state, index, u"description"_s), 3, true, false, {}, u"description"_s}));
    VelkaroSurface *card = box(content, ink(0.03), 20, 18);
    card->setObjectName(u"variantCard"_s);
    return card;
}

} // namespace

// Puts the add tile after the second card at the latest, not at the end of the list. One variant
// gives card 0 and the tile; four variants give cards 0 and 1, the tile, then cards 2 and 3.
QWidget *_buildStep1Content(MultiStepProductModal &editor)
{
    const qsizetype count = editor.state()->variantCount();
    QList<QWidget *> blocks{heading(ProductIcons::cube, localizedText(u"productVariants", u"Product Variants"_s),
                                    localizedText(u"createDifferentVersions", u"Create different versions of your product"_s))};
    // Needs at least one variant in the state, since the count is not checked here.
    blocks << _buildVariantCard(editor, 0);
    if (count >= 2)
        blocks << _buildVariantCard(editor, 1);
    // The first wording names the second variant, so it fits only while there is exactly one.
    blocks << addTile(editor, count == 1 ? localizedText(u"addVariant", u"Add Variant 2"_s)
                                         : localizedText(u"addAnotherVariant", u"Add Another Variant"_s));
    // Starts at 2 because the cards 0 and 1 are already placed above the tile; with two variants
    // or fewer the loop does nothing.
    for (qsizetype i = 2; i < count; ++i)
        blocks << _buildVariantCard(editor, i);
    return stepColumn(blocks);
}

} // namespace ProductEditorSteps
