/*
 * Records what a marker's paint function draws, once as a byte string and once as a drawing that
 * can be played again. MarkerRecorder is a paint device whose engine writes simple shapes and
 * their state as plain commands. The first thing those commands can't hold, such as a clip, a
 * gradient, an image or text, opens a picture: the commands so far are replayed into it and the
 * rest follows there. record() comes first; face() and drawing() then read what the engine holds,
 * commands or picture as `forwarding` tells. MarkerDrawing::play draws either kind.
 */
#include "platform/map/map_marker_recording.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <array>
#include <cstring>
#include <optional>

namespace {

// A recording's bytes begin with what its pixels also depend on: the pixel ratio it is drawn at
// and the size of its box, then whether plain commands ('C') or a picture's data ('P') follow.
struct Header {
    double ratio;
    double width;
    double height;
    char kind;
};
// The bytes as written, 3 * 8 + 1 = 25, not sizeof(Header), which alignment pads after `kind`.
// Commands and picture data begin at this offset.
constexpr qsizetype headerBytes = 3 * sizeof(double) + 1;

void appendHeader(QByteArray &bytes, const Header &header)
{
    // The values are copied out one after another so that no padding of Header, whose content is
    // undefined, gets into the bytes.
    const double values[3] = {header.ratio, header.width, header.height};
    bytes.append(reinterpret_cast<const char *>(values), sizeof values);
    bytes.append(header.kind);
}

enum class Op : quint8 { State, RectsF, RectsI, LinesF, LinesI, EllipseF, EllipseI, PointsF, PointsI, PolygonF, PolygonI, Path };

// The painter's state a plain command is drawn with, as raw values (zeroed first, so two equal
// states have equal bytes).
struct PlainState {
    // Written and compared as one block of memory, so a new field needs its place in both
    // plainState() and applyPlainState(). What has no field here (a clip, a font, a dash pattern,
    // a brush's transform) can't be kept as a plain command.
    double penWidth;
    double penMiterLimit;
    double penDashOffset;
    quint64 penColor;
    qint32 penStyle;
    qint32 penCap;
    qint32 penJoin;
    // Two bits: 1 for a cosmetic pen, 2 for a pen whose brush is empty. A cosmetic pen without a
    // brush gives 3.
    qint32 penCosmetic;
    quint64 brushColor;
    qint32 brushStyle;
    qint32 backgroundMode;
    double brushOrigin[2];
    quint64 background;
    double transform[9];
    double opacity;
    qint32 compositionMode;
    qint32 antialiased;
};

quint64 colorBits(const QColor &color)
{
    return quint64(color.rgba64());
}

QColor colorOf(quint64 bits)
{
    return QColor::fromRgba64(QRgba64::fromRgba64(bits));
}

// A colour that its 16-bit components give back unchanged (not a floating-point one).
bool plainColor(const QColor &color)
{
    // An invalid colour is refused too, since its components would come back as a valid one.
    return color.isValid() && color.spec() != QColor::ExtendedRgb;
}

bool plainBrush(const QBrush &brush)
{
    const Qt::BrushStyle style = brush.style();
    if (style == Qt::NoBrush)
        return true;
    // The solid, dense and hatched styles lie between these two; gradients and textures lie beyond
    // and hold more than a style and a colour. A transformed brush is refused because only the
    // style, the colour and the origin are written.
    return style >= Qt::SolidPattern && style <= Qt::DiagCrossPattern && brush.transform().isIdentity()
           && plainColor(brush.color());
}

bool plainPen(const QPen &pen)
{
    if (pen.style() == Qt::NoPen)
        return true;
    const Qt::BrushStyle brush = pen.brush().style();
    // A custom dash is refused because its pattern has no field in PlainState; the built-in dashes
    // are told by the style alone.
    return pen.style() != Qt::CustomDashLine && (brush == Qt::NoBrush || (brush == Qt::SolidPattern && plainColor(pen.color())));
}

PlainState plainState(const QPaintEngineState &state)
{
    PlainState plain;
    // Clears padding, if there is any, and the fields skipped below, as the states are compared
    // with memcmp.
    std::memset(&plain, 0, sizeof plain);
    const QPen pen = state.pen();
    plain.penStyle = pen.style();
    // Without a pen its other fields stay zero, so two states that differ only in the width or
    // colour of an absent pen still compare equal.
    if (pen.style() != Qt::NoPen) {
        plain.penWidth = pen.widthF();
        plain.penMiterLimit = pen.miterLimit();
        plain.penDashOffset = pen.dashOffset();
        // A pen without a brush draws nothing; its colour counts only with a solid one.
        plain.penColor = pen.brush().style() == Qt::NoBrush ? 0 : colorBits(pen.color());
        plain.penCap = pen.capStyle();
        plain.penJoin = pen.joinStyle();
        plain.penCosmetic = pen.isCosmetic() ? 1 : 0;
        if (pen.brush().style() == Qt::NoBrush)
            plain.penCosmetic |= 2;
    }
    const QBrush brush = state.brush();
    plain.brushStyle = brush.style();
    plain.brushColor = brush.style() == Qt::NoBrush ? 0 : colorBits(brush.color());
    plain.brushOrigin[0] = state.brushOrigin().x();
    plain.brushOrigin[1] = state.brushOrigin().y();
    plain.backgroundMode = state.backgroundMode();
    plain.background = colorBits(state.backgroundBrush().color());
    const QTransform t = state.transform();
    const double m[9] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    std::memcpy(plain.transform, m, sizeof m);
    plain.opacity = state.opacity();
    plain.compositionMode = state.compositionMode();
    // Of the render hints only antialiasing is kept. Images and text, which the others concern, go
    // into a picture, and that gets the whole set of hints.
    plain.antialiased = state.renderHints().testFlag(QPainter::Antialiasing) ? 1 : 0;
    return plain;
}

template<typename T>
void append(QByteArray &bytes, const T &value)
{
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

template<typename T>
void appendArray(QByteArray &bytes, const T *values, int count)
{
    // The count goes first, as takeArray() reads it: two QRectF make 4 + 2 * 32 = 68 bytes after
    // the op.
    append(bytes, qint32(count));
    bytes.append(reinterpret_cast<const char *>(values), qsizetype(sizeof(T)) * count);
}

// Reads values back in the order they were appended. It keeps pointers into the byte array, which
// must stay alive and unchanged until the reading ends. atEnd() is asked only between commands, so
// each command must take exactly the bytes its recording wrote, or all that follow are misread.
class Reader {
public:
    Reader(const QByteArray &bytes, qsizetype from)
        : m_at(bytes.constData() + from), m_end(bytes.constData() + bytes.size())
    {
    }
    bool atEnd() const { return m_at >= m_end; }
    template<typename T>
    T take()
    {
        T value;
        // Copied rather than read through a cast pointer, because the values lie unaligned: after
        // the 25 header bytes and one op byte the first state begins at offset 26.
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    // The values of an array in place (the bytes keep them; they are read as raw values).
    template<typename T>
    QList<T> takeArray()
    {
        const qint32 count = take<qint32>();
        QList<T> values(count);
        // The list gets its own aligned copy, as the painter calls need a proper array of T. The
        // void cast tells the compiler that the raw copy into a class type is meant.
        std::memcpy(static_cast<void *>(values.data()), m_at, sizeof(T) * size_t(count));
        m_at += sizeof(T) * size_t(count);
        return values;
    }

private:
    const char *m_at;
    const char *m_end;
};

// Draws a polygon as the painter call that hands it to an engine in `mode`.
template<typename Point>
void drawPolygon(QPainter &painter, const Point *points, int count, QPaintEngine::PolygonDrawMode mode)
{
    // Used both ways: to play a recorded polygon and to hand one on to the picture's painter. The
    // mode picks the call, so a convex polygon is again announced as convex and a polyline stays
    // open and unfilled.
    switch (mode) {
    case QPaintEngine::OddEvenMode:
        painter.drawPolygon(points, count, Qt::OddEvenFill);
        break;
    case QPaintEngine::WindingMode:
        painter.drawPolygon(points, count, Qt::WindingFill);
        break;
    case QPaintEngine::ConvexMode:
        painter.drawConvexPolygon(points, count);
        break;
    case QPaintEngine::PolylineMode:
        painter.drawPolyline(points, count);
        break;
    }
}

void applyPlainState(QPainter &painter, const PlainState &plain, const QTransform &base)
{
    if (plain.penStyle == Qt::NoPen) {
        painter.setPen(Qt::NoPen);
    } else {
        // Bit 2 brings back the empty brush; a brush made from the stored colour 0 would be a
        // solid one instead.
        const QBrush penBrush = plain.penCosmetic & 2 ? QBrush() : QBrush(colorOf(plain.penColor));
        QPen pen(penBrush, plain.penWidth, Qt::PenStyle(plain.penStyle), Qt::PenCapStyle(plain.penCap),
                 Qt::PenJoinStyle(plain.penJoin));
        pen.setMiterLimit(plain.penMiterLimit);
        pen.setDashOffset(plain.penDashOffset);
        pen.setCosmetic(plain.penCosmetic & 1);
        painter.setPen(pen);
    }
    const auto brushStyle = Qt::BrushStyle(plain.brushStyle);
    painter.setBrush(brushStyle == Qt::NoBrush ? QBrush() : QBrush(colorOf(plain.brushColor), brushStyle));
    painter.setBrushOrigin(QPointF(plain.brushOrigin[0], plain.brushOrigin[1]));
    painter.setBackgroundMode(Qt::BGMode(plain.backgroundMode));
    painter.setBackground(colorOf(plain.background));
    const double *m = plain.transform;
    // The recorded transform applies first, then `base`. With a recorded shift of (10, 0) and a
    // base shift of (100, 50), the point (0, 0) lands on (110, 50). setTransform replaces the
    // current transform, so successive states don't pile up.
    painter.setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]) * base);
    painter.setRenderHint(QPainter::Antialiasing, plain.antialiased != 0);
    painter.setCompositionMode(QPainter::CompositionMode(plain.compositionMode));
    // Opacity, like the composition mode, replaces the painter's own value and is not multiplied
    // with it.
    painter.setOpacity(plain.opacity);
}

