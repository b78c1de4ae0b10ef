// The application's widget style: the platform's own, with flat scroll bars. The stock
// desktop style paints a scroll bar's track and handle with gradients, and a gradient as tall
// as a list is filled in pieces on the raster engine's thread pool and waited for, every frame
// the list scrolls. Here the track is one colour and the handle a rounded box of the kit.
#pragma once

#include <QProxyStyle>

class VelkaroStyle final : public QProxyStyle {
    Q_OBJECT

public:
    VelkaroStyle();

    // Makes it the application's style (once; later calls do nothing).
    static void install();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
