// The sheets the editor's steps open over it: the choice sheets (category, unit, basis of the
// nutrition values, Incoterms rule, temperature unit) and the picture source, with the pick.
#include "modules/ravevidi/products/product_editor.h"

#include "core/console.h"
#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/product_views.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/image_picker_texts.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace ProductViews;

// Shared by the five choice sheets. Each caller prepares rows with a ready action, and this method
// adds the frame, the closing after a tap and, if asked for, the scrolling. The choices are taken
// by value because their actions are moved out into the rows.
void MultiStepProductModal::showChoices(const QString &objectName, VelkaroIcon icon, const QString &title,
                                        QList<Choice> choices, double heightShare)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheet(objectName, icon, title, &layout);
    // Goes into each row's handler, so a tap on a sheet that has already been destroyed is
    // dropped.
    QPointer<QWidget> guard(content);
    auto *list = new QWidget;
    QVBoxLayout *rows = column(list, 8);
    // A reference to a non-const choice is needed here, or the action could not be moved into the
    // handler.
    for (Choice &choice : choices) {
        rows->addWidget(choiceRow(choice.title, choice.description, choice.chosen,
                                  [guard, choose = std::move(choice.choose)] {
                                      if (!guard)
                                          return;
                                      // The choice is stored first and the sheet closed last,
                                      // since the sheet holds the row whose handler is running.
                                      choose();
                                      VelkaroBottomSheet::close(guard);
                                  },
                                  choice.checkColour));
    }
    rows->addStretch();
    // A share above 0 gives the sheet a fixed height and lets the rows scroll inside it: 0.75 in a
    // window 800 pixels high makes 600. The height is worked out once, when the sheet opens. With
    // 0 the rows go straight in and the sheet is as high as its content.
    if (heightShare > 0) {
        auto *scroll = new QScrollArea;
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        layout->addWidget(scroll, 1);
        if (const QWidget *shown = window())
            content->setFixedHeight(qRound(shown->height() * heightShare));
    } else {
        layout->addWidget(list);
    }
    VelkaroBottomSheet::show(this, content);
}

// Asks whether to drop the edits and closes the editor only on a clear yes. The dismiss guard
// calls this after it has refused to close, so the editor stays open until the answer is in.
void MultiStepProductModal::askBeforeDiscarding()
{
    // A second attempt to dismiss while the question is open brings that question forward instead
    // of stacking another one.
    if (m_discardQuestion) {
        VelkaroBottomSheet::focus(m_discardQuestion);
        return;
    }
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheet(u"discardEditsSheet"_s, VelkaroIcons::warning,
                             localizedText(u"discardChangesTitle", u"Discard changes?"_s), &layout);
    QPointer<QWidget> question(content);
    // Makes the handler for one answer: answer(true) closes the question with true as its result,
    // answer(false) with false. The handlers don't touch the editor; the continuation below acts
    // on the result.
    const auto answer = [question](bool discard) {
        return [question, discard] {
            if (question)
                VelkaroBottomSheet::close(question, discard);
        };
    };
    auto *rows = new QWidget;
    // The local variable has the same name as the helper and hides it, so the call needs the
    // namespace.
    QVBoxLayout *column = ProductViews::column(rows, 8);
    column->addWidget(choiceRow(localizedText(u"discardChanges", u"Discard"_s),
                                localizedText(u"discardChangesMessage", u"What you entered in this product is lost."_s),
                                false, answer(true)));
    column->addWidget(choiceRow(localizedText(u"keepEditing", u"Keep Editing"_s), std::nullopt, false, answer(false)));
    layout->addWidget(rows);
    // Remembered for the check at the top. The pointer clears itself when the sheet is destroyed,
    // so the question can be asked again later.
    m_discardQuestion = content;
    // The continuation runs later and must not assume that the editor still exists. A question
    // dismissed without an answer gives an empty result, which reads as false, so the edits are
    // kept.
    QPointer<MultiStepProductModal> self(this);
    // The question closes first; the editor goes on a later turn, so nothing pops the wrong sheet.
    VelkaroBottomSheet::show(this, content).then(this, [self](const QVariant &result) {
        if (self && result.toBool())
            VelkaroBottomSheet::close(self);
    });
}

