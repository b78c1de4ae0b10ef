#include "shared/widgets/velkaro_text.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextLine>
#include <QVariantAnimation>

#include <cmath>
#include <optional>

namespace {

constexpr qreal unbounded = 1e6;

qreal lineHeightOf(const VelkaroTextStyle &style, const QFontMetricsF &metrics)
{
    if (style.lineHeight > 0)
        return style.lineHeight * style.size * VelkaroTheme::textScale();
    return metrics.height();
}

// Whether `line` has a right-to-left character or an explicit direction mark.
bool needsBidi(const QString &line)
{
    for (const QChar c : line) {
        if (c.unicode() < 0x0590)
            continue;
        switch (c.direction()) {
        case QChar::DirR: case QChar::DirAL: case QChar::DirAN:
        case QChar::DirRLE: case QChar::DirRLO: case QChar::DirLRE: case QChar::DirLRO: case QChar::DirPDF:
        case QChar::DirRLI: case QChar::DirLRI: case QChar::DirFSI: case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

VelkaroText::Style VelkaroText::inkStyle(qreal size, int weight, qreal opacity, qreal letterSpacing)
{
    return [=](const QWidget *context) {
        return VelkaroTextStyle{size, weight, letterSpacing, VelkaroTheme::inkAt(context, opacity)};
    };
}

VelkaroText::VelkaroText(QWidget *parent) : VelkaroText(QString(), &VelkaroTheme::bodyMedium, parent) {}

VelkaroText::VelkaroText(const QString &text, Style style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(std::move(style))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VelkaroText::setText(const QString &text)
{
    if (text == m_text)
        return;
    if (m_change != TextChange::Jump && isVisible() && !m_text.isEmpty()) {
        if (m_changeRun == nullptr) {
            m_changeRun = new QVariantAnimation(this);
            m_changeRun->setStartValue(0.0);
            m_changeRun->setEndValue(1.0);
            m_changeRun->setEasingCurve(QEasingCurve::Linear);
            connect(m_changeRun, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
            connect(m_changeRun, &QVariantAnimation::finished, this, [this] {
                m_previous.clear();
                update();
            });
        }
        m_previous = m_text;
        m_changeRun->stop();
        m_changeRun->setDuration(VelkaroTheme::animationMs(m_changeDuration));
        m_changeRun->start();
    }
    m_text = text;
    invalidate();
}

void VelkaroText::setTextChange(TextChange change, std::chrono::milliseconds duration, qreal riseFraction)
{
    m_change = change;
    m_changeDuration = duration;
    m_riseFraction = riseFraction;
}

void VelkaroText::setTextStyle(Style style)
{
    m_style = std::move(style);
    invalidate();
}

VelkaroTextStyle VelkaroText::textStyle() const
{
    return m_style ? m_style(this) : VelkaroTheme::bodyMedium(this);
}

void VelkaroText::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    // A box layout caps a Fixed item at its one-line size hint, whatever its height for its
    // width says: wrapped text may grow to its lines.
    policy.setVerticalPolicy(wrap ? QSizePolicy::Minimum : QSizePolicy::Fixed);
    setSizePolicy(policy);
    invalidate();
}

void VelkaroText::setMaxLines(int lines)
{
    m_maxLines = qMax(0, lines);
    invalidate();
}

void VelkaroText::setElide(bool elide)
{
    m_elide = elide;
    for (CachedLayout &cached : m_cached)
        cached.width = -1;
    update();
}

void VelkaroText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void VelkaroText::invalidate()
{
    for (CachedLayout &cached : m_cached)
        cached.width = -1;
    updateGeometry();
    update();
}

VelkaroText::CachedLayout &VelkaroText::cachedOf(const QString &content, qreal width) const
{
    // The style is read every time: a theme or text scale change shows in its font.
    const VelkaroTextStyle style = textStyle();
    const QFont font = style.font();
    const qreal lineHeight = lineHeightOf(style, QFontMetricsF(font));
    const CachedLayout *natural = nullptr;
    for (CachedLayout &cached : m_cached) {
        if (cached.lineHeight != lineHeight || cached.text != content || cached.font != font)
            continue;
        if (cached.width == width)
            return cached;
        if (cached.width == unbounded)
            natural = &cached;
    }
    // The natural layout (the size hints') stays while the same text is laid out at another
    // width: a new width evicts the other slot.
    int index = m_nextCached;
    if (natural == &m_cached[index])
        index = (index + 1) % 2;
    m_nextCached = (index + 1) % 2;
    CachedLayout &slot = m_cached[index];
    // A text whose natural lines all fit the width is laid out there as it is unbounded: the
    // natural layout and its shaped lines serve without measuring and shaping it again (a
    // page laid out at a new width asks every label for its height there). Wrapped text keeps
    // a pixel of room, so a line that just fits is never broken where the natural one is not.
    const qreal room = m_wrap && m_maxLines != 1 ? 1.0 : -0.01;
    if (natural != nullptr && !natural->layout.truncated && natural->layout.size.width() <= width - room) {
        slot.layout = natural->layout;
        slot.shaped = natural->shaped;
    } else {
        slot.layout = measure(content, width, font, lineHeight);
        slot.shaped = {};
    }
    slot.text = content;
    slot.width = width;
    slot.font = font;
    slot.lineHeight = lineHeight;
    return slot;
}

VelkaroText::Layout VelkaroText::measure(const QString &content, qreal width, const QFont &font, qreal lineHeight) const
{
    const QFontMetricsF metrics(font);
    const qreal baseline = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    Layout result;

    // `measured`: the line's width when already measured (shaping a line is most of the cost).
    auto place = [&](const QString &line, int index, std::optional<qreal> measured = std::nullopt) {
        const qreal advance = measured ? *measured : metrics.horizontalAdvance(line);
        result.lines.append({line, QPointF(0, index * lineHeight + baseline)});
        result.advances.append(advance);
        result.size.setWidth(qMax(result.size.width(), advance));
    };

    if (!m_wrap || m_maxLines == 1) {
        QString line = content;
        line.replace(u'\n', u' ');
        const qreal advance = metrics.horizontalAdvance(line);
        if (advance <= width + 0.01) {
            place(line, 0, advance);
        } else {
            result.truncated = true;
            if (m_elide)
                place(metrics.elidedText(line, Qt::ElideRight, width), 0);
            else
                place(line, 0, advance);
        }
        result.size.setHeight(lineHeight);
        return result;
    }

    QString text = content;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int index = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++index) {
        line.setLineWidth(width);
        const bool last = m_maxLines > 0 && index == m_maxLines - 1;
        const int end = line.textStart() + line.textLength();
        if (last && end < text.size()) {
            // The rest of the text in one line, cut at the width.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            result.truncated = true;
            place(m_elide ? metrics.elidedText(rest, Qt::ElideRight, width) : rest, index);
            ++index;
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        place(part, index);
    }
    layout.endLayout();
    result.size.setHeight(qMax(1, index) * lineHeight);
    return result;
}

QSize VelkaroText::sizeHint() const
{
    const QSizeF natural = layoutFor(unbounded).size;
    return QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
}

QSize VelkaroText::minimumSizeHint() const
{
    const QSizeF natural = layoutFor(unbounded).size;
    const QFontMetricsF metrics(currentFont());
    // A cut line keeps at least its ellipsis.
    return QSize(int(std::ceil(qMin(natural.width(), metrics.horizontalAdvance(QStringLiteral("M…"))))),
                 int(std::ceil(layoutFor(unbounded).size.height())));
}

int VelkaroText::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).size.height()));
}

bool VelkaroText::isTruncated() const
{
    return layoutFor(width()).truncated;
}

void VelkaroText::paintEvent(QPaintEvent *)
{
    const bool changing = m_changeRun != nullptr && m_changeRun->state() == QAbstractAnimation::Running;
    if (m_text.isEmpty() && !changing)
        return;
    const VelkaroTextStyle style = textStyle();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(style.font());
    painter.setPen(style.resolvedColor(this));
    painter.setClipRect(rect());
    if (!changing) {
        drawText(painter, m_text, 1, 0);
        return;
    }
    // The new text comes as the old one goes, both evenly over the change's time.
    const qreal in = m_changeRun->currentValue().toReal();
    const qreal rise = m_change == TextChange::Rise ? m_riseFraction * height() : 0;
    drawText(painter, m_previous, 1 - in, rise * in);
    drawText(painter, m_text, in, rise * (1 - in));
}

void VelkaroText::drawText(QPainter &painter, const QString &text, qreal opacity, qreal offsetY) const
{
    if (text.isEmpty() || opacity <= 0)
        return;
    CachedLayout &cached = cachedOf(text, width());
    const Layout &layout = cached.layout;
    ShapedLines &shaped = cached.shaped;
    const int dpi = painter.device()->logicalDpiY();
    if (!shaped.valid || shaped.dpi != dpi || shaped.direction != painter.layoutDirection() || shaped.font != painter.font())
        shaped = shapeLines(layout, painter);
    painter.setOpacity(opacity);

    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter)
        top = (height() - layout.size.height()) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = height() - layout.size.height();
    top += offsetY;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const auto &[line, origin] = layout.lines[i];
        const qreal lineWidth = layout.advances[i];
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width() - lineWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width() - lineWidth;
        if (shaped.asText) {
            painter.drawText(QPointF(x, top + origin.y()), line);
            continue;
        }
        // QPainter::drawText starts a line at its x cut to Qt's fixed-point unit (1/64 px, as
        // QFixed::fromReal cuts) before the transform scales it: so do the runs, or text lands
        // a subpixel apart.
        const QPointF at(int(x * 64) / 64.0, top + origin.y());
        for (const QGlyphRun &run : shaped.runs[i])
            painter.drawGlyphRun(at, run);
    }
}

