/*
 * Builds a driver's group chat screen on a DriverGroupChatState and follows that state's signals.
 * A stack holds a loading view, an empty view and a pooled message list; refresh() picks one and
 * reloads the pool, which asks the page's callbacks for a row count, a key, an estimated height
 * and a DriverGroupMessageBubble per row. The keys also record which rows have already played
 * their entrance. Typed text goes through sendTyped() to the state and returns to an empty input
 * when the state reports a failed send.
 */
#include "modules/rovento/pages/driver_group_chat_page.h"

#include "config/api_config.h"
#include "modules/rovento/messages/chat_profiles.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "modules/rovento/pages/driver_chat_settings_sheets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/media/remote_image_cache.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/messages/chat_icons.h"
#include "shared/messages/chat_media_rules.h"
#include "shared/messages/chat_media_views.h"
#include "shared/messages/chat_message_bubble.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A letter (or nothing) on a rounded square, with the member's badge at its lower right.
class GroupMemberInitial final : public QWidget {
public:
    GroupMemberInitial(QString letter, bool light, QWidget *parent)
        : QWidget(parent), m_letter(std::move(letter)), m_light(light)
    {
        setObjectName(u"memberInitial"_s);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(VelkaroTheme::ink(m_light), 0.1));
        // The radius of 20 is half of the fixed 40 px side, so the corners take up the whole edge.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
        // The pen was switched off for the fill; without setting it again the letter would not be
        // drawn.
        painter.setPen(VelkaroTheme::ink(m_light));
        painter.setFont(VelkaroTheme::font(16, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    bool m_light;
};

} // namespace

// --- bubble ----------------------------------------------------------------------------------

DriverGroupMessageBubble::DriverGroupMessageBubble(DriverGroupChatState *state, RemoteImageCache *images,
                                                   const MessageRecord &message, QWidget *parent)
    : QWidget(parent), m_own(state->isOwn(message))
{
    setObjectName(m_own ? u"ownGroupBubble"_s : u"memberBubble"_s);
    const bool light = state->light;
    // Stays null for the driver's own message, and may be null for another member, so later uses
    // of the profile test it first.
    const DriverChatProfile *profile = m_own ? nullptr : state->senderProfile(message);
    m_name = DriverGroupChatState::memberName(message, profile);
    m_badge = DriverGroupChatState::memberBadge(profile);
    const QColor ink = chatBubbleInk(m_own, light);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(8);
    auto *frame = new ChatBubbleFrame(chatBubbleFill(m_own, light), this);
    frame->setObjectName(u"bubbleFrame"_s);
    auto *content = new QVBoxLayout(frame);
    content->setSpacing(6);
    // The order tag is added before the body is chosen, so it sits on top of an image, a PDF or a
    // text alike.
    if (const std::optional<QString> order = ChatMediaRules::orderTag(message)) {
        VelkaroText *tag = chatFixedText(localizedText(u"orderNumber", u"Order #"_s) + *order, 12, 500, QColor(142, 142, 147), frame);
        tag->setObjectName(u"orderTag"_s);
        content->addWidget(tag);
    }
    // The window is taken from the parent, which may be null; the media actions are then asked for
    // with a null page.
    QWidget *page = parent != nullptr ? parent->window() : nullptr;
    if (message.messageType == "image"_L1) {
        content->setContentsMargins(8, 8, 8, 8);
        content->addWidget(new ChatImageBody(images, message, ChatMediaViews::actionsFor(page), frame));
    } else if (message.messageType == "pdf"_L1) {
        content->setContentsMargins(8, 8, 8, 8);
        content->addWidget(new ChatPdfBody(message, ink, ChatMediaViews::actionsFor(page), frame));
    } else {
        // Any message type other than image or pdf ends up here and is shown by its text, with
        // wider padding than the media bodies.
        content->setContentsMargins(20, 14, 20, 14);
        auto *text = new SelectableMessageText(message.text, 16, 400, ink, frame);
        text->setObjectName(u"bubbleText"_s);
        content->addWidget(text);
    }
    // The leading stretch pushes the frame to the right edge. Returning here leaves out the
    // avatar, badge and name, although m_name and m_badge are already set and can still be read
    // through the accessors.
    if (m_own) {
        row->addStretch(1);
        row->addWidget(frame);
        return;
    }
    auto *avatar = new QWidget(this);
    avatar->setFixedSize(40, 40);
    const QString picture = profile != nullptr ? ApiConfig::getImageUrl(profile->profilePicture) : QString();
    // Without a profile or a picture address the first letter of the name is painted instead. An
    // empty name gives an empty letter, which leaves a plain disc.
    if (!picture.isEmpty()) {
        ProfileImageView::Look look;
        look.size = 40;
        look.cornerRadius = 20;
        (new ProfileImageView(QStringList{picture}, look, avatar))->setObjectName(u"memberPicture"_s);
    } else {
        new GroupMemberInitial(m_name.left(1).toUpper(), light, avatar);
    }
    // The badge is created after the picture or initial in the same parent, so it is stacked above
    // it.
    VelkaroText *badge = chatFixedText(m_badge, 9, 800, Qt::white, avatar);
    badge->setObjectName(u"memberBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    // A label paints no background of its own by default; this makes the Window colour set below
    // visible.
    badge->setAutoFillBackground(true);
    QPalette badgePalette = badge->palette();
    // Only the exact badge "D" gets the green; every other value, an empty one included, gets the
    // blue.
    badgePalette.setColor(QPalette::Window, m_badge == "D"_L1 ? QColor(52, 199, 89) : QColor(0, 122, 255));
    badge->setPalette(badgePalette);
    // Placed by hand because the avatar has no layout: 26 + 14 = 40, so the badge ends flush with
    // the avatar's lower right corner.
    badge->setGeometry(26, 26, 14, 14);
    row->addWidget(avatar, 0, Qt::AlignBottom);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    VelkaroText *name = chatFixedText(m_name, 12, 500, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.6), this);
    name->setObjectName(u"memberName"_s);
    column->addWidget(name);
    column->addWidget(frame);
    row->addLayout(column);
    row->addStretch(1);
}

// --- page ------------------------------------------------------------------------------------

DriverGroupChatPage::DriverGroupChatPage(RoventoMessagesPageState *page, DriverGroupRecord group, bool light,
                                         QWidget *parent)
    : AppView(parent), m_state(new DriverGroupChatState(page, std::move(group), light, this)),
      m_images(new RemoteImageCache(MediaLoader::Use::Attachment, MediaLoader::devicePixels(QSizeF(240, 240)), this)),
      m_light(light)
{
    setObjectName(u"DriverGroupChatPage"_s);
    QVBoxLayout *column = chatPageColumn(this, light);
    const QColor ink = VelkaroTheme::ink(light);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(chatBackButton(this));
    auto *avatar = new VelkaroIconView(ChatIcons::group, 26, this);
    avatar->setFixedSize(48, 48);
    avatar->setColor(ink);
    header->addWidget(avatar);
    auto *titles = new QVBoxLayout;
    VelkaroText *name = chatFixedText(m_state->displayName, 17, 700, ink, this);
    name->setObjectName(u"groupName"_s);
    name->setMaxLines(1);
    titles->addWidget(name);
    titles->addWidget(chatFixedText(localizedText(u"groupChat", u"Group Chat"_s), 12, 400, VelkaroTheme::withAlpha(ink, 0.5), this));
    header->addLayout(titles, 1);
    VelkaroButton *options = VelkaroButton::icon(ChatIcons::moreHoriz, [this] {
        Platform::haptics().lightImpact();
        // page() can be null, and then the tap gives its haptic but opens no menu.
        if (RoventoMessagesPageState *owner = m_state->page())
            showGroupChatOptionsMenu(this, owner, m_state->group.groupId, m_state->displayName, m_light);
    }, this, true, 40);
    options->setObjectName(u"groupOptionsButton"_s);
    header->addWidget(options);
    column->addLayout(header);

    auto *body = new QWidget(this);
    // refresh() selects these pages by number, so the order in which they are added matters: 0 is
    // loading, 1 is empty, 2 is the message list.
    m_stack = new QStackedLayout(body);
    auto *loading = new QWidget(body);
    loading->setObjectName(u"groupLoading"_s);
    (new QVBoxLayout(loading))->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    auto *empty = new QWidget(body);
    empty->setObjectName(u"groupEmpty"_s);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    auto *icon = new VelkaroIconView(VelkaroIcons::forum, 48, empty);
    icon->setColor(VelkaroTheme::withAlpha(ink, 0.4));
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    VelkaroText *title = chatFixedText(localizedText(u"groupChat", u"Group Chat"_s), 17, 700, ink, empty);
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    VelkaroText *line = chatFixedText(localizedText(u"startChattingWithGroup", u"Start chatting with your group members"_s), 14,
                                  400, VelkaroTheme::withAlpha(ink, 0.5), empty);
    line->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(line);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(u"groupMessageList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    VelkaroRowPool::Rows rows;
    rows.count = [this] { return int(m_state->messages.size()); };
    // The generation is added only to the pool's key. Raising it changes the key of every row, so
    // all are built again, while rowKey() stays the same and m_entered still recognises them.
    rows.key = [this](int index) { return rowKey(index) + u'#' + QString::number(m_profileGeneration); };
    rows.build = [this](int index, QWidget *parent) { return buildRow(index, parent); };
    // A height in pixels to reckon with for a row that is not built yet, chosen by message type:
    // 270 for an image, 90 for a PDF, 76 for the rest.
    rows.estimate = [this](int index, int) {
        const QString kind = m_state->messages.at(index).messageType;
        return kind == "image"_L1 ? 270 : kind == "pdf"_L1 ? 90 : 76;
    };
    m_rows = new VelkaroRowPool(m_scroll, std::move(rows), VelkaroRowPool::Anchor::Bottom);
    m_rows->setObjectName(u"groupMessageRows"_s);
    m_rows->setAutoFillBackground(false);
    m_rows->becomeHostWidget();
    // A row can be built many times, for instance after a profile change. Remembering its rowKey()
    // limits the entrance to the first build under that key. The connection is made before the
    // closing refresh(), so the first rows are covered too.
    connect(m_rows, &VelkaroRowPool::rowBuilt, this, [this](int index, QWidget *row) {
        const QString key = rowKey(index);
        if (m_entered.contains(key))
            return;
        m_entered.insert(key);
        // Positions count from the bottom message.
        playChatBubbleEntrance(row, m_state->isOwn(m_state->messages.at(index)), int(m_state->messages.size()) - 1 - index);
    });
    column->addWidget(body, 1);

    auto *inputRow = new QHBoxLayout;
    VelkaroTextField::Options inputOptions;
    inputOptions.hint = localizedText(u"message", u"Message"_s);
    inputOptions.textCapitalization = VelkaroTextField::Capitalization::Sentences;
    inputOptions.textInputAction = VelkaroTextField::InputAction::Send;
    inputOptions.onSubmitted = [this](const QString &) { sendTyped(); };
    m_input = new VelkaroTextField(inputOptions, this);
    m_input->setObjectName(u"groupMessageInput"_s);
    inputRow->addWidget(m_input, 1);
    m_send = VelkaroButton::icon(ChatIcons::arrowUpward, [this] { sendTyped(); }, this, false, 40);
    m_send->setObjectName(u"groupSendButton"_s);
    inputRow->addWidget(m_send);
    column->addLayout(inputRow);

    connect(m_state, &DriverGroupChatState::messagesChanged, this, &DriverGroupChatPage::refresh);
    connect(m_state, &DriverGroupChatState::profilesChanged, this, [this] {
        // The names and badges change: every row is built again, without a second entrance.
        ++m_profileGeneration;
        // Must follow the increment: the reload reads the keys, and with the old generation they
        // would look unchanged.
        m_rows->reload();
    });
    connect(m_state, &DriverGroupChatState::sendFailed, this, [this](const QString &text) {
        // The failed text goes back only into an empty input, so anything typed since the send is
        // not overwritten.
        if (m_input->text().isEmpty())
            m_input->setText(text);
        TopNotification::error(this, localizedText(u"failedToSendMessage", u"Failed to send message"_s));
    });
    // Comes last because it needs the stack and the row pool, and it shows whatever the state
    // already holds before any signal arrives.
    refresh();
}

QString DriverGroupChatPage::rowKey(int index) const
{
    const MessageRecord &message = m_state->messages.at(index);
    // A numeric id is written in full with no decimals; the default format keeps six significant
    // digits, so 1234567 would become 1.23457e+06 and could collide with its neighbours. A message
    // with no string or number id is identified by its distance from the bottom: with 5 messages,
    // index 1 gives 3.
    const QString identity = message.id.isString() ? message.id.toString()
                             : message.id.isDouble() ? QString::number(message.id.toDouble(), 'f', 0)
                                                     : QString::number(int(m_state->messages.size()) - 1 - index);
    // The open count and the refresh counter are part of the key, so a change in either makes
    // every row count as new: it is built again and plays its entrance again. A missing page
    // counts as 0.
    const int openCount = m_state->page() ? m_state->page()->_groupChatOpenCount : 0;
    return u"grp_msg_"_s + QString::number(openCount) + u'_' + identity + u'_' + QString::number(m_state->refreshCounter);
}

QWidget *DriverGroupChatPage::buildRow(int index, QWidget *parent)
{
    return new DriverGroupMessageBubble(m_state, m_images, m_state->messages.at(index), parent);
}

void DriverGroupChatPage::refresh()
{
    // Loading takes precedence over empty, so the empty view does not show while isLoading is set.
    m_stack->setCurrentIndex(m_state->isLoading ? 0 : m_state->messages.isEmpty() ? 1 : 2);
    m_rows->reload();
}

void DriverGroupChatPage::sendTyped()
{
    // Trimming only decides whether there is anything to send; the text itself is passed on with
    // its outer spaces intact.
    const QString text = m_input->text();
    if (text.trimmed().isEmpty())
        return;
    // Cleared before the send, because the sendFailed handler restores the text only into an empty
    // input. Clearing afterwards could wipe a text that had just been put back.
    m_input->setText(QString());
    m_state->send(text);
}