// Offers the product categories for one variant, shown in translation but compared and stored by
// their stored name, so the draft doesn't depend on the language.
void MultiStepProductModal::_showCategoryBottomSheet(qsizetype variant)
{
    // The default only decides which row is ticked; the draft changes when a row is tapped.
    const QString current = m_state->variant(variant).value("category"_L1).toString(QString(ProductRules::defaultCategory));
    QList<Choice> choices;
    QPointer<ProductEditorState> state(m_state);
    for (const ProductRules::ProductCategory &category : ProductRules::productCategories()) {
        const QString stored = category.storedName;
        choices << Choice{ProductRules::translateProductCategory(stored), std::nullopt, stored == current,
                          [state, variant, stored] {
                              // The closing `true` asks for a redraw, since the chip on the step
                              // below shows the old category until it is built again. The text
                              // fields leave it out.
                              if (state)
                                  state->editVariant(variant, [&](QJsonObject &v) { v.insert(u"category"_s, stored); }, true);
                          }};
    }
    showChoices(u"categorySheet"_s, ProductIcons::listBulleted, localizedText(u"selectCategory", u"Select Category"_s),
                std::move(choices), 0.75);
}

// Offers the selling units for one variant. The unit's own code serves as the label as well as the
// stored value, so it isn't translated, and "gram" is ticked when nothing is stored.
void MultiStepProductModal::_showUnitBottomSheet(qsizetype variant)
{
    const QString current = m_state->variant(variant).value("unit"_L1).toString(u"gram"_s);
    QList<Choice> choices;
    QPointer<ProductEditorState> state(m_state);
    for (QLatin1StringView unit : ProductRules::sellingUnits()) {
        // Copied into a string, so the handler owns its value and can compare and store it
        // directly.
        const QString stored = unit;
        choices << Choice{stored, std::nullopt, stored == current, [state, variant, stored] {
                              if (state)
                                  state->editVariant(variant, [&](QJsonObject &v) { v.insert(u"unit"_s, stored); }, true);
                          }};
    }
    showChoices(u"unitSheet"_s, ProductIcons::tag, localizedText(u"selectUnit", u"Select Unit"_s), std::move(choices));
}

// Lets the merchant choose what the nutrition values refer to. There is no default here: with
// nothing stored `current` is empty and no row is ticked, which differs from a stored "none".
void MultiStepProductModal::_showServingSizeBottomSheet(qsizetype variant)
{
    const QString current = m_state->variant(variant).value("nutrition"_L1).toObject().value("servingSize"_L1).toString();
    // The id goes into the draft, while the name and the description are only shown.
    struct Basis {
        QLatin1StringView id;
        QString name;
        QString description;
    };
    const Basis bases[] = {
        {"none"_L1, localizedText(u"noneLabel", u"None"_s),
         localizedText(u"noNutritionInformation", u"No nutrition information"_s)},
        {"per100g"_L1, localizedText(u"per100g", u"per 100g"_s),
         localizedText(u"nutritionValuesPer100g", u"Nutrition values per 100 grams"_s)},
        {"perServing"_L1, localizedText(u"perServing", u"per serving"_s),
         localizedText(u"nutritionValuesPerServing", u"Nutrition values per single serving (US style)"_s)},
    };
    QList<Choice> choices;
    QPointer<ProductEditorState> state(m_state);
    for (const Basis &basis : bases) {
        const QString id = basis.id;
        // Only the `servingSize` key is written; other entries in the nutrition object are left as
        // they are by this edit.
        choices << Choice{basis.name, basis.description, id == current, [state, variant, id] {
                              if (state)
                                  state->editNested(variant, u"nutrition"_s,
                                                    [&](QJsonObject &n) { n.insert(u"servingSize"_s, id); }, true);
                          }};
    }
    showChoices(u"servingSizeSheet"_s, ProductIcons::document,
                localizedText(u"nutritionInfoFormat", u"Nutrition Information Format"_s), std::move(choices), 0.6);
}

