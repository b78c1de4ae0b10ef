/*
 * Builds the bottom sheets of the driver's chat settings and runs what their buttons ask for. The
 * settings sheet leads to one of three lists, each of which reads its entries from the messages
 * page state when drawn; restoring and unblocking change that state and then have the list draw
 * itself again. The delete confirmation is a coroutine that turns its sheet's closing value into a
 * bool, which the group menu waits for before deleting. Handlers hold the page state through
 * QPointer, because it can be gone by the time they run.
 */
#include "modules/rovento/pages/driver_chat_settings_sheets.h"

#include "modules/rovento/messages/chat_settings_rules.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_icons.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor settingsOrange(255, 149, 0);
const QColor settingsRed(255, 59, 48);
const QColor settingsGreen(52, 199, 89);

// Caps a sheet at a share of the height of the window that holds context: 0.75 of a window 800
// high gives 600. With no context the cap keeps the default of SheetOptions.
SheetOptions sheetAt(const QWidget *context, double share)
{
    SheetOptions options;
    if (context != nullptr && context->window() != nullptr)
        options.maxHeight = context->window()->height() * share;
    return options;
}

QString countLine(qsizetype count, QStringView key, const QString &english)
{
    return QString::number(count) + u' ' + localizedText(key, english);
}

VelkaroSectionHeader *sheetHeader(VelkaroIcon icon, const QString &title, const QString &subtitle)
{
    auto *header = new VelkaroSectionHeader(title);
    header->setIcon(icon);
    header->setSubtitle(subtitle);
    return header;
}

VelkaroButton *rowButton(const QString &label, std::function<void()> action, const QString &name)
{
    auto *button = new VelkaroButton(label, std::move(action));
    button->setObjectName(name);
    button->setBackgroundColor(settingsGreen);
    button->setForegroundColor(QColor(Qt::white));
    button->setButtonHeight(34);
    return button;
}

} // namespace

