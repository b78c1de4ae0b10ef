// Step 2 of the product editor: up to five pictures per variant, added from the camera or the
// user's pictures, removed with their cross and put in order by dragging (a long press picks a
// picture up; dropped on another it lands just before it, dropped on the add tile it goes last).
#include "modules/ravevidi/products/product_editor.h"

#include "modules/ravevidi/products/product_icons.h"
#include "modules/ravevidi/products/product_image_view.h"
#include "modules/ravevidi/products/product_views.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QAbstractButton>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace ProductViews;

namespace ProductEditorSteps {

namespace {

// Side of each square cell in the grid, picture tile and add tile alike. The picture, the remove
// button, the drag pixmap and its hot spot are all laid out from it, so changing it moves them
// together.
constexpr int tileSide = 110;
const QString dragFormat = u"application/x-penvira-product-image"_s;

// What a drag carries: the editor, the variant and the picture's position. Drops are taken
// only from the same editor and variant.
struct DragPayload {
    // The editor's address, used purely as a number to compare. It is never turned back into a
    // pointer, so a payload cannot lead to an editor that has gone.
    quintptr editor = 0;
    // The variant's handle from variantHandle(), not its position in the list. The default -1
    // marks a payload that names no variant.
    qint64 variant = -1;
    qsizetype index = -1;

    // Joins the three numbers in decimal with colons, so editor 4096, variant 7, index 2 becomes
    // "4096:7:2". A decimal number holds no colon, which makes the split in of() unambiguous.
    QByteArray encoded() const
    {
        return QByteArray::number(quint64(editor)) + ':' + QByteArray::number(variant) + ':' + QByteArray::number(index);
    }
    // Reads back what encoded() wrote. Null data, another format or a part count other than three
    // gives nullopt. The numbers themselves are not judged here; DropCell::acceptable() compares
    // them with the cell's own editor, variant and picture count.
    static std::optional<DragPayload> of(const QMimeData *mime)
    {
        if (!mime || !mime->hasFormat(dragFormat))
            return std::nullopt;
        const QList<QByteArray> parts = mime->data(dragFormat).split(':');
        if (parts.size() != 3)
            return std::nullopt;
        return DragPayload{quintptr(parts[0].toULongLong()), parts[1].toLongLong(), qsizetype(parts[2].toLongLong())};
    }
};

// A pending move, kept until the drag that made it has ended: the drop arrives inside the
// drag's own event loop, and the step must not be drawn anew under its feet.
struct PendingMove {
    // Stays -1 until a cell accepts a drop, and startDrag() takes a negative value to mean that
    // there is nothing to move.
    qint64 variant = -1;
    qsizetype from = -1;
    // Position of the cell that was dropped on. For the add tile this equals the number of
    // pictures, one past the last index.
    qsizetype onto = -1;
};

// The round cross on a picture tile. QAbstractButton supplies the clicks and key handling, and
// only the painting and the keyboard focus mark are done here.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(u"removeImage"_s);
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemRed);
        painter.drawEllipse(QRectF(rect()));
        paintIcon(painter, QRectF(rect()), ProductIcons::close, 14, Qt::white);
        if (m_keyboardFocus)
            paintFocusRing(painter, QRectF(rect()), width() / 2.0, this);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        // Remembers how the focus arrived, so that the ring is painted after keyboard navigation
        // but not after a mouse click. The base handler asks for the repaint that shows it.
        m_keyboardFocus = isKeyboardFocusReason(event->reason());
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        QAbstractButton::focusOutEvent(event);
    }

private:
    bool m_keyboardFocus = false;
};

// One cell of the grid that takes dropped pictures: a picture tile, or the add tile.
class DropCell : public QWidget {
public:
    // The handle is looked up once, when the cell is built, so a later drop is matched to the
    // variant by identity and not by a list position that may have shifted.
    DropCell(MultiStepProductModal &editor, qsizetype variant, qsizetype position, qsizetype count,
             std::shared_ptr<PendingMove> pending)
        : m_editor(&editor), m_variant(variant), m_handle(editor.state()->variantHandle(variant)),
          m_position(position), m_count(count), m_pending(std::move(pending))
    {
        setAcceptDrops(true);
        setFixedSize(tileSide, tileSide);
    }

protected:
    // The single test behind enter, move and drop. With three pictures the valid source indexes
    // are 0 to 2; the tile at position 1 refuses index 1, since a picture dropped on itself
    // changes nothing. The add tile sits at position 3, which no valid index equals, so it takes
    // every picture of its variant.
    std::optional<DragPayload> acceptable(const QMimeData *mime) const
    {
        const std::optional<DragPayload> payload = DragPayload::of(mime);
        if (!payload || payload->editor != quintptr(m_editor.data()) || payload->variant != m_handle
            || payload->index < 0 || payload->index >= m_count || payload->index == m_position)
            return std::nullopt;
        return payload;
    }
    // Qt sends the later move and drop events to a widget only if it accepted the enter event, so
    // a foreign drag is turned away here.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (acceptable(event->mimeData()))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (acceptable(event->mimeData()))
            event->acceptProposedAction();
    }
    // Only notes the move and leaves the pictures untouched. Dropping picture 0 on tile 2 writes
    // the handle, 0 and 2; the cell where the drag began reads that note in startDrag() once
    // exec() returns.
    void dropEvent(QDropEvent *event) override
    {
        const std::optional<DragPayload> payload = acceptable(event->mimeData());
        if (!payload)
            return;
        *m_pending = {m_handle, payload->index, m_position};
        event->acceptProposedAction();
    }

    QPointer<MultiStepProductModal> m_editor;
    qsizetype m_variant;
    qint64 m_handle;
    qsizetype m_position;   // the picture's index, or the count for the add tile
    qsizetype m_count;
    // The same object is held by each cell of the step, which is how the target of a drop passes
    // its note to the source. Shared ownership keeps it alive if the cells are deleted during the
    // drag.
    std::shared_ptr<PendingMove> m_pending;
};

