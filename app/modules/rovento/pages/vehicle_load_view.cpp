/*
 * Shows a vehicle's cargo sections as a strip and keeps it in step with the home page state. The
 * constructor builds the title row and three stacked pages once; after that refresh() is the one
 * path from state to widgets, run on a state or settings change, a new language or a new
 * appearance. It picks the page, has rebuildCells() replace the cells only when the section list
 * differs from the one last drawn, then gives each cell the width, colours and label that
 * VehicleRules works out. m_cells, m_cellTaps and m_drawnSections run in parallel by index, and
 * rebuildCells() alone changes them.
 */
#include "modules/rovento/pages/vehicle_load_view.h"

#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/pages/section_details_sheet.h"
#include "modules/rovento/pages/vehicle_block_parts.h"
#include "modules/rovento/pages/vehicle_selector_sheet.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using namespace VehicleBlockParts;

namespace {

// Shared by the cells, the cab and all three pages, so going from the spinner to the strip does
// not change the panel's height. SectionCell's size hints in the header repeat the 120 and must
// change with it.
constexpr int loadStripHeight = 120;
constexpr qreal loadCellRadius = 10;

} // namespace

// --- SectionCell ----------------------------------------------------------------------------

SectionCell::SectionCell(int index, QWidget *parent)
    : QWidget(parent), m_index(index),
      m_fill(std::make_unique<Implicit<QColor>>(this, 200ms, VelkaroTheme::easeInOut()))
{
    setObjectName(u"sectionCell"_s);
    setFixedHeight(loadStripHeight);
}

SectionCell::~SectionCell() = default;

void SectionCell::setLook(const VehicleRules::CellColours &colours, const QString &label)
{
    // The first look is shown at once; later ones fade in.
    if (!m_colours.fill.isValid())
        m_fill->jumpTo(colours.fill);
    else
        m_fill->animateTo(colours.fill);
    // Stored only after the check above: an invalid old fill is what marks the first look, so
    // assigning earlier would make that one fade as well.
    m_colours = colours;
    m_label = label;
    // Needed even when the fill stays the same, because the label or the text colours may have
    // changed.
    update();
}

// The colour at this moment, which in mid-fade lies between two looks; colours() already gives the
// target.
QColor SectionCell::shownFill() const
{
    return m_fill->value();
}

// Only the fill follows the fade. The number and label colours come straight from m_colours and
// switch at the first repaint.
void SectionCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill->value());
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), loadCellRadius, loadCellRadius);

    const QRectF inner = QRectF(rect()).adjusted(4, 0, -4, 0);
    const QFont numberFont = VelkaroTheme::font(26, 800);
    const QFont labelFont = VelkaroTheme::font(11, 500);
    const qreal numberHeight = QFontMetricsF(numberFont).height();
    const qreal labelHeight = QFontMetricsF(labelFont).height();
    // Centres number, 2 px gap and label as one block. With text heights of 30 and 14 in a cell
    // 120 high, top is (120 - 30 - 2 - 14) / 2 = 37, so the number takes 37 to 67 and the label
    // starts at 69.
    const qreal top = (height() - numberHeight - 2 - labelHeight) / 2;
    painter.setFont(numberFont);
    painter.setPen(m_colours.number);
    painter.drawText(QRectF(inner.left(), top, inner.width(), numberHeight), Qt::AlignCenter,
                     QString::number(m_index + 1));
    painter.setFont(labelFont);
    painter.setPen(m_colours.label);
    painter.drawText(QRectF(inner.left(), top + numberHeight + 2, inner.width(), labelHeight), Qt::AlignCenter,
                     QFontMetricsF(labelFont).elidedText(m_label, Qt::ElideRight, inner.width()));
}

// --- CabBlock -------------------------------------------------------------------------------

CabBlock::CabBlock(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"cabBlock"_s);
    // The fixed width keeps the cab out of the sharing: the sections divide what is left beside
    // it.
    setFixedSize(50, loadStripHeight);
}

void CabBlock::setColours(const VehicleRules::CabColours &colours)
{
    m_colours = colours;
    update();
}

void CabBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colours.fill);
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), loadCellRadius, loadCellRadius);
    paintIcon(painter, QRectF(rect()), VehicleIcons::cargoBox, 22, m_colours.icon);
}

// --- VehicleLoadView ------------------------------------------------------------------------

