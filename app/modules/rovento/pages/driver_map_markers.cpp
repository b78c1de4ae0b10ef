#include "modules/rovento/pages/driver_map_markers.h"

#include "modules/rovento/pages/driver_map_icons.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace DriverMapMarkers {

namespace {

const QColor markerClusterIssueRed{0xD3, 0x2F, 0x2F};
const QColor markerAmber{0xFF, 0xC1, 0x07};
const QColor markerRouteEndGreen{0x4C, 0xAF, 0x50};
const QColor markerOwnBidFill{0xE6, 0xF9, 0xED};
const QColor markerOwnBidInk{0x1A, 0x7A, 0x35};
const QColor markerDotFrom{0x00, 0x7A, 0xFF};
const QColor markerDotTo{0x00, 0x51, 0xD5};

// A Gaussian-like blur of a filled path, built from rings of the path stroked wider and
// fainter: painted markers are drawn once per list, so a few strokes cost nothing per frame.
void paintSoftPath(QPainter &painter, const QPainterPath &path, QColor colour, qreal sigma)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const int rings = 4;
    for (int i = rings; i >= 1; --i) {
        QColor ring = colour;
        ring.setAlphaF(colour.alphaF() / (rings + 1));
        painter.setPen(QPen(ring, 2 * sigma * i / rings, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

void paintBlueDot(QPainter &painter, const QRectF &circle)
{
    paintSoftPath(painter, [&circle] {
        QPainterPath glow;
        glow.addEllipse(circle);
        return glow;
    }(), QColor(0x00, 0x7A, 0xFF, 0x40), 4);
    QLinearGradient gradient(circle.topLeft(), circle.topRight());
    gradient.setColorAt(0, markerDotFrom);
    gradient.setColorAt(1, markerDotTo);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(circle);
}

// The bodies pins keep (see `paintKeptBody`): an auction's label with its shadow, the same with
// an own bid, and a cluster's shadow.
enum KeptFace { auctionLabelFace, ownBidLabelFace, clusterShadowFace };

// What every pin of one face paints first (its shadow, and an auction's label), drawn once per
// face, box and pixel ratio and then copied: blurring the shadow from its pieces again for each
// of a few hundred pins made the first frame of a market cost tens of milliseconds. The copy is
// exact where the box lies on whole device pixels of a clear picture, which is how the map
// paints its markers; anywhere else the body is painted in place.
void paintKeptBody(QPainter &painter, const QRectF &box, int face, const std::function<void(QPainter &)> &paint)
{
    const QTransform &device = painter.deviceTransform();
    const qreal ratio = device.m11();
    const QPointF origin = device.map(box.topLeft());
    const bool exact = device.type() <= QTransform::TxScale && ratio == device.m22() && ratio > 0
                       && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1
                       && origin == QPointF(std::round(origin.x()), std::round(origin.y()));
    if (!exact) {
        paint(painter);
        return;
    }
    struct Body {
        int face;
        qreal ratio;
        QSizeF size;
        QImage image;
    };
    static QList<Body> bodies;
    auto found = std::find_if(bodies.begin(), bodies.end(), [&](const Body &body) {
        return body.face == face && body.ratio == ratio && body.size == box.size();
    });
    if (found == bodies.end()) {
        const QSize pixels = (box.size() * ratio).toSize().expandedTo({1, 1});
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        {
            QPainter body(&image);
            body.setRenderHints(painter.renderHints());
            body.translate(-box.topLeft());
            paint(body);
        }
        bodies.append({face, ratio, box.size(), std::move(image)});
        found = std::prev(bodies.end());
    }
    painter.drawImage(box.topLeft(), found->image);
}

// The words of pins, as size in pixels and weight: an auction's price and its second line, and
// a cluster's count.
struct WordsStyle {
    qreal px;
    int weight;
};
constexpr WordsStyle priceWords{13, 800};
constexpr WordsStyle secondLineWords{10, 600};
constexpr WordsStyle countWords{17, 800};

// The size of the font of `px` that makes words `advance` wide at `px` fit `width`, to half of
// `px` at most, rounded down to a step of half a pixel: in the exact fit a market's prices took
// two dozen sizes, in steps they take a few. Rounded down, never above the exact fit, and less
// than a step below it.
constexpr qreal fittedSizeStep = 0.5;

qreal fittedSize(qreal px, qreal width, qreal advance)
{
    const qreal exact = px * width / advance;
    return std::max(std::floor(exact / fittedSizeStep) * fittedSizeStep, px / 2);
}

// A line of words laid out as drawText lays out one line (the same engine options, a line as
// long as the words run) in `font` for `device` (none: the screen). Kept per words, font and
// resolution: shaping the words is most of measuring and drawing them, a pin's words are
// measured in the font they are then drawn in, and a market's pins repeat theirs (the same
// countdown and bids on many of them). The line stays valid until the next call.
QTextLine keptLine(const QString &text, const QFont &font, const QPaintDevice *device)
{
    // The font as asked for (its resolution apart): its key as a string costs more to build
    // than finding the line.
    struct Key {
        QString text;
        QFont font;
        int dpi;
        bool operator==(const Key &other) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key, size_t seed = 0) const { return qHashMulti(seed, key.text, key.font, key.dpi); }
    };
    // Per thread, as fonts are: a font's face is resolved for the thread that measures it.
    thread_local std::unordered_map<Key, std::unique_ptr<QTextLayout>, KeyHash> kept;
    Key key{text, font, device ? device->logicalDpiY() : -1};
    auto found = kept.find(key);
    if (found == kept.end()) {
        // Bounded: a market of a few hundred pins stays, a day of refreshes does not pile up.
        if (kept.size() >= 4096)
            kept.clear();
        auto layout = std::make_unique<QTextLayout>(text, font, device);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        found = kept.emplace(std::move(key), std::move(layout)).first;
    }
    return found->second->lineAt(0);
}

// The metrics of `font` as text is measured on `device` (none: the screen).
QFontMetricsF metricsOn(const QFont &font, const QPaintDevice *device)
{
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

// Words a pin lays out itself: one line, read left to right (anything else goes to drawText).
bool plainLine(const QString &text)
{
    return !text.isEmpty() && !text.contains(u'\n') && !text.contains(u'\t') && !text.contains(QChar::LineSeparator)
           && !text.contains(u'\r') && !text.isRightToLeft();
}

// A character whose glyph a face draws the same wherever it stands, apart from kerning with
// its neighbours: no joining, marks, reordering or right-to-left runs. Digits, the signs of
// money and a countdown's letters are.
bool unshapedCharacter(QChar c)
{
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
        return true;
    if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
        return false;
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDF:
    case QChar::DirPDI:
    case QChar::DirNSM:
        return false;
    default:
        break;
    }
    return c.unicode() < 0x0250 || (c.unicode() >= 0x20A0 && c.unicode() <= 0x20CF) || c.unicode() == 0x00B7;
}

// A face's glyphs for a few characters, their advances and the kerning of every pair of them,
// in 64ths of a pixel as text layout counts them: read once from one laid-out line holding each
// pair, so a pin's words are measured and drawn by adding up instead of shaping each of them.
// Usable only where that line shaped one glyph per character of one font and its pairs add up
// to its advance; otherwise words go to text layout as before.
struct PlainFace {
    QString characters;
    std::array<qint8, 0x0250> latinSlots;   // the slot of each character below U+0250, or -1
    QString refused;                        // characters that made it unusable when added
    bool usable = false;
    QRawFont rawFont;
    QList<quint32> glyphs;   // per character
    QList<int> advances;     // per character
    QList<int> kerning;      // per pair: first * count + second
    qreal ascent = 0;
    qreal descent = 0;

    // The character's place in `characters`, or -1.
    qsizetype slot(QChar c) const
    {
        return c.unicode() < latinSlots.size() ? latinSlots[c.unicode()] : characters.indexOf(c);
    }
    // Whether every character of `text` is one of this face's.
    bool holds(const QString &text) const
    {
        return std::all_of(text.cbegin(), text.cend(), [this](QChar c) { return slot(c) >= 0; });
    }
    // The advance of `text`, whose characters it holds, in 64ths of a pixel.
    int advanceOf(const QString &text) const
    {
        const qsizetype count = characters.size();
        int total = 0;
        qsizetype previous = -1;
        for (const QChar c : text) {
            const qsizetype at = slot(c);
            if (previous >= 0)
                total += kerning.at(previous * count + at);
            total += advances.at(at);
            previous = at;
        }
        return total;
    }
};

constexpr int fixedUnits = 64;

int toFixed(qreal value)
{
    return int(std::lround(value * fixedUnits));
}

PlainFace measuredFace(const QString &characters, const QFont &font, const QPaintDevice *device)
{
    PlainFace face;
    face.characters = characters;
    face.latinSlots.fill(-1);
    const qsizetype count = characters.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (characters.at(i).unicode() < face.latinSlots.size())
            face.latinSlots[characters.at(i).unicode()] = qint8(i);
    }
    if (count == 0)
        return face;
    QString pairs;
    pairs.reserve(2 * count * count);
    for (const QChar first : characters) {
        for (const QChar second : characters) {
            pairs += first;
            pairs += second;
        }
    }
    QTextLayout layout(pairs, font, device);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != pairs.size())
        return face;
    const QList<quint32> indexes = runs.first().glyphIndexes();
    const QList<QPointF> positions = runs.first().positions();
    const QFontMetricsF metrics = metricsOn(font, device);
    constexpr quint32 noGlyph = std::numeric_limits<quint32>::max();
    face.glyphs.fill(noGlyph, count);
    face.advances.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        face.advances[i] = toFixed(metrics.horizontalAdvance(QString(characters.at(i))));
    face.kerning.fill(INT_MIN, count * count);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const qsizetype at = i % 2 == 0 ? i / 2 / count : i / 2 % count;
        if (face.glyphs.at(at) == noGlyph)
            face.glyphs[at] = indexes.at(i);
        else if (indexes.at(i) != face.glyphs.at(at))
            return face;
        if (i + 1 == pairs.size())
            break;
        const qsizetype next = (i + 1) % 2 == 0 ? (i + 1) / 2 / count : (i + 1) / 2 % count;
        const int kerning = toFixed(positions.at(i + 1).x() - positions.at(i).x()) - face.advances.at(at);
        int &kept = face.kerning[at * count + next];
        // A pair kerned differently in two places is shaped by more than its pair.
        if (kept != INT_MIN && kept != kerning)
            return face;
        kept = kerning;
    }
    if (std::find(face.kerning.cbegin(), face.kerning.cend(), INT_MIN) != face.kerning.cend()
        || face.advanceOf(pairs) != toFixed(line.horizontalAdvance()))
        return face;
    face.rawFont = runs.first().rawFont();
    face.ascent = line.ascent();
    face.descent = line.descent();
    face.usable = true;
    return face;
}

