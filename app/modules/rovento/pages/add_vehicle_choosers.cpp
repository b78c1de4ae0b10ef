// The vehicle wizard's choosers: make, model, vehicle type and unit, each a sheet over it. A
// choice writes the wizard's field at once and then closes the chooser; Cancel and a
// dismissal change nothing.
#include "modules/rovento/pages/add_vehicle_modal.h"

#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/constants/wagon_types.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon chooserCarIcon{0xe531};
constexpr VelkaroIcon chooserListIcon{0xe241};
constexpr VelkaroIcon chooserCheckCircle{0xe86c};

// A rounded row that is filled with the ink while selected.
class ChooserRowBox final : public QWidget {
public:
    ChooserRowBox(bool selected, QWidget *parent) : QWidget(parent), m_selected(selected) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An unselected row paints nothing, so the sheet's own background shows through and its
        // texts use the normal ink.
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, 1));
        // The radius of 20 matches the border radius given to the VelkaroTap around each row;
        // change them together.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
    }

private:
    bool m_selected;
};

// Returns a style function, not a finished style: the surface colour is looked up from the widget
// on each call, which keeps the text readable on the ink-filled row. Size and weight are captured
// by value because the function outlives this call.
VelkaroText::Style chooserInverted(qreal size, int weight)
{
    return [size, weight](const QWidget *context) {
        return VelkaroText::inkStyle(size, weight)(context).withColor(VelkaroTheme::surfaceColor(context));
    };
}

// The chooser sheet: the title row, the options (scrolling at most half the window when
// `scrolls`), and Cancel.
QWidget *chooserSheet(VelkaroIcon icon, const QString &title, const QString &cancel, const QString &objectName,
                      bool scrolls, const QWidget *context, QVBoxLayout **options)
{
    // The sheet is made without a parent and returned to the caller, which adds its rows through
    // `*options` and then shows it.
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new VelkaroIconView(icon, 22, sheet));
    titleRow->addWidget(new VelkaroText(title, VelkaroText::inkStyle(22, 700), sheet), 1);
    column->addLayout(titleRow);
    column->addSpacing(20);
    // Starts without a parent because its owner depends on `scrolls`: the scroll area takes it
    // over in setWidget(), otherwise it is attached to the sheet directly.
    auto *list = new QWidget;
    *options = new QVBoxLayout(list);
    (*options)->setContentsMargins(0, 0, 0, 0);
    (*options)->setSpacing(8);
    if (scrolls) {
        auto *area = new QScrollArea(sheet);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(list);
        // Half the window, but at least 120: a window 1000 high allows 500, one 200 high gives 120
        // instead of 100. Without a context 800 is assumed, which gives 400.
        const int windowHeight = context && context->window() ? context->window()->height() : 800;
        area->setMaximumHeight(qMax(120, windowHeight / 2));
        column->addWidget(area);
    } else {
        list->setParent(sheet);
        column->addWidget(list);
    }
    column->addSpacing(12);
    // The button's callback holds a guarded pointer, so it does nothing more than the haptic if
    // the sheet has already been destroyed.
    QPointer<QWidget> guard(sheet);
    auto *cancelButton = new VelkaroButton(cancel, [guard] {
        Platform::haptics().lightImpact();
        if (guard)
            VelkaroBottomSheet::close(guard);
    }, sheet);
    cancelButton->setObjectName(u"chooserCancel"_s);
    cancelButton->setSecondary(true);
    cancelButton->setButtonHeight(48);
    cancelButton->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancelButton);
    return sheet;
}

} // namespace

// Builds one row with a single label. The filled box, the inverted text and the check mark all
// follow from `selected`, which is fixed at build time; a new choice shows up only when the
// chooser is opened again.
QWidget *AddVehicleModal::_buildSettingsStyleOption(bool selected, std::function<void()> onPressed,
                                                    const QString &label, QWidget *parent)
{
    auto *box = new ChooserRowBox(selected, nullptr);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    auto *text = new VelkaroText(label, selected ? chooserInverted(16, 700) : VelkaroText::inkStyle(16, 500), box);
    row->addWidget(text, 1);
    if (selected) {
        auto *check = new VelkaroIconView(chooserCheckCircle, 22, box);
        // Unlike the label's style, this is a colour computed once, from the modal and not from
        // the icon itself.
        check->setColor(VelkaroTheme::surfaceColor(this));
        row->addWidget(check);
    }
    auto *tap = new VelkaroTap(box, parent);
    tap->setObjectName(u"option:"_s + label);
    // Exposes the selection as a dynamic property, readable from outside without looking at the
    // painting.
    tap->setProperty("selected", selected);
    tap->setBorderRadius(20);
    tap->setOnTap([onPressed = std::move(onPressed)] {
        Platform::haptics().lightImpact();
        onPressed();
    });
    return tap;
}

