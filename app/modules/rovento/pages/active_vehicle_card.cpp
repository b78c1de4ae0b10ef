/*
 * Shows the selected vehicle, a loading indicator or a "no vehicle" row inside one card. The
 * constructor builds all three blocks once, and refresh() then makes exactly one of them visible
 * from the home page state. Changes of that state and of the app settings lead straight to
 * refresh(), while retranslate() renews the fixed texts first and then calls it. The icon box is
 * painted by hand: refresh() hands it the icon and the primary flag, and it repaints itself.
 */
#include "modules/rovento/pages/active_vehicle_card.h"

#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/home/vehicle_rules.h"
#include "modules/rovento/pages/vehicle_block_parts.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace VehicleBlockParts;

namespace {

// Must stay smaller than the 54 of VehicleIconBox::sizeHint(); the difference of 6 is the room by
// which the badge overhangs the box.
constexpr qreal vehicleCardBoxSide = 48;
constexpr qreal vehicleCardBadgeSide = 18;

} // namespace

// The size is fixed because paintEvent() places the box and the badge from the widget's edges, and
// a stretched widget would pull them apart.
VehicleIconBox::VehicleIconBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"vehicleIconBox"_s);
    setFixedSize(sizeHint());
}

void VehicleIconBox::setVehicle(VelkaroIcon icon, bool primary)
{
    m_icon = icon;
    m_primary = primary;
    update();
}

// With a height of 54 the box starts at y = 54 - 48 = 6 and covers 0 to 48 across and 6 to 54
// down, leaving a strip of 6 free at the top and on the right.
void VehicleIconBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge overhangs the box's corner: the box stands at the bottom left.
    const QRectF box(0, height() - vehicleCardBoxSide, vehicleCardBoxSide, vehicleCardBoxSide);
    const QColor green = AccentColors::greenA700;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_primary ? VelkaroTheme::withAlpha(green, 0.12) : inkAt(this, 0.06));
    VelkaroPaint::drawRoundedRect(painter, box, 14, 14);
    paintIcon(painter, box, m_icon, 24, m_primary ? green : inkAt(this, 1));
    if (!m_primary)
        return;
    // x = 54 - 18 = 36, so the dot covers 36 to 54 across and 0 to 18 down, reaching 6 beyond the
    // box on both sides. It is drawn last so that it lies over the box.
    const QRectF badge(width() - vehicleCardBadgeSide, 0, vehicleCardBadgeSide, vehicleCardBadgeSide);
    painter.setBrush(green);
    painter.drawEllipse(badge);
    paintIcon(painter, badge, VelkaroIcons::star, 12, Qt::white);
}

