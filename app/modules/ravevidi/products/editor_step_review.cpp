// Step 6 of the product editor: whether saving publishes the product at once or keeps it as a
// hidden draft. The choice is the editor state's publication status.
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductEditorSteps {

namespace {

// Builds one selectable card. Its look is settled here from the status at build time and a tap
// only reports the value to the state, so the tick and colours move to another card when the step
// is built again.
QWidget *statusOption(ProductEditorState *state, const QString &value, VelkaroIcon icon, QColor colour,
                      const QString &title, const QString &subtitle, const QString &name)
{
    const bool selected = state->_publishStatus == value;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *iconBox = new VelkaroIconView(icon, 22);
    // The colours are given as functions of the widget, so the ink shades are worked out for the
    // widget being drawn. The selected card shows a white icon on its full colour, the other a
    // half-strength icon on a faint box.
    iconBox->setColorRole([selected](const QWidget *context) {
        return selected ? QColor(Qt::white) : VelkaroTheme::inkAt(context, 0.5);
    });
    iconBox->setBox(44, 12, [selected, colour](const QWidget *context) {
        return selected ? colour : VelkaroTheme::inkAt(context, 0.08);
    });
    row->addWidget(iconBox);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ProductViews::text(title, 16, 700));
    VelkaroText *second = ProductViews::text(subtitle, 13, 400, 0.55);
    // Lets a long translation grow downwards instead of widening the card.
    second->setWordWrap(true);
    texts->addWidget(second);
    row->addLayout(texts, 1);
    // Only the selected card has this widget, so finding optionCheck inside a card is itself a
    // sign of selection.
    if (selected) {
        auto *check = new VelkaroIconView(ProductIcons::checkCircle, 24);
        check->setObjectName(u"optionCheck"_s);
        check->setColor(colour);
        row->addWidget(check);
    }
    QPointer<ProductEditorState> guard(state);
    // The selected card stays tappable and then passes on the value that is already set. The guard
    // makes a tap do nothing once the state is gone.
    VelkaroSurface *card = box(content, selected ? tint(colour, 0.1) : ink(0.04), 16, 16, [guard, value] {
        if (guard)
            guard->setPublishStatus(value);
    });
    card->setObjectName(name);
    // Makes the selection readable from outside by property, next to the object name, without
    // looking at colours.
    card->setProperty("selected", selected);
    return card;
}

} // namespace

// Stacks the header, the two choices and a sentence on what saving will do. The cards and the
// sentence read the same status, so they agree within one build.
QWidget *_buildStep6Content(MultiStepProductModal &editor)
{
    ProductEditorState *state = editor.state();
    QWidget *header = box(heading(ProductIcons::checkCircleOutline, u"Review & Publish"_s,
                                  localizedText(u"chooseHowToSaveProduct", u"Choose how to save your product"_s)),
                          ink(0.03), 20, 18);

    auto *statusContent = new QWidget;
    QVBoxLayout *options = column(statusContent, 16);
    options->addWidget(ProductViews::text(localizedText(u"publicationStatus", u"Publication Status"_s), 17, 700));
    // The strings "publish" and "draft" are the status values themselves and must match what the
    // state holds. With any other value neither card is selected, and the sentence below uses the
    // draft wording.
    options->addWidget(statusOption(state, u"publish"_s, ProductIcons::globe, systemGreen,
                                    localizedText(u"publishNow", u"Publish Now"_s),
                                    localizedText(u"makeProductVisibleImmediately",
                                                  u"Make product visible to customers immediately"_s),
                                    u"publishOption"_s));
    options->addWidget(statusOption(state, u"draft"_s, ProductIcons::drafts, systemOrange,
                                    localizedText(u"saveAsDraft", u"Save as Draft"_s),
                                    localizedText(u"saveProductButKeepHidden",
                                                  u"Save product but keep it hidden from customers"_s),
                                    u"draftOption"_s));
    QWidget *status = box(statusContent, ink(0.03), 20, 18);

    auto *infoContent = new QWidget;
    auto *infoRow = new QHBoxLayout(infoContent);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->addWidget(new VelkaroIconView(ProductIcons::infoOutline, 20), 0, Qt::AlignTop);
    // Only "publish" gets the publishing sentence. The other branch reuses the subtitle of the
    // draft card, under the same translation key, so a change to that text shows in both places.
    VelkaroText *sentence = ProductViews::text(state->_publishStatus == "publish"_L1
                                     ? localizedText(u"productWillBePublished",
                                                     u"Product will be published and visible to all customers after saving."_s)
                                     // "saved as draft" is said once the draft is saved, not before.
                                     : localizedText(u"saveProductButKeepHidden",
                                                     u"Save product but keep it hidden from customers"_s),
                                 14, 500, 0.7);
    sentence->setObjectName(u"publishInfo"_s);
    sentence->setWordWrap(true);
    infoRow->addWidget(sentence, 1);
    QWidget *info = box(infoContent, ink(0.05), 16, 14);
    return stepColumn({header, status, info}, 300, 20);
}

} // namespace ProductEditorSteps