// Each row's callback holds guarded pointers to the wizard's state and to the sheet and checks
// them separately, so one of them being gone does not stop the other step.
void AddVehicleModal::_showMakeSelector()
{
    QVBoxLayout *options = nullptr;
    QWidget *sheet = chooserSheet(chooserCarIcon, text(u"vehicleMake"), text(u"cancel"), u"makeChooser"_s, true, this,
                                  &options);
    QPointer<AddVehicleModalState> state(m_state);
    QPointer<QWidget> guard(sheet);
    for (const VehicleWizardRules::MakeModels &entry : VehicleWizardRules::vehicleMakesAndModels()) {
        const QString make = entry.make;
        // With no make chosen yet the comparison is false for every entry, and no row is marked.
        options->addWidget(_buildSettingsStyleOption(m_state->_selectedMake == make, [state, guard, make] {
            if (state)
                state->selectMake(make);
            if (guard)
                VelkaroBottomSheet::close(guard);
        }, make, nullptr));
    }
    VelkaroBottomSheet::show(this, sheet);
}

void AddVehicleModal::_showModelSelector()
{
    // The models depend on the make, so without one there is nothing to list and no sheet opens.
    if (!m_state->_selectedMake)
        return;
    QVBoxLayout *options = nullptr;
    // The title joins the chosen make with a fixed English word: a make "Abc" gives "Abc Model".
    QWidget *sheet = chooserSheet(chooserCarIcon, *m_state->_selectedMake + u" Model"_s, text(u"cancel"),
                                  u"modelChooser"_s, true, this, &options);
    QPointer<AddVehicleModalState> state(m_state);
    QPointer<QWidget> guard(sheet);
    for (const QString &model : VehicleWizardRules::modelsOf(*m_state->_selectedMake)) {
        options->addWidget(_buildSettingsStyleOption(m_state->_selectedModel == model, [state, guard, model] {
            if (state)
                state->selectModel(model);
            if (guard)
                VelkaroBottomSheet::close(guard);
        }, model, nullptr));
    }
    VelkaroBottomSheet::show(this, sheet);
}

// Lays out its rows itself because each has an icon, a name and a description, while
// _buildSettingsStyleOption() takes a single label.
void AddVehicleModal::_showVehicleTypeSelector()
{
    QVBoxLayout *options = nullptr;
    QWidget *sheet = chooserSheet(chooserCarIcon, text(u"vehicleType"), text(u"cancel"), u"typeChooser"_s, true, this,
                                  &options);
    QPointer<AddVehicleModalState> state(m_state);
    QPointer<QWidget> guard(sheet);
    for (const LocalizedWagonType &entry : WagonTypesCatalog::localized(AppLocalizations::of(this))) {
        // Selection is compared by id, and the id is also what gets stored, so the choice does not
        // depend on the language of the displayed name.
        const bool selected = m_state->_selectedVehicleType == entry.id;
        auto *box = new ChooserRowBox(selected, nullptr);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);
        row->addWidget(new VelkaroText(entry.icon, VelkaroText::inkStyle(24, 400), box));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        texts->addWidget(new VelkaroText(entry.name, selected ? chooserInverted(16, 700) : VelkaroText::inkStyle(16, 600), box));
        auto *description = new VelkaroText(entry.description,
                                            selected ? chooserInverted(13, 400) : VelkaroText::inkStyle(13, 400, 0.6), box);
        description->setWordWrap(true);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        if (selected) {
            auto *check = new VelkaroIconView(chooserCheckCircle, 24, box);
            check->setColor(VelkaroTheme::surfaceColor(this));
            row->addWidget(check);
        }
        auto *tap = new VelkaroTap(box, nullptr);
        tap->setObjectName(u"type:"_s + entry.id);
        tap->setProperty("selected", selected);
        tap->setBorderRadius(20);
        // Copied because `entry` refers into a list that is gone once the loop ends, long before a
        // tap.
        const QString id = entry.id;
        tap->setOnTap([state, guard, id] {
            Platform::haptics().lightImpact();
            if (state)
                state->selectVehicleType(id);
            if (guard)
                VelkaroBottomSheet::close(guard);
        });
        options->addWidget(tap);
    }
    VelkaroBottomSheet::show(this, sheet);
}

// Reports the choice through `onSelected` instead of writing a field, so the caller decides what
// the unit applies to. The callback is invoked without a check and must not be empty. Tapping the
// current unit calls it as well.
void AddVehicleModal::_showUnitSelector(std::function<void(const QString &)> onSelected, const QStringList &units,
                                        const QString &currentUnit, const QString &title)
{
    QVBoxLayout *options = nullptr;
    // Passes false for `scrolls`, so the units are shown at full height without a scroll area;
    // this suits short lists.
    QWidget *sheet = chooserSheet(chooserListIcon, title, text(u"cancel"), u"unitChooser"_s, false, this, &options);
    QPointer<QWidget> guard(sheet);
    // All rows share one callback object through this pointer; it lives as long as any row's tap
    // handler still holds it.
    auto shared = std::make_shared<std::function<void(const QString &)>>(std::move(onSelected));
    for (const QString &unit : units) {
        // If `currentUnit` is not among `units`, no row is marked.
        options->addWidget(_buildSettingsStyleOption(unit == currentUnit, [shared, guard, unit] {
            (*shared)(unit);
            if (guard)
                VelkaroBottomSheet::close(guard);
        }, unit, nullptr));
    }
    VelkaroBottomSheet::show(this, sheet);
}
