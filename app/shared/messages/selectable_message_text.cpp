#include "shared/messages/selectable_message_text.h"

#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QMenu *messageTextMenu(QWidget *parent, const MessageTextLayout &text, std::function<void()> copy,
                       std::function<void()> selectAll)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(u"messageTextMenu"_s);
    QAction *copyAction = menu->addAction(localizedText(u"copy", u"Copy"_s), menu, std::move(copy));
    copyAction->setObjectName(u"copyAction"_s);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(text.hasSelection());
    menu->addSeparator();
    QAction *all = menu->addAction(localizedText(u"selectAll", u"Select All"_s), menu, std::move(selectAll));
    all->setObjectName(u"selectAllAction"_s);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text.text().isEmpty());
    return menu;
}

void copyMessageSelection(const MessageTextLayout &text, bool primary)
{
    if (!text.hasSelection())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!primary)
        clipboard->setText(text.selectedText());
    else if (clipboard->supportsSelection())
        clipboard->setText(text.selectedText(), QClipboard::Selection);
}

SelectableMessageText::SelectableMessageText(const QString &text, qreal px, int weight, QColor ink, QWidget *parent)
    : QWidget(parent), m_layout(text, px, weight), m_ink(ink)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    setSelectable(true);
}

void SelectableMessageText::setText(const QString &text)
{
    if (text == m_layout.text())
        return;
    m_layout = MessageTextLayout(text, m_layout.pixelSize(), m_layout.weight());
    forgetPicture();
    m_dragging = false;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SelectableMessageText::setSelectable(bool selectable)
{
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    if (selectable) {
        setCursor(Qt::IBeamCursor);
    } else {
        unsetCursor();
        clearSelection();
    }
}

void SelectableMessageText::setSelection(int start, int length)
{
    m_layout.setSelection(start, start + length);
    update();
}

void SelectableMessageText::selectAll()
{
    m_layout.selectAll();
    update();
}

void SelectableMessageText::clearSelection()
{
    if (!m_layout.hasSelection())
        return;
    m_layout.clearSelection();
    update();
}

void SelectableMessageText::copy() const
{
    copyMessageSelection(m_layout);
}

QMenu *SelectableMessageText::createContextMenu(QWidget *parent)
{
    QPointer<SelectableMessageText> self(this);
    const auto copyIfThere = [self] {
        if (self)
            self->copy();
    };
    const auto selectAllIfThere = [self] {
        if (self)
            self->selectAll();
    };
    return messageTextMenu(parent, m_layout, copyIfThere, selectAllIfThere);
}

QSize SelectableMessageText::textSizeAt(int width)
{
    return m_layout.sizeAt(width).toSize();
}

int SelectableMessageText::heightForWidth(int width) const
{
    return int(m_layout.sizeAt(width).height());
}

QSize SelectableMessageText::sizeHint() const
{
    // As a wrapping label: as wide as the text up to about 80 characters, then it wraps.
    const QFontMetricsF metrics(m_layout.font());
    const int width = int(m_layout.widthUpTo(std::min(int(metrics.averageCharWidth() * 80), maximumWidth())));
    return QSize(width, heightForWidth(width));
}

QSize SelectableMessageText::minimumSizeHint() const
{
    // As a wrapping label: as narrow as its longest word, and as high as its lines unwrapped.
    // A layout that places it asks its height for the width it gives; wrapping the text at its
    // narrowest only to answer this would lay out a column of single words for nothing.
    return m_layout.narrowestSize();
}

int SelectableMessageText::shownWidth() const
{
    return m_wrapWidth > 0 ? m_wrapWidth : width();
}

// A measure at another width may have come between the paint and the press.
int SelectableMessageText::hitPosition(QPointF point)
{
    m_layout.layOutAt(shownWidth());
    return m_layout.cursorAt(point);
}

int SelectableMessageText::hitCharacter(QPointF point)
{
    m_layout.layOutAt(shownWidth());
    return m_layout.characterAt(point);
}

void SelectableMessageText::setWrapWidth(int width)
{
    if (width == m_wrapWidth)
        return;
    m_wrapWidth = width;
    update();
}

void SelectableMessageText::setOpaqueBackdrop(std::optional<QColor> colour)
{
    if (colour && colour->alpha() != 255)
        colour.reset();
    if (colour == m_backdrop)
        return;
    m_backdrop = colour;
    forgetPicture();
    update();
}

void SelectableMessageText::forgetPicture()
{
    m_picture = QImage();
    m_pictureKey = {};
    m_paintedDirectly = {};
}

bool SelectableMessageText::paintFromPicture(QPainter &painter)
{
    if (!m_backdrop || m_layout.hasSelection())
        return false;
    // Only into the window, where the bubble beneath has been drawn on the page: a grab of
    // the bubble alone, or an effect's picture of it, has nothing (or something else) there.
    const QImage::Format format = VelkaroPaint::windowPictureFormat(painter, this);
    if (format == QImage::Format_Invalid)
        return false;
    const qreal ratio = painter.deviceTransform().m11();
    const PictureKey key{size() * int(ratio), ratio, format, shownWidth(), VelkaroTheme::textScale()};
    if (m_picture.isNull() || m_pictureKey != key) {
        m_picture = QImage();
        // A text painted once (a bubble scrolled into view and gone again) is drawn as it
        // stands; one painted again as it was is kept.
        if (m_paintedDirectly != key) {
            m_paintedDirectly = key;
            return false;
        }
        // Drawn as the window would draw it: the same glyphs blended over the same colour.
        m_picture = QImage(key.pixels, format);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(*m_backdrop);
        QPainter picture(&m_picture);
        m_layout.draw(picture, QPointF(0, 0), m_ink, palette());
        m_pictureKey = key;
    }
    painter.drawImage(QPoint(0, 0), m_picture);
    return true;
}

void SelectableMessageText::paintEvent(QPaintEvent *)
{
    m_layout.layOutAt(shownWidth());
    QPainter painter(this);
    if (paintFromPicture(painter))
        return;
    m_layout.draw(painter, QPointF(0, 0), m_ink, palette());
}

void SelectableMessageText::mousePressEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int at = hitPosition(event->position());
    m_layout.setSelection(event->modifiers() & Qt::ShiftModifier ? m_layout.anchor() : at, at);
    m_dragging = true;
    update();
}

void SelectableMessageText::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_layout.setSelection(m_layout.anchor(), hitPosition(event->position()));
    update();
}

void SelectableMessageText::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    copyMessageSelection(m_layout, true);
}

void SelectableMessageText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_layout.selectWordAt(hitCharacter(event->position()));
    m_dragging = false;
    update();
}

void SelectableMessageText::keyPressEvent(QKeyEvent *event)
{
    if (m_selectable && event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectableMessageText::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        event->ignore();
        return;
    }
    QMenu *menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SelectableMessageText::focusOutEvent(QFocusEvent *event)
{
    // The context menu and a switch of windows keep the selection for the copy that follows.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void SelectableMessageText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The application font follows the text scale: the layout is made again at the next measure.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::PaletteChange)
        forgetPicture();
}