// Draws plain commands with `painter`, each state given over the painter's transform on entry.
void playCommands(QPainter &painter, const QByteArray &commands, qsizetype from)
{
    // Taken before the first state is applied, as each state overwrites the painter's transform.
    const QTransform base = painter.transform();
    Reader reader(commands, from);
    while (!reader.atEnd()) {
        // The cases must read what the engine's draw methods write, in the same order and with the
        // same types.
        switch (reader.take<Op>()) {
        case Op::State:
            applyPlainState(painter, reader.take<PlainState>(), base);
            break;
        case Op::RectsF: {
            const QList<QRectF> rects = reader.takeArray<QRectF>();
            painter.drawRects(rects.constData(), int(rects.size()));
            break;
        }
        case Op::RectsI: {
            const QList<QRect> rects = reader.takeArray<QRect>();
            painter.drawRects(rects.constData(), int(rects.size()));
            break;
        }
        case Op::LinesF: {
            const QList<QLineF> lines = reader.takeArray<QLineF>();
            painter.drawLines(lines.constData(), int(lines.size()));
            break;
        }
        case Op::LinesI: {
            const QList<QLine> lines = reader.takeArray<QLine>();
            painter.drawLines(lines.constData(), int(lines.size()));
            break;
        }
        case Op::EllipseF:
            painter.drawEllipse(reader.take<QRectF>());
            break;
        case Op::EllipseI:
            painter.drawEllipse(reader.take<QRect>());
            break;
        case Op::PointsF: {
            const QList<QPointF> points = reader.takeArray<QPointF>();
            painter.drawPoints(points.constData(), int(points.size()));
            break;
        }
        case Op::PointsI: {
            const QList<QPoint> points = reader.takeArray<QPoint>();
            painter.drawPoints(points.constData(), int(points.size()));
            break;
        }
        case Op::PolygonF: {
            const auto mode = QPaintEngine::PolygonDrawMode(reader.take<qint32>());
            const QList<QPointF> points = reader.takeArray<QPointF>();
            drawPolygon(painter, points.constData(), int(points.size()), mode);
            break;
        }
        case Op::PolygonI: {
            const auto mode = QPaintEngine::PolygonDrawMode(reader.take<qint32>());
            const QList<QPoint> points = reader.takeArray<QPoint>();
            drawPolygon(painter, points.constData(), int(points.size()), mode);
            break;
        }
        case Op::Path: {
            const auto fill = Qt::FillRule(reader.take<qint32>());
            const qint32 count = reader.take<qint32>();
            QPainterPath path;
            path.setFillRule(fill);
            for (qint32 i = 0; i < count; ++i) {
                // The type and the point are taken in separate statements, which fixes the order
                // of the reads. An element takes 4 + 16 = 20 bytes.
                const auto type = QPainterPath::ElementType(reader.take<qint32>());
                const QPointF at = reader.take<QPointF>();
                if (type == QPainterPath::MoveToElement) {
                    path.moveTo(at);
                } else if (type == QPainterPath::LineToElement) {
                    // A curve is stored as three elements: the first control point, then the
                    // second and the end as data elements. All three are read here and `i` skips
                    // the extra two. A move and one curve give a count of 4: the curve is met at i
                    // = 1, 1 + 2 < 4 holds, and `i` becomes 3, the last element.
                    path.lineTo(at);
                } else if (type == QPainterPath::CurveToElement && i + 2 < count) {
                    reader.take<qint32>();
                    const QPointF second = reader.take<QPointF>();
                    reader.take<qint32>();
                    const QPointF end = reader.take<QPointF>();
                    path.cubicTo(at, second, end);
                    i += 2;
                }
            }
            painter.drawPath(path);
            break;
        }
        }
    }
}

} // namespace