// The measured face of `font` on `device` (none: the screen) that holds the characters of
// `text`, measured now where it is not yet (with those it held before), or null where `text`
// needs text layout. Kept per font and resolution; valid until the next call.
const PlainFace *plainFace(const QString &text, const QFont &font, const QPaintDevice *device)
{
    // Such characters make a plain line of themselves (no breaks, tabs or right-to-left runs).
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), unshapedCharacter) || text.back().isSpace())
        return nullptr;
    struct Key {
        QFont font;
        int dpi;
        bool operator==(const Key &other) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key, size_t seed = 0) const { return qHashMulti(seed, key.font, key.dpi); }
    };
    thread_local std::unordered_map<Key, PlainFace, KeyHash> kept;
    Key key{font, device ? device->logicalDpiY() : -1};
    auto found = kept.find(key);
    if (found != kept.end() && found->second.holds(text))
        return found->second.usable ? &found->second : nullptr;
    if (found != kept.end() && std::any_of(text.cbegin(), text.cend(), [&](QChar c) { return found->second.refused.contains(c); }))
        return nullptr;
    QString characters = found != kept.end() ? found->second.characters : QString();
    for (const QChar c : text) {
        if (!characters.contains(c))
            characters += c;
    }
    // Each pair is laid out once: a face of many characters is left to text layout.
    constexpr qsizetype mostCharacters = 40;
    if (characters.size() > mostCharacters)
        return nullptr;
    if (found == kept.end()) {
        if (kept.size() >= 256)
            kept.clear();
        found = kept.emplace(std::move(key), PlainFace()).first;
    }
    PlainFace measured = measuredFace(characters, font, device);
    // Words whose characters shape together (a ligature, say) are laid out; the face stays as
    // it was for the others.
    if (!measured.usable && found->second.usable) {
        for (const QChar c : text) {
            if (found->second.slot(c) < 0 && !found->second.refused.contains(c))
                found->second.refused += c;
        }
        return nullptr;
    }
    found->second = std::move(measured);
    return found->second.usable ? &found->second : nullptr;
}

