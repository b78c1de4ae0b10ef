/*
 * Shows the driver who accepted an order and that driver's live position. The acceptance section
 * chooses its content from the order state once, when it is built, and afterwards renews just its
 * live card on the state's change signal. The live location button opens a sheet with a location
 * state of its own: the sheet starts that state after being shown, and the state's signals then
 * redraw the marker and status or move the map. Between loads a timer keeps the text about the
 * last update current.
 */
#include "modules/ravevidi/orders/driver_sections.h"

#include "config/map_tiles.h"
#include "modules/ravevidi/orders/live_location_state.h"
#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "platform/clock.h"
#include "platform/map/map_controller.h"
#include "platform/map/map_layers.h"
#include "platform/map/map_tile_source.h"
#include "platform/map/map_view.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;
using namespace std::chrono_literals;

namespace {

using AccentColors::green;
using AccentColors::blue600;

// A red dot that grows to 1.2 and back, a second each way.
class PulseDot final : public QWidget {
public:
    explicit PulseDot(QWidget *parent = nullptr)
        : QWidget(parent), m_pulse(new QVariantAnimation(this))
    {
        setFixedSize(18, 18);
        m_pulse->setStartValue(1.0);
        m_pulse->setKeyValueAt(0.5, 1.2);
        m_pulse->setEndValue(1.0);
        m_pulse->setDuration(VelkaroTheme::animationMs(2000ms));
        // InOutQuad passes one half at mid-time, so the peak at key 0.5 still falls halfway
        // through the loop, and growing and shrinking take equally long.
        m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    // The loop count of -1 never ends by itself, so the animation is tied to visibility; without
    // the stop a hidden dot would keep asking for updates.
    void showEvent(QShowEvent *) override { m_pulse->start(); }
    void hideEvent(QHideEvent *) override { m_pulse->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The radius runs from 7 to 8.4, at most 16.8 across, which stays inside the fixed 18 by
        // 18 box. A larger peak or base radius would be cut off at the edges.
        const qreal radius = 7 * m_pulse->currentValue().toReal();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x3B, 0x30));
        p.drawEllipse(QRectF(rect()).center(), radius, radius);
    }

private:
    QVariantAnimation *m_pulse;
};

VelkaroListTile *driverInfoRow(VelkaroIcon icon, const QString &label, const QString &value)
{
    VelkaroListTile *tile = buildInfoDisplayRow(label, value, icon);
    // The icon is passed a second time to give it the size and colour of these rows.
    tile->setIcon(icon, 22, green);
    tile->setRowPadding(QMarginsF(12, 12, 12, 12));
    return tile;
}

// The layout makes the box the parent of the lead widget, so callers hand over a fresh one and
// need not delete it.
QWidget *blueNote(QWidget *lead, const QString &message)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(lead);
    VelkaroText *note = text(message, 14, 600);
    note->setMaxLines(2);
    row->addWidget(note, 1);
    return tintedCard(box, blue600, 0.12);
}

} // namespace

DriverAcceptanceSection::DriverAcceptanceSection(OrderDetailsState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_column(new QVBoxLayout(this))
{
    setObjectName(u"driverAcceptance"_s);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // The first three cases return before the connect at the end of the constructor. A section
    // built in one of them keeps its note, and showing the driver's details takes a newly built
    // section.
    switch (state->acceptance()) {
    case OrderDetailsState::Acceptance::loading:
    case OrderDetailsState::Acceptance::notAccepted:
        m_column->addWidget(blueNote(new PenviraLoadingIndicator(20), u"Loading driver information..."_s));
        return;
    case OrderDetailsState::Acceptance::unknown: {
        auto *car = new VelkaroIconView(OrderIcons::directionsCar, 22);
        car->setColor(blue600);
        m_column->addWidget(blueNote(car, localizedText(u"driverAcceptedThisOrder", u"Driver accepted this order"_s)));
        return;
    }
    case OrderDetailsState::Acceptance::loaded:
        break;
    }
    // Just the loaded case gets here, and the dereference relies on the state having a record in
    // that case.
    const OrderDriverRecord &record = *state->acceptanceRecord();
    auto *head = new VelkaroSectionHeader(record.driverName.isEmpty() ? u"Unknown Driver"_s : record.driverName);
    head->setSubtitle(localizedText(u"roventoDriverAccepted", u"Rovento Driver Accepted"_s));
    head->setIcon(OrderIcons::directionsCar);
    head->setTitleStyle([](const QWidget *c) { return VelkaroTheme::titleSmall(c); });
    m_column->addWidget(head);
    // Called while the header is the one item in the column, so a live card lands between it and
    // the details card added further down.
    refreshLiveCard();

    QList<QWidget *> rows;
    // Empty values are dropped before they reach the list, so the dividers, one ahead of each row
    // but the first, never stand side by side or at an edge: three rows get two.
    const auto add = [&rows](VelkaroIcon icon, const QString &label, const QString &value) {
        if (!value.isEmpty())
            rows << driverInfoRow(icon, label, value);
    };
    add(OrderIcons::phone, localizedText(u"phone", u"Phone"_s), record.driverPhone);
    add(VelkaroIcons::email, localizedText(u"email", u"Email"_s), record.driverEmail);
    add(OrderIcons::directionsCar, localizedText(u"vehicle", u"Vehicle"_s), record.vehicleInfo);
    add(OrderIcons::apps, localizedText(u"vehicleSection", u"Vehicle Section"_s), record.sectionName);
    add(OrderIcons::confirmationNumber, localizedText(u"licensePlate", u"License Plate"_s), record.plateText());
    // Tested here because the suffix would turn an empty rating into "/5", which the check inside
    // add would let through.
    if (!record.rating.isEmpty())
        add(VelkaroIcons::star, localizedText(u"ratingLabel", u"Rating"_s), record.rating + u"/5"_s);
    if (!record.acceptedAt.isEmpty())
        add(OrderIcons::accessTime, localizedText(u"acceptedAt", u"Accepted At"_s),
            OrderRules::formatDateTime(record.acceptedAt));
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            list->addWidget(new VelkaroDivider(nullptr, QMarginsF(0, 0, 0, 0)));
        list->addWidget(rows[i]);
    }
    VelkaroCard *card = tintedCard(body, green, 0.08);
    card->setPadding(QMarginsF());
    m_column->addWidget(card);
    connect(state, &OrderDetailsState::changed, this, &DriverAcceptanceSection::refreshLiveCard);
}

