// The navigation screen's content: the top bar (close, the phase title with the order, my
// location, the map-app choice), the map with the route by colour run and the stop markers,
// and the bottom panel (the guidance banner, the figures, the Arrived / Go! / Navigating
// buttons, the trip's progress and the completion view). Everything is made once and brought
// up to date from the state on each of its changes.
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/pages/navigation_celebration.h"
#include "modules/rovento/pages/navigation_stop_views.h"

#include "config/map_tiles.h"
#include "modules/rovento/navigation/navigation_colors.h"
#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/nav_close_button.h"
#include "platform/map/map_controller.h"
#include "platform/map/map_view.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
namespace Guidance = NavigationGuidanceRules;

namespace {

// The screen covers the page below it, so it paints its own ground.
class NavigationLayoutGround final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), VelkaroTheme::surfaceColor(this));
    }
};

// The thin bar of a trip's progress.
class NavigationProgressBar final : public QWidget {
public:
    explicit NavigationProgressBar(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(4); }
    void setProgress(double value, const QColor &colour)
    {
        // The value is a share of the bar's width, from 0 to 1: 0.25 on a bar 400 pixels wide
        // fills 100.
        m_value = value;
        m_colour = colour;
        update();
    }
    double progress() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The track is the fill's own colour at a fifth of its opacity, so one colour passed to
        // setProgress() recolours both.
        QColor track = m_colour;
        track.setAlphaF(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(track);
        VelkaroPaint::drawRoundedRect(painter, rect(), 2, 2);
        painter.setBrush(m_colour);
        VelkaroPaint::drawRoundedRect(painter, QRectF(0, 0, width() * m_value, height()), 2, 2);
    }

private:
    double m_value = 0;
    QColor m_colour = AccentColors::systemBlue;
};

// The banner's manoeuvre glyph in the phase colour.
class NavigationBannerIcon final : public QWidget {
public:
    explicit NavigationBannerIcon(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(28, 28); }
    void setIcon(VelkaroIcon icon, const QColor &colour)
    {
        // refresh() calls this on every change of the state, so an unchanged glyph must not cost a
        // repaint.
        if (icon == m_icon && colour == m_colour)
            return;
        m_icon = icon;
        m_colour = colour;
        update();
    }
    VelkaroIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, rect(), m_icon, 24, m_colour);
    }

private:
    VelkaroIcon m_icon;
    QColor m_colour;
};

// Blue on the way to a pickup, amber while at one and green for the rest. The switch names each
// phase and has no default, so a compiler that checks enum switches can point out a phase added
// later.
QColor navigationPhaseColour(NavigationPhase phase)
{
    switch (phase) {
    case NavigationPhase::toPickup:
    case NavigationPhase::multiOrderPickups:
        return NavigationColors::phaseBlue;
    case NavigationPhase::atPickup:
        return NavigationColors::phaseAmber;
    case NavigationPhase::toDelivery:
    case NavigationPhase::completed:
    case NavigationPhase::multiOrderDeliveries:
        break;
    }
    return NavigationColors::phaseGreen;
}

// The numbered titles need both multi-order mode and a list with stops in it; otherwise the plain
// wording is used, so "1 of 0" is not shown. Indexes count from 0 and are shown from 1: pickup
// index 1 of three reads "Pickup 2 of 3".
QString navigationPhaseTitle(const NavigationModalState &state)
{
    switch (state._currentPhase) {
    case NavigationPhase::toPickup:
        return u"🧭 Navigate to Pickup"_s;
    case NavigationPhase::atPickup:
        return u"📦 At Pickup Location"_s;
    case NavigationPhase::toDelivery:
        return u"🚛 Navigate to Delivery"_s;
    case NavigationPhase::completed:
        return u"✅ Delivery Completed"_s;
    case NavigationPhase::multiOrderPickups:
        if (!state._isMultiOrderMode || state._pickupLocations.isEmpty())
            return u"📦 Navigate to Pickup"_s;
        return u"📦 Pickup "_s + QString::number(state._currentPickupIndex + 1) + u" of "_s
            + QString::number(state._pickupLocations.size());
    case NavigationPhase::multiOrderDeliveries:
        break;
    }
    if (!state._isMultiOrderMode || state._deliveryLocations.isEmpty())
        return u"🚛 Navigate to Delivery"_s;
    return u"🚛 Delivery "_s + QString::number(state._currentDeliveryIndex + 1) + u" of "_s
        + QString::number(state._deliveryLocations.size());
}

// Gives navigationIcon() the kind of stop being driven to. Being at a pickup and being finished
// both count as Other, as neither has a stop ahead.
Guidance::StopKind navigationStopKind(NavigationPhase phase)
{
    if (phase == NavigationPhase::toPickup || phase == NavigationPhase::multiOrderPickups)
        return Guidance::StopKind::Pickup;
    if (phase == NavigationPhase::toDelivery || phase == NavigationPhase::multiOrderDeliveries)
        return Guidance::StopKind::Delivery;
    return Guidance::StopKind::Other;
}