VelkaroText::ShapedLines VelkaroText::shapeLines(const Layout &layout, const QPainter &painter)
{
    ShapedLines shaped;
    shaped.font = painter.font();
    shaped.dpi = painter.device()->logicalDpiY();
    shaped.direction = painter.layoutDirection();
    shaped.valid = true;
    // A text with right-to-left parts, or laid right to left, keeps Qt's own drawing: the
    // runs of a bidirectional line do not always land where drawText puts them.
    shaped.asText = shaped.direction == Qt::RightToLeft;
    for (qsizetype i = 0; i < layout.lines.size() && !shaped.asText; ++i)
        shaped.asText = needsBidi(layout.lines[i].first);
    if (shaped.asText)
        return shaped;
    // Shaped as QPainter::drawText shapes a line: the whole line in the painter's font and
    // direction, unwrapped, laid from its left edge.
    QTextOption option;
    option.setTextDirection(shaped.direction);
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    QList<QList<QGlyphRun>> runs;
    runs.reserve(layout.lines.size());
    for (const auto &[line, origin] : layout.lines) {
        QTextLayout shaper(line, shaped.font);
        shaper.setTextOption(option);
        shaper.beginLayout();
        QTextLine textLine = shaper.createLine();
        if (textLine.isValid())
            textLine.setLineWidth(unbounded);
        shaper.endLayout();
        QList<QGlyphRun> lineRuns = textLine.isValid() ? textLine.glyphRuns() : QList<QGlyphRun>();
        const qreal baseline = textLine.isValid() ? textLine.ascent() : 0;
        for (QGlyphRun &run : lineRuns) {
            QList<QPointF> positions = run.positions();
            for (QPointF &position : positions)
                position.ry() -= baseline;
            run.setPositions(positions);
        }
        runs.append(std::move(lineRuns));
    }
    shaped.runs = std::move(runs);
    return shaped;
}

void showSubtitle(VelkaroText *&view, const std::optional<QString> &subtitle, QBoxLayout *column)
{
    if (!subtitle) {
        delete std::exchange(view, nullptr);
        return;
    }
    if (view == nullptr) {
        view = new VelkaroText(QString(), &VelkaroTheme::bodySmall, column->parentWidget());
        view->setObjectName(QStringLiteral("subtitle"));
        column->addWidget(view);
    }
    view->setText(*subtitle);
}
