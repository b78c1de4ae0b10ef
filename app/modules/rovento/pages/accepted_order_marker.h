// The pin of a lone order on the driver's map: a pill with the order's load, a glow and marks
// for its state (taken, express, emergency, several items). It is a widget marker, made once
// per key ("marker_" + id + "_" + status) and kept while the map moves, so its refusal plays
// without repainting the other pins. A tap on an order the driver has already taken and that
// has no open issue refuses: the pin pops, shakes and tilts with a heavy pulse and nothing
// opens. Every other tap reaches the page through `onTap`.
#pragma once

#include "modules/rovento/map/map_pin_rules.h"

#include <QJsonObject>
#include <QWidget>
#include <functional>

class VelkaroController;
class VelkaroTap;

class AcceptedOrderMarkerWithDenial : public QWidget {
    Q_OBJECT

public:
    AcceptedOrderMarkerWithDenial(const QJsonObject &order, bool isLightMode, std::function<void()> onTap,
                                  QWidget *parent = nullptr);

    // A new build of the page: the same order (same key) with its current fields and look.
    void setOrder(const QJsonObject &order, bool isLightMode);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    const MapPins::OrderPinLook &look() const { return m_look; }
    bool isLightMode() const { return m_light; }

    // The tap as the pin decides it: refuse, or hand it to the page.
    void handleTap();
    void _showDenialAnimation();

    // The motion now: horizontal shake (px), tilt (radians) and scale; all at rest is 0, 0, 1.
    qreal shakeOffset() const;
    qreal tiltAngle() const;
    qreal popScale() const;
    bool isAnimating() const;
    VelkaroTap *tap() const { return m_tap; }

signals:
    void refused();

private:
    class Face;
    void paintPin(QPainter &painter) const;

    QJsonObject m_order;
    bool m_light = true;
    std::function<void()> m_onTap;
    MapPins::OrderPinLook m_look;
    VelkaroTap *m_tap = nullptr;
    Face *m_face = nullptr;
    VelkaroController *_shakeController = nullptr;
    VelkaroController *_scaleController = nullptr;
    VelkaroController *_rotationController = nullptr;
};