// An upward triangle with rounded corners over a soft halo: the pickup marker.
void paintPickupTriangle(QPainter &painter, const QRectF &box, const QColor &colour)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of 2 is half the halo's pen width of 4, so the stroke, which straddles the
    // outline, ends at the edge of the marker's box.
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    path.moveTo(inner.center().x(), inner.top());
    path.lineTo(inner.right(), inner.bottom());
    path.lineTo(inner.left(), inner.bottom());
    path.closeSubpath();
    QColor halo = colour;
    halo.setAlphaF(0.35);
    painter.setPen(QPen(halo, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(path);
}

// The number is drawn only for a count above 1; the single-order marker passes 1 to get a bare
// square. The inset of 1 keeps the 2 pixel white border within the box.
void paintDeliverySquare(QPainter &painter, const QRectF &box, const QColor &colour, int count)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(colour);
    VelkaroPaint::drawRoundedRect(painter, box.adjusted(1, 1, -1, -1), 5, 5);
    if (count > 1) {
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, QString::number(count));
    }
}

void paintCountBadge(QPainter &painter, const QRectF &box, int count)
{
    // The badge fills the top right corner: in a 32 pixel box it spans 18 to 32 across and 0 to 14
    // down. It is painted after the triangle so that it lies over it.
    const QRectF badge(box.right() - 14, box.top(), 14, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x21, 0x21, 0x21));
    painter.drawEllipse(badge);
    painter.setPen(Qt::white);
    painter.setFont(VelkaroTheme::font(9, 700));
    painter.drawText(badge, Qt::AlignCenter, QString::number(count));
}

// What the stop markers are made from: a state change that leaves these as they were leaves
// the stop markers as they were, however far the driver moves.
struct NavigationStopInputs {
    bool multi = false;
    LatLng pickup, delivery;
    QList<LatLng> pickups, deliveries;
    int pickupIndex = 0, deliveryIndex = 0;

    static NavigationStopInputs of(const NavigationModalState &state)
    {
        NavigationStopInputs inputs;
        inputs.multi = state._isMultiOrderMode;
        // Only the fields of the mode in use are copied and the others keep their defaults, so a
        // change in a field that is not drawn leaves the two sides equal.
        if (inputs.multi) {
            inputs.pickups = state._pickupLocations;
            inputs.deliveries = state._deliveryLocations;
            inputs.pickupIndex = state._currentPickupIndex;
            inputs.deliveryIndex = state._currentDeliveryIndex;
        } else {
            inputs.pickup = state._pickupLocation;
            inputs.delivery = state._deliveryLocation;
        }
        return inputs;
    }
    // Compares every member. Whatever navigationStopMarkers() reads from the state has to be a
    // member here too, or a change in it would leave old markers on the map.
    friend bool operator==(const NavigationStopInputs &, const NavigationStopInputs &) = default;
};

// What the driver's marker is made from (the pulse only counts while it shows, before the trip
// starts).
struct NavigationDriverInputs {
    std::optional<LatLng> driver;
    bool navigating = false;
    double pulse = 1;

    static NavigationDriverInputs of(const NavigationModalState &state)
    {
        NavigationDriverInputs inputs;
        inputs.driver = state._currentLocation;
        inputs.navigating = state._navigationStarted;
        // The pulse stays at 1 while navigating or without a position, so its ticks compare as
        // equal and do not rebuild the markers. addDriverMarker() has to treat the pulse the same
        // way.
        if (inputs.driver && !inputs.navigating)
            inputs.pulse = state._pulseAnimation();
        return inputs;
    }
    friend bool operator==(const NavigationDriverInputs &, const NavigationDriverInputs &) = default;
};

// What the route's lines are made from.
struct NavigationRouteInputs {
    QList<LatLng> points;
    QList<QColor> colours;
    bool navigating = false;
    int index = 0;

    // The index and the navigating flag are part of the comparison, so the lines are made again as
    // the driver advances along an unchanged route.
    friend bool operator==(const NavigationRouteInputs &, const NavigationRouteInputs &) = default;
};

// The look names what the painter draws, so a marker that only moves keeps its picture.
void addNavigationMarker(QList<MapMarker> &markers, QString key, LatLng point, QSizeF size, QString look,
                         std::function<void(QPainter &, const QRectF &)> paint)
{
    MapMarker marker;
    marker.key = std::move(key);
    marker.point = point;
    marker.size = size;
    marker.hitTestable = false;
    marker.paint = std::move(paint);
    marker.look = std::move(look);
    markers << std::move(marker);
}

