// The active-sessions and login-history sheets of the security sheet.
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/settings/account_sheets.h"
#include "modules/ravevidi/settings/sessions_state.h"
#include "modules/ravevidi/settings/settings_icons.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::systemGreen;
using AccentColors::systemRed;


// Drag handle, the icon and bold title, the subtitle; the body goes into `body`.
QWidget *listSheet(const QString &name, VelkaroIcon icon, const QString &title, const QString &subtitle, QVBoxLayout **body)
{
    // Created without a parent; the caller places it in a layout or hands it to the bottom sheet.
    // The name can be replaced afterwards, as the active-sessions sheet does.
    auto *content = new QWidget;
    content->setObjectName(name);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    column->addWidget(new DragHandle(content));
    column->addWidget(AccountRows::sheetTitle(icon, title, content));
    column->addWidget(AccountRows::text(subtitle, 14, 400, 0.5, content));
    column->addSpacing(12);
    *body = new QVBoxLayout;
    (*body)->setSpacing(12);
    // The body is a nested layout and not a widget, so its parentWidget() is `content`, and
    // widgets put into it become children of `content`.
    column->addLayout(*body, 1);
    column->addStretch(1);
    return content;
}

QWidget *spinnerView(QWidget *parent)
{
    auto *spinner = new PenviraLoadingIndicator(24, parent);
    spinner->setObjectName(u"sessionsLoading"_s);
    return spinner;
}

// An icon over one or two centred lines.
QWidget *messageView(const QString &name, VelkaroIcon icon, std::optional<QColor> colour, const QString &line,
                     std::optional<QString> second, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(name);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    // A null icon leaves out the glyph and the texts move up; the empty login history uses this by
    // passing {}.
    if (!icon.isNull()) {
        auto *glyph = new VelkaroIconView(icon, 40, view);
        if (colour)
            glyph->setColor(*colour);
        else
            glyph->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.4); });
        column->addWidget(glyph, 0, Qt::AlignHCenter);
    }
    VelkaroText *first = AccountRows::text(line, 16, 600, 1, view);
    first->setObjectName(u"messageLine"_s);
    first->setAlignment(Qt::AlignCenter);
    column->addWidget(first, 0, Qt::AlignHCenter);
    // The second line is built just when given, so the error message, which has none, leaves no
    // gap below its text.
    if (second) {
        VelkaroText *more = AccountRows::text(*second, 14, 400, 0.5, view);
        more->setObjectName(u"messageDetail"_s);
        more->setAlignment(Qt::AlignCenter);
        column->addWidget(more, 0, Qt::AlignHCenter);
    }
    return view;
}

// A card with corners 20: the icon, the text column, and optionally an end control.
QWidget *rowCard(bool current, VelkaroIcon icon, std::optional<QColor> iconColour, QHBoxLayout **row, QVBoxLayout **texts,
                 QWidget *parent)
{
    // `row` and `texts` are output pointers: the caller adds lines to `texts` and may append an
    // end control to `row`. Both layouts belong to the card. `current` changes the fill alone,
    // from a wash of ink to one of green.
    auto *card = new AccountRows::FilledBox([current](const QWidget *c) {
        return current ? VelkaroTheme::withAlpha(systemGreen, 0.08) : VelkaroTheme::inkAt(c, 0.04);
    }, 20, parent);
    *row = new QHBoxLayout(card);
    (*row)->setContentsMargins(16, 14, 16, 14);
    (*row)->setSpacing(14);
    auto *glyph = new VelkaroIconView(icon, 24, card);
    if (iconColour)
        glyph->setColor(*iconColour);
    else
        glyph->setColorRole([](const QWidget *c) { return VelkaroTheme::inkAt(c, 0.6); });
    (*row)->addWidget(glyph, 0, Qt::AlignTop);
    *texts = new QVBoxLayout;
    (*texts)->setSpacing(2);
    (*row)->addLayout(*texts, 1);
    return card;
}

// Shows the sessions of one ActiveSessionsState and rebuilds its body whenever that state signals
// a change. The state is a child of the sheet, so each opening starts with a fresh one, and it
// goes when the sheet is destroyed.
class ActiveSessionsSheet final : public QWidget {
public:
    explicit ActiveSessionsSheet(RavevidiAccountPageState &page)
        : m_state(new ActiveSessionsState(page, this))
    {
        QVBoxLayout *body = nullptr;
        QWidget *content = listSheet(u"activeSessionsSheet"_s, SettingsIcons::desktop,
                                     localizedText(u"activeSessions", u"Active Sessions"_s),
                                     localizedText(u"manageSignedIn", u"Manage where you're signed in"_s), &body);
        setObjectName(u"activeSessionsSheet"_s);
        // listSheet() gave the inner widget the sheet's name. It is renamed so that a search by
        // that name finds one widget, the outer one.
        content->setObjectName(u"activeSessionsContent"_s);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);
        // Must be set before the first refresh(), which works on this layout.
        m_body = body;
        // Connected before load(), so a change that loading signals at once is not missed. The
        // refresh in between fills the body with the state's first view.
        connect(m_state, &ActiveSessionsState::changed, this, &ActiveSessionsSheet::refresh);
        refresh();
        m_state->load();
    }

    ActiveSessionsState *state() const { return m_state; }

