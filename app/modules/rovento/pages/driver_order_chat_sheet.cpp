/*
 * Shows an order's chat as a scrolling list of message bubbles, with a text field and a send
 * button below. The sheet passes typed text and send requests to an OrderChatState and redraws
 * whenever that state reports a change, by resetting the list's model. The delegate measures and
 * paints rows from a per-row cache of text layouts and geometry, and the selection helper reads
 * and changes those same layouts, so hit testing, highlighting and painting agree. Because that
 * cache and the selection go by row number, both are told to forget on a model reset. The signals
 * are connected before the first fetch, so its results reach the sheet.
 */
#include "modules/rovento/pages/driver_order_chat_sheet.h"

#include "modules/rovento/orders/order_chat_state.h"
#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/pages/order_sheet_parts.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
namespace Parts = OrderSheetParts;

namespace {

constexpr qreal chatBadgeSide = 28;
constexpr qreal chatBubblePadding = 12;
constexpr qreal chatRowGap = 12;

// The time's face, made again only when the text size changes: a scroll paints many rows with
// it. (The message text keeps its own layout per row.)
const QFont &chatTimeFont(const QWidget *context)
{
    // -1 means no face has been made yet, so the first call builds one. Later calls use `context`
    // only when the scale has changed.
    static qreal madeAtScale = -1;
    static QFont face;
    const qreal scale = VelkaroTheme::textScale();
    if (madeAtScale != scale) {
        face = VelkaroText::inkStyle(11, 400)(context).font();
        madeAtScale = scale;
    }
    return face;
}

// The width rows are laid out for: the same for measuring and painting, so each row is laid
// out once.
int chatRowWidth(const QStyleOptionViewItem &option)
{
    // The 8 pixels must match the width that textRowAt passes for the same list. A different
    // number there would lay the cached row out again at another width, and clicks would no longer
    // fit the painted lines.
    return option.widget ? option.widget->width() - 8 : option.rect.width();
}

// An empty result means the message has no time yet, and the delegate then leaves out the time
// line and the space for it.
QString chatTimeOf(const MessageRecord &message)
{
    if (message.timestamp.isNull() || message.timestamp.isUndefined())
        return {};
    return OrderDetailsRules::formatMessageTime(message.timestamp, Platform::clock().now());
}

} // namespace

// Replaces the whole list. The time labels are worked out here once per reset, against the clock
// of that moment, so scrolling costs no formatting and a label stays as it is until the next
// reset.
void OrderChatModel::setMessages(QList<MessageRecord> messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    m_times.clear();
    m_times.reserve(m_messages.size());
    for (const MessageRecord &message : std::as_const(m_messages))
        m_times << chatTimeOf(message);
    // Announces the reset, on which views and listeners may ask for rows at once, so messages and
    // times must both be complete and of equal length by now.
    endResetModel();
}

int OrderChatModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is itself a message and has no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant OrderChatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_messages.at(index.row()).text;
    // The user role tells whether the message is the reader's own.
    if (role == Qt::UserRole)
        return OrderDetailsRules::isOwnMessage(m_messages.at(index.row()));
    return {};
}

OrderChatDelegate::OrderChatDelegate(bool isLight, QObject *parent) : QStyledItemDelegate(parent), m_isLight(isLight) {}

// Makes a row's text layout when the row is first asked for, so messages never measured or touched
// cost nothing. The layout also holds the row's selection, which is why it is kept and not rebuilt
// for each paint.
OrderChatDelegate::CachedRow &OrderChatDelegate::cachedRow(const OrderChatModel &model, int row) const
{
    CachedRow &cached = m_rows[row];
    if (!cached.text)
        cached.text = std::make_unique<MessageTextLayout>(model.messageAt(row).text, 15, 400);
    return cached;
}

MessageTextLayout &OrderChatDelegate::textOf(const OrderChatModel &model, int row) const
{
    return *cachedRow(model, row).text;
}