// The engine behind the recorder's painter. A recording starts in plain mode, writing to
// `commands`, and may switch once to forwarding, where every call goes to `forward` and on into
// `picture`. It doesn't switch back before the next begin().
class MarkerRecorder::Engine final : public QPaintEngine {
public:
    Engine() : QPaintEngine(AllFeatures) {}

    bool begin(QPaintDevice *) override
    {
        commands.resize(0);   // the memory stays for the next recording, unless a face holds it
        // The header must have been set by now: the painter's begin() calls this, and the bytes
        // take the header as it stands.
        appendHeader(commands, header);
        forwarding = false;
        repaint = false;
        // With no last state either, the first plain command is sure to be preceded by its state,
        // so playing never depends on the pen or brush the painter came with.
        stateChanged = true;
        lastState.reset();
        return true;
    }
    bool end() override
    {
        // Ending the painter finishes the picture, whose data and size are read after the
        // recording.
        if (forwarding && forward.isActive())
            forward.end();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &changed) override
    {
        if (forwarding) {
            applyState(changed, changed.state());
            return;
        }
        // Only noted here; plain() reads the state when something is drawn. Several changes
        // between two shapes thus cost one state record at most.
        stateChanged = true;
        const DirtyFlags flags = changed.state();
        // Clearing a clip or switching clipping off leaves the commands plain; only a clip that
        // takes effect sends them on.
        const bool clipped = (flags & (DirtyClipRegion | DirtyClipPath) && changed.clipOperation() != Qt::NoClip)
                             || (flags & DirtyClipEnabled && changed.isClipEnabled());
        if (clipped || !plainPen(changed.pen()) || !plainBrush(changed.brush()) || !plainBrush(changed.backgroundBrush())) {
            // This must come before applyState(), since `forward` has no picture to paint on until
            // then. It also replays the earlier commands, which the new state must not touch.
            goForward();
            // No clip was set before (one sends the commands on): it is the one just changed.
            applyState(changed, flags & clipFlags);
        }
    }