// A picture tile, both the source of a drag and a place to drop another picture. Holding the left
// button until the timer fires starts the drag; releasing earlier cancels it.
class ImageCell final : public DropCell {
public:
    ImageCell(MultiStepProductModal &editor, qsizetype variant, qsizetype index, qsizetype count,
              const QJsonValue &reference, std::shared_ptr<PendingMove> pending)
        : DropCell(editor, variant, index, count, std::move(pending)), m_longPress(new QTimer(this))
    {
        setObjectName(u"imageTile"_s);
        ProductImageView::Look look;
        look.size = QSize(tileSide - 8, tileSide - 8);
        look.cornerRadius = 14;
        look.fallbackIcon = ProductIcons::warning;
        look.loadsAddresses = true;
        m_picture = new ProductImageView(reference.toString(), look, this);
        m_picture->move(4, 4);
        // Lets presses on the picture reach the cell beneath. Otherwise the picture, which covers
        // most of the tile, would be the widget that receives them and not the cell with the long
        // press timer.
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *remove = new RemoveButton(this);
        // With a 110 pixel tile and a 22 pixel button this gives x = 84, so the button ends 4
        // pixels from the right edge, flush with the picture's corner.
        remove->move(tileSide - 4 - remove->width(), 4);
        QPointer<ProductEditorState> state(editor.state());
        // The index is fixed when the cell is built. The closing true asks for a redraw, which
        // gives the remaining pictures cells with their new positions.
        connect(remove, &QAbstractButton::clicked, this, [state, variant, index] {
            if (state)
                state->editVariant(variant, [&](QJsonObject &v) { VariantDrafts::removeImage(v, index); }, true);
        });
        m_longPress->setSingleShot(true);
        m_longPress->setInterval(VelkaroTheme::animationMs(VelkaroTap::longPressTimeout));
        connect(m_longPress, &QTimer::timeout, this, &ImageCell::startDrag);
    }

    bool showsPicture() const { return m_picture->showsPicture(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, 0.05));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 18, 18);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_longPress->start();
        DropCell::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_longPress->stop();
        DropCell::mouseReleaseEvent(event);
    }

private:
    // Runs the whole drag, from the payload to the reordering. exec() does not return until the
    // drag ends, and this cell may be deleted meanwhile, so what is needed afterwards is copied
    // into locals first.
    void startDrag()
    {
        QPointer<MultiStepProductModal> editor = m_editor;
        QPointer<ImageCell> self(this);
        if (!editor)
            return;
        auto *mime = new QMimeData;
        mime->setData(dragFormat, DragPayload{quintptr(editor.data()), m_handle, m_position}.encoded());
        // The drag belongs to the editor: the cell may be drawn anew before the drag returns.
        auto *drag = new QDrag(editor.data());
        drag->setMimeData(mime);
        QPixmap face(tileSide, tileSide);
        face.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is handed to the drag. The tile
            // is grabbed before the fading effect is set, so the dragged image has 0.9 opacity and
            // not the 0.35 of the tile left behind.
            QPainter painter(&face);
            painter.setOpacity(0.9);
            painter.drawPixmap(0, 0, grab());
        }
        drag->setPixmap(face);
        drag->setHotSpot(QPoint(tileSide / 2, tileSide / 2));
        auto *faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.35);
        setGraphicsEffect(faded);
        const std::shared_ptr<PendingMove> pending = m_pending;
        drag->exec(Qt::MoveAction);
        drag->deleteLater();
        // Members may be touched only if the cell survived the drag. Setting a null effect also
        // deletes the fading one, as the widget owns its effect.
        if (self)
            setGraphicsEffect(nullptr);
        // Takes the note and resets it in one step, so that a later drag ending without a drop
        // cannot repeat an old move.
        const PendingMove move = std::exchange(*pending, PendingMove{});
        if (!editor || move.variant < 0)
            return;
        ProductEditorState *state = editor->state();
        // The handle is turned into a list position only now, because positions may have changed
        // while the drag ran.
        const qsizetype index = state->indexOfHandle(move.variant);
        state->editVariant(index, [&](QJsonObject &v) {
            v.insert(u"images"_s, VariantDrafts::movedImage(VariantDrafts::images(v), move.from, move.onto));
        }, true);
    }

    ProductImageView *m_picture;
    QTimer *m_longPress;
};

