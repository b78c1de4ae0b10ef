// A message's text laid out once per width and text size, with the part a reader selected in it.
// Painted chat rows and the selectable text widget share it, so every chat wraps, selects and
// copies a message the same way. The selection is kept as character positions: a new width or
// text size moves it with its characters.
//
// Layouts ask a widget for its size at several widths (its preferred, its narrowest, the one it
// gets), each more than once: the last few sizes are kept, and a size at another width wraps the
// one layout there (its text shaped once); drawing and hit-testing lay it out at their own width
// first, so what is drawn is never the lines of a measure.
#pragma once

#include <QFont>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>

class QPainter;
class QPalette;
class QTextLayout;

class MessageTextLayout {
public:
    // `px` and `weight` go through the theme's text styles, so the text scale reaches the text.
    explicit MessageTextLayout(QString text = {}, qreal px = 16, int weight = 400);
    ~MessageTextLayout();
    MessageTextLayout(MessageTextLayout &&) noexcept;
    MessageTextLayout &operator=(MessageTextLayout &&) noexcept;

    const QString &text() const { return m_text; }
    qreal pixelSize() const { return m_px; }
    int weight() const { return m_weight; }
    // The font at the text scale in force.
    QFont font() const;

    // The text wrapped at `width`: the height of its lines and the width of the widest.
    QSizeF sizeAt(qreal width);
    // The same, and the text laid out at `width` for `draw` and the positions below.
    QSizeF layOutAt(qreal width);
    // The width of the widest line when nothing wraps.
    qreal naturalWidth() { return naturalSize().width(); }
    // The text when nothing wraps: the width of its widest line and the height of its lines.
    QSizeF naturalSize();
    // The narrowest width that still keeps every word whole.
    qreal minimumWidth();
    // The natural width, or `cap` when the text is wider than that: from one layout at `cap`,
    // which a text that fits there keeps for its lines (a bubble sized to its text is then
    // measured and drawn from the one layout).
    qreal widthUpTo(qreal cap);
    // As narrow as the longest word, and as high as the lines unwrapped (a wrapping label's
    // smallest size), from the layout as it stands where that tells it.
    QSize narrowestSize();

    // The character position nearest `point` (relative to the text's top left) in the text as
    // last laid out.
    int cursorAt(QPointF point) const;
    // The character under `point` (a double-click's word is the word of that character).
    int characterAt(QPointF point) const;

    void setSelection(int anchor, int position);
    // The word (or the run of spaces or the sign) around `position`.
    void selectWordAt(int position);
    void selectAll() { setSelection(0, int(m_text.size())); }
    void clearSelection() { m_anchor = m_position = 0; }
    bool hasSelection() const { return m_anchor != m_position; }
    int selectionStart() const { return std::min(m_anchor, m_position); }
    int selectionEnd() const { return std::max(m_anchor, m_position); }
    int anchor() const { return m_anchor; }
    QString selectedText() const;

    // Paints the text as last laid out with its top left at `origin`, in `ink`, the selection in
    // the palette's highlight.
    void draw(QPainter &painter, QPointF origin, const QColor &ink, const QPalette &palette) const;

private:
    struct Measured {
        qreal width = -1;
        qreal scale = -1;
        QSizeF size;
    };
    void layOut(qreal width);
    const Measured *measured(qreal width, qreal scale) const;
    void keepMeasured(qreal width, qreal scale, QSizeF size);
    int positionAt(QPointF point, int edge) const;

    QString m_text;
    qreal m_px;
    int m_weight;
    std::unique_ptr<QTextLayout> m_layout;
    qreal m_laidOutWidth = -1;
    qreal m_laidOutScale = -1;
    QSizeF m_size;
    // Whether the lines as laid out broke anywhere but at the text's own line breaks.
    bool m_wrapped = false;
    int m_textLines = 1;
    QSizeF m_natural{-1, -1};
    qreal m_naturalScale = -1;
    int m_anchor = 0;
    int m_position = 0;
    std::array<Measured, 4> m_measured;
    int m_nextMeasured = 0;
};
