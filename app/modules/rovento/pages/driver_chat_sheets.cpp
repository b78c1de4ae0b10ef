/*
 * Builds the driver's chat options sheet, the new-chat search sheet and the page of a direct chat.
 * The search sheet joins a field, a search state and a results widget: typing sets the query, the
 * state's changed signal redraws the results, and a tap on one reports the user. The picked user
 * is held until the sheet has closed, and only then is the chat started. The direct chat page is
 * driven in the same way by its own state, whose signal has to be connected before it loads.
 */
#include "modules/rovento/pages/driver_chat_sheets.h"

#include "config/api_config.h"
#include "modules/rovento/messages/new_chat_state.h"
#include "modules/rovento/pages/driver_chat_cards.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon sheetBusinessIcon{0xe0af};
constexpr VelkaroIcon sheetGroupIcon{0xe7ef};
constexpr VelkaroIcon shieldCheckIcon{0xe8e8};
constexpr VelkaroIcon blockIcon{0xe14b};
constexpr VelkaroIcon upwardIcon{0xe5d8};

// Matches the kind exactly, case included; any other value, an empty one among them, gets the
// person icon, so there is an icon to fall back on for each user.
VelkaroIcon sheetKindIcon(const QString &kind)
{
    if (kind == "ravevidi"_L1)
        return sheetBusinessIcon;
    if (kind == "rovento"_L1)
        return VelkaroIcons::inventory;
    return VelkaroIcons::person;
}

VelkaroText *sheetText(const QString &content, qreal size, int weight, qreal opacity = 1.0)
{
    auto *text = new VelkaroText(content, VelkaroText::inkStyle(size, weight, opacity));
    text->setWordWrap(true);
    return text;
}

// The centred note of an empty search or chat: an icon, a title, a caption.
QWidget *sheetEmptyNote(VelkaroIcon icon, const QString &title, const QString &caption, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    auto *glyph = new VelkaroIconView(icon, 48, box);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    VelkaroText *heading = sheetText(title, 17, 600);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    VelkaroText *line = sheetText(caption, 14, 400, 0.6);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    return box;
}

// The search sheet's body for the state it shows.
class NewChatResults final : public QWidget {
public:
    // Keeps search without owning it and leaves the column empty: the first rebuild() has to come
    // from outside. picked must hold a function, as an empty std::function throws when called.
    NewChatResults(NewChatSearchState *search, bool isLight, std::function<void(const UserSearchResultRecord &)> picked,
                   QWidget *parent)
        : QWidget(parent), m_search(search), m_light(isLight), m_picked(std::move(picked)), m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(10);
    }

    // Draws one of four states, in this order: a running search shows the spinner even if results
    // are still held; no results for a query shows "No users found"; no results and no query shows
    // the prompt; otherwise there is a card per user.
    void rebuild()
    {
        // The trailing stretch is an item too, but without a widget: deleting the null pointer
        // does nothing, and taking the item out keeps stretches from piling up with each redraw.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (m_search->isSearching()) {
            m_column->addWidget(new PenviraLoadingIndicator(80, this), 0, Qt::AlignCenter);
        } else if (m_search->results().isEmpty() && !m_search->query().isEmpty()) {
            m_column->addWidget(sheetEmptyNote(VelkaroIcons::search, localizedText(u"noUsersFound", u"No users found"_s),
                                               u"Try a different search term"_s, u"noUsersFound"_s));
        } else if (m_search->results().isEmpty()) {
            m_column->addWidget(sheetEmptyNote(sheetGroupIcon, localizedText(u"searchForUsers", u"Search For Users"_s),
                                               localizedText(u"enterNameOrId", u"Enter Name Or Id"_s), u"searchPrompt"_s));
        } else {
            for (const UserSearchResultRecord &user : m_search->results()) {
                m_column->addWidget(DriverChatSheets::_buildUserSearchResult(user, m_light, [this, user] {
                    Platform::haptics().lightImpact();
                    m_picked(user);
                }, this));
            }
        }
        m_column->addStretch(1);
    }

private:
    NewChatSearchState *m_search;
    bool m_light;
    std::function<void(const UserSearchResultRecord &)> m_picked;
    QVBoxLayout *m_column;
};

} // namespace