private:
    void refresh()
    {
        // Empties the body before rebuilding it. takeAt(0) returns the first item and closes the
        // gap, so the loop ends with a null item when none is left.
        while (QLayoutItem *item = m_body->takeAt(0)) {
            // A layout item does not own its widget, so both are released separately. The widget
            // is deleted later, not at once, because this refresh can be triggered from a tap
            // inside one of these very rows.
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        QWidget *parent = m_body->parentWidget();
        // The order of the cases decides: a running load hides an earlier error or list, and an
        // error hides the list. The empty message therefore appears just when loading has ended
        // without an error.
        if (m_state->_isLoading) {
            m_body->addWidget(spinnerView(parent), 0, Qt::AlignHCenter);
        } else if (m_state->_error) {
            m_body->addWidget(messageView(u"sessionsError"_s, SettingsIcons::errorOutline, systemRed,
                                          localizedText(u"failedToLoadSessions", u"Failed to load sessions"_s), std::nullopt, parent));
        } else if (m_state->_sessions.isEmpty()) {
            m_body->addWidget(messageView(u"sessionsEmpty"_s, SettingsIcons::laptop, std::nullopt,
                                          localizedText(u"noActiveSessions", u"No active sessions"_s),
                                          localizedText(u"noOtherActiveSessions", u"You have no other active sessions"_s), parent));
        } else {
            for (const SessionItem &item : std::as_const(m_state->_sessions))
                m_body->addWidget(sessionRow(item, parent));
        }
    }

    QWidget *sessionRow(const SessionItem &item, QWidget *parent)
    {
        // Both are filled in by rowCard() and are null until then.
        QHBoxLayout *row = nullptr;
        QVBoxLayout *texts = nullptr;
        const VelkaroIcon icon = item.isMobile ? SettingsIcons::smartphone : SettingsIcons::desktop;
        // The current session is marked three ways: green fill, green icon and, further down, the
        // word after the device name.
        QWidget *card = rowCard(item.current, icon, item.current ? std::optional(systemGreen) : std::nullopt, &row, &texts, parent);
        card->setObjectName(u"sessionRow"_s);
        auto *firstLine = new QHBoxLayout;
        firstLine->setSpacing(8);
        VelkaroText *device = AccountRows::text(item.device, 15, 600, 1, card);
        device->setObjectName(u"sessionDevice"_s);
        device->setMinimumWidth(0);
        firstLine->addWidget(device, 1);
        if (item.current) {
            auto *current = new VelkaroText(localizedText(u"current", u"Current"_s), [](const QWidget *) {
                return VelkaroTextStyle{12, 600, 0, systemGreen};
            }, card);
            current->setObjectName(u"sessionCurrent"_s);
            firstLine->addWidget(current);
        }
        texts->addLayout(firstLine);
        VelkaroText *system = AccountRows::text(item.device + u" • "_s + item.os, 13, 400, 0.6, card);
        system->setObjectName(u"sessionSystem"_s);
        system->setMinimumWidth(0);
        texts->addWidget(system);
        VelkaroText *active = AccountRows::text(localizedText(u"lastActive", u"Last active"_s) + u": "_s + item.lastActive, 12, 400, 0.5, card);
        active->setObjectName(u"sessionLastActive"_s);
        texts->addWidget(active);
        // The current session, and one without an id, cannot be ended from here.
        if (!item.current && item.id) {
            // The icon is created without a parent and passed to the tap area as its content; the
            // card in turn is the parent of the tap area.
            auto *end = new VelkaroTap(new VelkaroIconView(SettingsIcons::exitToApp, 22, nullptr), card);
            end->setObjectName(u"endSession"_s);
            // child() does not return the icon's own type, so the cast is needed to reach
            // setColor().
            if (auto *glyph = qobject_cast<VelkaroIconView *>(end->child()))
                glyph->setColor(systemRed);
            QPointer<ActiveSessionsState> state(m_state);
            // The id is copied out, as `item` refers to an entry of the state's list, which can be
            // replaced before the tap comes.
            const qint64 id = *item.id;
            end->setOnTap([state, id] {
                Platform::haptics().lightImpact();
                if (state)
                    state->_terminateSession(id);
            });
            // Added to the row and not to the texts, and centred vertically, while the icon on the
            // left stays at the top.
            row->addWidget(end, 0, Qt::AlignVCenter);
        }
        return card;
    }

    ActiveSessionsState *m_state;
    QVBoxLayout *m_body = nullptr;
};