// Returns the row's places, recomputed when width or text scale differ from those of the last
// call. The recomputation also wraps the row's text layout to the new width, so call this before
// drawing or hit testing that text.
const OrderChatDelegate::Geometry &OrderChatDelegate::cachedGeometry(const OrderChatModel &model, int row, int width,
                                                                      const QWidget *context) const
{
    CachedRow &cached = cachedRow(model, row);
    // A new width or text size lays the row out again; its text keeps the selection.
    const qreal scale = VelkaroTheme::textScale();
    if (cached.width != width || cached.scale != scale) {
        cached.geometry = geometryOf(*cached.text, OrderDetailsRules::isOwnMessage(model.messageAt(row)), model.timeAt(row), width, context);
        cached.width = width;
        cached.scale = scale;
    }
    return cached.geometry;
}

// Places everything relative to the row's top left corner. For a width of 400 the bubble may take
// (400 - 28 - 8) * 0.75 = 273 pixels, which leaves 249 for the text after both paddings. A short
// text gives a narrower bubble, since the measured text width is used and not the limit.
OrderChatDelegate::Geometry OrderChatDelegate::geometryOf(MessageTextLayout &text, bool own, const QString &time, int width,
                                                          const QWidget *context) const
{
    // The floor of 80 takes over in rows narrower than about 143 pixels, so the wrapping width
    // never falls below 80 - 24 = 56.
    const qreal maxBubble = qMax<qreal>(80, (width - chatBadgeSide - 8) * 0.75);
    // Painted as laid out here.
    const QSizeF textBox = text.layOutAt(maxBubble - 2 * chatBubblePadding);
    QSizeF timeSize;
    if (!time.isEmpty()) {
        const QFontMetricsF timeMetrics(chatTimeFont(context));
        timeSize = QSizeF(timeMetrics.horizontalAdvance(time), timeMetrics.height());
    }
    // A message shorter than its time label still gets a bubble wide enough for the label.
    const qreal innerWidth = qMax(textBox.width(), timeSize.width());
    const qreal bubbleWidth = innerWidth + 2 * chatBubblePadding;
    // With a text 20 high and a time 14 high this is 20 + 14 + 4 + 24 = 62; without a time it is
    // 44.
    const qreal bubbleHeight = textBox.height() + (time.isEmpty() ? 0 : timeSize.height() + 4) + 2 * chatBubblePadding;
    Geometry geometry;
    if (own) {
        // The reader's own messages sit on the right: at width 400 the badge starts at 372 and the
        // bubble ends at 364. Subtracting the badge side from the bubble height lines up their
        // bottom edges.
        geometry.badge = QRectF(width - chatBadgeSide, bubbleHeight - chatBadgeSide, chatBadgeSide, chatBadgeSide);
        geometry.bubble = QRectF(geometry.badge.left() - 8 - bubbleWidth, 0, bubbleWidth, bubbleHeight);
    } else {
        geometry.badge = QRectF(0, bubbleHeight - chatBadgeSide, chatBadgeSide, chatBadgeSide);
        // Messages of the other side start at 36, past the badge and the same gap of 8.
        geometry.bubble = QRectF(chatBadgeSide + 8, 0, bubbleWidth, bubbleHeight);
    }
    geometry.text = QRectF(geometry.bubble.left() + chatBubblePadding, chatBubblePadding, textBox.width(), textBox.height());
    if (!time.isEmpty())
        geometry.time = QRectF(geometry.text.left(), geometry.text.bottom() + 4, innerWidth, timeSize.height());
    // The time's rectangle stays empty for a message without a time, and paint tests exactly that.
    return geometry;
}

// Measures through the same cache as paint, so the row is usually laid out already when it is
// drawn. The gap between messages is part of the row's height: a bubble 62 high gives a row of 74,
// rounded up so that no fraction is cut off.
QSize OrderChatDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const OrderChatModel *>(index.model());
    if (!model)
        return {};
    const int width = chatRowWidth(option);
    const Geometry &geometry = cachedGeometry(*model, index.row(), width, option.widget);
    return QSize(width, int(std::ceil(geometry.bubble.height() + chatRowGap)));
}

void OrderChatDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const OrderChatModel *>(index.model());
    if (!model)
        return;
    const MessageRecord &message = model->messageAt(index.row());
    const bool own = OrderDetailsRules::isOwnMessage(message);
    // Comes before the text is drawn, because it wraps the layout that textOf hands out below.
    const Geometry &geometry = cachedGeometry(*model, index.row(), chatRowWidth(option), option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // From here on the geometry's row coordinates can be used as they are; the restore at the end
    // undoes the shift for the next row.
    painter->translate(option.rect.topLeft());

    const QColor bubbleColour = own ? AccentColors::blue : (m_isLight ? QColor(Qt::white) : QColor(Qt::black));
    const QColor textColour = own ? QColor(Qt::white) : VelkaroTheme::ink(m_isLight);
    QPainterPath bubble;
    bubble.addRoundedRect(geometry.bubble, 16, 16);
    painter->fillPath(bubble, bubbleColour);
    if (!own) {
        // The partner's bubble is plain white or black, so a faint outline sets it off from a
        // similar background.
        painter->setPen(VelkaroTheme::withAlpha(VelkaroTheme::ink(m_isLight), 0.08));
        painter->drawPath(bubble);
    }
    textOf(*model, index.row()).draw(*painter, geometry.text.topLeft(), textColour, option.palette);
    if (!geometry.time.isEmpty()) {
        painter->setPen(VelkaroTheme::withAlpha(textColour, 0.6));
        timeLine(model->timeAt(index.row()), option.widget).draw(*painter, geometry.time, Qt::AlignLeft);
    }
    const QColor badgeColour = own ? VelkaroTheme::withAlpha(AccentColors::blue, 0.15)
                                   : VelkaroTheme::withAlpha(VelkaroTheme::ink(m_isLight), 0.08);
    // Removes the pen left by the outline or the time, which would otherwise draw a ring around
    // the badge.
    painter->setPen(Qt::NoPen);
    painter->setBrush(badgeColour);
    painter->drawEllipse(geometry.badge);
    static const QFont badgeGlyphs = VelkaroTheme::iconFont(16);
    painter->setPen(own ? AccentColors::blue : VelkaroTheme::withAlpha(VelkaroTheme::ink(m_isLight), 0.6));
    // Each side keeps its own prepared glyph, so a conversation that alternates does not replace
    // one with the other on each row.
    KeptTextLine &badge = own ? m_ownBadge : m_partnerBadge;
    badge.prepare((own ? VelkaroIcons::check : VelkaroIcons::person).text(), badgeGlyphs);
    badge.draw(*painter, geometry.badge, Qt::AlignCenter);
    painter->restore();
}

// Keeps laid out time labels by their text, so messages with the same label share one. The
// reference should be used at once, since a later call may empty the store.
KeptTextLine &OrderChatDelegate::timeLine(const QString &time, const QWidget *context) const
{
    constexpr qsizetype keptTimes = 32;
    auto it = m_timeLines.find(time);
    if (it == m_timeLines.end()) {
        // The 33rd different label empties the whole store before it is added. That bounds the
        // memory simply, and the labels in view are made again as they are painted.
        if (m_timeLines.size() >= keptTimes)
            m_timeLines.clear();
        it = m_timeLines.insert(time, KeptTextLine());
    }
    // Laid out again only when the text size changed the face.
    it->prepare(time, chatTimeFont(context));
    return *it;
}