namespace DriverChatSheets {

// Only reports the choice and changes nothing itself: chosen is called after the sheet has closed,
// with the option of the tapped row. blocked must tell the present state, since both the wording
// and the icon of the first row depend on it.
void showChatOptionsSheet(QWidget *context, bool isLight, const QString &displayName, bool blocked,
                          std::function<void(RoventoMessagesPageHooks::ChatOption)> chosen)
{
    using Option = RoventoMessagesPageHooks::ChatOption;
    auto *sheet = new QWidget;
    sheet->setObjectName(u"chatOptionsSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);
    auto *header = new VelkaroSectionHeader(displayName);
    header->setIcon(VelkaroIcons::person);
    header->setSubtitle(localizedText(u"chatOptions", u"Chat Options"_s));
    column->addWidget(header);

    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    // Closes the sheet with the option as an int, which a QVariant holds without registering the
    // enum; the continuation at the end casts it back.
    const auto closeWith = [sheet](Option option) {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(sheet, int(option));
    };
    // The row names what a tap will do, not how things stand: a blocked partner gets "Unblock".
    // Both cases send ToggleBlock, so the receiver has to work out the direction.
    VelkaroListTile *block = VelkaroListTile::navigation(
        blocked ? shieldCheckIcon : blockIcon,
        blocked ? localizedText(u"unblock", u"Unblock"_s) : localizedText(u"blockUser", u"Block user"_s),
        [closeWith] { closeWith(Option::ToggleBlock); },
        (blocked ? u"Receive messages from "_s : u"Stop receiving messages from "_s) + displayName);
    block->setObjectName(u"blockRow"_s);
    block->setIcon(blocked ? shieldCheckIcon : blockIcon, 22, AccentColors::systemBlue);
    rowColumn->addWidget(block);
    rowColumn->addWidget(new VelkaroDivider);
    VelkaroListTile *remove = VelkaroListTile::destructive(VelkaroIcons::deleteIcon, localizedText(u"deleteChat", u"Delete chat"_s),
                                                           [closeWith] { closeWith(Option::DeleteChat); },
                                                           localizedText(u"removeConversation", u"Remove this conversation"_s));
    remove->setObjectName(u"deleteChatRow"_s);
    remove->setIcon(VelkaroIcons::deleteIcon, 22, AccentColors::systemRed);
    rowColumn->addWidget(remove);
    auto *card = new VelkaroCard(rows);
    column->addWidget(card);

    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [sheet] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(sheet);
    });
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);
    Q_UNUSED(isLight);

    VelkaroBottomSheet::show(context, sheet).then(context, [chosen = std::move(chosen)](const QVariant &value) {
        if (value.isValid() && chosen)
            chosen(Option(value.toInt()));
    });
}

VelkaroCard *_buildUserSearchResult(const UserSearchResultRecord &user, bool isLight, std::function<void()> onTap,
                                    QWidget *parent)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    // An empty picture skips getImageUrl() and leaves url empty, which below becomes an empty list
    // of addresses and so shows the kind icon.
    const QString url = user.picture.isEmpty() ? QString() : ApiConfig::getImageUrl(user.picture);
    ProfileImageView::Look look;
    look.size = 42;
    look.cornerRadius = 12;
    look.fallbackIcon = sheetKindIcon(user.userType);
    look.fallbackIconSize = 22;
    // A data address is drawn from its text after the last ","; any other is loaded; the kind
    // icon stands in for a picture that cannot be shown, and for none.
    auto *avatar = url.startsWith("data:"_L1) && url.contains(u',') ? new ProfileImageView(url, look, row)
                                                                      : new ProfileImageView(url.isEmpty() ? QStringList() : QStringList{url}, look, row);
    avatar->setObjectName(u"userSearchAvatar"_s);
    line->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *name = sheetText(user.displayName(), 16, 600);
    name->setObjectName(u"userSearchName"_s);
    texts->addWidget(name);
    VelkaroText *kind = sheetText(user.kindLabel(), 13, 400, 0.6);
    kind->setObjectName(u"userSearchKind"_s);
    texts->addWidget(kind);
    line->addLayout(texts, 1);
    line->addWidget(new VelkaroIconView(VelkaroIcons::chevronRight, 20, row));
    Q_UNUSED(isLight);
    auto *card = new VelkaroCard(row, parent);
    card->setObjectName(u"userSearchResult"_s);
    card->setOnTap(std::move(onTap));
    return card;
}

