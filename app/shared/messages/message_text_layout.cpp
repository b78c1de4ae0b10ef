#include "shared/messages/message_text_layout.h"

#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Line breaks become line separators, which a layout keeps in one paragraph: one character
// for one, so positions in the shown text are positions in the message.
QString messageTextShownForm(QString text)
{
    for (QChar &c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    return text;
}

QFont messageTextFont(qreal px, int weight)
{
    VelkaroTextStyle style;
    style.size = px;
    style.weight = weight;
    return style.font();
}

} // namespace

MessageTextLayout::MessageTextLayout(QString text, qreal px, int weight)
    : m_text(std::move(text)), m_px(px), m_weight(weight)
{
}

MessageTextLayout::~MessageTextLayout() = default;

QFont MessageTextLayout::font() const
{
    return messageTextFont(m_px, m_weight);
}
MessageTextLayout::MessageTextLayout(MessageTextLayout &&) noexcept = default;
MessageTextLayout &MessageTextLayout::operator=(MessageTextLayout &&) noexcept = default;

namespace {

// Wider than any line: a layout wrapped at it keeps each line whole.
constexpr qreal unwrappedWidth = 1 << 24;

QTextLayout *newMessageLayout(const QString &shownText, const QFont &font)
{
    auto *layout = new QTextLayout(shownText, font);
    QTextOption option;
    // A long address or number breaks inside itself rather than leaving the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    return layout;
}

// Wraps `layout` at `width`: the height of its lines and the width of the widest.
QSizeF wrapAt(QTextLayout &layout, qreal width)
{
    qreal y = 0;
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (layout.lineCount() == 0)
        y = QFontMetricsF(layout.font()).height();
    return QSizeF(std::ceil(widest), std::ceil(y));
}

} // namespace

void MessageTextLayout::layOut(qreal width)
{
    const qreal scale = VelkaroTheme::textScale();
    if (m_layout && scale == m_laidOutScale) {
        if (width == m_laidOutWidth)
            return;
        // Lines that broke only at the text's own line breaks are the lines at any width as
        // wide as the widest of them: wrapping again would give the same lines.
        if (!m_wrapped && width >= m_size.width()) {
            m_laidOutWidth = width;
            return;
        }
    }
    if (!m_layout || scale != m_laidOutScale) {
        const QString shown = messageTextShownForm(m_text);
        m_textLines = int(shown.count(QChar::LineSeparator)) + 1;
        m_layout.reset(newMessageLayout(shown, messageTextFont(m_px, m_weight)));
        m_layout->setCacheEnabled(true);
    }
    m_size = wrapAt(*m_layout, width);
    m_laidOutWidth = width;
    m_laidOutScale = scale;
    m_wrapped = m_layout->lineCount() > m_textLines;
    // Nothing wrapped: these are the lines of the text unwrapped.
    if (!m_wrapped) {
        m_natural = m_size;
        m_naturalScale = scale;
    }
    keepMeasured(width, scale, m_size);
}

const MessageTextLayout::Measured *MessageTextLayout::measured(qreal width, qreal scale) const
{
    for (const Measured &entry : m_measured) {
        if (entry.width == width && entry.scale == scale)
            return &entry;
    }
    return nullptr;
}

void MessageTextLayout::keepMeasured(qreal width, qreal scale, QSizeF size)
{
    if (measured(width, scale))
        return;
    m_measured[m_nextMeasured] = {width, scale, size};
    m_nextMeasured = (m_nextMeasured + 1) % int(m_measured.size());
}

QSizeF MessageTextLayout::sizeAt(qreal width)
{
    const qreal scale = VelkaroTheme::textScale();
    if (const Measured *known = measured(width, scale))
        return known->size;
    // As wide as the text unwrapped or wider: its lines unwrapped.
    if (m_naturalScale == scale && m_natural.width() >= 0 && width >= m_natural.width())
        return m_natural;
    // The one layout is wrapped at this width too: its text is shaped once, and wrapping it
    // again is a matter of line breaks. Whoever draws or hit-tests lays it out at its own
    // width first (`layOutAt`), which re-wraps it when a measure came between.
    return layOutAt(width);
}

QSizeF MessageTextLayout::layOutAt(qreal width)
{
    layOut(width);
    return m_size;
}