// Offers the delivery rules for the first variant, the one that holds the shipping terms. "EXW" is
// ticked when no rule is stored, the same as the chip on the step shows, but it is stored only
// when tapped.
void MultiStepProductModal::_showIncotermSheet()
{
    const QString current = VariantDrafts::shipping(m_state->variant(0)).value("incoterm"_L1).toString(u"EXW"_s);
    QList<Choice> choices;
    QPointer<ProductEditorState> state(m_state);
    for (QLatin1StringView code : ProductRules::incotermCodes()) {
        const QString stored = code;
        choices << Choice{stored, std::nullopt, stored == current, [state, stored] {
                              if (state)
                                  state->editNested(0, u"shipping"_s,
                                                    [&](QJsonObject &s) { s.insert(u"incoterm"_s, stored); }, true);
                          }};
    }
    showChoices(u"incotermSheet"_s, ProductIcons::shipping, localizedText(u"Incoterm", u"Incoterm"_s),
                std::move(choices), 0.75);
}

// Offers the two temperature units for the first variant's limits. The redraw after a change is
// needed: the limit rows take their scale from the unit only when they are built.
void MultiStepProductModal::_showTemperatureUnitBottomSheet()
{
    const QString current = VariantDrafts::temperatureUnit(VariantDrafts::shipping(m_state->variant(0)));
    const std::pair<QString, QString> units[] = {
        {u"celsius"_s, localizedText(u"celsius", u"Celsius (°C)"_s)},
        {u"fahrenheit"_s, localizedText(u"fahrenheit", u"Fahrenheit (°F)"_s)},
    };
    // Goes with `units` by position, so both lists must keep the same order and length; the loop
    // below uses one index for both.
    const QString descriptions[] = {localizedText(u"metricSystem", u"Metric system"_s),
                                    localizedText(u"imperialSystem", u"Imperial system"_s)};
    QList<Choice> choices;
    QPointer<ProductEditorState> state(m_state);
    for (int i = 0; i < 2; ++i) {
        const QString id = units[i].first;
        choices << Choice{units[i].second, descriptions[i], id == current, [state, id, current] {
                              // Tapping the unit already in use leaves the draft alone and the
                              // sheet just closes. Only a real change goes through
                              // switchTemperatureUnit(), which gets the whole shipping object and
                              // not a single key.
                              if (state && id != current)
                                  state->editNested(0, u"shipping"_s,
                                                    [&](QJsonObject &s) { VariantDrafts::switchTemperatureUnit(s, id); },
                                                    true);
                          }, systemGreen};
    }
    showChoices(u"temperatureUnitSheet"_s, ProductIcons::thermometer,
                localizedText(u"selectTemperatureUnit", u"Select Temperature Unit"_s), std::move(choices));
}

// Offers the camera and the photo library as sources for one variant's picture. The tiles don't
// close the sheet themselves; they pass it to _pickImage(), which closes it before asking the
// platform.
void MultiStepProductModal::_showImagePicker(qsizetype variant)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheet(u"imagePickerSheet"_s, ProductIcons::camera, localizedText(u"addImage", u"Add Image"_s),
                             &layout);
    QPointer<QWidget> guard(content);
    // A handle and not the index, because the pick takes time and the variants may shift
    // meanwhile. _pickImage() turns it back into an index at the end.
    const qint64 handle = m_state->variantHandle(variant);
    auto *options = new QHBoxLayout;
    options->setSpacing(12);
    // Builds one source tile. This helper borrows the local variables by reference and is used
    // only within this method, while the tile's own handler holds copies, as it runs after the
    // method has returned.
    const auto option = [&](const QString &label, VelkaroIcon icon, ImageSource source, const QString &name) {
        auto *inner = new QWidget;
        QVBoxLayout *stack = column(inner, 10);
        stack->setContentsMargins(0, 8, 0, 8);
        stack->addWidget(new VelkaroIconView(icon, 32), 0, Qt::AlignHCenter);
        VelkaroText *caption = ProductViews::text(label, 15, 600);
        caption->setAlignment(Qt::AlignCenter);
        stack->addWidget(caption);
        QPointer<MultiStepProductModal> self(this);
        // The returned task is not awaited: the pick goes on by itself, and its outcome reaches
        // the merchant as a new picture or a notification.
        VelkaroSurface *tile = box(inner, ink(0.05), 16, 16, [self, guard, handle, source] {
            if (self)
                self->_pickImage(handle, source, guard);
        });
        tile->setObjectName(name);
        options->addWidget(tile, 1);
    };
    option(localizedText(u"camera", u"Camera"_s), ProductIcons::camera, ImageSource::camera, u"pickFromCamera"_s);
    option(localizedText(u"gallery", u"Gallery"_s), ProductIcons::photoLibrary, ImageSource::photoLibrary,
           u"pickFromGallery"_s);
    layout->addLayout(options);
    VelkaroBottomSheet::show(this, content);
}

