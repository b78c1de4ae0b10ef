#include "modules/rovento/pages/driver_order_chat_sheet.h"

#include "modules/rovento/orders/order_chat_state.h"
#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/pages/order_sheet_parts.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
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

// The two faces of a bubble, made again only when the text size changes: a scroll paints
// many rows with them.
const QFont &chatCachedFont(qreal size, const QWidget *context)
{
    struct CachedFace {
        qreal scale = -1;
        QFont font;
    };
    static CachedFace text;
    static CachedFace time;
    CachedFace &face = size > 12 ? text : time;
    const qreal scale = VelkaroTheme::textScale();
    if (face.scale != scale) {
        face.font = VelkaroText::inkStyle(size, 400)(context).font();
        face.scale = scale;
    }
    return face.font;
}

QFont chatTextFont(const QWidget *context)
{
    return chatCachedFont(15, context);
}

QFont chatTimeFont(const QWidget *context)
{
    return chatCachedFont(11, context);
}

// The width rows are laid out for: the same for measuring and painting, so each row is laid
// out once.
int chatRowWidth(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->width() - 8 : option.rect.width();
}

QString chatTimeOf(const MessageRecord &message)
{
    if (message.timestamp.isNull() || message.timestamp.isUndefined())
        return {};
    return OrderDetailsRules::formatMessageTime(message.timestamp, Platform::clock().now());
}

} // namespace

void OrderChatModel::setMessages(QList<MessageRecord> messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    m_times.clear();
    m_times.reserve(m_messages.size());
    for (const MessageRecord &message : std::as_const(m_messages))
        m_times << chatTimeOf(message);
    endResetModel();
}

int OrderChatModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant OrderChatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_messages.at(index.row()).text;
    if (role == Qt::UserRole)
        return OrderDetailsRules::isOwnMessage(m_messages.at(index.row()));
    return {};
}

OrderChatDelegate::OrderChatDelegate(bool isLight, QObject *parent) : QStyledItemDelegate(parent), m_isLight(isLight) {}

const OrderChatDelegate::Geometry &OrderChatDelegate::cachedGeometry(const OrderChatModel &model, int row, int width,
                                                                      const QWidget *context) const
{
    if (width != m_geometryWidth) {
        m_geometry.clear();
        m_geometryWidth = width;
    }
    auto found = m_geometry.find(row);
    if (found == m_geometry.end())
        found = m_geometry.insert(row, geometryOf(model.messageAt(row), model.timeAt(row), width, context));
    return *found;
}

