/*
 * Draws an order's pin and decides whether a tap on it is passed on or refused. setOrder() derives
 * the look from the order's fields, and the inner face paints from that look. A refused tap starts
 * three controllers; each change of their values repaints the face, which asks shakeOffset(),
 * tiltAngle() and popScale() for the motion of that moment. No motion is stored anywhere else, so
 * the controllers' values alone decide how the pin stands.
 */
#include "modules/rovento/pages/accepted_order_marker.h"

#include "modules/rovento/pages/driver_map_icons.h"
#include "modules/rovento/pages/driver_map_markers.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>
#include <numbers>

using namespace std::chrono_literals;

namespace {

const QColor orderPinRed{0xFF, 0x3B, 0x30};
const QColor orderPinOrange{0xFF, 0x95, 0x00};
const QColor orderPinPurple{0x5E, 0x5C, 0xE6};
const QColor orderPinBadgeRed{0xE5, 0x39, 0x35};
const QColor orderPinBarRed{0xD3, 0x2F, 0x2F};
const QColor orderPinExpress{0xFB, 0x8C, 0x00};

// Flutter's elastic curves with their period of 0.4.
QEasingCurve orderPinElastic(QEasingCurve::Type type)
{
    QEasingCurve curve(type);
    // Qt's own default period is 0.3, so it has to be set for the curve to swing as intended.
    curve.setPeriod(0.4);
    curve.setAmplitude(1);
    return curve;
}

} // namespace

// The pill, drawn with the pin's motion. It lives inside the tap, so the tap's press scale
// and the refusal's pop combine.
class AcceptedOrderMarkerWithDenial::Face : public QWidget {
public:
    explicit Face(AcceptedOrderMarkerWithDenial *pin) : m_pin(pin) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The drawing measures by the pin's rect(), not the face's, so the face has to cover the
        // same area as the pin.
        m_pin->paintPin(painter);
    }

private:
    AcceptedOrderMarkerWithDenial *m_pin;
};

