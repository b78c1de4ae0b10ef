// Step 5 of the product editor: the delivery terms (Incoterms rule, delivery time, notes, the
// permitted temperature range and its unit) and the pickup location, all kept in the first
// variant's `shipping` and `location`.
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_rules.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_value_slider.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductEditorSteps {

namespace {

// The two limit rows. A slider's move is stored at once and both rows follow it in place: a
// step drawn anew under a dragging pointer would end the drag.
class TemperatureLimits final : public QWidget {
public:
    // Builds the Min row and then the Max row from the unit stored at this moment. The scale is
    // read once, so a change of unit needs a new widget; the unit sheet gets one by asking for a
    // redraw of the step.
    explicit TemperatureLimits(ProductEditorState *state) : m_state(state)
    {
        setObjectName(u"temperatureLimits"_s);
        QVBoxLayout *layout = column(this, 0);
        const QJsonObject shipping = VariantDrafts::shipping(state->variant(0));
        const ProductRules::TemperatureScale scale =
            ProductRules::temperatureScale(VariantDrafts::temperatureUnit(shipping));
        // One flag drives the whole row: false is the lower limit, true the upper. It picks the
        // label, the colour, the object names, the limit that is read and the member pointers that
        // are set, so these choices must stay in step with each other.
        for (const bool upper : {false, true}) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            VelkaroText *label = ProductViews::text(upper ? u"Max"_s : u"Min"_s, 14, 600, 0.6);
            label->setFixedWidth(36);
            row->addWidget(label);
            VelkaroValueSlider::Options options;
            options.min = scale.lowest;
            options.max = scale.highest;
            options.divisions = scale.divisions;
            options.value = VariantDrafts::shownLimit(shipping, upper);
            options.activeColor = upper ? systemOrange : systemBlue;
            options.valueFormatter = [](qreal value) { return ProductRules::degreesText(value); };
            // The handler carries the row's own flag, so one move() serves both sliders.
            options.onChanged = [this, upper](qreal value) { move(upper, value); };
            auto *slider = new VelkaroValueSlider(options);
            slider->setObjectName(upper ? u"maxSlider"_s : u"minSlider"_s);
            row->addWidget(slider, 1);
            // Created empty: follow() writes the first text after the loop.
            VelkaroText *shown = ProductViews::text(QString(), 15, 700);
            shown->setObjectName(upper ? u"maxValue"_s : u"minValue"_s);
            shown->setFixedWidth(48);
            shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(shown);
            (upper ? m_maxSlider : m_minSlider) = slider;
            (upper ? m_maxText : m_minText) = shown;
            layout->addLayout(row);
            if (!upper)
                layout->addWidget(new VelkaroDivider);
        }
        // Has to wait until the loop is over, because follow() uses both sliders and both labels,
        // and the pointers of the Max row are null until its pass has run.
        follow();
    }

private:
    // Takes a slider's new value into the first variant's shipping terms and then shows what the
    // draft holds now. The edit leaves out the redraw argument, so the step and the slider being
    // dragged stay in place.
    void move(bool upper, qreal value)
    {
        if (!m_state)
            return;
        m_state->editNested(0, u"shipping"_s, [&](QJsonObject &shipping) {
            VariantDrafts::moveTemperatureLimit(shipping, upper, value);
        });
        // The rows are filled from the draft and not from `value`, so they show what
        // moveTemperatureLimit() stored, for the limit that was moved and for the other one.
        follow();
    }
    // Reads both limits back from the draft and sets the slider and the text of each row. It uses
    // m_state without a check: the constructor has just read from it, and move() returns early
    // when it is gone.
    void follow()
    {
        const QJsonObject shipping = VariantDrafts::shipping(m_state->variant(0));
        for (const bool upper : {false, true}) {
            const double shown = VariantDrafts::shownLimit(shipping, upper);
            (upper ? m_maxSlider : m_minSlider)->setValue(shown);
            (upper ? m_maxText : m_minText)->setText(ProductRules::degreesText(shown));
        }
    }

    // The state belongs to the editor, not to this widget. The guarded pointer turns null when the
    // state is destroyed, which move() relies on.
    QPointer<ProductEditorState> m_state;
    // These four are set in the constructor's loop and stay the same for the widget's life. The
    // widgets belong to this one through its layout, so nothing here deletes them.
    VelkaroValueSlider *m_minSlider = nullptr;
    VelkaroValueSlider *m_maxSlider = nullptr;
    VelkaroText *m_minText = nullptr;
    VelkaroText *m_maxText = nullptr;
};

// Returns the handler for a text field that keeps its text in a nested object of the first
// variant. With record `location` and key `city`, typing writes variant 0's location.city. The
// text is stored as typed, with no trimming or parsing, and without a redraw, so the field keeps
// its cursor.
std::function<void(const QString &)> storeIn(ProductEditorState *state, const QString &record, const QString &key,
                                             bool clearsValidation = false)
{
    // The handler lives in a field and may be called after the state is gone; the guard then makes
    // it do nothing.
    QPointer<ProductEditorState> guard(state);
    return [guard, record, key, clearsValidation](const QString &text) {
        if (!guard)
            return;
        // The inner function borrows `key` and `text` by reference, so it has to run before this
        // handler returns and must not be kept for later.
        guard->editNested(0, record, [&](QJsonObject &nested) { nested.insert(key, text); });
        // Follows the edit, so the new text is already in the draft when the error is cleared. The
        // delivery time is the one field here that asks for this.
        if (clearsValidation)
            guard->_clearValidationError();
    };
}

// Builds the delivery block from top to bottom: rule, delivery time, notes, temperature. The views
// are filled from one snapshot of the shipping terms, except the limit rows, which read the state
// themselves.
QWidget *_buildShippingSection(MultiStepProductModal &editor)
{
    ProductEditorState *state = editor.state();
    // Must come before the snapshot below, or the views would show the terms as they were before
    // preparation. It asks for no redraw, since this code itself runs inside the editor's
    // redraw().
    state->editVariant(0, [](QJsonObject &v) { VariantDrafts::prepareShipping(v); });
    const QJsonObject shipping = VariantDrafts::shipping(state->variant(0));
    // The chips and the help button call back into the editor on a later tap, so they hold a
    // guarded pointer and do nothing once the editor is gone.
    QPointer<MultiStepProductModal> owner(&editor);

    auto *content = new QWidget;
    content->setObjectName(u"shippingSection"_s);
    QVBoxLayout *layout = column(content, 16);
    layout->addWidget(heading(ProductIcons::cube, localizedText(u"shippingInformation", u"Shipping Information"_s),
                              localizedText(u"configureDeliveryOptions", u"Configure delivery options"_s), 18));

    // `_buildIncotermSelector`: showing "EXW" for an absent rule writes nothing.
    layout->addWidget(labelled(localizedText(u"Incoterm", u"Incoterm"_s),
                               selectorChip(shipping.value("incoterm"_L1).toString(u"EXW"_s), [owner] {
                                   if (owner)
                                       owner->_showIncotermSheet();
                               }, u"incotermChip"_s)));

    auto *timeLabel = new QHBoxLayout;
    timeLabel->addWidget(ProductViews::text(localizedText(u"deliveryTime", u"Delivery Time"_s), 13, 600, 0.6));
    auto *help = VelkaroButton::icon(ProductIcons::helpOutline, [owner] {
        if (owner)
            TopNotification::info(owner, u"Delivery time: Enter estimated delivery time in days"_s);
    }, nullptr, true, 28);
    help->setObjectName(u"deliveryTimeHelp"_s);
    timeLabel->addWidget(help);
    timeLabel->addStretch();
    layout->addLayout(timeLabel);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(12);
    // Read once while building. A field listed as invalid gets a red fill at 8 percent opacity;
    // otherwise the colour is left unset and the field keeps its usual look.
    const bool invalid = state->_invalidFields.contains(u"deliveryTime"_s);
    // Kept as text, not as a number, so a range such as "2-3" is stored just as it was entered.
    // The extra `true` for storeIn() clears the validation error as soon as the merchant types.
    timeRow->addWidget(field({localizedText(u"egTwoToThree", u"e.g. 2-3"_s),
                              VariantDrafts::text(shipping.value("deliveryTime"_L1)),
                              storeIn(state, u"shipping"_s, u"deliveryTime"_s, true), 1, true, true, {},
                              u"deliveryTimeField"_s,
                              invalid ? std::optional(VelkaroTheme::withAlpha(systemRed, 0.08)) : std::nullopt}),
                       1);
    timeRow->addWidget(box(ProductViews::text(localizedText(u"days", u"days"_s), 14, 600, 0.6), ink(0.05), 14, 14));
    layout->addLayout(timeRow);

    layout->addWidget(field({localizedText(u"specialDeliveryNotes", u"Special delivery notes"_s),
                             VariantDrafts::text(shipping.value("delivery_instructions"_L1)),
                             storeIn(state, u"shipping"_s, u"delivery_instructions"_s), 3, true, false, {},
                             u"deliveryNotesField"_s}));

    auto *temperatureRow = new QHBoxLayout;
    temperatureRow->addWidget(ProductViews::text(localizedText(u"temperatureRequirements", u"Temperature Requirements"_s), 15, 700), 1);
    // Whatever is not "celsius" is shown as °F, so a third unit would need its own case here and
    // in the unit sheet.
    temperatureRow->addWidget(selectorChip(VariantDrafts::temperatureUnit(shipping) == "celsius"_L1 ? u"°C"_s : u"°F"_s,
                                           [owner] {
                                               if (owner)
                                                   owner->_showTemperatureUnitBottomSheet();
                                           }, u"temperatureUnitChip"_s));
    layout->addLayout(temperatureRow);
    // Gets the state and not the snapshot, because its rows write the limits and read them back
    // while a slider moves.
    layout->addWidget(box(new TemperatureLimits(state), ink(0.04), 16, 14));
    return content;
}

// Builds the two address fields from the first variant's `location`. A variant without that object
// gives an empty one here, and building the section writes nothing; the first edit of a field
// does.
QWidget *_buildLocationSection(MultiStepProductModal &editor)
{
    ProductEditorState *state = editor.state();
    const QJsonObject location = state->variant(0).value("location"_L1).toObject();
    auto *content = new QWidget;
    content->setObjectName(u"locationSection"_s);
    QVBoxLayout *layout = column(content, 12);
    layout->addWidget(heading(ProductIcons::locationOn, localizedText(u"pickupLocation", u"Pickup Location"_s),
                              std::nullopt, 18));
    layout->addWidget(field({localizedText(u"City or town", u"City or town"_s), VariantDrafts::text(location.value("city"_L1)),
                             storeIn(state, u"location"_s, u"city"_s), 1, true, false, {}, u"cityField"_s}));
    layout->addWidget(field({localizedText(u"Street address", u"Street address"_s),
                             VariantDrafts::text(location.value("address"_L1)),
                             storeIn(state, u"location"_s, u"address"_s), 1, true, false, {}, u"streetField"_s}));
    return content;
}

} // namespace

// The braces matter: their elements are evaluated from left to right, so the shipping section has
// prepared the first variant before the location section reads it. The 350 pixels at the bottom
// let the last field scroll clear of the floating navigation bar.
QWidget *_buildStep5Content(MultiStepProductModal &editor)
{
    return stepColumn({_buildShippingSection(editor), _buildLocationSection(editor)}, 350, 20);
}

} // namespace ProductEditorSteps