// The advance of `text` in `font` for `device`, as QFontMetricsF measures it there.
qreal keptAdvance(const QString &text, const QFont &font, const QPaintDevice *device)
{
    if (const PlainFace *face = plainFace(text, font, device))
        return qreal(face->advanceOf(text)) / fixedUnits;
    if (!plainLine(text))
        return metricsOn(font, device).horizontalAdvance(text);
    return keptLine(text, font, device).horizontalAdvance();
}

// A pin's line of words at its font (see `fittedFont`), with that font's line height and the
// words' advance in it.
struct FittedWords {
    QFont font;
    qreal height = 0;
    qreal advance = 0;   // of the text in `font`
};

// The words `text` at `px`, `weight` and `width`, measured for `device` (none: the screen).
// Answers are kept: a market's pins repeat their words (the same countdown and bids), and a
// font made anew at a shrunk size looks its face up again at its first measure. Each answer is
// what measuring them here and now gives; it stays valid until the next call.
const FittedWords &fittedWords(const QString &text, qreal px, int weight, qreal width, const QPaintDevice *device)
{
    struct Key {
        QString text;
        qreal px;
        int weight;
        qreal width;
        qreal scale;
        int dpi;
        bool operator==(const Key &other) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &key, size_t seed = 0) const
        {
            return qHashMulti(seed, key.text, key.px, key.weight, key.width, key.scale, key.dpi);
        }
    };
    thread_local std::unordered_map<Key, FittedWords, KeyHash> kept;
    Key key{text, px, weight, width, VelkaroTheme::textScale(), device ? device->logicalDpiY() : -1};
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    if (kept.size() >= 2048)
        kept.clear();
    FittedWords words;
    words.font = VelkaroTheme::font(px, weight);
    // Most pins' words do not fit at their full size: measured there, not laid out to be kept.
    const PlainFace *face = plainFace(text, words.font, device);
    words.advance = face ? qreal(face->advanceOf(text)) / fixedUnits : metricsOn(words.font, device).horizontalAdvance(text);
    if (words.advance > width && words.advance > 0) {
        // Glyphs' advances are rounded to the pixel grid at each size, so words are not quite
        // as wide as their size: a step lower while they still overflow.
        qreal size = fittedSize(px, width, words.advance);
        words.font = VelkaroTheme::font(size, weight);
        words.advance = keptAdvance(text, words.font, device);
        while (words.advance > width && size > px / 2) {
            size = std::max(size - fittedSizeStep, px / 2);
            words.font = VelkaroTheme::font(size, weight);
            words.advance = keptAdvance(text, words.font, device);
        }
    }
    words.height = metricsOn(words.font, device).height();
    return kept.emplace(std::move(key), std::move(words)).first->second;
}