AcceptedOrderMarkerWithDenial::AcceptedOrderMarkerWithDenial(const QJsonObject &order, bool isLightMode,
                                                             std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("acceptedOrderMarker"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(DriverMapMarkers::orderPinSize.toSize());
    m_face = new Face(this);
    m_tap = new VelkaroTap(m_face, this);
    m_tap->setPressScale(0.97);
    m_tap->setPressDuration(100ms);
    m_tap->setOnTap([this] { handleTap(); });
    m_tap->setGeometry(rect());

    _shakeController = new VelkaroController(400ms, this);
    _scaleController = new VelkaroController(300ms, this);
    _rotationController = new VelkaroController(350ms, this);
    // Only the face is repainted on a tick, and its paint reads all three values, so the motions
    // may overlap freely.
    for (VelkaroController *controller : {_shakeController, _scaleController, _rotationController})
        connect(controller, &VelkaroController::valueChanged, m_face, qOverload<>(&QWidget::update));
    // The pop runs back to rest; shake and tilt jump back at their ends.
    connect(_scaleController, &VelkaroController::completed, this, [this] {
        // Only the end at full value starts the way back; an end at 0 starts nothing, so the pop
        // cannot loop.
        if (_scaleController->value() >= 1)
            _scaleController->reverse();
    });
    connect(_shakeController, &VelkaroController::completed, this, [this] { _shakeController->setValue(0); });
    // At value 1 the tilt formula still gives 0.1 * sin(0.32 * pi), about 0.084 rad or 4.8
    // degrees. Without this jump the pin would stay tilted after a refusal.
    connect(_rotationController, &VelkaroController::completed, this, [this] { _rotationController->setValue(0); });

    // Comes last because setOrder() calls update() on the face, which must exist by then.
    setOrder(order, isLightMode);
}

// The controllers are left alone, so a refusal that is playing goes on while the fields change.
void AcceptedOrderMarkerWithDenial::setOrder(const QJsonObject &order, bool isLightMode)
{
    m_order = order;
    m_light = isLightMode;
    m_look = MapPins::orderPinLook(order);
    m_face->update();
}

void AcceptedOrderMarkerWithDenial::handleTap()
{
    // The look is read afresh: the tap follows the fields of the last build.
    if (MapPins::orderPinLook(m_order).refusesTap()) {
        _showDenialAnimation();
        return;
    }
    // An empty callback is allowed; the tap then does nothing.
    if (m_onTap)
        m_onTap();
}

// The three motions start together but end apart, as their controllers were given 400, 300 and 350
// ms.
void AcceptedOrderMarkerWithDenial::_showDenialAnimation()
{
    Platform::haptics().heavyImpact();
    _scaleController->forward();
    _shakeController->forward();
    _rotationController->forward();
    emit refused();
}

qreal AcceptedOrderMarkerWithDenial::shakeOffset() const
{
    // At rest the curve gives 0 and k is -8, so the offset is 0. Only a curve value above one half
    // makes k positive; the offset then stays within 3 px to either side, for example 3 * sin(pi /
    // 2) = 3 at k = 1/16.
    const qreal k = -8 + 16 * orderPinElastic(QEasingCurve::InElastic).valueForProgress(_shakeController->value());
    return _shakeController->value() > 0 && k > 0 ? 3 * std::sin(8 * std::numbers::pi * k) : 0;
}

qreal AcceptedOrderMarkerWithDenial::tiltAngle() const
{
    // The sine's factor keeps the angle within 0.1 rad, about 5.7 degrees; a curve value of 0
    // gives no tilt.
    const qreal q = 0.08 * orderPinElastic(QEasingCurve::OutElastic).valueForProgress(_rotationController->value());
    return q > 0 ? 0.1 * std::sin(4 * std::numbers::pi * q) : 0;
}

qreal AcceptedOrderMarkerWithDenial::popScale() const
{
    // A curve value of 0 leaves the size alone and a value of 1 enlarges the pin by 8 percent.
    return 1 + 0.08 * VelkaroTheme::easeOutBack().valueForProgress(_scaleController->value());
}

bool AcceptedOrderMarkerWithDenial::isAnimating() const
{
    return _shakeController->isAnimating() || _scaleController->isAnimating() || _rotationController->isAnimating();
}

void AcceptedOrderMarkerWithDenial::paintPin(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QPointF centre = box.center();
    // Tilted about the centre, then moved, then scaled about the centre (applied right to left).
    painter.translate(centre);
    painter.scale(popScale(), popScale());
    painter.translate(shakeOffset(), 0);
    painter.rotate(qRadiansToDegrees(tiltAngle()));
    // Puts the origin back, so everything below is laid out in plain widget coordinates.
    painter.translate(-centre);

    // Pill, gap and pointer form a column of 48 px centred in the box: the pill runs from 24 above
    // the centre to 16 below it, the pointer from 18 to 24 below.
    const qreal columnHeight = 40 + 2 + 6;
    const QRectF pill(centre.x() - 30, centre.y() - columnHeight / 2, 60, 40);
    const QColor pillColour = m_look.emergency ? orderPinRed : VelkaroTheme::ink(m_light);
    // The label takes the ink of the opposite theme, which keeps it readable on a pill in the
    // current one.
    const QColor labelColour = m_look.emergency ? QColor(Qt::white) : VelkaroTheme::ink(!m_light);
    // The first match wins: an order both taken and express glows red, not orange. Taken alone
    // leaves the pill's own colour unchanged.
    QColor glow = m_look.taken || m_look.emergency ? orderPinRed : m_look.express ? orderPinOrange : orderPinPurple;
    glow.setAlphaF(0.4);

    // The glow reaches beyond the pill as far as the marker's box allows.
    paintBoxShadow(painter, pill.adjusted(-4, -4, 4, 4), 20, glow, {0, 0}, 10);
    paintBoxShadow(painter, pill, 20, QColor(0, 0, 0, 45), {0, 2}, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pillColour);
    VelkaroPaint::drawRoundedRect(painter, pill, 20, 20);

    QFont font = VelkaroTheme::font(14, 900);
    // Measured at size 14 against the 50 px left inside the pill. A label 70 px wide is drawn at
    // 14 * 50 / 70 = 10; from 100 px on the size stays at 7.
    const qreal advance = QFontMetricsF(font).horizontalAdvance(m_look.label);
    if (advance > pill.width() - 10 && advance > 0)
        font = VelkaroTheme::font(std::max(14 * (pill.width() - 10) / advance, 7.0), 900);
    painter.setFont(font);
    painter.setPen(labelColour);
    painter.drawText(pill, Qt::AlignCenter, m_look.label);

    // The label needed a pen; left on, it would outline the shapes that follow.
    painter.setPen(Qt::NoPen);
    // Drawn after the label, so the bar strikes through it.
    if (m_look.taken) {
        painter.setBrush(orderPinBarRed);
        VelkaroPaint::drawRoundedRect(painter, QRectF(centre.x() - 28, pill.center().y() - 2, 56, 4), 2, 2);
    }
    if (m_look.showsItemBadge()) {
        const QString count = QString::number(m_look.itemCount);
        const QFont badgeFont = VelkaroTheme::font(10, 800);
        // One digit fits the 18 px minimum, while a count 13 px wide gets 21. The right edge stays
        // 4 px outside the pill, so a wider badge grows to the left.
        const qreal width = std::max(18.0, QFontMetricsF(badgeFont).horizontalAdvance(count) + 8);
        const QRectF badge(pill.right() - width + 4, pill.top() - 6, width, 18);
        painter.setBrush(orderPinBadgeRed);
        VelkaroPaint::drawRoundedRect(painter, badge, 9, 9);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, count);
        painter.setPen(Qt::NoPen);
    }
    if (m_look.express) {
        // Sits at the lower left corner, opposite the count, so both marks can show at once.
        const QRectF badge(pill.left() - 4, pill.bottom() - 14, 18, 18);
        painter.setBrush(orderPinExpress);
        painter.drawEllipse(badge);
        paintIcon(painter, badge, DriverMapIcons::bolt, 12, Qt::white);
    }
    DriverMapMarkers::paintPinPointer(painter, QRectF(centre.x() - 4, pill.bottom() + 2, 8, 6), pillColour);
}