VehicleLoadView::VehicleLoadView(RoventoHomePageState *state, QWidget *parent) : AppView(parent), m_state(state)
{
    setObjectName(u"VehicleLoadView"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_title = inkText(this, u"vehicleCapacityTitle"_s, 18, 700);
    titleRow->addWidget(m_title, 1);
    auto *chipSurface = new VelkaroSurface;
    chipSurface->setCornerRadius(12);
    chipSurface->setPadding(QMarginsF(10, 6, 8, 6));
    // A function of the context widget rather than a fixed colour, so the tint need not be known
    // while the view is still being built.
    chipSurface->setBackground([](const QWidget *context) { return inkAt(context, 0.06); });
    auto *chipContent = new QWidget;
    auto *chipRow = new QHBoxLayout(chipContent);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    m_chipLabel = inkText(chipContent, u"vehicleChipLabel"_s, 13, 600);
    m_chipLabel->setMaxLines(1);
    // Caps the chip, so that a long make and model cannot crowd out the title beside it.
    m_chipLabel->setMaximumWidth(180);
    chipRow->addWidget(m_chipLabel);
    chipRow->addWidget(inkIcon(chipContent, VehicleIcons::expandMore, 18));
    chipSurface->setContent(chipContent);
    m_chip = new VelkaroTap(chipSurface, this);
    m_chip->setObjectName(u"vehicleChip"_s);
    m_chip->setOnTap([this] { VehicleSelectorSheet::open(this, m_state); });
    titleRow->addWidget(m_chip);
    column->addLayout(titleRow);

    VelkaroSurface *panel = tintedPanel(this, u"loadPanel"_s);
    auto *panelContent = new QWidget;
    m_panelStack = new QStackedLayout(panelContent);

    m_loading = new QWidget(panelContent);
    m_loading->setObjectName(u"loadLoading"_s);
    m_loading->setFixedHeight(loadStripHeight);
    auto *centred = new QVBoxLayout(m_loading);
    centred->addWidget(new PenviraLoadingIndicator(40, m_loading), 0, Qt::AlignCenter);
    m_panelStack->addWidget(m_loading);

    m_strip = new QWidget(panelContent);
    m_strip->setObjectName(u"sectionStrip"_s);
    m_strip->setFixedHeight(loadStripHeight);
    m_stripRow = new QHBoxLayout(m_strip);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(3);
    // The cab is the row's first item and stays for the view's lifetime; rebuildCells() appends
    // the sections after it and removes only their taps.
    m_cab = new CabBlock(m_strip);
    m_stripRow->addWidget(m_cab);
    m_panelStack->addWidget(m_strip);

    m_empty = new QWidget(panelContent);
    m_empty->setObjectName(u"emptyTruckState"_s);
    m_empty->setFixedHeight(loadStripHeight);
    auto *emptyLines = new QVBoxLayout(m_empty);
    emptyLines->setContentsMargins(0, 0, 0, 0);
    emptyLines->setSpacing(4);
    emptyLines->addStretch();
    emptyLines->addWidget(inkIcon(m_empty, VehicleIcons::cargoBox, 36, 0.2), 0, Qt::AlignHCenter);
    m_emptyTitle = inkText(m_empty, u"emptyTitle"_s, 14, 600, 0.5);
    m_emptyHint = inkText(m_empty, u"emptyHint"_s, 12, 400, 0.4);
    emptyLines->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    emptyLines->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyLines->addStretch();
    m_panelStack->addWidget(m_empty);

    panel->setContent(panelContent);
    column->addWidget(panel);

    if (m_state)
        connect(m_state, &RoventoHomePageState::changed, this, &VehicleLoadView::refresh);
    // The cell labels are worded with the settings, so they must be made again when those change.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &VehicleLoadView::refresh);
    // Comes last because it sets the texts and then runs refresh(), which touches the chip, the
    // stack, the strip and the cab; all of them must exist by now.
    retranslate();
}

// Reads the weights back from the layout instead of working them out again. The lookup by
// indexOf() is needed because the cab shifts the taps' places in the row.
QList<int> VehicleLoadView::cellWeights() const
{
    QList<int> weights;
    for (VelkaroTap *tap : m_cellTaps)
        weights << m_stripRow->stretch(m_stripRow->indexOf(tap));
    return weights;
}

// Sets the fixed texts first, so they appear even without a state, when refresh() returns at once.
void VehicleLoadView::retranslate()
{
    m_title->setText(translated(u"vehicleCapacity", u"Vehicle Capacity"_s));
    m_emptyTitle->setText(translated(u"noVehicleSectionsConfigured", u"No vehicle sections configured"_s));
    m_emptyHint->setText(translated(u"addSectionsInMaps", u"Add sections in Maps → Vehicle Settings"_s));
    refresh();
}

void VehicleLoadView::appearanceChanged()
{
    // The sections are the same, so the cells are kept and fade to the colours of the new
    // appearance.
    refresh();
}

// Replaces all taps and cells with blank ones of equal weight. The caller must then set each
// cell's look and stretch, as refresh() does.
void VehicleLoadView::rebuildCells(const QList<QJsonObject> &sections)
{
    for (VelkaroTap *tap : std::as_const(m_cellTaps)) {
        // Taken out and hidden now because deletion is deferred; otherwise the old taps would
        // still hold space and show beside the new ones.
        m_stripRow->removeWidget(tap);
        tap->hide();
        // Later: the tap may be the one whose release is being handled.
        tap->deleteLater();
    }
    m_cellTaps.clear();
    m_cells.clear();
    for (int i = 0; i < sections.size(); ++i) {
        auto *cell = new SectionCell(i);
        auto *tap = new VelkaroTap(cell, m_strip);
        tap->setObjectName(u"sectionTap"_s);
        // Ignored makes the layout disregard the width hint, so the stretch factors alone decide
        // how wide a section is.
        tap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The captured position stays right because a section list that differs in any way gets
        // new taps.
        tap->setOnTap([this, i] { showSection(i); });
        m_stripRow->addWidget(tap, 1);
        // At once, not on the layout's later turn: a tap may come before it.
        tap->setVisible(true);
        m_cellTaps << tap;
        m_cells << cell;
    }
    m_drawnSections = sections;
}

void VehicleLoadView::refresh()
{
    if (!m_state)
        return;
    const RoventoHomePageState &state = *m_state;
    m_chip->setVisible(state._vehicles.size() > 1);
    m_chipLabel->setText(state._selectedVehicle ? VehicleRules::makeAndModel(*state._selectedVehicle) : QString());

    // Loading wins over sections still held in the state, so the spinner shows even then; the
    // cells behind it are updated all the same.
    if (state._isLoadingVehicles)
        m_panelStack->setCurrentWidget(m_loading);
    else if (!state._vehicleSections.isEmpty())
        m_panelStack->setCurrentWidget(m_strip);
    else
        m_panelStack->setCurrentWidget(m_empty);

    const QList<QJsonObject> &sections = state._vehicleSections;
    // Must run before the loop below, which uses one index for sections, cells and taps. Keeping
    // the cells of an equal list also lets their colours fade, since a new cell would jump to its
    // fill.
    if (sections != m_drawnSections)
        rebuildCells(sections);
    const bool light = isLightAt(this);
    const qsizetype count = sections.size();
    // Worked out once for the whole vehicle and passed to every cell and the cab, so they change
    // colour together.
    m_warning = VehicleRules::hasLoadWarning(count, state._occupiedSectionIndices);
    const double capacity = VehicleRules::cargoCapacityOf(state._selectedVehicle);
    const QString unit = VehicleRules::cargoUnitOf(state._selectedVehicle);
    const AppSettings &settings = AppSettings::instance();
    for (int i = 0; i < m_cells.size(); ++i) {
        const int share = VehicleRules::cellShare(sections[i], count);
        // Stretch divides the width left by the cab and the gaps. Two cells of weights 3 and 1 in
        // a strip 356 wide share 356 - 50 - 2 × 3 = 300, giving 225 and 75.
        m_stripRow->setStretchFactor(m_cellTaps[i], VehicleRules::cellWeight(share));
        m_cells[i]->setLook(VehicleRules::cellColours(m_warning, state._occupiedSectionIndices.contains(i), light),
                            VehicleRules::cellLabel(share, capacity, unit, settings));
    }
    m_cab->setColours(VehicleRules::cabColours(m_warning, light));
}

void VehicleLoadView::showSection(int index)
{
    // The view does not own the state, and the QPointer turns null if the state goes first.
    if (m_state)
        SectionDetailsSheet::open(this, *m_state, index);
}
