/*
 * Builds the content of the bottom sheets opened from the conversation list and hands each to
 * VelkaroBottomSheet::show. Small helpers make the shared parts: column with drag handle, title
 * row, empty state, buttons, pills and person rows. The settings sheet closes with a word naming
 * the choice, and its continuation opens the matching next sheet. The two people lists are widget
 * classes that redraw their rows from the page state: blocked users arrive through a coroutine,
 * deleted chats are read directly. The page state can go away while a sheet is open, so handlers
 * and continuations reach it through a QPointer and test it first.
 */
#include "modules/ravevidi/pages/messenger_sheets.h"

#include "modules/ravevidi/messenger/messenger_page_state.h"
#include "modules/ravevidi/messenger/messenger_rules.h"
#include "modules/ravevidi/pages/messenger_text.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using MessengerText::ink;
using MessengerText::text;

namespace {

using AccentColors::systemBlue;
using AccentColors::systemRed;

// A sheet's column: the drag handle first.
QVBoxLayout *sheetColumn(QWidget *content, const QString &name)
{
    content->setObjectName(name);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new DragHandle(content));
    return column;
}

// Icon and title share one row. The label takes the stretch, so the icon keeps its own width and a
// long title gets the rest.
void addTitle(QVBoxLayout *column, QWidget *content, VelkaroIcon icon, QColor iconColour, const QString &title, bool light)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *glyph = new VelkaroIconView(icon, 26, content);
    glyph->setColor(iconColour);
    row->addWidget(glyph);
    VelkaroText *label = text(title, 22, 700, ink(light), content);
    label->setObjectName(u"sheetTitle"_s);
    row->addWidget(label, 1);
    column->addLayout(row);
}

// The centred empty state of a list sheet.
void addEmptyState(QVBoxLayout *column, QWidget *content, VelkaroIcon icon, const QString &title, const QString &body,
                   bool light)
{
    // The glyph is centred by its layout alignment, while the two texts span the column and centre
    // their own lines. That full width is what gives the wrapping note a line length to wrap at.
    column->addSpacing(24);
    auto *glyph = new VelkaroIconView(icon, 64, content);
    glyph->setColor(ink(light, 0.2));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    VelkaroText *heading = text(title, 17, 600, ink(light), content, Qt::AlignCenter);
    heading->setObjectName(u"emptyTitle"_s);
    column->addWidget(heading);
    VelkaroText *note = text(body, 14, 400, ink(light, 0.6), content, Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addSpacing(24);
}

// The common shape of the sheets' buttons. Callers that need other colours, such as the red one in
// showClearAllChats, set them on the returned button.
VelkaroButton *sheetButton(const QString &label, bool secondary, std::function<void()> action, QWidget *parent)
{
    auto *button = new VelkaroButton(label, std::move(action), parent);
    button->setSecondary(secondary);
    button->setButtonHeight(48);
    button->setButtonWidth(VelkaroButton::fullWidth);
    return button;
}

// A blue pill that shrinks while pressed ("Unblock", "Restore").
VelkaroTap *pill(const QString &label, std::function<void()> action, QWidget *parent)
{
    class Face final : public QWidget {
    public:
        // The size is fixed once from the label, so m_label must be set before sizeHint() runs;
        // the initialiser list sees to that.
        explicit Face(QString label) : m_label(std::move(label)) { setFixedSize(sizeHint()); }
        QSize sizeHint() const override
        {
            // The label's width plus 16 on each side, cut to a whole number: an advance of 56.7
            // gives 56 + 32 = 88. The font here must stay the same as the one in paintEvent, or
            // the text no longer fits its pill.
            return QSize(int(QFontMetricsF(VelkaroTheme::font(15, 600)).horizontalAdvance(m_label)) + 32, 36);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(systemBlue);
            // The radius is half of the fixed height of 36, which makes both ends full half
            // circles. Change the two together.
            VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 18, 18);
            painter.setPen(Qt::white);
            painter.setFont(VelkaroTheme::font(15, 600));
            painter.drawText(rect(), Qt::AlignCenter, m_label);
        }

    private:
        QString m_label;
    };
    auto *tap = new VelkaroTap(new Face(label), parent);
    tap->setPressScale(0.97);
    // The tap keeps its own copy of the action, so the caller's function object may go out of
    // scope once the pill is built.
    tap->setOnTap([action = std::move(action)] {
        Platform::haptics().lightImpact();
        action();
    });
    return tap;
}