QSizeF MessageTextLayout::naturalSize()
{
    const qreal scale = VelkaroTheme::textScale();
    if (m_natural.width() < 0 || m_naturalScale != scale) {
        // The one layout, wrapped nowhere: its widest line, from the text shaped once.
        m_natural = layOutAt(unwrappedWidth);
        m_naturalScale = scale;
    }
    return m_natural;
}

qreal MessageTextLayout::widthUpTo(qreal cap)
{
    const qreal scale = VelkaroTheme::textScale();
    if (m_naturalScale != scale || m_natural.width() < 0) {
        layOutAt(cap);
        // Wrapped at `cap`: the text unwrapped is wider than that.
        if (m_wrapped)
            return cap;
    }
    return std::min(m_natural.width(), cap);
}

QSize MessageTextLayout::narrowestSize()
{
    const qreal scale = VelkaroTheme::textScale();
    if (m_layout && m_laidOutScale == scale && m_wrapped && m_textLines == 1
        && (m_naturalScale != scale || m_natural.width() < 0)) {
        // One paragraph wrapped: unwrapped it is one line, wider than any word, as high as the
        // tallest ascent and deepest descent of the lines it wrapped into.
        qreal ascent = 0;
        qreal descent = 0;
        qreal leading = 0;
        bool withLeading = false;
        for (int n = 0; n < m_layout->lineCount(); ++n) {
            const QTextLine line = m_layout->lineAt(n);
            ascent = std::max(ascent, line.ascent());
            descent = std::max(descent, line.descent());
            leading = std::max(leading, line.leading());
            withLeading = withLeading || line.leadingIncluded();
        }
        const qreal height = std::ceil(ascent + descent + (withLeading ? leading : 0));
        return QSize(std::max(1, int(std::ceil(m_layout->minimumWidth()))), int(height));
    }
    const QSizeF natural = naturalSize();
    return QSize(std::min(int(natural.width()), std::max(1, int(minimumWidth()))), int(natural.height()));
}

qreal MessageTextLayout::minimumWidth()
{
    if (!m_layout)
        layOut(naturalWidth());
    return std::ceil(m_layout->minimumWidth());
}

int MessageTextLayout::cursorAt(QPointF point) const
{
    return positionAt(point, QTextLine::CursorBetweenCharacters);
}

int MessageTextLayout::characterAt(QPointF point) const
{
    return positionAt(point, QTextLine::CursorOnCharacter);
}

int MessageTextLayout::positionAt(QPointF point, int edge) const
{
    if (!m_layout || m_layout->lineCount() == 0)
        return 0;
    if (point.y() < 0)
        return 0;
    for (int n = 0; n < m_layout->lineCount(); ++n) {
        const QTextLine line = m_layout->lineAt(n);
        if (point.y() < line.y() + line.height())
            return line.xToCursor(point.x(), QTextLine::CursorPosition(edge));
    }
    return int(m_text.size());
}

void MessageTextLayout::setSelection(int anchor, int position)
{
    const int size = int(m_text.size());
    m_anchor = std::clamp(anchor, 0, size);
    m_position = std::clamp(position, 0, size);
}

void MessageTextLayout::selectWordAt(int position)
{
    const int size = int(m_text.size());
    if (size == 0)
        return;
    position = std::clamp(position, 0, size);
    // Past the last character: the last character's word.
    position = std::min(position, size - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, m_text);
    finder.setPosition(position);
    const int start = finder.isAtBoundary() ? position : int(finder.toPreviousBoundary());
    finder.setPosition(position);
    const int end = int(finder.toNextBoundary());
    setSelection(std::max(0, start), end < 0 ? size : end);
}

QString MessageTextLayout::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void MessageTextLayout::draw(QPainter &painter, QPointF origin, const QColor &ink, const QPalette &palette) const
{
    if (!m_layout)
        return;
    painter.save();
    painter.setPen(ink);
    QList<QTextLayout::FormatRange> selections;
    if (hasSelection()) {
        QTextLayout::FormatRange range;
        range.start = selectionStart();
        range.length = selectionEnd() - selectionStart();
        range.format.setBackground(palette.brush(QPalette::Highlight));
        range.format.setForeground(palette.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    m_layout->draw(&painter, origin, selections);
    painter.restore();
}
