/*
 * Builds a sheet that edits a private copy of the search radius, m_draft, and passes it to the
 * caller only when Apply is pressed. The chips and the slider work the same way: each writes the
 * draft, then calls refresh(), which redraws the figure, the chip selection and the slider from
 * the draft alone. No control updates another directly, so a new control has to follow the same
 * path. The constructor makes every widget before its closing refresh(), which dereferences them
 * without checks.
 */
#include "modules/rovento/pages/map_settings_sheet.h"

#include "modules/rovento/pages/driver_map_chip.h"
#include "modules/rovento/pages/driver_map_icons.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The chips, the slider's label and the two end labels all take their text from here, so one sheet
// cannot mix units.
QString settingsDistance(double km)
{
    return AppSettings::instance().formatDistance(km);
}

} // namespace

// The caller's radius goes through draftFor() once, here; after that the sheet reads only its own
// draft. The callback is kept as a member and may be empty, which Apply checks for.
MapSettingsSheet::MapSettingsSheet(double searchRadiusKm, std::function<void(const MapPanel::RadiusDraft &)> onApply,
                                   QWidget *parent)
    : QWidget(parent), m_draft(MapPanel::draftFor(searchRadiusKm)), m_onApply(std::move(onApply))
{
    setObjectName(u"mapSettingsSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(14);
    column->addWidget(new DragHandle(this));

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new VelkaroIconView(DriverMapIcons::map, 24, this));
    titleRow->addWidget(new VelkaroText(localizedText(u"mapSettings", u"Map Settings"_s), VelkaroText::inkStyle(22, 700), this), 1);
    column->addLayout(titleRow);

    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(new VelkaroText(localizedText(u"searchRadius", u"Search Radius"_s), VelkaroText::inkStyle(16, 600), this), 1);
    // Starts empty, as refresh() fills it from valueText().
    m_value = new VelkaroText(QString(), VelkaroText::inkStyle(16, 700), this);
    m_value->setObjectName(u"mapRadiusValue"_s);
    valueRow->addWidget(m_value);
    column->addLayout(valueRow);

    auto *hint = new VelkaroText(localizedText(u"onlyOrdersWithinRadius", u"Only orders within this radius will be shown"_s),
                                 VelkaroText::inkStyle(13, 400, 0.5), this);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (double preset : MapPanel::presetRadiiKm) {
        // The lambda copies `preset`, since it runs long after the loop variable is gone. Choosing
        // a preset replaces the whole draft, which also clears "All".
        m_chips << new DriverMapChip(settingsDistance(preset), false, [this, preset] {
            m_draft = {preset, false};
            refresh();
        }, this, 150ms, 0.08, 0.7);
    }
    const AppLocalizations *lookup = AppLocalizations::of(this);
    m_chips << new DriverMapChip(lookup ? lookup->tr(u"All"_s) : u"All"_s, false, [this] {
        // Only the flag changes: the radius stays in the draft, so the dimmed slider keeps its
        // place.
        m_draft.all = true;
        refresh();
    }, this, 150ms, 0.08, 0.7);
    for (DriverMapChip *chip : std::as_const(m_chips))
        chips->addWidget(chip);
    chips->addStretch(1);
    column->addLayout(chips);

    m_sliderBox = new QWidget(this);
    auto *sliderColumn = new QVBoxLayout(m_sliderBox);
    sliderColumn->setContentsMargins(0, 0, 0, 0);
    sliderColumn->setSpacing(4);
    // The starting value is clamped to the slider's own range, while the draft keeps the number it
    // was given.
    m_slider = new VelkaroContinuousSlider(std::clamp(m_draft.radiusKm, MapPanel::minRadiusKm, MapPanel::maxRadiusKm),
                                           MapPanel::minRadiusKm, MapPanel::maxRadiusKm, MapPanel::radiusSteps,
                                           [this](qreal km) { slideTo(km); }, [](qreal km) { return settingsDistance(km); },
                                           m_sliderBox);
    m_slider->setObjectName(u"mapRadiusSlider"_s);
    sliderColumn->addWidget(m_slider);
    auto *ends = new QHBoxLayout;
    m_minLabel = new VelkaroText(settingsDistance(MapPanel::minRadiusKm), VelkaroText::inkStyle(12, 500, 0.6), m_sliderBox);
    m_maxLabel = new VelkaroText(settingsDistance(MapPanel::maxRadiusKm), VelkaroText::inkStyle(12, 500, 0.6), m_sliderBox);
    m_minLabel->setObjectName(u"mapRadiusMin"_s);
    m_maxLabel->setObjectName(u"mapRadiusMax"_s);
    ends->addWidget(m_minLabel);
    ends->addStretch(1);
    ends->addWidget(m_maxLabel);
    sliderColumn->addLayout(ends);
    // The slider takes ownership of this effect, and refresh() casts graphicsEffect() back to this
    // type, so no other effect may replace it.
    m_slider->setGraphicsEffect(new QGraphicsOpacityEffect(m_slider));
    column->addWidget(m_sliderBox);

    m_apply = new VelkaroButton(localizedText(u"apply", u"Apply"_s), [this] {
        Platform::haptics().mediumImpact();
        const MapPanel::RadiusDraft applied = m_draft;
        const auto onApply = m_onApply;
        // The draft and the callback are copied to locals before the close, so nothing after it
        // reads a member of the sheet.
        VelkaroBottomSheet::close(this);
        if (onApply)
            onApply(applied);
    }, this);
    m_apply->setObjectName(u"mapSettingsApply"_s);
    m_apply->setButtonWidth(VelkaroButton::fullWidth);
    m_apply->setButtonHeight(48);
    column->addWidget(m_apply);
    m_cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [this] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(this);
    }, this);
    m_cancel->setObjectName(u"mapSettingsCancel"_s);
    m_cancel->setSecondary(true);
    m_cancel->setButtonWidth(VelkaroButton::fullWidth);
    m_cancel->setButtonHeight(48);
    column->addWidget(m_cancel);

    refresh();
}