// Passes the picture count as its own position, so a picture dropped here is noted as going past
// the last one. A tap opens the image picker for the variant.
class AddCell final : public DropCell {
public:
    AddCell(MultiStepProductModal &editor, qsizetype variant, qsizetype count, std::shared_ptr<PendingMove> pending)
        : DropCell(editor, variant, count, count, std::move(pending))
    {
        setObjectName(u"addImageTile"_s);
        auto *inner = new QWidget;
        QVBoxLayout *stack = column(inner, 6);
        stack->addStretch();
        stack->addWidget(new VelkaroIconView(ProductIcons::cameraOutline, 28), 0, Qt::AlignHCenter);
        VelkaroText *caption = ProductViews::text(localizedText(u"add", u"Add"_s), 13, 600, 0.7);
        caption->setAlignment(Qt::AlignCenter);
        stack->addWidget(caption);
        stack->addStretch();
        QPointer<MultiStepProductModal> guard(&editor);
        VelkaroSurface *tile = box(inner, ink(0.05), 18, 8, [guard, variant] {
            if (guard)
                guard->_showImagePicker(variant);
        });
        auto *fill = new QVBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(tile);
    }
};

QWidget *_buildVariantImageSection(MultiStepProductModal &editor, qsizetype index,
                                   const std::shared_ptr<PendingMove> &pending)
{
    ProductEditorState *state = editor.state();
    // Must come before the pictures are read below, since it may change the variant. No redraw is
    // asked for, because this already runs while the step is being drawn.
    state->editVariant(index, [](QJsonObject &v) { VariantDrafts::prepareImages(v); });
    const QJsonArray images = VariantDrafts::images(state->variant(index));
    auto *content = new QWidget;
    content->setObjectName(u"variantImages"_s);
    QVBoxLayout *layout = column(content, 12);
    auto *top = new QHBoxLayout;
    top->addWidget(ProductViews::text(VariantDrafts::heading(state->variant(index), index, false), 17, 700), 1);
    VelkaroText *counter = ProductViews::text(QString::number(images.size()) + u'/' + QString::number(VariantDrafts::maxImages), 14,
                                600, 0.4);
    counter->setObjectName(u"imageCounter"_s);
    top->addWidget(counter);
    layout->addLayout(top);

    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // Limits the tiles to the maximum, while the counter and the cells still get the full number
    // of stored pictures.
    const qsizetype shown = std::min<qsizetype>(images.size(), VariantDrafts::maxImages);
    // Three tiles to a row: picture 4 goes to row 1, column 1.
    for (qsizetype i = 0; i < shown; ++i)
        grid->addWidget(new ImageCell(editor, index, i, images.size(), images.at(i), pending), int(i / 3), int(i % 3));
    // The add tile takes the next free place, so after three pictures it opens row 1 at column 0.
    // At the maximum it is left out.
    if (images.size() < VariantDrafts::maxImages)
        grid->addWidget(new AddCell(editor, index, images.size(), pending), int(shown / 3), int(shown % 3));
    // Column 3 holds no tile and takes the spare width, which keeps the fixed-size tiles together
    // on the left.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    if (images.isEmpty()) {
        auto *empty = new QWidget;
        auto *row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch();
        auto *icon = new VelkaroIconView(ProductIcons::cameraOutline, 22);
        icon->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.4); });
        row->addWidget(icon);
        row->addWidget(ProductViews::text(localizedText(u"noImagesAddedYet", u"No images added yet"_s), 14, 500, 0.5));
        row->addStretch();
        VelkaroSurface *note = box(empty, ink(0.03), 14, 16);
        note->setObjectName(u"noImages"_s);
        layout->addWidget(note);
    }
    return box(content, ink(0.03), 20, 18);
}

} // namespace

QWidget *_buildStep2Content(MultiStepProductModal &editor)
{
    // One note serves all the sections. The payload's variant handle, not a separate note, is what
    // keeps a picture from being dropped into another variant.
    auto pending = std::make_shared<PendingMove>();
    QList<QWidget *> blocks{heading(ProductIcons::photo, localizedText(u"productImages", u"Product Images"_s),
                                    localizedText(u"uploadPhotosOfProduct", u"Upload photos of your product"_s))};
    for (qsizetype i = 0; i < editor.state()->variantCount(); ++i)
        blocks << _buildVariantImageSection(editor, i, pending);
    return stepColumn(blocks);
}

} // namespace ProductEditorSteps
