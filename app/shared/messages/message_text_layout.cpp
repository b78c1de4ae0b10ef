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

void MessageTextLayout::layOut(qreal width)
{
    const qreal scale = VelkaroTheme::textScale();
    if (m_layout && width == m_laidOutWidth && scale == m_laidOutScale)
        return;
    if (!m_layout || scale != m_laidOutScale) {
        m_layout = std::make_unique<QTextLayout>(messageTextShownForm(m_text), messageTextFont(m_px, m_weight));
        QTextOption option;
        // A long address or number breaks inside itself rather than leaving the bubble.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        m_layout->setCacheEnabled(true);
    }
    qreal y = 0;
    qreal widest = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout->endLayout();
    if (m_layout->lineCount() == 0)
        y = QFontMetricsF(m_layout->font()).height();
    m_size = QSizeF(std::ceil(widest), std::ceil(y));
    m_laidOutWidth = width;
    m_laidOutScale = scale;
}

QSizeF MessageTextLayout::sizeAt(qreal width)
{
    layOut(width);
    return m_size;
}

qreal MessageTextLayout::naturalWidth()
{
    const qreal scale = VelkaroTheme::textScale();
    if (m_natural < 0 || m_naturalScale != scale) {
        const QFontMetricsF metrics(messageTextFont(m_px, m_weight));
        qreal widest = 0;
        for (const QStringView line : QStringView(m_text).split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
        m_natural = std::ceil(widest);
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