// `state` may be null; the card then stays on its "no vehicle" row.
ActiveVehicleCard::ActiveVehicleCard(RoventoHomePageState *state, QWidget *parent)
    : AppView(parent), m_state(state)
{
    setObjectName(u"ActiveVehicleCard"_s);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    m_loading = new QWidget(content);
    m_loading->setObjectName(u"vehicleCardLoading"_s);
    m_loading->setFixedHeight(76);
    auto *centred = new QVBoxLayout(m_loading);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(new PenviraLoadingIndicator(28, m_loading), 0, Qt::AlignCenter);
    rows->addWidget(m_loading);

    m_empty = new QWidget(content);
    m_empty->setObjectName(u"noVehicleSelected"_s);
    auto *emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    emptyRow->setSpacing(14);
    VelkaroIconView *emptyIcon = inkIcon(m_empty, VehicleIcons::car, 22, 0.3);
    emptyIcon->setBox(44, 12, [](const QWidget *context) { return inkAt(context, 0.05); });
    emptyRow->addWidget(emptyIcon);
    m_noVehicle = inkText(m_empty, u"noVehicleText"_s, 15, 500, 0.5);
    emptyRow->addWidget(m_noVehicle, 1);
    emptyRow->addWidget(inkIcon(m_empty, VelkaroIcons::chevronRight, 20, 0.3));
    rows->addWidget(m_empty);

    m_vehicle = new QWidget(content);
    m_vehicle->setObjectName(u"selectedVehicleRow"_s);
    auto *vehicleRow = new QHBoxLayout(m_vehicle);
    vehicleRow->setContentsMargins(0, 0, 0, 0);
    vehicleRow->setSpacing(14);
    m_iconBox = new VehicleIconBox(m_vehicle);
    vehicleRow->addWidget(m_iconBox);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    m_title = inkText(m_vehicle, u"vehicleTitle"_s, 16, 700);
    m_subtitle = inkText(m_vehicle, u"vehicleSubtitle"_s, 13, 400, 0.5);
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    m_activeChip = new VelkaroSurface(m_vehicle);
    m_activeChip->setObjectName(u"activeTodayChip"_s);
    m_activeChip->setCornerRadius(8);
    m_activeChip->setPadding(QMarginsF(8, 3, 8, 3));
    m_activeChip->setBackground([](const QWidget *) { return VelkaroTheme::withAlpha(AccentColors::greenA700, 0.12); });
    auto *chipContent = new QWidget;
    auto *chipRow = new QHBoxLayout(chipContent);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    chipRow->addWidget(colouredIcon(chipContent, VelkaroIcons::check, 12, AccentColors::greenA700));
    m_activeText = colouredText(chipContent, u"activeTodayText"_s, 11, 600, AccentColors::greenA700);
    chipRow->addWidget(m_activeText);
    m_activeChip->setContent(chipContent);
    lines->addSpacing(4);
    lines->addWidget(m_activeChip, 0, Qt::AlignLeft);
    vehicleRow->addLayout(lines, 1);
    m_chevron = inkIcon(m_vehicle, VelkaroIcons::chevronRight, 20, 0.3);
    m_chevron->setObjectName(u"vehicleChevron"_s);
    vehicleRow->addWidget(m_chevron);
    rows->addWidget(m_vehicle);

    m_card = new VelkaroCard(content, this);
    m_card->setObjectName(u"activeVehicleCard"_s);
    m_card->setBackground([](const QWidget *context) { return inkAt(context, 0.03); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);

    // Passing `this` as the receiver lets Qt drop the connection when the card is destroyed.
    if (m_state)
        connect(m_state, &RoventoHomePageState::changed, this, &ActiveVehicleCard::refresh);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ActiveVehicleCard::refresh);
    // Comes last because it runs refresh(), which touches widgets from all three blocks.
    retranslate();
}

void ActiveVehicleCard::retranslate()
{
    m_noVehicle->setText(translated(u"noVehicleSelected", u"No vehicle selected"_s));
    m_activeText->setText(translated(u"activeToday", u"Active today"_s));
    refresh();
}

void ActiveVehicleCard::appearanceChanged()
{
    refresh();
}

void ActiveVehicleCard::refresh()
{
    // Loading wins over a selection: while vehicles are being fetched the indicator shows even if
    // a vehicle is already selected.
    const bool loading = m_state && m_state->_isLoadingVehicles;
    const std::optional<VehicleRecord> vehicle = m_state ? m_state->_selectedVehicle : std::nullopt;
    m_loading->setVisible(loading);
    m_empty->setVisible(!loading && !vehicle);
    m_vehicle->setVisible(!loading && vehicle);
    // The texts of the hidden vehicle row are left as they were; they are rewritten before the row
    // is next painted.
    if (loading || !vehicle)
        return;
    const bool primary = vehicle->isPrimary();
    m_iconBox->setVehicle(vehicleIconFor(*vehicle), primary);
    m_title->setText(VehicleRules::cardTitle(*vehicle));
    const QString subtitle = VehicleRules::cardSubtitle(*vehicle);
    m_subtitle->setText(subtitle);
    // A hidden label takes no space in the layout, so a vehicle without a subtitle leaves no blank
    // line under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_activeChip->setVisible(primary);
    // m_state cannot be null here, since `vehicle` is only filled from it. One vehicle hides the
    // chevron, two show it.
    m_chevron->setVisible(m_state->_vehicles.size() >= 2);
    update();
}
