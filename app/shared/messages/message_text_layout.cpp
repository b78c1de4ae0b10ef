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
    if (m_layout && width == m_laidOutWidth && scale == m_laidOutScale)
        return;
    if (!m_layout || scale != m_laidOutScale) {
        m_layout.reset(newMessageLayout(messageTextShownForm(m_text), messageTextFont(m_px, m_weight)));
        m_layout->setCacheEnabled(true);
    }
    m_size = wrapAt(*m_layout, width);
    m_laidOutWidth = width;
    m_laidOutScale = scale;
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