// The object name follows the kind, which is fixed for the life of the sheet. The column must be
// installed before rebuild() runs, since rebuild() fetches it through layout() and works on it
// straight away.
DriverChatListSheet::DriverChatListSheet(Kind kind, RoventoMessagesPageState *page, bool light, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_page(page), m_light(light)
{
    setObjectName(kind == Kind::Pinned ? u"pinnedChatsSheet"_s : kind == Kind::Blocked ? u"blockedUsersSheet"_s
                                                                                       : u"deletedChatsSheet"_s);
    new QVBoxLayout(this);
    rebuild();
}

void DriverChatListSheet::rebuild()
{
    QLayout *column = layout();
    // takeAt() hands over only the layout item; the widget stays a child of the sheet and has to
    // be removed separately. deleteLater() is needed because Restore calls rebuild() from inside
    // its own button's handler, and deleting that button at once would destroy it while it is
    // still running.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (!m_page)
        return;
    QStringList entries;
    VelkaroIcon icon;
    QString title;
    QString subtitle;
    VelkaroIcon emptyIcon;
    QString emptyText;
    switch (m_kind) {
    case Kind::Pinned:
        entries = m_page->_pinnedChats;
        icon = VelkaroIcons::pushPin;
        title = localizedText(u"pinnedChats", u"Pinned Chats"_s);
        subtitle = countLine(entries.size(), u"pinned", u"Pinned"_s);
        emptyIcon = VelkaroIcons::pushPin;
        emptyText = localizedText(u"noPinnedChats", u"No pinned chats"_s);
        break;
    case Kind::Blocked:
        // Copied into a list and sorted, so the rows keep one order whatever order the container
        // gives. The sort is case-sensitive: "Zebra" comes before "apple". Pinned and deleted
        // chats keep the page's own order instead.
        entries = QStringList(m_page->_blockedUsers.cbegin(), m_page->_blockedUsers.cend());
        entries.sort();
        icon = ChatIcons::block;
        title = localizedText(u"blockedUsers", u"Blocked Users"_s);
        subtitle = countLine(entries.size(), u"blocked", u"Blocked"_s);
        emptyIcon = VelkaroIcons::checkCircle;
        emptyText = localizedText(u"noBlockedUsers", u"No Blocked Users"_s);
        break;
    case Kind::Deleted:
        entries = m_page->_deletedChats;
        icon = ChatIcons::deleteOutline;
        title = localizedText(u"deletedChats", u"Deleted Chats"_s);
        subtitle = countLine(entries.size(), u"deleted", u"Deleted"_s);
        emptyIcon = VelkaroIcons::checkCircle;
        emptyText = localizedText(u"noDeletedChats", u"No deleted chats"_s);
        break;
    }
    VelkaroSectionHeader *header = sheetHeader(icon, title, subtitle);
    header->setObjectName(u"listHeader"_s);
    column->addWidget(header);
    if (entries.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(u"listEmpty"_s);
        auto *emptyColumn = new QVBoxLayout(empty);
        auto *glyph = new VelkaroIconView(emptyIcon, 56, empty);
        glyph->setColorRole([](const QWidget *context) { return VelkaroTheme::hintColor(context); });
        emptyColumn->addWidget(glyph, 0, Qt::AlignHCenter);
        auto *line = new VelkaroText(emptyText, [](const QWidget *context) { return VelkaroTheme::bodyMedium(context); }, empty);
        line->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(line);
        column->addWidget(empty);
        return;
    }
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    // Unblocking finishes later, and the user may have closed the sheet by then, so the handlers
    // reach it through this guard and not through a plain this.
    QPointer<DriverChatListSheet> self(this);
    for (int index = 0; index < entries.size(); ++index) {
        const QString entry = entries.at(index);
        // Dividers go between rows, so three blocked users get two. Pinned chats have none because
        // each sits in its own card.
        if (index > 0 && m_kind != Kind::Pinned)
            rowColumn->addWidget(new VelkaroDivider);
        // A pinned row only shows a title, worked out from the entry with the page's conversations
        // and groups; it has no button. The continue skips the row with a button that the other
        // two kinds share.
        if (m_kind == Kind::Pinned) {
            auto *tile = new VelkaroListTile(ChatSettingsRules::pinnedTitle(entry, m_page->_conversations, m_page->_groups));
            tile->setObjectName(u"pinnedRow"_s);
            tile->setIcon(VelkaroIcons::pushPin, 22, settingsOrange);
            VelkaroCard *card = m_light ? new VelkaroCard(tile) : VelkaroCard::transparent(18, tile, {});
            rowColumn->addWidget(card);
            continue;
        }
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        const bool deleted = m_kind == Kind::Deleted;
        auto *glyph = new VelkaroIconView(deleted ? (ChatSettingsRules::isOrderChatId(entry) ? VelkaroIcons::shoppingBag
                                                                                              : ChatIcons::group)
                                                  : ChatIcons::block,
                                          22, row);
        if (deleted)
            glyph->setColorRole([](const QWidget *context) { return VelkaroTheme::iconColor(context); });
        else
            glyph->setColor(settingsRed);
        line->addWidget(glyph);
        auto *name = new VelkaroText(deleted ? ChatSettingsRules::deletedTitle(entry, localizedText(u"orderNumber", u"Order #"_s))
                                             : entry,
                                     [](const QWidget *context) { return VelkaroTheme::bodyMedium(context); }, row);
        name->setObjectName(u"entryTitle"_s);
        line->addWidget(name, 1);
        // A copy of the guard for the handlers to capture: m_page would be reached through the
        // sheet, which may not exist any more.
        const QPointer<RoventoMessagesPageState> page(m_page);
        if (deleted) {
            line->addWidget(rowButton(localizedText(u"restore", u"Restore"_s), [self, page, entry] {
                if (!page)
                    return;
                page->restoreDeletedChat(entry);
                if (self)
                    self->rebuild();
            }, u"restoreButton"_s));
        } else {
            line->addWidget(rowButton(localizedText(u"unblock", u"Unblock"_s), [self, page, entry] {
                if (!page)
                    return;
                Platform::haptics().mediumImpact();
                // The entry serves as both arguments. The redraw waits for the unblocking to
                // finish and reads the page's set again without looking at the outcome: a user who
                // is still in it is listed again.
                page->_unblockUser(entry, entry).then([self] {
                    if (self)
                        self->rebuild();
                });
            }, u"unblockButton"_s));
        }
        rowColumn->addWidget(row);
    }
    column->addWidget(m_light ? new VelkaroCard(rows) : VelkaroCard::transparent(18, rows, {}));
}

void showDriverChatList(QWidget *context, DriverChatListSheet::Kind kind, RoventoMessagesPageState *page, bool light)
{
    VelkaroBottomSheet::show(context, new DriverChatListSheet(kind, page, light), sheetAt(context, 0.7));
}

// Reads the three counts from page while building, so page must not be null, and the counts stay
// as they were when the sheet opened. Leaving a list does not lead back here: this sheet was
// closed before the list was shown.
void showDriverChatSettings(QWidget *context, RoventoMessagesPageState *page, bool light)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"chatSettingsSheet"_s);
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(sheetHeader(VelkaroIcons::settings, localizedText(u"settings", u"Settings"_s),
                                  localizedText(u"manageChatPreferences", u"Manage your chat preferences"_s)));
    QPointer<QWidget> opener(context);
    QPointer<RoventoMessagesPageState> owner(page);
    // tile captures by reference and is only called inside this function. The tap handler it makes
    // lives longer and so copies what it needs. It closes the settings sheet first and opens the
    // list over opener, the widget below, because the sheet is on its way out; if the opener or
    // the page is gone, nothing opens.
    const auto tile = [&](VelkaroIcon icon, QColor colour, const QString &title, const QString &subtitle,
                          DriverChatListSheet::Kind kind, const QString &name) {
        VelkaroListTile *row = VelkaroListTile::navigation(icon, title, [sheet, opener, owner, kind, light] {
            VelkaroBottomSheet::close(sheet);
            if (opener && owner)
                showDriverChatList(opener, kind, owner, light);
        }, subtitle);
        row->setObjectName(name);
        row->setIcon(icon, 22, colour);
        return row;
    };
    column->addWidget(tile(VelkaroIcons::pushPin, settingsOrange, localizedText(u"pinnedChats", u"Pinned Chats"_s),
                           countLine(page->_pinnedChats.size(), u"pinned", u"Pinned"_s), DriverChatListSheet::Kind::Pinned,
                           u"pinnedTile"_s));
    column->addWidget(new VelkaroDivider);
    column->addWidget(tile(ChatIcons::personRemove, settingsRed, localizedText(u"blockedUsers", u"Blocked Users"_s),
                           countLine(page->_blockedUsers.size(), u"blocked", u"Blocked"_s),
                           DriverChatListSheet::Kind::Blocked, u"blockedTile"_s));
    column->addWidget(new VelkaroDivider);
    column->addWidget(tile(ChatIcons::deleteOutline, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.6),
                           localizedText(u"deletedChats", u"Deleted Chats"_s),
                           countLine(page->_deletedChats.size(), u"deleted", u"Deleted"_s),
                           DriverChatListSheet::Kind::Deleted, u"deletedTile"_s));
    VelkaroBottomSheet::show(context, sheet, sheetAt(context, 0.75));
}