// The pickup and delivery markers, below the driver's.
QList<MapMarker> navigationStopMarkers(const NavigationModalState &state)
{
    QList<MapMarker> markers;
    const auto add = [&markers](QString key, LatLng point, QSizeF size, QString look,
                                std::function<void(QPainter &, const QRectF &)> paint) {
        addNavigationMarker(markers, std::move(key), point, size, std::move(look), std::move(paint));
    };
    // With a single order both stops have fixed keys and looks, because nothing about their
    // pictures depends on the trip's progress.
    if (!state._isMultiOrderMode) {
        add(u"pickup"_s, state._pickupLocation, {26, 26}, u"pickup"_s,
            [](QPainter &p, const QRectF &box) { paintPickupTriangle(p, box, NavigationColors::stopAmber); });
        add(u"delivery"_s, state._deliveryLocation, {22, 22}, u"delivery"_s,
            [](QPainter &p, const QRectF &box) { paintDeliverySquare(p, box, AccentColors::green, 1); });
    } else {
        for (const Guidance::PointGroup &group : Guidance::groupStopPoints(state._pickupLocations)) {
            // A group is coloured by its first stop. With current index 1, a group starting at 2
            // is still amber, while those starting at 0 and 1 are green, so the stop being driven
            // to already counts as reached.
            const QColor colour = group.firstIndex > state._currentPickupIndex ? NavigationColors::stopAmber : AccentColors::green;
            const int count = group.count;
            // A shared pickup gets a larger box, which leaves room for the count badge over the
            // triangle.
            const qreal side = count > 1 ? 32 : 26;
            // The key comes from the group's first index and stays the same when the colour
            // changes. Colour and count are the values the painter captures, so both are in the
            // look; a further input to the painter would have to be added there.
            add(u"pickup-"_s + QString::number(group.firstIndex), group.point, {side, side},
                colour.name(QColor::HexArgb) + u'x' + QString::number(count), [colour, count](QPainter &p, const QRectF &box) {
                    paintPickupTriangle(p, box, colour);
                    if (count > 1)
                        paintCountBadge(p, box, count);
                });
        }
        for (const Guidance::PointGroup &group : Guidance::groupStopPoints(state._deliveryLocations)) {
            // The same rule as for pickups with other colours: deliveries still ahead are green,
            // the current one and those before it take the passed colour.
            const QColor colour = group.firstIndex > state._currentDeliveryIndex ? AccentColors::green : NavigationColors::deliveryPassed;
            const int count = group.count;
            const qreal side = count > 1 ? 32 : 22;
            add(u"delivery-"_s + QString::number(group.firstIndex), group.point, {side, side},
                colour.name(QColor::HexArgb) + u'x' + QString::number(count), [colour, count](QPainter &p, const QRectF &box) { paintDeliverySquare(p, box, colour, count); });
        }
    }
    return markers;
}

void addDriverMarker(QList<MapMarker> &markers, const NavigationModalState &state)
{
    // Without a position there is no driver marker and the list holds only the stops.
    if (state._currentLocation) {
        const bool navigating = state._navigationStarted;
        const qreal pulse = navigating ? 1.0 : state._pulseAnimation();
        // The box is 1.3 times the side so that the glow fits in it: while navigating, a side of
        // 36 gives a box of 46.8 and a glow 45 across.
        const qreal side = navigating ? 36 : 24;
        // The pulse changes the picture, so it belongs in the look. Seventeen significant digits
        // tell any two different doubles apart, so no two pulse values share a picture. While
        // navigating the look is constant and the marker only moves.
        const QString look = navigating ? u"navigating"_s : u"pulse "_s + QString::number(pulse, 'g', 17);
        addNavigationMarker(markers, u"driver"_s, *state._currentLocation, {side * 1.3, side * 1.3}, look,
                            [navigating, pulse, side](QPainter &p, const QRectF &box) {
            p.setRenderHint(QPainter::Antialiasing);
            const QPointF centre = box.center();
            // One radius sizes the whole marker: the glow reaches 1.25 times as far and the disc
            // 0.8 times, so both breathe together before the trip starts.
            const qreal radius = side / 2 * (navigating ? 1.0 : pulse);
            QColor glow = AccentColors::systemBlue;
            glow.setAlphaF(0.25);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(centre, radius * 1.25, radius * 1.25);
            p.setBrush(AccentColors::systemBlue);
            p.setPen(QPen(Qt::white, 2));
            p.drawEllipse(centre, radius * 0.8, radius * 0.8);
            if (navigating)
                paintIcon(p, QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                          Guidance::Icons::navigation, radius, Qt::white);
        });
    }
}

// The parts that change, kept so each change of the state only updates them.
class NavigationScreenParts final : public QObject {
public:
    // The screen is the QObject parent, so this object and its connection to the state end with
    // the screen.
    NavigationScreenParts(NavigationModal *screen, NavigationModalState *state) : QObject(screen), m_screen(screen), m_state(state) {}