// Builds the sheet's content without showing it; showNewChatSheet() does that. picked is moved
// into the results widget and runs on a tap, so closing the sheet is left to the caller.
QWidget *buildNewChatContent(RoventoMessagesPageState *state, bool isLight,
                             std::function<void(const UserSearchResultRecord &)> picked)
{
    auto *content = new QWidget;
    content->setObjectName(u"newChatSheet"_s);
    auto *search = new NewChatSearchState(&RoventoMessagesPageState::_searchUsers, content);
    search->setObjectName(u"newChatSearch"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);
    auto *header = new VelkaroSectionHeader(localizedText(u"newChat", u"New Chat"_s));
    header->setIcon(VelkaroIcons::chatBubble);
    header->setSubtitle(localizedText(u"searchForUsers", u"Search For Users"_s));
    column->addWidget(header);

    VelkaroTextField::Options options;
    options.hint = localizedText(u"enterNameOrId", u"Enter Name Or Id"_s);
    options.prefixIcon = VelkaroIcons::search;
    options.textCapitalization = VelkaroTextField::Capitalization::None;
    options.onChanged = [search](const QString &text) { search->setQuery(text); };
    auto *field = new VelkaroTextField(options);
    field->setObjectName(u"newChatField"_s);
    // The query is reset by hand next to the field, so clearing works whether or not setText()
    // reports a change through onChanged.
    auto *clear = VelkaroButton::icon(VelkaroIcons::close, [field, search] {
        field->setText(QString());
        search->setQuery(QString());
    }, nullptr, true, 32);
    clear->setObjectName(u"newChatClear"_s);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(field, 1);
    fieldRow->addWidget(clear);
    column->addLayout(fieldRow);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *results = new NewChatResults(search, isLight, std::move(picked), scroll);
    scroll->setWidget(results);
    column->addWidget(scroll, 1);
    // results is the receiver, so the connection ends when it is destroyed. The clear button
    // follows the query and shows only while there is something to clear.
    QObject::connect(search, &NewChatSearchState::changed, results, [results, clear, search] {
        clear->setVisible(!search->query().isEmpty());
        results->rebuild();
    });
    clear->setVisible(false);
    results->rebuild();
    Q_UNUSED(state);
    return content;
}

// Searches the whole tree below content for the type and the name that buildNewChatContent() gave
// the search state. The result is null for no content and for a widget without such a child.
NewChatSearchState *searchStateOf(QWidget *content)
{
    return content ? content->findChild<NewChatSearchState *>(u"newChatSearch"_s) : nullptr;
}

void showNewChatSheet(QWidget *context, RoventoMessagesPageState *state, bool isLight)
{
    QPointer<RoventoMessagesPageState> guard(state);
    // Shared by the tap handler and the continuation, which both outlive this function. It stays
    // empty until a user is picked, and that is how a dismissed sheet is told from a choice.
    auto chosen = std::make_shared<std::optional<UserSearchResultRecord>>();
    // The tap handler must close a widget that does not exist when the handler is made, so it gets
    // this slot, filled right after the content is built. The QPointer becomes null if the content
    // is destroyed.
    auto sheet = std::make_shared<QPointer<QWidget>>();
    QWidget *content = buildNewChatContent(state, isLight, [chosen, sheet](const UserSearchResultRecord &user) {
        *chosen = user;
        if (*sheet)
            VelkaroBottomSheet::close(*sheet);
    });
    *sheet = content;
    SheetOptions options;
    if (context && context->window())
        options.maxHeight = context->window()->height() * 0.82;
    // The chat opens once the sheet has closed.
    VelkaroBottomSheet::show(context, content, options).then(context, [guard, chosen, isLight](const QVariant &) {
        if (!guard || !chosen->has_value())
            return;
        const UserSearchResultRecord user = **chosen;
        guard->_startNewChat(user, user.displayName(), isLight);
    });
}