// Whether a value in device pixels lies on the grid of 64ths that text layout places glyphs on:
// there, glyphs placed from added-up advances land where a laid-out line puts them.
bool onFixedGrid(qreal value)
{
    return value * fixedUnits == std::round(value * fixedUnits);
}

// Draws a line of `text` whose face is measured (see `PlainFace`) from its glyphs, where and as
// a laid-out line of it would be drawn: its start and baseline put on the grid of 64ths as a
// line puts them, each glyph after the advances and kerning before it. False, drawing nothing,
// where it is not such a line or the painter is turned or placed between the grid's steps.
bool drawPlainLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font)
{
    const QTransform &device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !onFixedGrid(device.dx()) || !onFixedGrid(device.dy()))
        return false;
    const PlainFace *face = plainFace(text, font, painter.device());
    if (face == nullptr)
        return false;
    const int advance = face->advanceOf(text);
    const qreal width = qreal(advance) / fixedUnits;
    const qreal height = face->ascent + face->descent;
    const qreal top = box.y() + (box.height() - height) / 2;
    const bool cut = !box.contains(QRectF(box.x() + (box.width() - width) / 2, top, width, height));
    // As a line is drawn: its origin cut to the grid (toward zero), the baseline its ascent below.
    const QPointF origin(box.x() + (box.width() - width) / 2, top);
    const int x = int(origin.x() * fixedUnits);
    const int baseline = int(origin.y() * fixedUnits) + toFixed(face->ascent);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    const qsizetype count = face->characters.size();
    int at = 0;
    qsizetype previous = -1;
    for (const QChar c : text) {
        const qsizetype slot = face->slot(c);
        if (previous >= 0)
            at += face->kerning.at(previous * count + slot);
        glyphs.append(face->glyphs.at(slot));
        positions.append(QPointF(qreal(at) / fixedUnits, 0));
        at += face->advances.at(slot);
        previous = slot;
    }
    QGlyphRun run;
    run.setRawFont(face->rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    if (cut) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    painter.drawGlyphRun(QPointF(qreal(x) / fixedUnits, qreal(baseline) / fixedUnits), run);
    if (cut)
        painter.restore();
    return true;
}

