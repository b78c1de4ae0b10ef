#include "modules/rovento/pages/driver_group_chat_sheet.h"

#include "modules/rovento/pages/driver_group_icons.h"
#include "modules/rovento/pages/driver_group_sheets.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/messages/chat_message_bubble.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The sender's letter on a 32 px circle.
class GroupChatInitial final : public QWidget {
public:
    GroupChatInitial(QString letter, bool light, QWidget *parent)
        : QWidget(parent), m_letter(std::move(letter)), m_light(light)
    {
        setObjectName(u"chatAvatar"_s);
        setFixedSize(32, 32);
    }
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(VelkaroTheme::ink(m_light), 0.1));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(VelkaroTheme::ink(m_light));
        painter.setFont(VelkaroTheme::font(14, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    bool m_light;
};

} // namespace

DriverGroupChatEntryRow::DriverGroupChatEntryRow(const DriverGroupRules::ChatEntry &entry, DriverGroupRules::RunPlace place,
                                                 const QString &timeLabel, bool light, int maxBubbleWidth, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(entry.isMe ? u"ownChatEntry"_s : u"memberChatEntry"_s);
    const QColor ink = chatBubbleInk(entry.isMe, light);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, place.last ? 12 : 3);
    row->setSpacing(0);
    if (entry.isMe)
        row->addStretch(1);
    if (!entry.isMe) {
        auto *avatarColumn = new QWidget(this);
        avatarColumn->setFixedWidth(32);
        if (place.first)
            new GroupChatInitial(DriverGroupRules::avatarLetter(entry.sender), light, avatarColumn);
        row->addWidget(avatarColumn, 0, Qt::AlignTop);
        row->addSpacing(10);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    if (!entry.isMe && place.first) {
        VelkaroText *name = chatFixedText(entry.sender.isEmpty() ? localizedText(u"userFallback", u"User"_s) : entry.sender, 12, 600,
                                          VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.6), this);
        name->setObjectName(u"chatSenderName"_s);
        column->addWidget(name);
        column->addSpacing(4);
    }
    auto *frame = new ChatBubbleFrame(chatBubbleFill(entry.isMe, light), this);
    frame->setObjectName(u"chatBubble"_s);
    frame->setMaximumWidth(maxBubbleWidth);
    auto *content = new QVBoxLayout(frame);
    content->setContentsMargins(16, 12, 16, 12);
    auto *text = new QLabel(entry.text, frame);
    text->setObjectName(u"chatBubbleText"_s);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(VelkaroTheme::font(16));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, ink);
    text->setPalette(palette);
    content->addWidget(text);
    column->addWidget(frame, 0, entry.isMe ? Qt::AlignRight : Qt::AlignLeft);
    if (place.last) {
        column->addSpacing(6);
        VelkaroText *time = chatFixedText(timeLabel, 12, 400, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.5), this);
        time->setObjectName(u"chatTime"_s);
        time->setContentsMargins(entry.isMe ? 0 : 14, 0, entry.isMe ? 14 : 0, 0);
        column->addWidget(time, 0, entry.isMe ? Qt::AlignRight : Qt::AlignLeft);
    }
    row->addLayout(column);
    if (!entry.isMe)
        row->addStretch(1);
}

