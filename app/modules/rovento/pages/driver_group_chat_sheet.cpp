/*
 * Shows a group's chat as a sheet, with message rows that lay themselves out and paint everything
 * but their text. The sheet listens to its GroupChatSheetState: changed refreshes the visible page
 * and the row pool, appended scrolls to the end, and the first load starts from the constructor.
 * For each row the sheet works out the entry's place in its sender's run, which decides whether
 * avatar, name and time appear. A row computes its geometry once per width in partsAt(), and
 * height, text placement and painting all read that result.
 */
#include "modules/rovento/pages/driver_group_chat_sheet.h"

#include "modules/rovento/pages/driver_group_icons.h"
#include "modules/rovento/pages/driver_group_sheets.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/messages/chat_message_bubble.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rounded up to whole pixels so that a fractional font height does not cut the line: 14.3 becomes
// 15.
int groupChatLineHeight(const QFont &font)
{
    return int(std::ceil(QFontMetricsF(font).height()));
}

// Measuring in partsAt() and drawing in paintEvent() both take their font from here with the same
// weights, 600 for the name and 400 for the time. Change one side only and the text no longer fits
// its rectangle.
QFont groupChatSmallFont(int weight)
{
    VelkaroTextStyle style;
    style.size = 12;
    style.weight = weight;
    return style.font();
}

constexpr int groupChatAvatarSide = 32;
constexpr int groupChatAvatarGap = 10;
constexpr QMargins groupChatBubblePadding{16, 12, 16, 12};
constexpr int groupChatTimeInset = 14;

} // namespace