// Draws `text` in `font` centred in `box`, as setFont(font) and drawText(box, Qt::AlignCenter,
// text) draw a line of words: laid out the same way, at the same place, cut to `box` where it
// overflows it; the laid-out line is the one its measure kept.
void drawCentredLine(QPainter &painter, const QRectF &box, const QString &text, const QFont &font)
{
    painter.setFont(font);
    // As drawText reads it: a painter's direction left to the words is theirs.
    const Qt::LayoutDirection direction = painter.layoutDirection() == Qt::LayoutDirectionAuto
                                              ? (text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight)
                                              : painter.layoutDirection();
    if (!plainLine(text) || direction != Qt::LeftToRight) {
        painter.drawText(box, Qt::AlignCenter, text);
        return;
    }
    if (painter.pen().style() == Qt::NoPen)
        return;
    if (drawPlainLine(painter, box, text, font))
        return;
    const QTextLine line = keptLine(text, font, painter.device());
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    const qreal top = box.y() + (box.height() - height) / 2;
    const bool cut = !box.contains(QRectF(box.x() + (box.width() - width) / 2, top, width, height));
    if (cut) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(box.x() + (box.width() - line.horizontalAdvance()) / 2, top));
    if (cut)
        painter.restore();
}

MapMarker plainMarker(const LatLng &point, QSizeF size)
{
    MapMarker marker;
    marker.point = point;
    marker.size = size;
    marker.hitTestable = false;
    return marker;
}

} // namespace

