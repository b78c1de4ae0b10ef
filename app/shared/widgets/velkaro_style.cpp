#include "shared/widgets/velkaro_style.h"

#include "shared/widgets/velkaro_paint.h"

#include <QApplication>
#include <QCache>
#include <QHashFunctions>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <tuple>

namespace {

// What the platform's style reads to draw a text field's panel.
struct PanelKey {
    int width = 0, height = 0;
    int state = 0;
    int lineWidth = 0, midLineWidth = 0, features = 0, frameShape = 0;
    int direction = 0;
    qint64 palette = 0;
    int ratio = 0;   // the device's pixel ratio in 1/64
    // The kinds of the field and of what holds it: a style may draw a field in a combo box or
    // a spin box otherwise.
    const void *kind = nullptr;
    const void *holderKind = nullptr;

    auto fields() const
    {
        return std::tie(width, height, state, lineWidth, midLineWidth, features, frameShape, direction, palette, ratio,
                        kind, holderKind);
    }
    friend bool operator==(const PanelKey &a, const PanelKey &b) { return a.fields() == b.fields(); }
    friend size_t qHash(const PanelKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.width, key.height, key.state, key.lineWidth, key.midLineWidth, key.features,
                          key.frameShape, key.direction, key.palette, key.ratio, quintptr(key.kind),
                          quintptr(key.holderKind));
    }
};

// Costs in KiB: a few hundred fields of a window's width.
QCache<PanelKey, QImage> &keptPanelImages()
{
    static QCache<PanelKey, QImage> cache(4 * 1024);
    return cache;
}

// Whether a picture copied to whole device pixels gives what the style would draw there: the
// painter only moves by whole pixels and blends plainly, the panel's ground is one colour.
bool copiesAsDrawn(const QPainter &painter, const QStyleOptionFrame &frame)
{
    const QCoreApplication *application = QCoreApplication::instance();
    const QTransform &device = painter.deviceTransform();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QPointF at = device.map(QPointF(frame.rect.topLeft()));
    return application && QThread::currentThread() == application->thread() && painter.isActive()
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() >= 1
        && device.type() <= QTransform::TxScale && device.m11() == ratio && device.m22() == ratio
        && at.x() == std::round(at.x()) && at.y() == std::round(at.y()) && !frame.rect.isEmpty()
        && frame.palette.base().style() == Qt::SolidPattern;
}

} // namespace

// A fresh copy of the style the application has now (the platform's choice), to draw the
// rest: a proxy left without one would take the first style the factory knows.
VelkaroStyle::VelkaroStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    setObjectName(QStringLiteral("velkaroStyle"));
}

void VelkaroStyle::install()
{
    if (!qobject_cast<VelkaroStyle *>(QApplication::style()))
        QApplication::setStyle(new VelkaroStyle);
}

void VelkaroStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                      const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    VelkaroPaint::fillRect(*painter, bar->rect, bar->palette.color(QPalette::Window));
    const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if (bar->subControls & SC_ScrollBarSlider && handle.isValid()) {
        const bool active = bar->activeSubControls & SC_ScrollBarSlider;
        const bool pressed = active && (bar->state & State_Sunken);
        const QPalette::ColorRole role = pressed ? QPalette::Dark : QPalette::Mid;
        QColor colour = bar->palette.color(role);
        if (active && !pressed && bar->state & State_MouseOver)
            colour = colour.darker(110);
        const QRectF box = QRectF(handle).adjusted(2, 2, -2, -2);
        const qreal radius = std::min(box.width(), box.height()) / 2;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        VelkaroPaint::drawRoundedRect(*painter, box, radius, radius);
    }
    painter->restore();
    // The step buttons, where the platform's style has them, as it draws them.
    QStyleOptionSlider buttons(*bar);
    buttons.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
    if (buttons.subControls)
        QProxyStyle::drawComplexControl(control, &buttons, painter, widget);
}

void VelkaroStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_PanelLineEdit || !frame || !painter || !copiesAsDrawn(*painter, *frame)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    PanelKey key;
    key.width = frame->rect.width();
    key.height = frame->rect.height();
    key.state = int(frame->state);
    key.lineWidth = frame->lineWidth;
    key.midLineWidth = frame->midLineWidth;
    key.features = int(frame->features);
    key.frameShape = int(frame->frameShape);
    key.direction = int(frame->direction);
    key.palette = frame->palette.cacheKey();
    key.ratio = int(std::lround(ratio * 64));
    key.kind = widget ? widget->metaObject() : nullptr;
    key.holderKind = widget && widget->parentWidget() ? widget->parentWidget()->metaObject() : nullptr;

    auto &cache = keptPanelImages();
    QImage *image = cache.object(key);
    if (!image) {
        const QSize pixels = (QSizeF(frame->rect.size()) * ratio).toSize();
        const int cost = int(std::max<qsizetype>(1, qsizetype(pixels.width()) * pixels.height() * 4 / 1024));
        if (cost > cache.maxCost()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        image = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(ratio);
        image->fill(Qt::transparent);
        QStyleOptionFrame atOrigin(*frame);
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        {
            QPainter drawn(image);
            drawn.setRenderHints(painter->renderHints());
            QProxyStyle::drawPrimitive(element, &atOrigin, &drawn, widget);
        }
        cache.insert(key, image, cost);
    }
    painter->drawImage(QPointF(frame->rect.topLeft()), *image);
}

int VelkaroStyle::keptPanels()
{
    return int(keptPanelImages().size());
}
