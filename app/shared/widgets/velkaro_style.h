// The application's widget style: the platform's own, with flat scroll bars. The stock
// desktop style paints a scroll bar's track and handle with gradients, and a gradient as tall
// as a list is filled in pieces on the raster engine's thread pool and waited for, every frame
// the list scrolls. Here the track is one colour and the handle a rounded box of the kit.
// A text field's panel is drawn by the platform's style once per size, state and palette and
// copied from then on: its antialiased outline and inner shadow, stroked afresh, were most of
// a frame's cost wherever a page or a sheet holds a column of fields. Where its middle repeats,
// one picture per height serves every width.
#pragma once

#include <QPainter>
#include <QProxyStyle>

class QStyleOptionFrame;

class VelkaroStyle final : public QProxyStyle {
    Q_OBJECT

public:
    VelkaroStyle();

    // Makes it the application's style (once; later calls do nothing).
    static void install();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // How many text field panels are kept now (for tests).
    static int keptPanels();

private:
    QImage panelImage(const QStyleOptionFrame &frame, int width, qreal ratio, QPainter::RenderHints hints,
                      const QWidget *widget) const;
};