// The reader's selection in the painted rows, one row at a time, handled as the other chats'
// selectable texts handle theirs: press and drag, double-click for a word, Ctrl+C, Ctrl+A and
// the shared menu; a press outside the texts or the list losing the focus clears it.
class DriverOrderChatSheet::TextSelection final : public QObject {
public:
    // Two filters are needed: mouse and context menu events arrive at the viewport, keys and focus
    // changes at the list itself. Being a child of the list, this object goes when the list does.
    TextSelection(QListView *list, OrderChatDelegate *delegate) : QObject(list), m_list(list), m_delegate(delegate)
    {
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        // Moves must arrive with no button held as well, for the text cursor to appear over a
        // message.
        list->viewport()->setMouseTracking(true);
        list->setFocusPolicy(Qt::StrongFocus);
    }

    int row() const { return m_row; }
    QString selectedText() const
    {
        const OrderChatModel *model = this->model();
        return model && m_row >= 0 && m_row < model->rowCount() ? m_delegate->textOf(*model, m_row).selectedText() : QString();
    }
    // The model was reset: its rows' texts went with it.
    void forget()
    {
        // Only the row number is dropped. Clearing through the layouts would reach into the new
        // messages, where the old number may stand for another text.
        m_row = -1;
        m_dragging = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The rest of this method deals with the viewport's events; a false result lets the list
        // handle the event as usual.
        if (watched == m_list)
            return listEvent(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return mouseEvent(static_cast<QMouseEvent *>(event));
        case QEvent::ContextMenu:
            return contextMenu(static_cast<QContextMenuEvent *>(event));
        default:
            return false;
        }
    }

private:
    const OrderChatModel *model() const { return qobject_cast<const OrderChatModel *>(m_list->model()); }

    // The row whose text lies under `point`, and where that text starts.
    int textRowAt(QPoint point, QPointF *origin) const
    {
        const OrderChatModel *model = this->model();
        const QModelIndex index = m_list->indexAt(point);
        if (!model || !index.isValid())
            return -1;
        const QRect rect = m_list->visualRect(index);
        // The row's rectangle is in viewport coordinates and already includes scrolling, so the
        // shifted text can be compared with the mouse position directly.
        const QRectF text = m_delegate->cachedGeometry(*model, index.row(), m_list->width() - 8, m_list).text.translated(rect.topLeft());
        // A margin of 4 pixels makes it easier to start at the very edge of a line. On a miss
        // `origin` is left untouched, so callers use it only with a row of 0 or more.
        if (!text.adjusted(-4, -4, 4, 4).contains(point))
            return -1;
        *origin = text.topLeft();
        return index.row();
    }

    // Gives the layout of the chosen row, or null when there is none. It can be non-null while no
    // characters are marked, as after a plain click.
    MessageTextLayout *selected() const
    {
        const OrderChatModel *model = this->model();
        return model && m_row >= 0 && m_row < model->rowCount() ? &m_delegate->textOf(*model, m_row) : nullptr;
    }

    void clear()
    {
        // Must come before the row is reset, since selected() finds the layout through it.
        if (MessageTextLayout *text = selected())
            text->clearSelection();
        m_row = -1;
        m_dragging = false;
        m_list->viewport()->update();
    }

    bool mouseEvent(QMouseEvent *event)
    {
        const QPoint point = event->position().toPoint();
        QPointF origin;
        const int row = textRowAt(point, &origin);
        // Plain hovering changes just the cursor shape and leaves the event to the list.
        if (event->type() == QEvent::MouseMove && !m_dragging) {
            if (row >= 0)
                m_list->viewport()->setCursor(Qt::IBeamCursor);
            else
                m_list->viewport()->unsetCursor();
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            // A drag stays with the row where it began, even when the pointer leaves it: the
            // position is taken relative to the origin kept at the press, and the anchor does not
            // move.
            if (MessageTextLayout *text = selected())
                text->setSelection(text->anchor(), text->cursorAt(event->position() - m_origin));
            m_list->viewport()->update();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // A release without a drag of ours, such as the one after a double-click, goes on to
            // the list.
            if (!m_dragging)
                return false;
            m_dragging = false;
            if (MessageTextLayout *text = selected())
                copyMessageSelection(*text, true);
            return true;
        }
        // Other buttons leave the selection alone, so a right click can still open the menu for
        // it.
        if (event->button() != Qt::LeftButton)
            return false;
        if (row < 0) {
            clear();
            return false;
        }
        // One row at a time: the old row's marks go before another is taken. The same row keeps
        // its layout's anchor, which a Shift click needs.
        if (row != m_row)
            clear();
        m_row = row;
        m_origin = origin;
        // Without the focus the list would get no key presses, and copy and select all would not
        // work.
        m_list->setFocus(Qt::MouseFocusReason);
        MessageTextLayout &text = m_delegate->textOf(*model(), row);
        if (event->type() == QEvent::MouseButtonDblClick) {
            text.selectWordAt(text.characterAt(event->position() - origin));
            m_dragging = false;
        } else {
            const int at = text.cursorAt(event->position() - origin);
            // A plain click at character 10 sets anchor and cursor both to 10, an empty selection.
            // With Shift and an anchor at 3 it marks 3 to 10.
            text.setSelection(event->modifiers() & Qt::ShiftModifier ? text.anchor() : at, at);
            m_dragging = true;
        }
        m_list->viewport()->update();
        return true;
    }