    NavigationModal *m_screen;
    NavigationModalState *m_state;
    VelkaroText *title = nullptr;
    VelkaroText *orderLine = nullptr;
    QWidget *statusDot = nullptr;
    VelkaroButton *myLocation = nullptr;
    VelkaroButton *mapApps = nullptr;
    MapView *map = nullptr;
    NavigationProgressBar *progress = nullptr;
    QWidget *bannerIconBox = nullptr;
    PenviraLoadingIndicator *bannerSpinner = nullptr;
    NavigationBannerIcon *bannerIcon = nullptr;
    // Turns null by itself when the sheet is destroyed, so closing the screen after the sheet has
    // gone does not touch a dead widget.
    QPointer<QWidget> openSheet;
    VelkaroText *bannerTitle = nullptr;
    VelkaroText *bannerFigure = nullptr;
    VelkaroText *bannerSubtitle = nullptr;
    VelkaroText *bannerLine = nullptr;
    VelkaroText *distancePill = nullptr;
    VelkaroText *timePill = nullptr;
    VelkaroText *waitingPill = nullptr;
    VelkaroButton *arrived = nullptr;
    VelkaroButton *go = nullptr;
    VelkaroButton *navigating = nullptr;
    NavigationCelebration *celebration = nullptr;
    // The bearing in whole degrees at the last turn of the map, not the exact angle passed to it.
    int shownBearing = 0;
    std::optional<bool> shownLight;   // none: no tiles yet
    bool shownNavigating = false;
    // What was last handed to the widgets: the screen follows the state on each of its changes,
    // many a frame while an animation runs, and most of them change none of these.
    std::optional<QColor> shownPhaseColour;
    std::optional<NavigationRouteInputs> shownRoute;
    Guidance::RouteLines routeLines;
    std::optional<NavigationStopInputs> shownStops;
    // The stop markers as last built, without the driver's. They are sent again unchanged when
    // only the driver has moved.
    QList<MapMarker> stopMarkers;
    std::optional<NavigationDriverInputs> shownDriver;

    void refresh();
};