// Builds a fresh card from the current live location on each call and puts it in place of the
// previous one. Without a location the new card stays null, and an earlier one is taken away.
void DriverAcceptanceSection::refreshLiveCard()
{
    if (!m_state)
        return;
    const DriverLocationRecord *live = m_state->liveLocation();
    QWidget *card = nullptr;
    if (live) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(new PulseDot);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        titles->addWidget(text(localizedText(u"liveTracking", u"LIVE TRACKING"_s), 13, 700, green, 1, 1.2));
        titles->addWidget(text(localizedText(u"driverIsEnRouteToPickup", u"Driver is en route to pickup"_s), 13, 400,
                               std::nullopt, 0.6));
        head->addLayout(titles, 1);
        auto *pin = new VelkaroIconView(OrderIcons::locationOn, 22);
        pin->setColor(green);
        head->addWidget(pin);
        column->addLayout(head);
        // Distance and arrival are optional, and an unset one leaves its row out. The age row is
        // added for every location.
        if (live->distanceToPickup)
            column->addWidget(driverInfoRow(OrderIcons::map, localizedText(u"distanceToPickup", u"Distance to Pickup"_s),
                                            *live->distanceToPickup));
        if (live->estimatedArrival)
            column->addWidget(driverInfoRow(OrderIcons::schedule, localizedText(u"estimatedArrival", u"Estimated Arrival"_s),
                                            *live->estimatedArrival));
        VelkaroListTile *age = driverInfoRow(VelkaroIcons::refresh, localizedText(u"lastUpdated", u"Last Updated"_s),
            OrderRules::formatLocationTimestamp(live->timestamp, Platform::clock().now()));
        age->setObjectName(u"liveAge"_s);
        column->addWidget(age);
        card = tintedCard(box);
        card->setObjectName(u"liveCard"_s);
    }
    // A new card takes the slot of the old one, so the order of the column holds. With no new card
    // the old one just goes, and deleteLater puts its destruction off until control is back in the
    // event loop.
    if (m_liveCard) {
        if (card)
            m_column->replaceWidget(m_liveCard, card);
        m_liveCard->deleteLater();
        m_liveCard = nullptr;
    } else if (card) {
        // Index 1 is the place right below the header, also when the details card is already there
        // and has to move down.
        m_column->insertWidget(1, card);
    }
    m_liveCard = card;
}

QWidget *buildLiveLocationButton(const QWidget *context, const QString &orderId)
{
    Q_UNUSED(context)
    auto *button = new VelkaroButton(localizedText(u"liveLocation", u"Live Location"_s));
    button->setObjectName(u"liveLocationButton"_s);
    button->setIcon(OrderIcons::locationOn, 16);
    button->setButtonWidth(VelkaroButton::fullWidth);
    // The button passes itself as the context, so the sheet is sized by the window the button is
    // in at the time of the tap.
    button->setOnPressed([button, orderId] { _showLiveLocationModal(button, orderId); });
    return button;
}

void _showLiveLocationModal(const QWidget *context, const QString &orderId)
{
    auto *state = new LiveLocationState(orderId, &OrdersPageState::_loadDriverLiveLocation);
    auto *sheet = new LiveLocationSheet(state);
    // The state has to exist before the sheet, whose constructor takes it, so it is made without a
    // parent and handed over here. From then on it is destroyed together with the sheet.
    state->setParent(sheet);
    SheetOptions options;
    options.maxHeight = context->window()->height() * 0.85;
    VelkaroBottomSheet::show(context, sheet, options);
}

