// The kit's text: a label drawn in one of the theme's text styles.
//
// Text is always plain: what a backend or a user wrote is shown as it stands, never read as
// markup. The style is a theme role evaluated whenever the text lays out or paints, so a
// change of theme or text size (Qt's PaletteChange and FontChange, which lay it out and paint
// it again) restyles it with nothing stored on the widget.
#pragma once

#include "shared/widgets/velkaro_theme.h"

#include <QFont>
#include <QGlyphRun>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class VelkaroText : public QWidget {
    Q_OBJECT

public:
    using Style = std::function<VelkaroTextStyle(const QWidget *context)>;
    // The kit's font at `size` and `weight` in the ink of the widget's theme at `opacity`.
    static Style inkStyle(qreal size, int weight, qreal opacity = 1, qreal letterSpacing = 0);

    explicit VelkaroText(QWidget *parent = nullptr);
    VelkaroText(const QString &text, Style style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextStyle(Style style);
    // The style as it stands at this widget now.
    VelkaroTextStyle textStyle() const;
    // The font the text is drawn in now (the style's size × the text scale).
    QFont currentFont() const { return textStyle().font(); }

    // Lines wrap at word boundaries (else the text stays on one line).
    void setWordWrap(bool wrap);
    // At most `lines` lines (0: any number); the last one ends in an ellipsis when cut.
    void setMaxLines(int lines);
    // Cut text ends in "…" (the default) or is clipped at the edge.
    void setElide(bool elide);
    void setAlignment(Qt::Alignment alignment);

    // How a new text replaces the shown one while the view is on screen: at once (the default),
    // by a cross-fade, or rising into place (the new text fades in from `riseFraction` of its
    // height below while the old one fades out downwards).
    enum class TextChange { Jump, CrossFade, Rise };
    void setTextChange(TextChange change, std::chrono::milliseconds duration, qreal riseFraction = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

    // Whether the text as laid out at the current width was cut.
    bool isTruncated() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        QList<QPair<QString, QPointF>> lines;   // text of each drawn line and its origin
        QList<qreal> advances;                  // each line's width
        QSizeF size;
        bool truncated = false;
    };
    // The lines of a layout shaped once for the painter's font: painting glyph runs skips
    // Qt's itemizing and shaping of every line on every paint.
    struct ShapedLines {
        QFont font;                             // the painter's font, resolved for its device
        int dpi = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool valid = false;
        bool asText = false;                    // drawn as text, line by line (see shapeLines)
        QList<QList<QGlyphRun>> runs;           // each line's runs, from the start of its baseline
    };
    // A laid-out text with what it was laid out for: a layout pass asks for the same text at the
    // same width many times (size hints, heights for widths, the paint).
    struct CachedLayout {
        QString text;
        qreal width = -1;
        QFont font;
        qreal lineHeight = 0;
        Layout layout;
        ShapedLines shaped;
    };
    Layout layoutFor(qreal width) const { return layoutOf(m_text, width); }
    Layout layoutOf(const QString &text, qreal width) const { return cachedOf(text, width).layout; }
    CachedLayout &cachedOf(const QString &text, qreal width) const;
    static ShapedLines shapeLines(const Layout &layout, const QPainter &painter);
    void drawText(QPainter &painter, const QString &text, qreal opacity, qreal offsetY) const;
    void invalidate();
    Layout measure(const QString &text, qreal width, const QFont &font, qreal lineHeight) const;

    QString m_text;
    Style m_style;
    bool m_wrap = false;
    int m_maxLines = 0;
    bool m_elide = true;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    TextChange m_change = TextChange::Jump;
    std::chrono::milliseconds m_changeDuration{0};
    qreal m_riseFraction = 0;
    QString m_previous;                          // the text leaving while a change runs
    class QVariantAnimation *m_changeRun = nullptr;
    // The two widths asked most: unbounded (the hints) and the widget's own.
    mutable CachedLayout m_cached[2];
    mutable int m_nextCached = 0;
};

class QBoxLayout;

// The second line of a row or header: `subtitle` in `bodySmall` at the end of `column` (the
// view made on first use, named "subtitle"), or no view at all without a subtitle.
void showSubtitle(VelkaroText *&view, const std::optional<QString> &subtitle, QBoxLayout *column);