    void drawEllipse(const QRectF &rect) override
    {
        // plain() does more than ask: it writes the state if needed and the op byte. The operands
        // must therefore follow at once, with nothing appended in between.
        if (plain(Op::EllipseF))
            append(commands, rect);
        else
            forward.drawEllipse(rect);
    }
    void drawEllipse(const QRect &rect) override
    {
        if (plain(Op::EllipseI))
            append(commands, rect);
        else
            forward.drawEllipse(rect);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (plain(Op::PolygonF)) {
            append(commands, qint32(mode));
            appendArray(commands, points, count);
        } else {
            ::drawPolygon(forward, points, count, mode);
        }
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        if (plain(Op::PolygonI)) {
            append(commands, qint32(mode));
            appendArray(commands, points, count);
        } else {
            ::drawPolygon(forward, points, count, mode);
        }
    }
    void drawPath(const QPainterPath &path) override
    {
        if (!plain(Op::Path)) {
            forward.drawPath(path);
            return;
        }
        // The fill rule and the element count go ahead of the elements, as the playing side needs
        // both before it builds the path.
        append(commands, qint32(path.fillRule()));
        append(commands, qint32(path.elementCount()));
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            append(commands, qint32(element.type));
            append(commands, QPointF(element.x, element.y));
        }
    }
    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override
    {
        // Does nothing when already forwarding; otherwise it opens the picture first, so the image
        // lands after the shapes drawn before it.
        goForward();
        forward.drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &offset) override
    {
        goForward();
        forward.drawTiledPixmap(rect, pixmap, offset);
    }
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source, Qt::ImageConversionFlags flags) override
    {
        goForward();
        forward.drawImage(rect, image, source, flags);
    }
    void drawTextItem(const QPointF &at, const QTextItem &text) override
    {
        goForward();
        // A painter draws the decorations and the opaque background of text itself, around the
        // engine's glyphs: handed on, they would be drawn twice. Such a marker is painted again
        // straight into a picture.
        if (text.renderFlags() & (QTextItem::Underline | QTextItem::Overline | QTextItem::StrikeOut)
            || state->backgroundMode() == Qt::OpaqueMode)
            repaint = true;
        // Handed on even when `repaint` is set; record() then throws this picture away and makes a
        // new one.
        forward.drawTextItem(at, text);
    }

    Header header{};
    QByteArray commands;   // after the header
    // Belongs to the latest recording only while `forwarding` is set: begin() leaves an older
    // picture here.
    QPicture picture;
    // Active from goForward() to end(). It is declared after `picture` so that it is destroyed
    // first and never outlives the device it paints on.
    QPainter forward;
    // Stays set after end(), where face() and drawing() choose by it between picture and commands.
    bool forwarding = false;
    bool repaint = false;