// Lays out the sheet and connects the state, but sets no map tiles and starts no load; both wait
// for showEvent.
LiveLocationSheet::LiveLocationSheet(LiveLocationState *state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"liveLocationSheet"_s);
    setMinimumHeight(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(16);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new VelkaroIconView(OrderIcons::locationOn, 28));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(localizedText(u"liveLocation", u"Live Location"_s), 22, 800));
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_dot = new QWidget;
    m_dot->setFixedSize(8, 8);
    m_dot->setAutoFillBackground(true);
    statusRow->addWidget(m_dot);
    m_status = text(QString(), 13, 400, QColor(0x8E, 0x8E, 0x93));
    m_status->setObjectName(u"liveStatus"_s);
    statusRow->addWidget(m_status, 1);
    titles->addLayout(statusRow);
    head->addLayout(titles, 1);
    m_reload = VelkaroButton::icon(VelkaroIcons::refresh, [this] { m_state->_load(); }, nullptr, true, 44);
    m_reload->setObjectName(u"liveReload"_s);
    head->addWidget(m_reload);
    column->addLayout(head);

    auto *mapArea = new QWidget;
    auto *stack = new QStackedLayout(mapArea);
    // StackAll keeps both widgets visible and raises the current one. The first widget added
    // becomes current, so the spinner box must go in before the map to lie above it.
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *controller = new MapController(this);
    controller->setZoomLimits(5, 18);
    controller->move(LatLng{state->latitude, state->longitude}, LiveLocationState::zoom);
    m_map = new MapView(controller);
    m_map->setObjectName(u"liveMap"_s);
    m_map->setBackgroundColor(QColor(0xE5, 0xE5, 0xE5));
    m_spinner = new PenviraLoadingIndicator(80);
    auto *spinnerBox = new QWidget;
    // The box spans the whole map, even while the spinner is hidden, and would otherwise catch the
    // mouse events meant for the map.
    spinnerBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerBox);
    stack->addWidget(m_map);
    column->addWidget(mapArea, 1);

    // The two signals are kept apart: changed redraws status and marker and leaves the camera
    // alone, while recentre moves the camera.
    connect(state, &LiveLocationState::changed, this, &LiveLocationSheet::refresh);
    connect(state, &LiveLocationState::recentre, controller,
            [controller](double latitude, double longitude, double zoom) { controller->move(LatLng{latitude, longitude}, zoom); });
    // The age reads anew every second.
    auto *clock = new QTimer(this);
    clock->setInterval(Platform::clock().scaled(1s));
    // Just the status is renewed on a tick, since the marker depends on position and theme, not on
    // the passing of time.
    connect(clock, &QTimer::timeout, this, &LiveLocationSheet::refreshStatus);
    clock->start();
    // Fills in dot, status text, spinner and marker before the first signal. It comes last because
    // it uses widgets created above.
    refresh();
}

void LiveLocationSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The sheet knows its theme once it is in its panel.
    const bool light = VelkaroTheme::isLight(this);
    m_map->setTileSource(MapTiles::standardSource(light ? MapTileStyle::Light : MapTileStyle::Dark));
    m_map->setCornerRadius(VelkaroTheme::borderRadiusLarge);
    // The marker's colours were chosen in the constructor, before the theme was known, so they are
    // chosen again. The start queued below has the state as its context and is dropped if the
    // state is destroyed first.
    refresh();
    // The first load waits for the first frame.
    QTimer::singleShot(0, m_state, [state = m_state] { state->start(); });
}

void LiveLocationSheet::refreshStatus()
{
    // The dot has no painting of its own: its colour is the Window role of its palette, which is
    // filled in because the constructor turned autoFillBackground on.
    QPalette palette = m_dot->palette();
    palette.setColor(QPalette::Window, m_state->loading ? QColor(0xFF, 0x98, 0x00) : QColor(0x34, 0xC7, 0x59));
    m_dot->setPalette(palette);
    m_status->setText(m_state->loading ? u"Updating..."_s
                                       : OrderRules::formatLastUpdate(m_state->lastUpdate, Platform::clock().now()));
    m_spinner->setVisible(m_state->loading);
}

void LiveLocationSheet::refresh()
{
    refreshStatus();
    // The paint function captures this value, so a marker keeps the colours of the theme at this
    // refresh until the next one replaces it.
    const bool light = VelkaroTheme::isLight(this);
    MapMarker marker;
    marker.key = u"driver"_s;
    marker.point = LatLng{m_state->latitude, m_state->longitude};
    marker.size = QSizeF(50, 50);
    marker.hitTestable = false;
    // Draws three discs around one centre: a translucent halo filling the 50 by 50 box, a solid
    // disc 36 across and an inner one 12 across in the opposite colour. The halo's alpha is 26 of
    // 255, about 10 %, on a light theme and 51, or 20 %, on a dark one.
    marker.paint = [light](QPainter &p, const QRectF &box) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(light ? QColor(0, 0, 0, 26) : QColor(255, 255, 255, 51));
        p.drawEllipse(box);
        p.setBrush(light ? Qt::black : Qt::white);
        p.drawEllipse(box.center(), 18, 18);
        p.setBrush(light ? Qt::white : Qt::black);
        p.drawEllipse(box.center(), 6, 6);
    };
    m_map->setMarkers({marker});
}