QFont fittedFont(const QString &text, qreal px, int weight, qreal width)
{
    return fittedWords(text, px, weight, width, nullptr).font;
}

qreal wordsAdvance(const QString &text, const QFont &font)
{
    return keptAdvance(text, font, nullptr);
}

PinFacePreparation::PinFacePreparation(qreal devicePixelRatio) : m_ratio(devicePixelRatio)
{
    // The characters each kind of words is written with: a price in the money of the moment,
    // and a countdown with its bids (or, beside an own bid's tick, a price again).
    m_sample = MapPins::auctionPinLook(QJsonObject{{"order_total", 1234567.89}, {"total_bids", 90}}, u"0h 0m 0s"_s);
    const QString digits = u"0123456789"_s;
    const QString priceCharacters = m_sample.price + digits;
    const QString lineCharacters = m_sample.secondLine + m_sample.price + digits;
    const qreal scale = VelkaroTheme::textScale();
    // One face per size in whole pixels: a font asked for in a fraction of a pixel is drawn by
    // the face of the nearest whole one, so the sizes between share it.
    QSet<std::pair<int, int>> faces;
    for (const auto &[style, characters] : {std::pair{priceWords, priceCharacters}, std::pair{secondLineWords, lineCharacters}}) {
        for (qreal size = style.px; size >= style.px / 2; size -= fittedSizeStep) {
            // Every size is measured: each is a font of its own to the measures it keeps.
            const std::pair face{style.weight, qRound(size * scale)};
            m_words.append({VelkaroTheme::font(size, style.weight), characters, !faces.contains(face)});
            faces.insert(face);
        }
    }
    // A cluster holds at most so many orders, so its count is always drawn at the size that
    // count fits in.
    const QString largestCount = QString::number(MapPins::maxClusteredOrders);
    m_words.append({fittedFont(largestCount, countWords.px, countWords.weight, 40), digits});
    m_baseline = countWords.px * scale;
}