    // Over a text the menu belongs to that row, which becomes the chosen one. Elsewhere it still
    // opens for the row chosen before, and with neither the event is passed on.
    bool contextMenu(QContextMenuEvent *event)
    {
        QPointF origin;
        const int row = textRowAt(event->pos(), &origin);
        if (row < 0 && m_row < 0)
            return false;
        if (row >= 0 && row != m_row) {
            clear();
            m_row = row;
            m_origin = origin;
        }
        // popup() returns at once, so the menu's actions run later, when the list and this object
        // may be gone. The guarded pointer turns them into nothing then.
        QPointer<TextSelection> self(this);
        const auto copyIfThere = [self] {
            if (self)
                self->copy();
        };
        const auto selectAllIfThere = [self] {
            if (self)
                self->selectAll();
        };
        QMenu *menu = messageTextMenu(m_list, *selected(), copyIfThere, selectAllIfThere);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return true;
    }

    bool listEvent(QEvent *event)
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // A chosen row is enough here, so select all works right after a click that marked
            // nothing. With no row the key goes on to the list.
            if (key->matches(QKeySequence::Copy) && selected()) {
                copy();
                return true;
            }
            if (key->matches(QKeySequence::SelectAll) && selected()) {
                selectAll();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Opening the menu or switching to another window also takes the focus, but the reader
            // expects to find the selection again, so those two reasons keep it.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                clear();
        }
        return false;
    }

    void copy() const
    {
        if (MessageTextLayout *text = selected())
            copyMessageSelection(*text);
    }

    void selectAll()
    {
        if (MessageTextLayout *text = selected())
            text->selectAll();
        m_list->viewport()->update();
    }

    QListView *m_list;
    OrderChatDelegate *m_delegate;
    // -1 when no row is chosen.
    int m_row = -1;
    // Where the chosen row's text starts, in viewport coordinates, as found at the press or the
    // menu request.
    QPointF m_origin;
    bool m_dragging = false;
};