DriverGroupChatSheet::DriverGroupChatSheet(RoventoAccountPage *page, QJsonObject group, DriverAccountData userData, bool light,
                                           QWidget *parent)
    : QWidget(parent), m_state(new GroupChatSheetState(std::move(group), std::move(userData), this)), m_light(light)
{
    setObjectName(u"groupChatSheet"_s);
    const QColor ink = VelkaroTheme::ink(light);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new VelkaroIconView(DriverGroupIcons::group, 26, this);
    icon->setFixedSize(52, 52);
    icon->setColor(ink);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    VelkaroText *name = chatFixedText(m_state->groupName, 18, 700, ink, this);
    name->setObjectName(u"chatGroupName"_s);
    name->setMaxLines(1);
    titles->addWidget(name);
    VelkaroText *members = chatFixedText(QString::number(m_state->memberCount) + u" members"_s, 13, 400, VelkaroTheme::withAlpha(ink, 0.6), this);
    members->setObjectName(u"chatMemberCount"_s);
    titles->addWidget(members);
    header->addLayout(titles, 1);
    QPointer<RoventoAccountPage> target(page);
    VelkaroButton *gear = VelkaroButton::icon(VelkaroIcons::settings, [this, target] {
        Platform::haptics().lightImpact();
        const QJsonObject shown = m_state->groupJson;
        VelkaroBottomSheet::close(this);
        if (target)
            DriverGroupSheets::showSettings(*target, shown);
    }, this, true, 40);
    gear->setObjectName(u"chatSettingsButton"_s);
    header->addWidget(gear);
    column->addLayout(header);

    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    auto *loading = new QWidget(body);
    loading->setObjectName(u"chatLoading"_s);
    (new QVBoxLayout(loading))->addWidget(new PenviraLoadingIndicator(48, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    auto *empty = new QWidget(body);
    empty->setObjectName(u"chatEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto *bubble = new VelkaroIconView(VelkaroIcons::chatBubble, 36, empty);
    bubble->setFixedSize(80, 80);
    bubble->setColor(VelkaroTheme::withAlpha(ink, 0.4));
    emptyColumn->addWidget(bubble, 0, Qt::AlignHCenter);
    VelkaroText *none = chatFixedText(localizedText(u"noMessagesYet", u"No messages yet"_s), 17, 700, ink, empty);
    none->setObjectName(u"chatEmptyTitle"_s);
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    VelkaroText *first = chatFixedText(localizedText(u"sendFirstMessage", u"Send the first message to\nstart the conversation"_s), 14, 400,
                                       VelkaroTheme::withAlpha(ink, 0.5), empty);
    first->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(first);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(u"chatMessageList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    VelkaroRowPool::Rows rows;
    rows.count = [this] { return int(m_state->messages.size()); };
    // An entry never changes once shown: its place in the list is its identity, with its run
    // place (a new neighbour can end a run).
    rows.key = [this](int index) {
        const DriverGroupRules::RunPlace place = DriverGroupRules::runPlace(m_state->messages, index);
        return QString::number(index) + u'|' + QString::number(int(place.first) * 2 + int(place.last)) + u'|'
               + QString::number(qHash(m_state->messages.at(index).text));
    };
    rows.build = [this](int index, QWidget *parent) { return buildRow(index, parent); };
    rows.estimate = [](int, int) { return 64; };
    m_rows = new VelkaroRowPool(m_scroll, std::move(rows), VelkaroRowPool::Anchor::Bottom);
    m_rows->setObjectName(u"chatMessageRows"_s);
    m_rows->setAutoFillBackground(false);
    m_rows->becomeHostWidget();
    column->addWidget(body, 1);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    VelkaroTextField::Options inputOptions;
    inputOptions.hint = localizedText(u"message", u"Message"_s);
    inputOptions.minLines = 1;
    inputOptions.maxLines = 5;
    inputOptions.textCapitalization = VelkaroTextField::Capitalization::Sentences;
    m_input = new VelkaroTextField(inputOptions, this);
    m_input->setObjectName(u"chatInput"_s);
    inputRow->addWidget(m_input, 1);
    m_send = VelkaroButton::icon(DriverGroupIcons::arrowUpward, [this] {
        Platform::haptics().lightImpact();
        sendTyped();
    }, this, false, 36);
    m_send->setObjectName(u"chatSendButton"_s);
    inputRow->addWidget(m_send);
    column->addLayout(inputRow);

    connect(m_state, &GroupChatSheetState::changed, this, &DriverGroupChatSheet::refresh);
    connect(m_state, &GroupChatSheetState::appended, this, [this] { scrollToEnd(50, 200); });
    refresh();
    QPointer<DriverGroupChatSheet> self(this);
    [](QPointer<DriverGroupChatSheet> sheet) -> QCoro::Task<void> {
        co_await sheet->m_state->loadMessages();
        if (sheet)
            sheet->scrollToEnd(100, 300);
    }(self);
}

QWidget *DriverGroupChatSheet::buildRow(int index, QWidget *parent) const
{
    const DriverGroupRules::ChatEntry &entry = m_state->messages.at(index);
    const DriverGroupRules::RunPlace place = DriverGroupRules::runPlace(m_state->messages, index);
    const QString time = place.last ? DriverGroupRules::formatMessageTime(entry.timestamp, Platform::clock().now()) : QString();
    const int windowWidth = window() ? window()->width() : width();
    return new DriverGroupChatEntryRow(entry, place, time, m_light, qMax(120, int(windowWidth * 0.72)), parent);
}

void DriverGroupChatSheet::refresh()
{
    m_stack->setCurrentIndex(m_state->isLoading ? 0 : m_state->messages.isEmpty() ? 1 : 2);
    m_rows->reload();
}

void DriverGroupChatSheet::scrollToEnd(int delayMs, int durationMs)
{
    QPointer<QScrollArea> scroll(m_scroll);
    QTimer::singleShot(Platform::clock().scaled(std::chrono::milliseconds(delayMs)), this, [scroll, durationMs] {
        if (!scroll || !scroll->isVisible())
            return;
        QScrollBar *bar = scroll->verticalScrollBar();
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void DriverGroupChatSheet::sendTyped()
{
    const QString text = m_input->text();
    if (text.trimmed().isEmpty())
        return;
    m_input->setText(QString());
    m_state->send(text);
}