// Takes a QPointer by value, so the coroutine's frame holds its own guard while it is suspended.
// With no widget to show the sheet over, the answer is no, which makes the group menu delete
// nothing.
QCoro::Task<bool> showDriverDeleteConfirmation(QPointer<QWidget> context, bool light)
{
    if (!context)
        co_return false;
    auto *sheet = new QWidget;
    sheet->setObjectName(u"deleteConfirmation"_s);
    auto *column = new QVBoxLayout(sheet);
    auto *header = sheetHeader(ChatIcons::deleteOutline, localizedText(u"deleteChat", u"Delete chat"_s), {});
    // sheetHeader() has set an empty string as the subtitle; nullopt replaces it with no subtitle
    // at all.
    header->setSubtitle(std::nullopt);
    column->addWidget(header);
    auto *text = new VelkaroText(localizedText(u"deleteConversationConfirm",
                                               u"Are you sure you want to delete this conversation? This action cannot be undone."_s),
                                 [](const QWidget *context) { return VelkaroTheme::bodySmall(context); }, sheet);
    text->setWordWrap(true);
    column->addWidget(text);
    // The value passed to close() is what show() delivers to the co_await below: true here, false
    // from Cancel.
    auto *remove = new VelkaroButton(localizedText(u"delete", u"Delete"_s), [sheet] { VelkaroBottomSheet::close(sheet, true); });
    remove->setObjectName(u"confirmDelete"_s);
    remove->setBackgroundColor(settingsRed);
    remove->setForegroundColor(QColor(Qt::white));
    remove->setButtonWidth(VelkaroButton::fullWidth);
    remove->setButtonHeight(48);
    column->addWidget(remove);
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [sheet] { VelkaroBottomSheet::close(sheet, false); });
    cancel->setObjectName(u"cancelDelete"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    column->addWidget(cancel);
    Q_UNUSED(light);
    // Suspends until the sheet has closed. Only a valid value that converts to true counts as a
    // yes, so a sheet closed without a value deletes nothing.
    const QVariant answer = co_await VelkaroBottomSheet::show(context, sheet);
    co_return answer.isValid() && answer.toBool();
}

// The menu only starts the deletion: its tile closes the menu and opens the confirmation over
// groupPage, and the continuation of that question does the rest.
void showGroupChatOptionsMenu(QWidget *groupPage, RoventoMessagesPageState *page, const QString &chatId,
                              const QString &title, bool light)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"groupOptionsMenu"_s);
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(sheetHeader(VelkaroIcons::forum, title, localizedText(u"chatOptions", u"Chat Options"_s)));
    // Both are guarded because the user may take any time to answer, and the chat page or the
    // state can be destroyed meanwhile.
    QPointer<QWidget> chatPage(groupPage);
    QPointer<RoventoMessagesPageState> owner(page);
    VelkaroListTile *remove = VelkaroListTile::destructive(
        ChatIcons::deleteOutline, localizedText(u"deleteChatLocal", u"Delete Chat Local"_s),
        [sheet, chatPage, owner, chatId, light] {
            VelkaroBottomSheet::close(sheet);
            Platform::haptics().mediumImpact();
            showDriverDeleteConfirmation(chatPage, light).then([chatPage, owner, chatId](bool yes) {
                if (!yes || !owner)
                    return;
                owner->_deleteChat(chatId);
                // The chat is deleted even if its page has closed by now; only the step back
                // depends on the page. If no navigator is found, nothing is popped.
                if (chatPage)
                    if (Navigator *navigator = Navigator::of(chatPage))
                        navigator->pop();
            });
        },
        localizedText(u"removeConversation", u"Remove this conversation"_s));
    remove->setObjectName(u"deleteChatLocalTile"_s);
    column->addWidget(light ? new VelkaroCard(remove) : VelkaroCard::transparent(18, remove, {}));
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [sheet] { VelkaroBottomSheet::close(sheet); });
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    column->addWidget(cancel);
    VelkaroBottomSheet::show(groupPage, sheet);
}