DriverOrderChatSheet::DriverOrderChatSheet(OrderChatState *state, bool isLight, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"driverOrderChatSheet"_s);
    // The sheet takes ownership, so the state is deleted along with it.
    m_state->setParent(this);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(VelkaroIcons::chatBubble, AccentColors::blue, m_state->title(), m_state->subtitle(), isLight));

    auto *pagesBox = new QWidget;
    // The order in which pages are added fixes their numbers, which showState uses: 0 is waiting,
    // 1 the messages, 2 the empty notice.
    m_pages = new QStackedLayout(pagesBox);
    auto *waiting = new QWidget;
    auto *waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new PenviraLoadingIndicator(24), 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_pages->addWidget(waiting);

    m_model = new OrderChatModel(this);
    m_list = new QListView;
    m_list->setObjectName(u"chatMessages"_s);
    m_list->setModel(m_model);
    auto *delegate = new OrderChatDelegate(isLight, m_list);
    m_list->setItemDelegate(delegate);
    // Rows are cached by number, and after a reset the same number can mean another message.
    connect(m_model, &QAbstractItemModel::modelReset, delegate, &OrderChatDelegate::forget);
    m_selection = new TextSelection(m_list, delegate);
    connect(m_model, &QAbstractItemModel::modelReset, m_selection, [selection = m_selection] { selection->forget(); });
    m_list->setFrameShape(QFrame::NoFrame);
    // Whole rows are not selectable; marking characters is left to TextSelection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Resizing lays the rows out again, which bubbles need because their wrapping depends on the
    // list's width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_pages->addWidget(m_list);

    auto *empty = new QWidget;
    empty->setObjectName(u"chatEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(Parts::iconTile(VelkaroIcons::forum, VelkaroTheme::withAlpha(AccentColors::blue, 0.12), AccentColors::blue,
                                           64, 30),
                           0, Qt::AlignHCenter);
    VelkaroText *emptyText = Parts::text(localizedText(u"noMessagesYet", u"No messages yet"_s), 15, 600, 0.7);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_pages->addWidget(empty);
    column->addWidget(pagesBox, 1);

    auto *input = new QHBoxLayout;
    input->setSpacing(10);
    VelkaroTextField::Options options;
    options.hint = localizedText(u"writeAMessage", u"Write A Message"_s);
    options.maxLines = 4;
    options.textInputAction = VelkaroTextField::InputAction::Send;
    // send() is given no text, so the draft has to follow every edit for both the field's send
    // action and the button to send what is shown.
    options.onChanged = [this](const QString &text) { m_state->draft = text; };
    options.onSubmitted = [this](const QString &) { m_state->send(); };
    m_field = new VelkaroTextField(options);
    m_field->setObjectName(u"chatField"_s);
    input->addWidget(m_field, 1, Qt::AlignBottom);
    m_send = VelkaroButton::icon(Parts::arrowUpward, [this] { m_state->send(); }, nullptr, false, 44);
    m_send->setObjectName(u"chatSend"_s);
    m_send->setBackgroundColor(AccentColors::blue);
    m_send->setForegroundColor(Qt::white);
    input->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(input);

    connect(m_state, &OrderChatState::changed, this, &DriverOrderChatSheet::showState);
    // The state decides when the draft is done with; the field just follows and is not emptied on
    // the press of the button.
    connect(m_state, &OrderChatState::draftCleared, this, [this] { m_field->setText(QString()); });
    connect(m_state, &OrderChatState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    // Shows what the state holds already, before the fetch starts to change it.
    showState();
    m_state->fetch();
}

int DriverOrderChatSheet::selectedRow() const
{
    return m_selection->row();
}

QString DriverOrderChatSheet::selectedText() const
{
    return m_selection->selectedText();
}

int DriverOrderChatSheet::shownPage() const
{
    return m_pages->currentIndex();
}

// Picks the page from the state. Outside loading, each change resets the model, which drops the
// reader's text selection and brings the view back to the newest message.
void DriverOrderChatSheet::showState()
{
    if (m_state->isLoading() && m_state->messages().isEmpty()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    // A reload over existing messages leaves the list as it is, with its scroll position and
    // selection, until loading ends.
    if (m_state->isLoading())
        return;
    if (m_state->messages().isEmpty()) {
        // Emptying the model as well drops the cached rows and the selection of the earlier
        // messages.
        m_model->setMessages({});
        m_pages->setCurrentIndex(2);
        return;
    }
    m_model->setMessages(m_state->messages());
    m_pages->setCurrentIndex(1);
    // The view starts at the newest message.
    m_list->scrollToBottom();
    // Scrolls once more after the pending events, because the page has only just been switched to
    // and the rows may get their final heights later than the first call.
    QTimer::singleShot(0, m_list, [list = QPointer<QListView>(m_list)] {
        if (list)
            list->scrollToBottom();
    });
}