// Brings every changing widget in line with the state and can be called at any time after
// buildLayout() has made them. Cheap setters are simply called again; the costly ones, such as the
// style sheet, tiles, route and markers, are guarded by a comparison with what was last shown. The
// optionals start empty and differ from any value, so the first call fills them.
void NavigationScreenParts::refresh()
{
    NavigationModalState &state = *m_state;
    const QColor phaseColour = navigationPhaseColour(state._currentPhase);
    const bool completed = state._currentPhase == NavigationPhase::completed;
    title->setText(navigationPhaseTitle(state));
    // The order is dereferenced without a check, so the state must have one before the first
    // refresh. An empty id shows as "#–".
    const QString orderId = state.order->idText();
    orderLine->setText(u"#"_s + (orderId.isEmpty() ? u"–"_s : orderId));
    if (phaseColour != shownPhaseColour) {
        shownPhaseColour = phaseColour;
        statusDot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(phaseColour.name()));
    }
    myLocation->setVisible(!state._showQRScanner);
    myLocation->setIcon(state._navigationStarted ? Guidance::Icons::navigation : Guidance::Icons::nearMeOutline);
    mapApps->setVisible(state._navigationStarted && !completed);
    mapApps->setIcon(state._selectedMapApp == u"apple" ? Guidance::Icons::map : Guidance::Icons::mapOutline);

    // The map: the route ahead points up while driving; only whole degrees turn it.
    // Tiles once there is a position to show around; a change of look replaces the layer.
    const bool light = AppSettings::instance().isLightMode(m_screen);
    if (state._currentLocation && light != shownLight) {
        shownLight = light;
        map->setTileSource(MapTiles::standardSource(light ? MapTileStyle::Light : MapTileStyle::Dark));
    }
    // The check uses whole degrees but the turn uses the exact bearing: going from 89.6 to 90.4
    // stays at 90 and leaves the map still, while 90.6 rounds to 91 and turns it to -90.6. Before
    // the trip starts the angle is 0.
    const int bearing = int(std::lround(state._currentBearing));
    if (bearing != shownBearing || state._navigationStarted != shownNavigating) {
        shownBearing = bearing;
        state._mapController->rotate(state._navigationStarted ? -state._currentBearing : 0);
    }
    // Has to come after the rotation check, which also compares with shownNavigating; updating it
    // earlier would hide the start or end of the trip from that check.
    if (state._navigationStarted != shownNavigating) {
        shownNavigating = state._navigationStarted;
        map->setInteractions(shownNavigating ? MapView::Interactions(MapView::Drag | MapView::PinchZoom | MapView::Rotate)
                                             : MapView::Interactions(MapView::AllInteractions));
    }
    NavigationRouteInputs route{state._routePoints, state._routeSegmentColors, state._navigationStarted,
                                state._currentRoutePointIndex};
    if (route != shownRoute) {
        // The lines are made before `route` is moved into shownRoute, as the move leaves its lists
        // unspecified.
        map->setPolylines(routeLines.linesAt(route.points, route.colours, route.navigating, route.index));
        shownRoute = std::move(route);
    }
    // The stops' markers are grouped and named only when a stop or the trip's progress changes;
    // a fix moves just the driver's.
    NavigationStopInputs stopInputs = NavigationStopInputs::of(state);
    NavigationDriverInputs driverInputs = NavigationDriverInputs::of(state);
    // Worked out before stopInputs is moved away, because the second test below needs the answer
    // as well.
    const bool stopsChanged = stopInputs != shownStops;
    if (stopsChanged) {
        stopMarkers = navigationStopMarkers(state);
        shownStops = std::move(stopInputs);
    }
    // setMarkers() is given the complete list, so a change in either part sends both. The driver
    // is appended last, above the stops.
    if (stopsChanged || driverInputs != shownDriver) {
        QList<MapMarker> markers;
        markers.reserve(stopMarkers.size() + 1);
        markers << stopMarkers;
        addDriverMarker(markers, state);
        map->setMarkers(markers);
        shownDriver = std::move(driverInputs);
    }

    progress->setVisible(state._isMultiOrderMode);
    if (state._isMultiOrderMode) {
        // Counts finished stops, pickups first and then deliveries. With three pickups, pickup
        // index 1 gives 1, delivery index 1 gives 3 + 1 = 4 and a completed trip gives 6; any
        // other phase leaves 0.
        qsizetype done = 0;
        if (state._currentPhase == NavigationPhase::multiOrderPickups)
            done = state._currentPickupIndex;
        else if (state._currentPhase == NavigationPhase::multiOrderDeliveries)
            done = state._pickupLocations.size() + state._currentDeliveryIndex;
        else if (completed)
            done = 2 * state._pickupLocations.size();
        // Each real order once: a trip's orders are its pickups.
        progress->setProgress(Guidance::tripProgress(done, state._pickupLocations.size()),
                              completed ? AccentColors::systemGreen : AccentColors::systemBlue);
    }

    // The banner.
    const QString instruction = state._getCurrentInstruction();
    // The instruction is split into a distance and the remaining text. Either can be empty, and
    // its label is then hidden so that it takes no room in the banner.
    const auto [figure, line] = Guidance::parseInstructionDistance(instruction);
    // The spinner and the glyph take turns in the same box: exactly one of them is set visible,
    // depending on whether a route is being calculated.
    bannerSpinner->setVisible(state._isCalculatingRoute);
    bannerIcon->setVisible(!state._isCalculatingRoute);
    bannerIcon->setIcon(Guidance::navigationIcon(instruction, navigationStopKind(state._currentPhase)), phaseColour);
    // These defaults stand until the trip starts. The branches go by priority: an open scanner
    // wins over any scan phase, and the waiting and loading phases win over the general driving
    // text.
    QString heading = u"Start navigation"_s, subtitle = u"Drive to the next stop"_s;
    if (state._showQRScanner) {
        heading = u"Scan business QR now"_s;
        subtitle = u"Confirm current stop in one scan"_s;
    } else if (state._navigationStarted && state._scanPhase == u"waiting") {
        heading = u"Scan check-in at stop"_s;
        subtitle = u"Then loading timer starts"_s;
    } else if (state._navigationStarted && state._scanPhase == u"loading") {
        heading = u"Scan check-out at stop"_s;
        subtitle = u"Then continue to the next stop"_s;
    } else if (state._navigationStarted) {
        heading = u"Follow next instruction"_s;
        subtitle = u"Stay on route"_s;
    }
    bannerTitle->setText(heading);
    bannerSubtitle->setText(subtitle);
    bannerFigure->setText(figure);
    bannerFigure->setVisible(!figure.isEmpty());
    bannerLine->setText(line);
    bannerLine->setVisible(!line.isEmpty());

    // The state's texts can hold "Loading..." as a placeholder, which is hidden in the same way as
    // an empty text.
    const auto shows = [](const QString &text) { return !text.isEmpty() && text != u"Loading..."; };
    distancePill->setText(state._totalDistance);
    distancePill->setVisible(shows(state._totalDistance));
    timePill->setText(state._estimatedArrival);
    timePill->setVisible(shows(state._estimatedArrival));
    waitingPill->setVisible(state._waitingStartTime.has_value());
    if (state._waitingStartTime) {
        // Minutes and seconds are padded to two digits: 125 seconds show as 02:05. Minutes do not
        // roll over into hours, so 3725 seconds show as 62:05.
        const int seconds = state._waitingElapsedSeconds;
        waitingPill->setText(u"%1:%2"_s.arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    }

    // The arrival button, the security code and the scanner each need the driver's attention
    // first, so any one of them hides both "Go!" and "Navigating". Otherwise _navigationStarted
    // picks one of the two, and a completed trip shows neither.
    const bool blocked = state._showArrivedButton || state._showSecurityCode || state._showQRScanner;
    arrived->setVisible(state._showArrivedButton);
    // One button plays two parts: once waiting has begun it offers to resume the scan. Only its
    // look changes here; the tap handler set in buildLayout() is the same for both.
    if (state._waitingStartTime) {
        arrived->setLabel(localizedText(u"resumeScan", u"Resume Scan"_s));
        arrived->setIcon(Guidance::Icons::qrScanner);
        arrived->setBackgroundColor(AccentColors::systemBlue);
    } else {
        arrived->setLabel(localizedText(u"arrivedAtDestination", u"You have arrived!"_s));
        arrived->setIcon(Guidance::Icons::locationOn);
        arrived->setBackgroundColor(AccentColors::emerald);
    }
    go->setVisible(!state._navigationStarted && !blocked && !completed);
    navigating->setVisible(state._navigationStarted && !blocked && !completed);
    celebration->setVisible(completed);
    // The view reads the animation values while painting, and setVisible(true) on a widget that is
    // already visible repaints nothing, so each tick has to ask for a repaint.
    if (completed)
        celebration->update();   // each tick of the completion animation
}

} // namespace