// One row of a people list: initial, name, an optional second line and a pill.
QWidget *personRow(const QString &name, const QString &detail, VelkaroTap *action, bool light, QWidget *parent)
{
    class Initial final : public QWidget {
    public:
        Initial(QString letter, bool light) : m_letter(std::move(letter)), m_light(light) { setFixedSize(44, 44); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink(m_light));
            painter.drawEllipse(QRectF(rect()));
            // The letter takes the ink of the opposite mode, so it stands out from the disc, which
            // is filled with the current mode's ink.
            painter.setPen(ink(!m_light));
            painter.setFont(VelkaroTheme::font(17, 700));
            painter.drawText(rect(), Qt::AlignCenter, m_letter);
        }

    private:
        QString m_letter;
        bool m_light;
    };
    auto *row = new QWidget(parent);
    row->setObjectName(u"personRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    // Created without a parent; adding it to the row's layout makes the row its parent, and it is
    // destroyed with the row.
    layout->addWidget(new Initial(ConversationAvatars::firstLetter(name), light));
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    VelkaroText *title = text(name, 16, 600, ink(light), row);
    title->setObjectName(u"personName"_s);
    column->addWidget(title);
    // An empty detail adds no label at all, so the name stands alone beside the initial instead of
    // above a blank line.
    if (!detail.isEmpty()) {
        VelkaroText *second = text(detail, 13, 400, ink(light, 0.5), row);
        second->setObjectName(u"personDetail"_s);
        column->addWidget(second);
    }
    layout->addLayout(column, 1);
    // The caller made the pill with the sheet as parent. Adding it here moves it under the row, so
    // a rebuild that deletes the row takes the pill with it.
    layout->addWidget(action);
    return row;
}

// Caps a list sheet at 70 % of the window's height, measured when the sheet opens: a window 900
// high allows 630. Without a context the default options apply.
SheetOptions listSheetOptions(const QWidget *context)
{
    SheetOptions options;
    if (context && context->window())
        options.maxHeight = context->window()->height() * 0.7;
    return options;
}

// The blocked users, loaded when the sheet opens and again after each unblock.
class BlockedUsersSheet final : public QWidget {
public:
    BlockedUsersSheet(MessengerPageState *state, bool light) : m_state(state), m_light(light)
    {
        QVBoxLayout *column = sheetColumn(this, u"blockedUsersSheet"_s);
        addTitle(column, this, ChatIcons::doNotDisturb, systemRed, localizedText(u"blockedUsers", u"Blocked Users"_s), light);
        // The rows get a layout of their own, so rebuild() can empty it without touching the
        // handle, the title or the stretch that keeps everything at the top.
        m_body = new QVBoxLayout;
        m_body->setSpacing(4);
        column->addLayout(m_body);
        column->addStretch();
        // The first rebuild shows the spinner, as m_loading is still true. m_body must exist
        // before both calls, because load() ends in another rebuild().
        rebuild();
        load();
    }

    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<void> load()
    {
        // The sheet can be closed while the request is under way. The guard is taken before the
        // wait and tested after it, before a member is touched again; the result waits in a local
        // until then.
        QPointer<BlockedUsersSheet> self(this);
        const QList<BlockedUserEntry> entries = co_await MessengerPageState::_loadBlockedUsers();
        if (!self)
            co_return;
        m_entries = entries;
        // Cleared with the first result and not set again. During a reload after an unblock the
        // old rows therefore stay in view until the new list arrives, with no spinner in between.
        m_loading = false;
        rebuild();
    }