// Returns the page without a parent; showing it is up to the caller. Its chat state, widgets and
// connections belong to it and go with it.
QWidget *buildDirectChatPage(RoventoMessagesPageState *state, const UserSearchResultRecord &user,
                             const QString &displayName, bool isLight)
{
    auto *page = new QWidget;
    page->setObjectName(u"directChatPage"_s);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, isLight ? QColor(Qt::white) : QColor(Qt::black));
    page->setPalette(palette);
    auto *chat = new DirectChatState(state, user, page);
    chat->setObjectName(u"directChat"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    // The navigator is looked up on the tap, as the page is in none while it is being built.
    auto *back = VelkaroButton::icon(VelkaroIcons::arrowBack, [page] {
        if (Navigator *navigator = Navigator::of(page))
            navigator->pop();
    });
    top->addWidget(back);
    VelkaroText *title = sheetText(displayName, 17, 700);
    title->setWordWrap(false);
    title->setElide(true);
    top->addWidget(title, 1);
    top->addWidget(sheetText(user.kindLabel(), 12, 600, 0.7));
    column->addLayout(top);

    auto *messagesBox = new QWidget;
    // The order in which pages are added fixes their indexes: 0 the spinner, 1 the empty note, 2
    // the messages. The changed handler switches by these numbers. The first page added is
    // current, so the spinner shows until the first signal.
    auto *messages = new QStackedLayout(messagesBox);
    auto *spinnerBox = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addWidget(new PenviraLoadingIndicator(80, spinnerBox), 0, Qt::AlignCenter);
    messages->addWidget(spinnerBox);
    auto *emptyBox = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(new PulsingIcon(VelkaroIcons::forum, 56, VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), 0.4)), 0,
                           Qt::AlignHCenter);
    emptyColumn->addWidget(sheetText(localizedText(u"noMessagesYet", u"No messages yet"_s), 17, 600));
    emptyColumn->addWidget(sheetText(localizedText(u"startTheConversation", u"Start The Conversation"_s), 14, 400, 0.6));
    messages->addWidget(emptyBox);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"directMessages"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    messages->addWidget(scroll);
    column->addWidget(messagesBox, 1);

    auto *inputRow = new QHBoxLayout;
    VelkaroTextField::Options options;
    options.hint = localizedText(u"message", u"Message"_s);
    options.textCapitalization = VelkaroTextField::Capitalization::Sentences;
    options.textInputAction = VelkaroTextField::InputAction::Send;
    auto *field = new VelkaroTextField(options);
    field->setObjectName(u"directMessageField"_s);
    inputRow->addWidget(field, 1);
    QPointer<RoventoMessagesPageState> guard(state);
    // Trimming is only for the test: a text of three spaces is not sent, while " hi " goes to
    // send() with its spaces.
    auto *send = VelkaroButton::icon(upwardIcon, [chat, field, page, guard] {
        const QString text = field->text();
        if (text.trimmed().isEmpty())
            return;
        Platform::haptics().lightImpact();
        // The answer may come after the page has closed. field belongs to the page, so testing the
        // page covers both.
        QPointer<QWidget> alive(page);
        chat->send(text).then([alive, field, text](bool stored) {
            if (!alive)
                return;
            if (stored) {
                // The field is cleared only if it still holds what was sent. If "hi" is on its way
                // and the user has typed "hi there" by then, the new text stays.
                if (field->text() == text)
                    field->setText(QString());
                TopNotification::show(alive, localizedText(u"messageSent", u"Message Sent"_s), NotificationType::success);
            } else {
                // The text stays in the field to send again.
                TopNotification::show(alive, localizedText(u"failedToSendMessage", u"Failed to send message"_s),
                                      NotificationType::error);
            }
        });
    });
    send->setObjectName(u"directSend"_s);
    inputRow->addWidget(send);
    column->addLayout(inputRow);

    // Runs on each change of the chat state and picks the view from it. Loading is tested before
    // empty, so the "No messages yet" note does not appear while messages are still on their way.
    QObject::connect(chat, &DirectChatState::changed, page, [chat, messages, scroll, guard, isLight] {
        if (chat->isLoading()) {
            messages->setCurrentIndex(0);
            return;
        }
        if (chat->messages().isEmpty()) {
            messages->setCurrentIndex(1);
            return;
        }
        // A fresh list each time; setWidget() below deletes the one before. The name carries the
        // reload count, so a count of 3 gives direct_messages_3.
        auto *list = new QWidget;
        list->setObjectName(u"direct_messages_"_s + QString::number(chat->reloadCount()));
        auto *listColumn = new QVBoxLayout(list);
        listColumn->addStretch(1);
        for (const MessageRecord &message : chat->messages()) {
            const bool own = chat->isOwn(message);
            // The bubble comes from the page's hook, if the page state still lives and the hook is
            // set. When that gives no widget, the text alone is shown, own messages on the right
            // and the partner's on the left.
            QWidget *bubble = guard && guard->hooks.buildMessageBubble ? guard->hooks.buildMessageBubble(message, own, isLight)
                                                                        : nullptr;
            if (!bubble) {
                VelkaroText *line = sheetText(message.text, 15, 400);
                line->setAlignment(own ? Qt::AlignRight : Qt::AlignLeft);
                bubble = line;
            }
            listColumn->addWidget(bubble);
        }
        scroll->setWidget(list);
        messages->setCurrentIndex(2);
    });
    // Must follow the connection above, or a changed signal raised during load() would find nobody
    // listening and the spinner would stay.
    chat->load();
    return page;
}

} // namespace DriverChatSheets