private:
    // Whether the next command is kept plain; its state is written before it when it changed.
    bool plain(Op op)
    {
        if (forwarding)
            return false;
        if (stateChanged) {
            stateChanged = false;
            const PlainState now = plainState(*state);
            // A state that changed and changed back, say a pen set to red and then to its old blue
            // between two shapes, compares equal and is not written again.
            if (!lastState || std::memcmp(&*lastState, &now, sizeof now) != 0) {
                append(commands, Op::State);
                append(commands, now);
                lastState = now;
            }
        }
        append(commands, op);
        return true;
    }

    // From here on every command goes on into a picture, after the plain ones so far.
    void goForward()
    {
        if (forwarding)
            return;
        // From now on `commands` is no longer added to and holds just the part before the switch;
        // the picture holds the whole.
        forwarding = true;
        picture = QPicture();
        forward.begin(&picture);
        forward.setRenderHint(QPainter::Antialiasing);
        // The new painter's transform is the identity, so the recorded transforms hold unaltered.
        // When nothing was drawn yet, the commands are only the header and nothing is played.
        playCommands(forward, commands, headerBytes);
        forward.setTransform(QTransform());
        // Brings over the full current state, including what PlainState leaves out, such as the
        // font. Later calls pass on only what changed, so anything missed here would stay wrong.
        // The clip is left to updateState().
        applyState(*state, AllDirty & ~clipFlags);
    }

    void applyState(const QPaintEngineState &s, DirtyFlags flags)
    {
        if (flags & DirtyPen)
            forward.setPen(s.pen());
        if (flags & DirtyBrush)
            forward.setBrush(s.brush());
        if (flags & DirtyBrushOrigin)
            forward.setBrushOrigin(s.brushOrigin());
        if (flags & DirtyBackground)
            forward.setBackground(s.backgroundBrush());
        if (flags & DirtyBackgroundMode)
            forward.setBackgroundMode(s.backgroundMode());
        if (flags & DirtyFont)
            forward.setFont(s.font());
        // Set before the clip below, because a painter takes a clip's shape in the coordinates in
        // force when it is set.
        if (flags & DirtyTransform)
            forward.setTransform(s.transform());
        // A painter restoring its clip clears it (no clip) and sets each part again.
        if (flags & DirtyClipRegion)
            forward.setClipRegion(s.clipRegion(), s.clipOperation());
        if (flags & DirtyClipPath)
            forward.setClipPath(s.clipPath(), s.clipOperation());
        if (flags & DirtyClipEnabled)
            forward.setClipping(s.isClipEnabled());
        if (flags & DirtyHints) {
            // Setting hints only adds them, so the old ones are cleared first. Otherwise a painter
            // with antialiasing on would keep it when the new state has it off.
            forward.setRenderHints(forward.renderHints(), false);
            forward.setRenderHints(s.renderHints(), true);
        }
        if (flags & DirtyCompositionMode)
            forward.setCompositionMode(s.compositionMode());
        if (flags & DirtyOpacity)
            forward.setOpacity(s.opacity());
    }

    static constexpr DirtyFlags clipFlags{DirtyClipRegion | DirtyClipPath | DirtyClipEnabled};
    bool stateChanged = true;
    std::optional<PlainState> lastState;
};

