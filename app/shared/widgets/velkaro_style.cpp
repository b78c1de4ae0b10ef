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

#include <algorithm>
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

// A panel as drawn at its width; or, kept for every width, its ends side by side and apart
// from them a strip of its middle.
struct KeptPanel {
    QImage picture;
    QImage middle;
};

// Costs in KiB: a few hundred fields of a window's width.
QCache<PanelKey, KeptPanel> &keptPanelImages()
{
    static QCache<PanelKey, KeptPanel> cache(4 * 1024);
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

// Costs of kept pictures, in KiB.
int costOf(QSize pixels)
{
    return int(std::max<qsizetype>(1, qsizetype(pixels.width()) * pixels.height() * 4 / 1024));
}

// A panel kept for every width is drawn this wide (logical pixels), and its ends, this many
// pixels each, are kept with a strip of its middle column repeated; a key of this width
// holds it.
constexpr int stretchedPanelEnd = 16;
constexpr int stretchedPanelWidth = 2 * stretchedPanelEnd + 8;
constexpr int stretchedPanelStrip = 256;
constexpr int stretchedPanel = -1;

// The ends of `panel` and its middle column repeated between them, `width` logical pixels wide.
QImage stretchedTo(const QImage &panel, int width, int ratio)
{
    QImage image(width * ratio, panel.height(), panel.format());
    image.setDevicePixelRatio(panel.devicePixelRatio());
    const int end = stretchedPanelEnd * ratio;
    const int middle = panel.width() / 2;
    for (int y = 0; y < panel.height(); ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(panel.constScanLine(y));
        auto *to = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::copy(from, from + end, to);
        std::fill(to + end, to + image.width() - end, from[middle]);
        std::copy(from + panel.width() - end, from + panel.width(), to + image.width() - end);
    }
    return image;
}

// What is kept of a panel drawn `stretchedPanelWidth` wide. The middle of a field's panel is
// opaque on most styles: kept without alpha, it is copied rather than blended.
KeptPanel stretchable(const QImage &narrow, int ratio)
{
    KeptPanel kept;
    const QImage ends = stretchedTo(narrow, 2 * stretchedPanelEnd, ratio);
    QImage strip = stretchedTo(narrow, 2 * stretchedPanelEnd + stretchedPanelStrip, ratio)
                       .copy(stretchedPanelEnd * ratio, 0, stretchedPanelStrip * ratio, narrow.height());
    strip.setDevicePixelRatio(ratio);
    kept.picture = ends;
    bool opaque = true;
    for (int y = 0; y < strip.height() && opaque; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(strip.constScanLine(y));
        opaque = std::all_of(row, row + strip.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; });
    }
    kept.middle = opaque ? strip.convertToFormat(QImage::Format_RGB32) : strip;
    return kept;
}

// Draws a kept panel into `box`: its ends, and its middle strip as often as it takes.
// Copies at whole pixels only: a scaled copy of the middle column costs about as much as
// drawing the panel.
void drawStretched(QPainter &painter, const QRect &box, const KeptPanel &panel)
{
    const int ratio = int(panel.picture.devicePixelRatio());
    const int end = stretchedPanelEnd;
    const int rows = panel.picture.height();
    painter.drawImage(QPointF(box.topLeft()), panel.picture, QRectF(0, 0, end * ratio, rows));
    for (int x = end; x < box.width() - end; x += stretchedPanelStrip) {
        const int run = std::min(stretchedPanelStrip, box.width() - end - x);
        painter.drawImage(QPointF(box.left() + x, box.top()), panel.middle, QRectF(0, 0, run * ratio, rows));
    }
    painter.drawImage(QPointF(box.right() + 1 - end, box.top()), panel.picture, QRectF(end * ratio, 0, end * ratio, rows));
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
    // A field at least as wide as a stretched panel, on a device of whole pixels, takes the one
    // kept for its height: a sheet or a column that widens a frame at a time would otherwise
    // draw every panel anew each frame, at a width it never has again.
    const int wholeRatio = int(ratio);
    if (wholeRatio == ratio && key.width >= stretchedPanelWidth) {
        PanelKey anyWidth = key;
        anyWidth.width = stretchedPanel;
        const KeptPanel *stretched = cache.object(anyWidth);
        if (!stretched) {
            const QImage narrow = panelImage(*frame, stretchedPanelWidth, ratio, painter->renderHints(), widget);
            QImage wide = panelImage(*frame, key.width, ratio, painter->renderHints(), widget);
            // The platform's style decides what a panel looks like: one whose middle does not
            // repeat is kept per width, as before (the key then holds an empty panel).
            const bool stretches = stretchedTo(narrow, key.width, wholeRatio) == wide;
            auto *kept = new KeptPanel(stretches ? stretchable(narrow, wholeRatio) : KeptPanel());
            cache.insert(anyWidth, kept, costOf(kept->picture.size()) + costOf(kept->middle.size()));
            if (!stretches && costOf(wide.size()) <= cache.maxCost())
                cache.insert(key, new KeptPanel{std::move(wide), {}}, costOf(wide.size()));
            stretched = cache.object(anyWidth);
        }
        if (stretched && !stretched->picture.isNull()) {
            drawStretched(*painter, frame->rect, *stretched);
            return;
        }
    }
    KeptPanel *kept = cache.object(key);
    if (!kept) {
        const QSize pixels = (QSizeF(frame->rect.size()) * ratio).toSize();
        const int cost = costOf(pixels);
        if (cost > cache.maxCost()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        kept = new KeptPanel{panelImage(*frame, key.width, ratio, painter->renderHints(), widget), {}};
        cache.insert(key, kept, cost);
    }
    painter->drawImage(QPointF(frame->rect.topLeft()), kept->picture);
}

// The panel of `frame` as the platform's style draws it at `width`, from the origin.
QImage VelkaroStyle::panelImage(const QStyleOptionFrame &frame, int width, qreal ratio, QPainter::RenderHints hints,
                                const QWidget *widget) const
{
    QImage image((QSizeF(width, frame.rect.height()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QStyleOptionFrame atOrigin(frame);
    atOrigin.rect = QRect(0, 0, width, frame.rect.height());
    QPainter drawn(&image);
    drawn.setRenderHints(hints);
    QProxyStyle::drawPrimitive(PE_PanelLineEdit, &atOrigin, &drawn, widget);
    return image;
}

int VelkaroStyle::keptPanels()
{
    return int(keptPanelImages().size());
}