// The bottom gap is part of the row itself: 3 px between entries of one run, 12 px after the last
// entry, which sets the runs apart.
DriverGroupChatEntryRow::DriverGroupChatEntryRow(const DriverGroupRules::ChatEntry &entry, DriverGroupRules::RunPlace place,
                                                 const QString &timeLabel, bool light, int maxBubbleWidth, QWidget *parent)
    : QWidget(parent), m_isMe(entry.isMe), m_light(light), m_maxBubbleWidth(maxBubbleWidth), m_bottomGap(place.last ? 12 : 3)
{
    setObjectName(entry.isMe ? u"ownChatEntry"_s : u"memberChatEntry"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text is the one piece a reader handles (select, copy, read aloud): the rest is painted.
    m_textView = new SelectableMessageText(entry.text, 16, 400, chatBubbleInk(entry.isMe, light), this);
    m_textView->setObjectName(u"chatBubbleText"_s);
    // The strings double as switches: one left empty gets no rectangle in partsAt() and so is not
    // painted. The driver's own entries never get a letter or a name.
    if (!entry.isMe && place.first) {
        m_avatarLetter = DriverGroupRules::avatarLetter(entry.sender);
        m_senderName = entry.sender.isEmpty() ? localizedText(u"userFallback", u"User"_s) : entry.sender;
    }
    if (place.last)
        m_timeLabel = timeLabel;
}

// Lays the row out from top to bottom: name, bubble, time, then the gap. Only the last width is
// kept, so the returned reference holds until a call with another width or a reset of m_parts.
const DriverGroupChatEntryRow::Parts &DriverGroupChatEntryRow::partsAt(int width) const
{
    if (m_parts && m_partsWidth == width)
        return *m_parts;
    Parts parts;
    // The avatar column is kept free on every entry of another member, not just the first, so the
    // bubbles of a run line up at x = 42.
    const int column = m_isMe ? 0 : groupChatAvatarSide + groupChatAvatarGap;
    const int available = std::max(0, width - column);
    const int bubbleLimit = std::min(m_maxBubbleWidth, available);
    // For another member's row 360 px wide with a bubble limit of 259: 360 - 42 leaves 318, the
    // limit stays 259, and less 16 px padding on each side the text wraps at 227. The lower bound
    // of 1 keeps the wrap width positive in a very narrow row.
    const int wrapWidth = std::max(1, bubbleLimit - groupChatBubblePadding.left() - groupChatBubblePadding.right());
    const QSize block = m_textView->textSizeAt(wrapWidth);
    parts.wrapWidth = wrapWidth;
    int y = 0;
    if (!m_senderName.isEmpty()) {
        const int nameHeight = groupChatLineHeight(groupChatSmallFont(600));
        parts.name = QRect(column, y, available, nameHeight);
        y += nameHeight + 4;
    }
    // The bubble shrinks to its text but never exceeds the limit: a text block 100 px wide gives a
    // bubble of 132.
    const QSize bubble(std::min(bubbleLimit, int(block.width()) + groupChatBubblePadding.left() + groupChatBubblePadding.right()),
                       int(block.height()) + groupChatBubblePadding.top() + groupChatBubblePadding.bottom());
    // The driver's own bubble is set against the right edge: at a row width of 360 a bubble of 132
    // starts at x = 228.
    parts.bubble = QRect(QPoint(m_isMe ? width - bubble.width() : column, y), bubble);
    parts.text = QRect(parts.bubble.topLeft() + QPoint(groupChatBubblePadding.left(), groupChatBubblePadding.top()),
                       block);
    y += bubble.height();
    if (!m_timeLabel.isEmpty()) {
        y += 6;
        const int timeHeight = groupChatLineHeight(groupChatSmallFont(400));
        // Own times end 14 px before the right edge; the others start at 42 + 14 = 56, which is 14
        // px inside the bubble's left edge.
        parts.time = m_isMe ? QRect(0, y, width - groupChatTimeInset, timeHeight)
                            : QRect(column + groupChatTimeInset, y, std::max(0, available - groupChatTimeInset), timeHeight);
        y += timeHeight;
    }
    if (!m_avatarLetter.isEmpty()) {
        parts.avatar = QRect(0, 0, groupChatAvatarSide, groupChatAvatarSide);
        // The avatar stands beside the other parts, so it adds no height of its own but keeps the
        // row at least 32 px tall.
        y = std::max(y, groupChatAvatarSide);
    }
    parts.height = y + m_bottomGap;
    m_parts = std::move(parts);
    m_partsWidth = width;
    return *m_parts;
}

int DriverGroupChatEntryRow::heightForWidth(int width) const
{
    return partsAt(width).height;
}

QSize DriverGroupChatEntryRow::sizeHint() const
{
    // A row that has not been laid out yet may still be narrow; using at least the bubble limit
    // avoids a hint based on needless wrapping.
    const int width = std::max(this->width(), m_maxBubbleWidth);
    return QSize(width, heightForWidth(width));
}

QString DriverGroupChatEntryRow::text() const
{
    return m_textView->text();
}

void DriverGroupChatEntryRow::placeText()
{
    const Parts &parts = partsAt(width());
    // The wrap width is the limit used for measuring, not the width of the resulting block, so the
    // text breaks into lines just as it was measured.
    m_textView->setWrapWidth(parts.wrapWidth);
    m_textView->setGeometry(parts.text);
}

void DriverGroupChatEntryRow::resizeEvent(QResizeEvent *)
{
    placeText();
}

void DriverGroupChatEntryRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new text size or font lays the row out again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The width has not changed, so partsAt() would return the old layout if it were not
        // dropped first. updateGeometry() then tells the surrounding layout that the height may
        // differ.
        m_parts.reset();
        placeText();
        updateGeometry();
    }
}