void MarkerDrawing::play(QPainter &painter) const
{
    // Recorded commands hold at least their header, so empty bytes mean that the drawing is a
    // picture. A drawing never filled plays an empty picture and draws nothing.
    if (m_commands.isEmpty()) {
        m_picture.play(&painter);
        return;
    }
    // As a picture plays: the painter's state as it was on entry afterwards.
    painter.save();
    playCommands(painter, m_commands, headerBytes);
    painter.restore();
}

MarkerRecorder::MarkerRecorder() : m_engine(std::make_unique<Engine>()) {}

MarkerRecorder::~MarkerRecorder() = default;

void MarkerRecorder::record(const std::function<void(QPainter &, const QRectF &)> &paint, const QSizeF &size,
                            double devicePixelRatio)
{
    const QRectF box(QPointF(0, 0), size);
    // Set before begin(), which writes it into the bytes. The pixel ratio goes only there: it
    // tells recordings apart but doesn't scale what is painted.
    m_engine->header = {devicePixelRatio, size.width(), size.height(), 'C'};
    // One painter for every recording: each begins it afresh.
    m_painter.begin(this);
    m_painter.setRenderHint(QPainter::Antialiasing);
    paint(m_painter, box);
    // Ends the recording, and with it the painter on the engine's picture, before that picture is
    // replaced or read.
    m_painter.end();
    // `paint` runs a second time here, so it must draw the same on each call. The text that set
    // `repaint` also set `forwarding`, so face() and drawing() will take this new picture.
    if (m_engine->repaint) {
        m_engine->picture = QPicture();
        QPainter painter(&m_engine->picture);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, box);
    }
}

QByteArray MarkerRecorder::face() const
{
    if (!m_engine->forwarding)
        return m_engine->commands;
    const QPicture &picture = m_engine->picture;
    Header header = m_engine->header;
    // The engine's header keeps 'C'. The different last header byte keeps a picture's face from
    // ever equalling one made of commands.
    header.kind = 'P';
    QByteArray face;
    face.reserve(headerBytes + picture.size());
    appendHeader(face, header);
    face.append(picture.data(), picture.size());
    return face;
}

MarkerDrawing MarkerRecorder::drawing() const
{
    MarkerDrawing drawing;
    if (m_engine->forwarding)
        drawing.m_picture = m_engine->picture;
    else
        drawing.m_commands = m_engine->commands;
    return drawing;
}

QPaintEngine *MarkerRecorder::paintEngine() const
{
    return m_engine.get();
}

int MarkerRecorder::metric(PaintDeviceMetric metric) const
{
    // Whatever a picture answers, so text is laid out as it would be for one; asked once, as a
    // painter asks on every begin.
    static const std::array<int, PdmDevicePixelRatioScaled + 1> answers = [] {
        // Indexed by the metric itself, hence the one extra place; entries below PdmWidth stay
        // zero and are not handed out.
        std::array<int, PdmDevicePixelRatioScaled + 1> all{};
        for (int m = PdmWidth; m <= PdmDevicePixelRatioScaled; ++m)
            all[size_t(m)] = pictureMetric(PaintDeviceMetric(m));
        return all;
    }();
    if (metric >= PdmWidth && metric <= PdmDevicePixelRatioScaled)
        return answers[size_t(metric)];
    return QPaintDevice::metric(metric);
}

int MarkerRecorder::pictureMetric(PaintDeviceMetric metric)
{
    // metric() is protected in QPicture, so the values come through its public getters. An empty
    // picture will do, as only its answers as a device are wanted.
    static const QPicture picture;
    switch (metric) {
    case PdmWidth:
        return picture.width();
    case PdmHeight:
        return picture.height();
    case PdmWidthMM:
        return picture.widthMM();
    case PdmHeightMM:
        return picture.heightMM();
    case PdmNumColors:
        return picture.colorCount();
    case PdmDepth:
        return picture.depth();
    case PdmDpiX:
        return picture.logicalDpiX();
    case PdmDpiY:
        return picture.logicalDpiY();
    case PdmPhysicalDpiX:
        return picture.physicalDpiX();
    case PdmPhysicalDpiY:
        return picture.physicalDpiY();
    case PdmDevicePixelRatio:
        return int(picture.devicePixelRatio());
    case PdmDevicePixelRatioScaled:
        // Qt passes this metric as an integer in fixed point: a ratio of 1 is given as 65536.
        return int(picture.devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
}