// Makes the widgets, hands the state its callbacks and then ties refresh() to the state's changes.
// It is meant to run once per screen, as a widget takes only one top-level layout and a second
// call would connect a second set of parts.
void NavigationModal::buildLayout()
{
    NavigationModalState *state = m_state;
    auto *parts = new NavigationScreenParts(this, state);
    // Closing ends what the screen opened: its sheet, then its own route.
    state->endScreen = [this, parts] {
        // The sheet may have been closed already or not opened at all; the QPointer is null in
        // both cases.
        if (parts->openSheet)
            VelkaroBottomSheet::close(parts->openSheet);
        closeScreen();
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Made without a parent, like the widgets below: the layout gives each one its parent once
    // that layout belongs to a widget, and the parent then deletes it.
    auto *ground = new NavigationLayoutGround;
    outer->addWidget(ground);
    auto *column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 12, 16, 12);
    top->setSpacing(12);
    auto *close = new NavCloseButton([state] { state->_closeNavigation(); });
    // Replaces the general name that NavCloseButton gives itself in its constructor.
    close->setObjectName(u"navigationClose"_s);
    top->addWidget(close);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    parts->title = new VelkaroText({}, VelkaroText::inkStyle(17, 700));
    parts->title->setObjectName(u"navigationTitle"_s);
    parts->title->setMaxLines(1);
    titles->addWidget(parts->title);
    auto *orderRow = new QHBoxLayout;
    orderRow->setSpacing(6);
    parts->statusDot = new QWidget;
    parts->statusDot->setFixedSize(8, 8);
    orderRow->addWidget(parts->statusDot);
    parts->orderLine = new VelkaroText({}, VelkaroText::inkStyle(12, 500, 0.55));
    parts->orderLine->setObjectName(u"navigationOrderId"_s);
    orderRow->addWidget(parts->orderLine, 1);
    titles->addLayout(orderRow);
    // The titles take all the spare width, which keeps the two icon buttons at the right edge when
    // the title is short.
    top->addLayout(titles, 1);
    parts->myLocation = VelkaroButton::icon(Guidance::Icons::nearMeOutline, [state] { state->_centerOnMyLocation(); }, nullptr, true);
    parts->myLocation->setObjectName(u"navigationMyLocation"_s);
    top->addWidget(parts->myLocation);
    parts->mapApps = VelkaroButton::icon(Guidance::Icons::mapOutline, [state] {
        // showMapAppSheet is assigned further down in this method, so it is looked up at the time
        // of the tap and tested before the call.
        if (state->showMapAppSheet)
            state->showMapAppSheet();
    }, nullptr, true);
    parts->mapApps->setObjectName(u"navigationMapApps"_s);
    top->addWidget(parts->mapApps);
    column->addLayout(top);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: rgba(128,128,128,0.2);"_s);
    column->addWidget(divider);

    // Map area: the map, the trip's progress over it, the panel under it.
    parts->progress = new NavigationProgressBar;
    parts->progress->setObjectName(u"navigationTripProgress"_s);
    column->addWidget(parts->progress);
    // The view and refresh() share the state's controller, so the rotation set there turns this
    // map.
    parts->map = new MapView(state->_mapController);
    parts->map->setObjectName(u"navigationMap"_s);
    // The limits go in before the first move, whose zoom of 12 lies between them.
    state->_mapController->setZoomLimits(8, 18);
    // Without a position yet, the map opens at the pickup.
    state->_mapController->move(state->_currentLocation.value_or(state->_pickupLocation), 12);
    // Only the map has a stretch factor in this column, so it gives up height when the panel below
    // grows and takes it back when the panel shrinks.
    column->addWidget(parts->map, 1);

    auto *panel = new QVBoxLayout;
    panel->setContentsMargins(16, 12, 16, 16);
    panel->setSpacing(10);
    auto *bannerBody = new QWidget;
    auto *bannerColumn = new QVBoxLayout(bannerBody);
    auto *bannerRow = new QHBoxLayout;
    parts->bannerIconBox = new QWidget;
    // The size is fixed so that the banner's texts do not shift when the spinner and the glyph
    // swap.
    parts->bannerIconBox->setFixedSize(44, 44);
    auto *iconStack = new QHBoxLayout(parts->bannerIconBox);
    iconStack->setContentsMargins(0, 0, 0, 0);
    parts->bannerSpinner = new PenviraLoadingIndicator(20);
    iconStack->addWidget(parts->bannerSpinner, 0, Qt::AlignCenter);
    parts->bannerIcon = new NavigationBannerIcon;
    parts->bannerIcon->setObjectName(u"navigationBannerIcon"_s);
    iconStack->addWidget(parts->bannerIcon, 0, Qt::AlignCenter);
    bannerRow->addWidget(parts->bannerIconBox);
    auto *bannerTexts = new QVBoxLayout;
    // This caption never changes, so it is not kept in `parts`.
    bannerTexts->addWidget(new VelkaroText(u"NEXT"_s, VelkaroText::inkStyle(11, 700, 0.5, 1)));
    parts->bannerTitle = new VelkaroText({}, VelkaroText::inkStyle(20, 700));
    parts->bannerTitle->setObjectName(u"navigationBannerTitle"_s);
    parts->bannerTitle->setWordWrap(true);
    parts->bannerTitle->setMaxLines(2);
    bannerTexts->addWidget(parts->bannerTitle);
    bannerRow->addLayout(bannerTexts, 1);
    parts->bannerFigure = new VelkaroText({}, VelkaroText::inkStyle(22, 700));
    parts->bannerFigure->setObjectName(u"navigationBannerFigure"_s);
    bannerRow->addWidget(parts->bannerFigure);
    bannerColumn->addLayout(bannerRow);
    parts->bannerSubtitle = new VelkaroText({}, VelkaroText::inkStyle(12, 500, 0.55));
    parts->bannerSubtitle->setObjectName(u"navigationBannerSubtitle"_s);
    bannerColumn->addWidget(parts->bannerSubtitle);
    parts->bannerLine = new VelkaroText({}, VelkaroText::inkStyle(14, 500));
    parts->bannerLine->setObjectName(u"navigationBannerLine"_s);
    parts->bannerLine->setWordWrap(true);
    parts->bannerLine->setMaxLines(2);
    bannerColumn->addWidget(parts->bannerLine);
    panel->addWidget(VelkaroCard::elevated(16, bannerBody));

    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    parts->distancePill = new VelkaroText({}, VelkaroText::inkStyle(13, 700));
    parts->distancePill->setObjectName(u"navigationDistancePill"_s);
    parts->timePill = new VelkaroText({}, VelkaroText::inkStyle(13, 700, 0.45));
    parts->timePill->setObjectName(u"navigationTimePill"_s);
    parts->waitingPill = new VelkaroText({}, VelkaroText::inkStyle(13, 700));
    parts->waitingPill->setObjectName(u"navigationWaitingPill"_s);
    // The pills' font is loaded with the screen, while they are still hidden: the first figure
    // shows them from a guidance tick, and loading a font the screen has not drawn yet costs
    // more than the rest of that tick.
    (void)parts->distancePill->sizeHint();
    pills->addWidget(parts->distancePill);
    pills->addWidget(parts->timePill);
    pills->addWidget(parts->waitingPill);
    pills->addStretch(1);
    panel->addLayout(pills);

    // This and the two other optional parts below may be null, in which case nothing is added. The
    // panel shows its contents in the order they are added here.
    if (QWidget *code = NavigationStopViews::securityCodePanel(*this, *state))
        panel->addWidget(code);
    parts->arrived = new VelkaroButton({}, [state] {
        // The phase is read when the button is tapped, not when it is made, so the one button
        // serves every stop. Single and multi-order deliveries take the delivery path; any other
        // phase counts as a pickup.
        const bool atDelivery = state->_currentPhase == NavigationPhase::toDelivery
                                || (state->_isMultiOrderMode && state->_currentPhase == NavigationPhase::multiOrderDeliveries);
        if (atDelivery)
            state->_markArrivedAtDelivery();
        else
            state->_markAsArrived();
    });
    parts->arrived->setObjectName(u"navigationArrived"_s);
    parts->arrived->setButtonWidth(VelkaroButton::fullWidth);
    parts->arrived->setForegroundColor(QColor(Qt::white));
    parts->arrived->setButtonHeight(48);
    panel->addWidget(parts->arrived);
    if (QWidget *resume = NavigationStopViews::resumeScanButton(*this, *state))
        panel->addWidget(resume);
    if (QWidget *delivery = NavigationStopViews::deliverySheetButton(*this, *state))
        panel->addWidget(delivery, 0, Qt::AlignLeft);
    parts->go = new VelkaroButton(localizedText(u"goExclamation", u"Go!"_s), [state] { state->_startNavigation(); });
    parts->go->setObjectName(u"navigationGo"_s);
    parts->go->setIcon(Guidance::Icons::navigation);
    parts->go->setButtonHeight(48);
    panel->addWidget(parts->go, 0, Qt::AlignLeft);
    // Given no tap action: it only shows that the trip is under way, in the place where "Go!" was.
    parts->navigating = new VelkaroButton(localizedText(u"navigating", u"Navigating..."_s));
    parts->navigating->setObjectName(u"navigationNavigating"_s);
    parts->navigating->setSecondary(true);
    parts->navigating->setIcon(Guidance::Icons::navigation);
    parts->navigating->setButtonHeight(48);
    panel->addWidget(parts->navigating, 0, Qt::AlignLeft);
    // Takes the state itself, not values from refresh(), because it reads the animations each time
    // it paints.
    parts->celebration = new NavigationCelebration(state);
    panel->addWidget(parts->celebration);
    // The panel's widgets get their parent only here, when their layout joins the column.
    column->addLayout(panel);

    // The map-app choice, as a sheet over the screen.
    QPointer<NavigationModal> screen(this);
    state->showMapAppSheet = [screen, state, parts]() {
        // The lambda captures nothing and takes its values as parameters, because a coroutine
        // copies its parameters into its own frame. Captures would stay in the closure, which is
        // gone once this call returns, while the coroutine may still be waiting.
        [](QPointer<NavigationModal> screen, NavigationModalState *state, QPointer<NavigationScreenParts> parts) -> QCoro::Task<void> {
            const QStringList offered = co_await state->availableMapApps();
            // The screen can be destroyed while the list of apps is awaited. The QPointer is then
            // null and the coroutine ends before it makes a sheet that would have no screen to
            // appear over.
            if (!screen)
                co_return;
            auto *sheet = new QWidget;
            auto *list = new QVBoxLayout(sheet);
            list->addWidget(new VelkaroText(u"Open route in..."_s, VelkaroText::inkStyle(18, 700)));
            for (const Guidance::MapApp &app : Guidance::mapApps()) {
                // Goes through the app's own list and skips what was not offered, so the order
                // stays fixed whatever order the answer came in.
                if (!offered.contains(QString(app.id)))
                    continue;
                // A copy for the tap handler, which runs after the loop has ended.
                const QString id = QString(app.id);
                auto *option = new VelkaroButton(localizedText(QString(app.label), QString(app.label)), [sheet, state, id] {
                    VelkaroBottomSheet::close(sheet);
                    state->chooseMapApp(id);
                });
                option->setObjectName(u"navigationMapApp-"_s + id);
                // The chosen app stands out twice: it has the map icon and the primary style,
                // while the others keep their own icon and the secondary style.
                option->setIcon(state->_selectedMapApp == id ? Guidance::Icons::map : app.icon);
                option->setSecondary(state->_selectedMapApp != id);
                option->setButtonWidth(VelkaroButton::fullWidth);
                list->addWidget(option);
            }
            // Recorded before the sheet is shown, so that endScreen can close it from the moment
            // it is up.
            if (parts)
                parts->openSheet = sheet;
            VelkaroBottomSheet::show(screen, sheet);
        }(screen, state, parts);
    };

    // Needs the map made above, so these calls stay after it.
    NavigationStopViews::installLastMileCard(*this, *state, parts->map);
    NavigationStopViews::installPickupSheets(*this, *state);
    NavigationStopViews::installDeliverySheets(*this, *state);

    // With `parts` as the receiver, Qt drops the connection when it is destroyed, so a later
    // change of the state cannot reach deleted widgets.
    connect(state, &NavigationModalState::changed, parts, &NavigationScreenParts::refresh);
    // Fills the empty texts and hides what does not apply yet. It must follow the layout work
    // above: setVisible(true) on a widget that still has no parent would open it as a window of
    // its own.
    parts->refresh();
}