QString MapSettingsSheet::valueText() const
{
    return MapPanel::draftValueText(m_draft);
}

void MapSettingsSheet::slideTo(double km)
{
    // Rounds first and clamps second, so the result stays in range: with limits of 1 and 200, 63.6
    // gives 64 and 0.3 rounds to 0, then rises to 1.
    m_draft = {std::clamp(std::round(km), MapPanel::minRadiusKm, MapPanel::maxRadiusKm), false};
    refresh();
}

void MapSettingsSheet::refresh()
{
    m_value->setText(valueText());
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        // The "All" chip was added after the presets, so with three presets it is index 3. Testing
        // for it first also keeps presetRadiiKm from being read past its end.
        const bool isAll = i == qsizetype(std::size(MapPanel::presetRadiiKm));
        m_chips[i]->setSelected(isAll ? m_draft.all : MapPanel::presetSelected(m_draft, MapPanel::presetRadiiKm[i]));
    }
    // While "All" is chosen the slider takes no touches: a preset chip is the way back.
    m_slider->setEnabled(!m_draft.all);
    static_cast<QGraphicsOpacityEffect *>(m_slider->graphicsEffect())->setOpacity(m_draft.all ? 0.35 : 1.0);
    const double endsOpacity = m_draft.all ? 0.25 : 0.6;
    m_minLabel->setTextStyle(VelkaroText::inkStyle(12, 500, endsOpacity));
    m_maxLabel->setTextStyle(VelkaroText::inkStyle(12, 500, endsOpacity));
    const double shown = std::clamp(m_draft.radiusKm, MapPanel::minRadiusKm, MapPanel::maxRadiusKm);
    // Written only when it differs: a slider standing at 63.6 is moved to the draft's 64, while
    // one already in step is left alone.
    if (m_slider->value() != shown)
        m_slider->setValue(shown);
}