// Runs the pick in stages: close the source sheet, wait briefly, ask the platform, then check the
// outcome and add the picture. Each wait gives control back to the event loop, so the editor or
// the variant can disappear in between.
QCoro::Task<void> MultiStepProductModal::_pickImage(qint64 variantHandle, ImageSource source, QPointer<QWidget> pickerSheet)
{
    // Checked after each wait, before a member is used, because the coroutine can resume when the
    // editor has already been destroyed.
    QPointer<MultiStepProductModal> self(this);
    if (pickerSheet)
        VelkaroBottomSheet::close(pickerSheet);
    // A pause between closing the sheet and opening the platform's picker, 100 ms before the
    // platform clock scales it.
    const std::chrono::milliseconds pause = Platform::clock().scaled(100ms);
    co_await QCoro::sleepFor(pause);
    if (!self)
        co_return;
    const QSize bound(1024, 1024);
    // The outcome is checked in a fixed order: cancelled, error, empty data, and only then a
    // usable picture. Cancelling ends the pick without a message, while the other two are logged
    // and shown.
    const PickedImage picked = co_await Platform::imagePicker().pickImage(source, bound, imagePickerTexts());
    if (!self || picked.cancelled)
        co_return;
    // The source only decides the wording of the error, a failed photo or a failed choice from the
    // library.
    const bool camera = source == ImageSource::camera;
    if (!picked.error.isEmpty()) {
        const QString prefix = camera ? localizedText(u"failedToTakePhoto", u"Failed to take photo"_s)
                                      : localizedText(u"failedToPickImage", u"Failed to pick image"_s);
        consoleLine(u"❌ "_s + prefix + u": "_s + picked.error);
        TopNotification::error(this, prefix + u": "_s + picked.error);
        co_return;
    }
    // A pick can come back without an error and still hold no bytes; this keeps an empty picture
    // out of the variant.
    if (picked.data.isEmpty()) {
        const QString message = localizedText(u"failedToProcessImage", u"Failed to process image"_s)
            + u": the picture is empty"_s;
        consoleLine(u"❌ "_s + message);
        TopNotification::error(this, message);
        co_return;
    }
    // The variant may have been removed while the picker was open.
    const qsizetype index = m_state->indexOfHandle(variantHandle);
    // The handle has no match any more, so the picture is dropped quietly. If an earlier variant
    // was removed instead, the handle still finds the right one: the third variant, once at index
    // 2, is now found at 1.
    if (index < 0)
        co_return;
    // The picture is turned into text, because a variant is a JSON object and can't hold raw
    // bytes.
    const QString reference = VariantDrafts::dataUriOf(picked.data);
    // The redraw makes the new picture appear in the step. The inner function runs on the index
    // just looked up, with no wait in between, so the index still fits.
    m_state->editVariant(index, [&](QJsonObject &variant) { VariantDrafts::appendImage(variant, reference); }, true);
    consoleLine(u"📷 Picture added: "_s + QString::number(picked.data.size()) + u" bytes"_s);
}