void DriverGroupChatEntryRow::paintEvent(QPaintEvent *)
{
    // Uses the same parts as placeText(). The text view is a child widget and is painted after its
    // parent, so it appears on top of the bubble drawn here.
    const Parts &parts = partsAt(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = VelkaroTheme::ink(m_light);
    if (!parts.avatar.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(ink, 0.1));
        painter.drawEllipse(QRectF(parts.avatar));
        painter.setPen(ink);
        painter.setFont(VelkaroTheme::font(14, 700));
        painter.drawText(parts.avatar, Qt::AlignCenter, m_avatarLetter);
    }
    if (!parts.name.isEmpty()) {
        const QFont font = groupChatSmallFont(600);
        painter.setFont(font);
        painter.setPen(VelkaroTheme::withAlpha(ink, 0.6));
        // A long name is shortened with an ellipsis to the width left beside the avatar column;
        // senderName() still returns it in full.
        painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(m_senderName, Qt::ElideRight, parts.name.width()));
    }
    const QColor fill = chatBubbleFill(m_isMe, m_light);
    // A fully transparent fill means a bubble without a background, so there is nothing to draw.
    if (fill.alpha() != 0) {
        constexpr qreal radius = 20;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        VelkaroPaint::drawRoundedRect(painter, QRectF(parts.bubble), radius, radius);
    }
    if (!parts.time.isEmpty()) {
        const QFont font = groupChatSmallFont(400);
        painter.setFont(font);
        painter.setPen(VelkaroTheme::withAlpha(ink, 0.5));
        const Qt::Alignment side = m_isMe ? Qt::AlignRight : Qt::AlignLeft;
        painter.drawText(parts.time, side | Qt::AlignVCenter, QFontMetrics(font).elidedText(m_timeLabel, Qt::ElideRight, parts.time.width()));
    }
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
    // The page is not owned by the sheet and may be destroyed first; the guarded pointer then
    // reads as null and no settings are opened.
    QPointer<RoventoAccountPage> target(page);
    VelkaroButton *gear = VelkaroButton::icon(VelkaroIcons::settings, [this, target] {
        Platform::haptics().lightImpact();
        // Copied before the sheet is closed, so that opening the settings does not have to read
        // the sheet's state afterwards.
        const QJsonObject shown = m_state->groupJson;
        VelkaroBottomSheet::close(this);
        if (target)
            DriverGroupSheets::showSettings(*target, shown);
    }, this, true, 40);
    gear->setObjectName(u"chatSettingsButton"_s);
    header->addWidget(gear);
    column->addLayout(header);

    auto *body = new QWidget(this);
    // refresh() selects by number: 0 is loading, 1 is empty, 2 is the message list. Keep the order
    // of the addWidget calls.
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
        // The run place becomes one number: 3 for an entry alone in its run, 2 for the first, 1
        // for the last, 0 for one in between. If the same sender adds another entry after a lone
        // one, 3 turns into 2, and the changed key gets the row rebuilt without its time.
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
    // No submit handler is set on this input of up to five lines, so among the controls built here
    // only the send button calls sendTyped().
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
    // Shows the current state before the load is started; the stack, the rows and the connections
    // have to exist by now.
    refresh();
    QPointer<DriverGroupChatSheet> self(this);
    // The sheet is passed as a parameter rather than captured: a coroutine keeps its parameters in
    // its own frame, while captures live in the lambda object, which is gone after this statement.
    // The sheet can be closed during the wait, hence the test before scrolling.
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
    // The time is formatted against the clock when the row is built, and only for the last entry
    // of a run.
    const QString time = place.last ? DriverGroupRules::formatMessageTime(entry.timestamp, Platform::clock().now()) : QString();
    // A bubble takes at most 72% of the window's width, but the limit is never below 120 px: a
    // window of 390 gives 280, one of 150 gives 120 instead of 108. The limit is fixed when the
    // row is built.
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
    // With the sheet as context object, the call is dropped if the sheet is destroyed before the
    // delay is over.
    QTimer::singleShot(Platform::clock().scaled(std::chrono::milliseconds(delayMs)), this, [scroll, durationMs] {
        // The list is hidden while the loading or empty view is on top, and then there is nothing
        // to scroll.
        if (!scroll || !scroll->isVisible())
            return;
        QScrollBar *bar = scroll->verticalScrollBar();
        auto *animation = new QPropertyAnimation(bar, "value", bar);
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // The maximum is read after the delay, so it includes rows laid out in the meantime. No
        // start value is set, so the animation begins where the bar stands.
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void DriverGroupChatSheet::sendTyped()
{
    // Text made only of white space is ignored and stays in the input; anything else is sent
    // untrimmed.
    const QString text = m_input->text();
    if (text.trimmed().isEmpty())
        return;
    m_input->setText(QString());
    m_state->send(text);
}