// One card of the login history. It is display only: unlike a session row it has no tap area, and
// the check mark and its green are the same for each entry.
QWidget *historyRow(const LoginHistoryRow &entry, QWidget *parent)
{
    QHBoxLayout *row = nullptr;
    QVBoxLayout *texts = nullptr;
    QWidget *card = rowCard(false, SettingsIcons::checkCircle, systemGreen, &row, &texts, parent);
    card->setObjectName(u"historyRow"_s);
    auto *firstLine = new QHBoxLayout;
    firstLine->setSpacing(8);
    VelkaroText *device = AccountRows::text(entry.device, 15, 600, 1, card);
    device->setObjectName(u"historyDevice"_s);
    device->setMinimumWidth(0);
    // Long device names are shortened, so the time on the same line keeps its place.
    device->setElide(true);
    firstLine->addWidget(device, 1);
    VelkaroText *when = AccountRows::text(entry.date + u' ' + entry.time, 12, 400, 0.5, card);
    when->setObjectName(u"historyWhen"_s);
    firstLine->addWidget(when);
    texts->addLayout(firstLine);
    VelkaroText *place = AccountRows::text(entry.location + u" • "_s + localizedText(u"successful", u"Successful"_s), 13, 400, 0.6, card);
    place->setObjectName(u"historyPlace"_s);
    texts->addWidget(place);
    return card;
}

// Replaces the spinner with the rows once they have loaded. Both pointers are taken by value
// because the coroutine goes on after showLoginHistory() has returned.
QCoro::Task<void> fillHistory(QPointer<QWidget> content, QPointer<RavevidiAccountPageState> state)
{
    const QList<LoginHistoryRow> rows = co_await SessionsLoader::_loadLoginHistory(state);
    // The owner may have closed the sheet during the wait; the loaded rows are then dropped.
    if (!content)
        co_return;
    // Finds the holder by the name showLoginHistory() gave it, so the two strings must stay equal;
    // with a different name the method returns and the spinner stays.
    auto *body = content->findChild<QWidget *>(u"historyBody"_s);
    if (!body)
        co_return;
    // The cast is unchecked and relies on showLoginHistory() having given the holder a
    // QVBoxLayout. Change the layout type there and here together.
    auto *column = static_cast<QVBoxLayout *>(body->layout());
    // Takes out the spinner. Since the holder contains nothing but the list, the title and the
    // drag handle are not affected.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // An empty list gets a message in place of the rows, since a blank body would look like a load
    // that never finished.
    if (rows.isEmpty()) {
        column->addWidget(messageView(u"historyEmpty"_s, {}, std::nullopt,
                                      localizedText(u"noLoginHistoryAvailable", u"No login history available"_s), std::nullopt, body));
        co_return;
    }
    for (const LoginHistoryRow &row : rows)
        column->addWidget(historyRow(row, body));
}

SheetOptions listSheetOptions(const QWidget *context)
{
    SheetOptions options;
    // Caps both list sheets at 80 percent of the window, for example 720 for a window 900 high. A
    // null context leaves the default limit.
    if (const QWidget *window = context ? context->window() : nullptr)
        options.maxHeight = 0.8 * window->height();
    return options;
}

} // namespace

namespace AccountSheetsView {

void showActiveSessions(const QWidget *context, RavevidiAccountPageState &state)
{
    // The security sheet beneath shows the navigation again when it closes.
    NavigationVisibility::hide();
    // No load call is needed here, as the sheet's constructor starts it.
    VelkaroBottomSheet::show(context, new ActiveSessionsSheet(state), listSheetOptions(context));
}

void showLoginHistory(const QWidget *context, RavevidiAccountPageState &state)
{
    QVBoxLayout *body = nullptr;
    QWidget *content = listSheet(u"loginHistorySheet"_s, SettingsIcons::accessTime, localizedText(u"loginHistory", u"Login History"_s),
                                 localizedText(u"recentLoginActivity", u"Recent login activity on your account"_s), &body);
    // The list gets a widget of its own, with a name and a layout that fillHistory() can find and
    // clear without touching the rest of the sheet.
    auto *holder = new QWidget(content);
    holder->setObjectName(u"historyBody"_s);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Put in first, so the sheet opens with a spinner while the history is still loading.
    column->addWidget(spinnerView(holder), 0, Qt::AlignHCenter);
    body->addWidget(holder);
    // Started after the holder is in place, because the coroutine runs at once up to its first
    // wait and looks the holder up as soon as it has the rows. The task is not awaited, so the
    // sheet opens without waiting for the load.
    fillHistory(content, &state);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(context, content, listSheetOptions(context)));
}

} // namespace AccountSheetsView