bool PinFacePreparation::prepareNext()
{
    // Held, so their faces and the glyphs made for them stay loaded.
    thread_local QList<QFont> prepared;
    if (m_next == 0)
        prepared.clear();
    if (m_next < m_words.size()) {
        // Drawn as a sheet of the map draws pins: the same kind of picture, ratio and
        // antialiasing, at each quarter of a device pixel the words may begin on (glyphs are
        // made per position).
        const Words &words = m_words[m_next++];
        const qreal width = metricsOn(words.font, nullptr).horizontalAdvance(words.characters);
        QImage scratch((QSizeF(width + 2, m_baseline * 2) * m_ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        scratch.setDevicePixelRatio(m_ratio);
        if (words.drawn) {
            QPainter painter(&scratch);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::black);
            painter.setFont(words.font);
            for (int quarter = 0; quarter < 4; ++quarter)
                painter.drawText(QPointF(quarter / (4 * m_ratio), m_baseline), words.characters);
        }
        // The advances and kerning pins measure and draw their words by, on such a sheet.
        (void)plainFace(words.characters, words.font, &scratch);
        prepared.append(words.font);
        return true;
    }
    if (m_next > m_words.size())
        return false;
    ++m_next;
    // The bodies pins copy (an auction's label with and without an own bid, a cluster's
    // shadow), made here once for each face, as a sheet's cell draws them.
    MapPins::AuctionPinLook ownBid = m_sample;
    ownBid.ownBid = true;
    MapPins::ClusterPinLook cluster;
    cluster.count = 2;
    const QList<MapMarker> pins{auctionPin(QString(), {}, m_sample), auctionPin(QString(), {}, ownBid),
                                clusterPin(0, {}, cluster, true)};
    QImage cell((clusterPinSize.expandedTo(auctionPinSize) * m_ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    cell.setDevicePixelRatio(m_ratio);
    for (const MapMarker &pin : pins) {
        cell.fill(Qt::transparent);
        QPainter cellPainter(&cell);
        cellPainter.setRenderHint(QPainter::Antialiasing);
        pin.paint(cellPainter, QRectF(QPointF(0, 0), pin.size));
    }
    return false;
}

void paintPinPointer(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath path;
    path.moveTo(box.left() + w / 2, box.top());
    path.lineTo(box.left() + w / 2 - 4, box.top() + 0.6 * h);
    path.lineTo(box.left() + w / 2 + 4, box.top() + 0.6 * h);
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftPath(painter, path.translated(0, 1), QColor(0, 0, 0, 51), 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

void paintSolidTriangle(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const QPointF top(box.left() + box.width() / 2, box.top());
    const QPointF right = box.bottomRight();
    const QPointF left = box.bottomLeft();
    const auto towards = [](QPointF from, QPointF to, qreal distance) {
        const QPointF d = to - from;
        const qreal length = std::hypot(d.x(), d.y());
        return length > 0 ? from + d * (std::min(distance, length / 2) / length) : from;
    };
    QPainterPath path;
    path.moveTo(towards(top, right, 4));
    path.lineTo(towards(right, top, 4));
    path.quadTo(right, towards(right, left, 4));
    path.lineTo(towards(left, right, 4));
    path.quadTo(left, towards(left, top, 4));
    path.lineTo(towards(top, left, 4));
    path.quadTo(top, towards(top, right, 4));
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glow = colour;
    glow.setAlphaF(0.45);
    paintSoftPath(painter, path, glow, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path);
    painter.restore();
}

MapMarker auctionPin(const QString &auctionId, const LatLng &point, const MapPins::AuctionPinLook &look)
{
    MapMarker marker;
    marker.key = u"auction_"_s + auctionId;
    marker.point = point;
    marker.size = auctionPinSize;
    // The map keeps the picture while the pin's words stay (a refresh brings a new list).
    marker.look = look.price + u'\n' + look.secondLine + (look.ownBid ? u"\nown bid"_s : QString());
    marker.paint = [look](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Room for the own-bid badge, which overlaps the label's corner by 5 px.
        const QRectF label(box.left() + 4, box.top() + 7, box.width() - 12, box.height() - 14);
        paintKeptBody(painter, box, look.ownBid ? ownBidLabelFace : auctionLabelFace, [&](QPainter &body) {
            paintBoxShadow(body, label, 20, QColor(0, 0, 0, 40), {0, 2}, 6);
            body.setBrush(look.ownBid ? markerOwnBidFill : QColor(Qt::white));
            body.setPen(look.ownBid ? QPen(AccentColors::systemGreen, 1.5) : Qt::NoPen);
            VelkaroPaint::drawRoundedRect(body, label, 20, 20);
        });

        const QRectF text = label.adjusted(8, 3, -8, -3);
        const QPaintDevice *device = painter.device();
        const FittedWords price = fittedWords(look.price, priceWords.px, priceWords.weight, text.width(), device);
        const FittedWords line = fittedWords(look.secondLine, secondLineWords.px, secondLineWords.weight,
                                             text.width() - (look.ownBid ? 14 : 0), device);
        const qreal priceHeight = price.height;
        const qreal lineHeight = line.height;
        const qreal top = text.center().y() - (priceHeight + lineHeight) / 2;

        painter.setPen(look.ownBid ? markerOwnBidInk : QColor(Qt::black));
        drawCentredLine(painter, QRectF(text.left(), top, text.width(), priceHeight), look.price, price.font);

        QRectF second(text.left(), top + priceHeight, text.width(), lineHeight);
        const QColor lineColour = look.ownBid ? AccentColors::systemGreen : QColor(0x8E, 0x8E, 0x93);
        if (look.ownBid) {
            // The own bid's tick stands before its words, so it needs their width.
            const qreal textWidth = line.advance;
            const qreal start = second.center().x() - (textWidth + 13) / 2;
            paintIcon(painter, QRectF(start, second.top(), 11, lineHeight), VelkaroIcons::checkCircle, 11, lineColour);
            second = QRectF(start + 13, second.top(), textWidth, lineHeight);
        }
        painter.setPen(lineColour);
        drawCentredLine(painter, second, look.secondLine, line.font);

        if (look.ownBid) {
            const QRectF badge(label.right() - 9, label.top() - 5, 14, 14);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AccentColors::systemGreen);
            painter.drawEllipse(badge);
            paintIcon(painter, badge, VelkaroIcons::check, 10, Qt::white);
        }
    };
    return marker;
}

MapMarker clusterPin(qsizetype index, const LatLng &point, const MapPins::ClusterPinLook &look, bool light)
{
    MapMarker marker;
    marker.key = u"cluster_"_s + QString::number(index);
    marker.point = point;
    marker.size = clusterPinSize;
    marker.look = u"%1%2%3%4"_s.arg(look.count)
                      .arg(look.issue ? u" issue"_s : QString(), look.taken ? u" taken"_s : QString(),
                           light ? u" light"_s : u" dark"_s);
    marker.paint = [look, light](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle, the gap and the pointer stand centred in the box as one column.
        const qreal columnHeight = 48 + 2 + 8;
        const QRectF circle(box.center().x() - 24, box.center().y() - columnHeight / 2, 48, 48);
        const QColor fill = look.issue ? markerClusterIssueRed : VelkaroTheme::ink(light);
        const QColor number = look.issue ? QColor(Qt::white) : VelkaroTheme::ink(!light);
        paintKeptBody(painter, box, clusterShadowFace,
                      [&](QPainter &body) { paintBoxShadow(body, circle, 24, QColor(0, 0, 0, 50), {0, 3}, 8); });
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        painter.setPen(number);
        const QString count = QString::number(look.count);
        drawCentredLine(painter, circle, count, fittedWords(count, countWords.px, countWords.weight, 40, painter.device()).font);
        if (look.taken) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(markerClusterIssueRed);
            VelkaroPaint::drawRoundedRect(painter, QRectF(circle.center().x() - 26, circle.center().y() - 2, 52, 4), 2,
                                          2);
        }
        if (look.issue) {
            const QRectF badge(circle.right() - 14, circle.top() - 6, 20, 20);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AccentColors::systemRed);
            painter.drawEllipse(badge);
            paintIcon(painter, badge, DriverMapIcons::priorityHigh, 13, Qt::white);
        }
        paintPinPointer(painter, QRectF(circle.center().x() - 6, circle.bottom() + 2, 12, 8), fill);
    };
    return marker;
}

MapMarker positionDot(const LatLng &point)
{
    MapMarker marker = plainMarker(point, {18, 18});
    marker.key = u"position"_s;
    marker.look = u"blue dot"_s;
    marker.paint = [](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintBlueDot(painter, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)));
    };
    return marker;
}

MapMarker routeStart(const LatLng &point)
{
    MapMarker marker = plainMarker(point, {22, 22});
    marker.key = u"route_start"_s;
    marker.look = u"blue dot"_s;
    marker.paint = [](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintBlueDot(painter, box.adjusted(2, 2, -2, -2));
    };
    return marker;
}

MapMarker routePickup(const LatLng &point)
{
    MapMarker marker = plainMarker(point, {22, 22});
    marker.key = u"route_pickup"_s;
    marker.look = u"amber triangle"_s;
    marker.paint = [](QPainter &painter, const QRectF &box) { paintSolidTriangle(painter, box.adjusted(2, 2, -2, -2), markerAmber); };
    return marker;
}

MapMarker routeEnd(const LatLng &point)
{
    MapMarker marker = plainMarker(point, {20, 20});
    marker.key = u"route_end"_s;
    marker.look = u"green square"_s;
    marker.paint = [](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(markerRouteEndGreen);
        VelkaroPaint::drawRoundedRect(painter, box, 4, 4);
    };
    return marker;
}

} // namespace DriverMapMarkers