    // The name is taken by value, so the coroutine holds its own copy while it waits, even if the
    // row and its pill are gone by then.
    QCoro::Task<void> unblock(QString name)
    {
        QPointer<BlockedUsersSheet> self(this);
        if (m_state) {
            // The outcome is not used: the list is loaded again either way, and the rows then show
            // what _loadBlockedUsers returns, whether or not the unblock went through.
            const bool done = co_await m_state->_unblockUser(name);
            Q_UNUSED(done)
        }
        if (self)
            co_await load();
    }

    void rebuild()
    {
        // takeAt hands over the layout item, which must be deleted here. Deleting the item does
        // not delete its widget, so that is released separately, and with deleteLater, since a
        // pill inside one of these rows may have started the rebuild.
        while (QLayoutItem *item = m_body->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        // Tested before the empty list, because m_entries is also empty until the first load ends.
        // In the other order the sheet would open with "No Blocked Users".
        if (m_loading) {
            m_body->addWidget(new PenviraLoadingIndicator(20, this), 0, Qt::AlignCenter);
            return;
        }
        if (m_entries.isEmpty()) {
            // The empty state's parts all hang on one widget, so the next rebuild clears them by
            // removing a single layout item.
            auto *empty = new QWidget(this);
            auto *column = new QVBoxLayout(empty);
            column->setContentsMargins(0, 0, 0, 0);
            addEmptyState(column, empty, ChatIcons::block, localizedText(u"noBlockedUsers", u"No Blocked Users"_s),
                          localizedText(u"usersYouBlockWillAppearHere", u"Users you block will appear here"_s), m_light);
            m_body->addWidget(empty);
            return;
        }
        // Read once for the whole list, so the ages in all rows are measured from the same moment.
        const QDateTime now = Platform::clock().now();
        for (const BlockedUserEntry &entry : std::as_const(m_entries)) {
            // A missing block time gives an empty detail, and personRow then leaves the second
            // line out.
            const QString detail = entry.blockedAt.isEmpty() ? QString()
                                                             : u"Blocked "_s + MessengerRules::blockedAge(entry.blockedAt, now);
            // A copy for the pill's handler: load() replaces m_entries, so a reference into the
            // list would not last.
            const QString name = entry.username;
            VelkaroTap *action = pill(localizedText(u"unblock", u"Unblock"_s), [this, name] { unblock(name); }, this);
            action->setObjectName(u"unblockButton"_s);
            m_body->addWidget(personRow(name, detail, action, m_light, this));
        }
    }

    // The page state belongs to the page, not to the sheet, and turns null here if the page goes
    // first.
    QPointer<MessengerPageState> m_state;
    bool m_light;
    bool m_loading = true;
    QList<BlockedUserEntry> m_entries;
    QVBoxLayout *m_body;
};

// The chats deleted on this machine, each with a way back.
class DeletedUsersSheet final : public QWidget {
public:
    DeletedUsersSheet(MessengerPageState *state, bool light) : m_state(state), m_light(light)
    {
        QVBoxLayout *column = sheetColumn(this, u"deletedUsersSheet"_s);
        addTitle(column, this, VelkaroIcons::deleteIcon, QColor(255, 149, 0),
                 localizedText(u"deletedUsers", u"Deleted Users"_s), light);
        m_body = new QVBoxLayout;
        m_body->setSpacing(4);
        column->addLayout(m_body);
        column->addStretch();
        // No loading phase here: the names come straight from the state, so the first rebuild
        // already shows the final rows or the empty state.
        rebuild();
    }

private:
    void rebuild()
    {
        while (QLayoutItem *item = m_body->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        // Without a state the list counts as empty, and the sheet shows its empty state.
        const QStringList names = m_state ? m_state->deletedChats() : QStringList();
        if (names.isEmpty()) {
            auto *empty = new QWidget(this);
            auto *column = new QVBoxLayout(empty);
            column->setContentsMargins(0, 0, 0, 0);
            addEmptyState(column, empty, ChatIcons::inbox, localizedText(u"noDeletedUsers", u"No deleted users"_s),
                          localizedText(u"deletedUsersWillAppearHere", u"Deleted users will appear here"_s), m_light);
            m_body->addWidget(empty);
            return;
        }
        for (const QString &name : names) {
            VelkaroTap *action = pill(localizedText(u"restore", u"Restore"_s), [this, name] {
                if (m_state)
                    m_state->restoreChatWithUser(name);
                // Reads the names again and replaces the rows while this handler is still running
                // inside one of them. That is why rebuild() releases widgets with deleteLater; a
                // plain delete would destroy the pill under its own tap.
                rebuild();
            }, this);
            action->setObjectName(u"restoreButton"_s);
            m_body->addWidget(personRow(name, QString(), action, m_light, this));
        }
    }

    QPointer<MessengerPageState> m_state;
    bool m_light;
    QVBoxLayout *m_body;
};

} // namespace

namespace MessengerSheets {

RouteFuture showDeleteChatConfirmation(const QWidget *context, const QString &name, bool light)
{
    auto *content = new QWidget;
    QVBoxLayout *column = sheetColumn(content, u"deleteChatSheet"_s);
    addTitle(column, content, VelkaroIcons::deleteIcon, systemRed, localizedText(u"deleteChat", u"Delete chat"_s), light);
    VelkaroText *body = text(u"Are you sure you want to delete the chat with "_s + name + u"? This action cannot be undone."_s,
                             15, 400, ink(light, 0.7), content, Qt::AlignCenter);
    body->setObjectName(u"deleteChatText"_s);
    body->setWordWrap(true);
    column->addWidget(body);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Makes the handler for either button: answer(true) closes the sheet with true, answer(false)
    // with false, and that value completes the returned future. The buttons are children of
    // content, so the plain pointer lasts as long as they do.
    const auto answer = [content](bool yes) {
        return [content, yes] {
            Platform::haptics().lightImpact();
            VelkaroBottomSheet::close(content, yes);
        };
    };
    VelkaroButton *cancel = sheetButton(localizedText(u"cancel", u"Cancel"_s), true, answer(false), content);
    cancel->setObjectName(u"cancelButton"_s);
    VelkaroButton *confirm = sheetButton(localizedText(u"delete", u"Delete"_s), false, answer(true), content);
    confirm->setObjectName(u"deleteButton"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    return VelkaroBottomSheet::show(context, content);
}

// Each tile closes the sheet with a word, and the continuation below compares that word to pick
// the next sheet. A new entry needs the same word in both places.
void showMessengerSettings(const QWidget *context, MessengerPageState *state, bool light)
{
    auto *content = new QWidget;
    QVBoxLayout *column = sheetColumn(content, u"messengerSettingsSheet"_s);
    addTitle(column, content, VelkaroIcons::settings, ink(light), localizedText(u"settings", u"Settings"_s), light);
    // Keeps just the pointer, not a copy of the text, so it must be given string literals, which
    // live as long as the program.
    const auto closeWith = [content](const char *next) {
        return [content, next] { VelkaroBottomSheet::close(content, QString::fromLatin1(next)); };
    };
    VelkaroListTile *blocked = VelkaroListTile::navigation(
        ChatIcons::backHand, localizedText(u"blockedUsers", u"Blocked Users"_s), closeWith("blocked"),
        localizedText(u"manageBlockedContacts", u"Manage blocked contacts"_s), content);
    // Sets the tile's icon again, now with size 22 and its own colour, which the call that made
    // the tile did not take.
    blocked->setIcon(ChatIcons::backHand, 22, systemRed);
    blocked->setObjectName(u"blockedUsersTile"_s);
    VelkaroListTile *deleted = VelkaroListTile::navigation(
        VelkaroIcons::deleteIcon, localizedText(u"deletedUsers", u"Deleted Users"_s), closeWith("deleted"),
        localizedText(u"viewRecentlyDeletedChats", u"View recently deleted chats"_s), content);
    deleted->setIcon(VelkaroIcons::deleteIcon, 22, QColor(255, 149, 0));
    deleted->setObjectName(u"deletedUsersTile"_s);
    VelkaroListTile *clear = VelkaroListTile::destructive(
        ChatIcons::deleteSweep, localizedText(u"clearAllChats", u"Clear All Chats"_s), closeWith("clear"),
        localizedText(u"deleteAllMessageHistory", u"Delete all message history"_s), content);
    clear->setIcon(ChatIcons::deleteSweep, 22, systemRed);
    clear->setObjectName(u"clearAllChatsTile"_s);
    column->addWidget(blocked);
    column->addWidget(new VelkaroDivider(content));
    column->addWidget(deleted);
    column->addWidget(new VelkaroDivider(content));
    column->addWidget(clear);
    VelkaroButton *cancel = sheetButton(localizedText(u"cancel", u"Cancel"_s), true,
                                        [content] { VelkaroBottomSheet::close(content); }, content);
    cancel->setObjectName(u"cancelButton"_s);
    column->addWidget(cancel);

    // Both are needed for the next sheet, as its context and its data, and either may be destroyed
    // while the settings are open.
    QPointer<const QWidget> opener(context);
    QPointer<MessengerPageState> guard(state);
    VelkaroBottomSheet::show(context, content).then(state, [opener, guard, light](const QVariant &next) {
        if (!opener || !guard)
            return;
        const QString choice = next.toString();
        if (choice == "blocked"_L1)
            showBlockedUsers(opener, guard, light);
        else if (choice == "deleted"_L1)
            showDeletedUsers(opener, guard, light);
        else if (choice == "clear"_L1)
            showClearAllChats(opener, guard, light);
    });
}

void showBlockedUsers(const QWidget *context, MessengerPageState *state, bool light)
{
    // The sheet's constructor starts loading the blocked users, so the request is on its way
    // before the sheet is shown.
    VelkaroBottomSheet::show(context, new BlockedUsersSheet(state, light), listSheetOptions(context));
}

void showDeletedUsers(const QWidget *context, MessengerPageState *state, bool light)
{
    VelkaroBottomSheet::show(context, new DeletedUsersSheet(state, light), listSheetOptions(context));
}

void showClearAllChats(const QWidget *context, MessengerPageState *state, bool light)
{
    auto *content = new QWidget;
    QVBoxLayout *column = sheetColumn(content, u"clearAllChatsSheet"_s);
    addTitle(column, content, VelkaroIcons::deleteIcon, systemRed, localizedText(u"clearAllChats", u"Clear All Chats"_s), light);
    column->addWidget(text(localizedText(u"deleteAllMessageHistory", u"Delete all message history"_s), 14, 400,
                           ink(light, 0.7), content));
    QPointer<MessengerPageState> guard(state);
    // The work is done in the button's handler, not through the sheet's result as in
    // showDeleteChatConfirmation. The sheet is told to close first, and the chats are cleared only
    // if the page state still exists.
    VelkaroButton *confirm = sheetButton(localizedText(u"delete", u"Delete"_s), false, [content, guard] {
        Platform::haptics().mediumImpact();
        VelkaroBottomSheet::close(content);
        if (guard)
            guard->_clearAllChats();
    }, content);
    confirm->setBackgroundColor(systemRed);
    confirm->setForegroundColor(QColor(Qt::white));
    confirm->setObjectName(u"deleteButton"_s);
    VelkaroButton *cancel = sheetButton(localizedText(u"cancel", u"Cancel"_s), true, [content] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content);
    }, content);
    cancel->setObjectName(u"cancelButton"_s);
    column->addWidget(confirm);
    column->addWidget(cancel);
    VelkaroBottomSheet::show(context, content);
}

} // namespace MessengerSheets
