// A message's text in a chat bubble: wrapped and painted from one layout per width, and
// selectable the way a selectable label is. A press and drag selects, a double-click selects a
// word, Ctrl+A all of it; Ctrl+C and the context menu's "Copy" put the selection on the
// clipboard. A press elsewhere (the text losing the focus) clears the selection. Screen readers
// read the text as the widget's accessible name.
#pragma once

#include "shared/messages/message_text_layout.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

// The menu every chat's message text opens on a right click: "Copy" (off without a selection)
// and "Select All".
QMenu *messageTextMenu(QWidget *parent, const MessageTextLayout &text, std::function<void()> copy,
                       std::function<void()> selectAll);
// Puts the selection of `text` on the clipboard (nothing without one); `Selection` is the
// primary selection a release leaves where the system has one.
void copyMessageSelection(const MessageTextLayout &text, bool primary = false);

class SelectableMessageText final : public QWidget {
    Q_OBJECT

public:
    SelectableMessageText(const QString &text, qreal px, int weight, QColor ink, QWidget *parent = nullptr);

    QString text() const { return m_layout.text(); }
    // Another text in the same size and weight (a recycled bubble); the selection is cleared.
    void setText(const QString &text);
    QColor ink() const { return m_ink; }
    // A text that only shows (a document's name on its card) takes no press and no focus.
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }

    QString selectedText() const { return m_layout.selectedText(); }
    bool hasSelectedText() const { return m_layout.hasSelection(); }
    // Characters from `start`, `length` of them, as QLabel::setSelection.
    void setSelection(int start, int length);
    void selectAll();
    void clearSelection();
    void copy() const;

    // The menu a right click opens: "Copy" (the selection; off without one) and "Select All".
    QMenu *createContextMenu(QWidget *parent);

    // The text's size at `width` (the widest line, the lines' height), for rows that place it.
    QSize textSizeAt(int width);
    int naturalWidth() { return int(m_layout.naturalWidth()); }
    // A painted row that sizes the text to its widest line wraps it at the width it measured
    // (0: the widget's own width).
    void setWrapWidth(int width);
    // What the window has drawn under the text before it (the inside of a bubble on the page):
    // one opaque colour. Over it, the text is drawn once into a picture on that colour and
    // copied on the window's later repaints (a chat scrolled through repaints every bubble in
    // view, and blending each glyph is most of that). A selection, or a paint anywhere else
    // than into the window (a grab, an effect's picture), draws the text as it stands.
    void setOpaqueBackdrop(std::optional<QColor> colour);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int shownWidth() const;
    bool paintFromPicture(QPainter &painter);
    void forgetPicture();
    int hitPosition(QPointF point);
    int hitCharacter(QPointF point);

    // Laid out again only for a new width or text size, so measuring is const as Qt asks.
    mutable MessageTextLayout m_layout;
    QColor m_ink;
    bool m_selectable = true;
    bool m_dragging = false;
    int m_wrapWidth = 0;
    // What a picture of the text is drawn for: its pixels, format, wrap width and text scale.
    struct PictureKey {
        QSize pixels;
        qreal ratio = 0;
        QImage::Format format = QImage::Format_Invalid;
        int width = 0;
        qreal scale = 0;
        bool operator==(const PictureKey &) const = default;
    };
    std::optional<QColor> m_backdrop;
    QImage m_picture;   // the text on the backdrop (null: none yet)
    PictureKey m_pictureKey;
    PictureKey m_paintedDirectly;   // the last paint that drew the text as it stands
};
