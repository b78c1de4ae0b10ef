// The order chat sheet: the header with the partner and the order, the messages (a model and a
// view: only the rows in view are painted, the view starting at the newest), the waiting and
// empty views, and the field with its send button. The messages are fetched when the sheet
// opens and after each send; a resize only lays the rows out again.
#pragma once

#include "modules/rovento/pages/kept_text_line.h"
#include "shared/messages/message_record.h"
#include "shared/messages/message_text_layout.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <unordered_map>

class OrderChatState;
class QStackedLayout;
class VelkaroButton;
class VelkaroTextField;

class OrderChatModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;
    // The times are written once here, against the clock of the fetch that brought them.
    void setMessages(QList<MessageRecord> messages);
    const MessageRecord &messageAt(int row) const { return m_messages.at(row); }
    const QString &timeAt(int row) const { return m_times.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<MessageRecord> m_messages;
    QStringList m_times;
};

// Paints one message: the driver's own on the right in blue with the check badge, the
// partner's on the left beside the person badge; the time under the text. Each row's text is
// laid out once per width and keeps what the reader selected in it.
class OrderChatDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    OrderChatDelegate(bool isLight, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    struct Geometry {
        QRectF bubble;
        QRectF text;
        QRectF time;
        QRectF badge;
    };
    // Where the parts of a message go in a row `width` wide, its text laid out by `text`.
    Geometry geometryOf(MessageTextLayout &text, bool own, const QString &time, int width, const QWidget *context) const;
    // The same, laid out once per row and width (a scroll only paints).
    const Geometry &cachedGeometry(const OrderChatModel &model, int row, int width, const QWidget *context) const;
    // The text of `row` as painted, with its selection.
    MessageTextLayout &textOf(const OrderChatModel &model, int row) const;
    // The rows changed: lay them out anew.
    void forget() { m_rows.clear(); }

private:
    struct CachedRow {
        Geometry geometry;
        int width = -1;
        qreal scale = -1;
        std::unique_ptr<MessageTextLayout> text;
    };
    CachedRow &cachedRow(const OrderChatModel &model, int row) const;

    // The times and the two badge glyphs as laid out, shared by the rows: a chat's times repeat
    // ("14:05"), so a few of them serve a whole scroll. Emptied when it grows past a screenful.
    KeptTextLine &timeLine(const QString &time, const QWidget *context) const;
    bool m_isLight;
    mutable std::unordered_map<int, CachedRow> m_rows;
    mutable QHash<QString, KeptTextLine> m_timeLines;
    mutable KeptTextLine m_ownBadge, m_partnerBadge;
};

class DriverOrderChatSheet final : public QWidget {
    Q_OBJECT

public:
    // Takes over `state`.
    DriverOrderChatSheet(OrderChatState *state, bool isLight, QWidget *parent = nullptr);

    OrderChatState *state() const { return m_state; }
    QListView *messageList() const { return m_list; }
    OrderChatModel *messageModel() const { return m_model; }
    VelkaroTextField *field() const { return m_field; }
    VelkaroButton *sendButton() const { return m_send; }
    // 0 waiting, 1 the messages, 2 "No messages yet".
    int shownPage() const;

    // The row whose text holds the reader's selection (-1: none).
    int selectedRow() const;
    QString selectedText() const;

private:
    class TextSelection;
    void showState();

    OrderChatState *m_state;
    QStackedLayout *m_pages;
    QListView *m_list;
    OrderChatModel *m_model;
    VelkaroTextField *m_field;
    VelkaroButton *m_send;
    TextSelection *m_selection;
};