OrderChatDelegate::Geometry OrderChatDelegate::geometryOf(const MessageRecord &message, const QString &time, int width,
                                                          const QWidget *context) const
{
    const bool own = OrderDetailsRules::isOwnMessage(message);
    const qreal maxBubble = qMax<qreal>(80, (width - chatBadgeSide - 8) * 0.75);
    const QFontMetricsF textMetrics(chatTextFont(context));
    const QRectF textBox = textMetrics.boundingRect(QRectF(0, 0, maxBubble - 2 * chatBubblePadding, 1e6),
                                                    Qt::TextWordWrap, message.text.isEmpty() ? u" "_s : message.text);
    QSizeF timeSize;
    if (!time.isEmpty()) {
        const QFontMetricsF timeMetrics(chatTimeFont(context));
        timeSize = QSizeF(timeMetrics.horizontalAdvance(time), timeMetrics.height());
    }
    const qreal innerWidth = qMax(textBox.width(), timeSize.width());
    const qreal bubbleWidth = innerWidth + 2 * chatBubblePadding;
    const qreal bubbleHeight = textBox.height() + (time.isEmpty() ? 0 : timeSize.height() + 4) + 2 * chatBubblePadding;
    Geometry geometry;
    if (own) {
        geometry.badge = QRectF(width - chatBadgeSide, bubbleHeight - chatBadgeSide, chatBadgeSide, chatBadgeSide);
        geometry.bubble = QRectF(geometry.badge.left() - 8 - bubbleWidth, 0, bubbleWidth, bubbleHeight);
    } else {
        geometry.badge = QRectF(0, bubbleHeight - chatBadgeSide, chatBadgeSide, chatBadgeSide);
        geometry.bubble = QRectF(chatBadgeSide + 8, 0, bubbleWidth, bubbleHeight);
    }
    geometry.text = QRectF(geometry.bubble.left() + chatBubblePadding, chatBubblePadding, textBox.width(), textBox.height());
    if (!time.isEmpty())
        geometry.time = QRectF(geometry.text.left(), geometry.text.bottom() + 4, innerWidth, timeSize.height());
    return geometry;
}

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
    const Geometry &geometry = cachedGeometry(*model, index.row(), chatRowWidth(option), option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());

    const QColor bubbleColour = own ? AccentColors::blue : (m_isLight ? QColor(Qt::white) : QColor(Qt::black));
    const QColor textColour = own ? QColor(Qt::white) : VelkaroTheme::ink(m_isLight);
    QPainterPath bubble;
    bubble.addRoundedRect(geometry.bubble, 16, 16);
    painter->fillPath(bubble, bubbleColour);
    if (!own) {
        painter->setPen(VelkaroTheme::withAlpha(VelkaroTheme::ink(m_isLight), 0.08));
        painter->drawPath(bubble);
    }
    painter->setFont(chatTextFont(option.widget));
    painter->setPen(textColour);
    painter->drawText(geometry.text, Qt::TextWordWrap, message.text);
    if (!geometry.time.isEmpty()) {
        painter->setFont(chatTimeFont(option.widget));
        painter->setPen(VelkaroTheme::withAlpha(textColour, 0.6));
        painter->drawText(geometry.time, Qt::AlignLeft | Qt::AlignVCenter, model->timeAt(index.row()));
    }
    const QColor badgeColour = own ? VelkaroTheme::withAlpha(AccentColors::blue, 0.15)
                                   : VelkaroTheme::withAlpha(VelkaroTheme::ink(m_isLight), 0.08);
    painter->setPen(Qt::NoPen);
    painter->setBrush(badgeColour);
    painter->drawEllipse(geometry.badge);
    static const QFont badgeGlyphs = VelkaroTheme::iconFont(16);
    painter->setFont(badgeGlyphs);
    painter->setPen(own ? AccentColors::blue : VelkaroTheme::withAlpha(VelkaroTheme::ink(m_isLight), 0.6));
    painter->drawText(geometry.badge, Qt::AlignCenter, (own ? VelkaroIcons::check : VelkaroIcons::person).text());
    painter->restore();
}

DriverOrderChatSheet::DriverOrderChatSheet(OrderChatState *state, bool isLight, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(u"driverOrderChatSheet"_s);
    m_state->setParent(this);
    QVBoxLayout *column = Parts::sheetColumn(this);
    column->addWidget(Parts::sheetHeader(VelkaroIcons::chatBubble, AccentColors::blue, m_state->title(), m_state->subtitle(), isLight));

    auto *pagesBox = new QWidget;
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
    connect(m_model, &QAbstractItemModel::modelReset, delegate, &OrderChatDelegate::forget);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    connect(m_state, &OrderChatState::draftCleared, this, [this] { m_field->setText(QString()); });
    connect(m_state, &OrderChatState::notice, this, [this](NotificationType type, const QString &message) {
        TopNotification::show(this, message, type);
    });
    showState();
    m_state->fetch();
}

int DriverOrderChatSheet::shownPage() const
{
    return m_pages->currentIndex();
}

void DriverOrderChatSheet::showState()
{
    if (m_state->isLoading() && m_state->messages().isEmpty()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    if (m_state->isLoading())
        return;
    if (m_state->messages().isEmpty()) {
        m_model->setMessages({});
        m_pages->setCurrentIndex(2);
        return;
    }
    m_model->setMessages(m_state->messages());
    m_pages->setCurrentIndex(1);
    // The view starts at the newest message.
    m_list->scrollToBottom();
    QTimer::singleShot(0, m_list, [list = QPointer<QListView>(m_list)] {
        if (list)
            list->scrollToBottom();
    });
}
