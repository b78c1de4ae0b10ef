// The group's settings sheet, its members, a member's actions, the leave and delete
// confirmations, the ownership transfer and the picture's source.
#include "modules/ravevidi/account/group_sheets.h"

#include "core/json/json_fields.h"
#include "modules/ravevidi/account/account_formats.h"
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/group_views.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace RavevidiGroups;
using GroupViews::closeThen;

namespace GroupSheets {

namespace {

using AccentColors::systemOrange;
using AccentColors::systemBlue;
using AccentColors::systemRed;

// Caps a sheet at a share of the window's height, not the page's: with a share of 0.75 and a
// window 800 high the limit is 600. It is worked out once, when the sheet is opened.
SheetOptions heightAt(const QWidget &page, double share)
{
    SheetOptions options;
    if (const QWidget *window = page.window())
        options.maxHeight = share * window->height();
    return options;
}

// The group's id as its paths carry it; "0" without one.
QString idOf(const std::optional<QJsonObject> &group)
{
    return groupId(group).value_or(u"0"_s);
}

// Closes the sheet of `content` once the merchant's current group is no longer `id`.
void followGroup(QWidget *content, RavevidiAccountPageState &state, const QString &id)
{
    // The signal may arrive when the state is already going away, so the state is held weakly.
    // `content` is the context of the connection, which therefore ends with the sheet.
    QPointer<RavevidiAccountPageState> watched(&state);
    QObject::connect(&RavevidiGroupActions::of(state), &RavevidiGroupActions::currentGroupChanged, content,
                     [content, watched, id] {
                         // The last test is not covered by the id comparison: idOf() gives "0"
                         // without a group, which would equal the `id` of a group that has none. A
                         // signal that leaves the same group in place, say with other data, keeps
                         // the sheet open.
                         if (!watched || idOf(watched->_currentGroup) != id || !watched->_currentGroup)
                             VelkaroBottomSheet::close(content);
                     });
}

// Puts a heading above rows that were made without a parent; `box` adopts them here, so they are
// deleted together with the sheet. A row can be in only one section.
QWidget *section(const QString &title, const QList<QWidget *> &rows, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    VelkaroText *heading = AccountRows::text(title, 16, 600, 0.7, box);
    heading->setContentsMargins(4, 0, 0, 0);
    column->addWidget(heading);
    for (QWidget *row : rows) {
        row->setParent(box);
        column->addWidget(row);
    }
    return box;
}

// Fills the option structure by position, with no leading widget. The returned row has no parent
// yet: the caller has to put it into a section or a layout. `name` is the object name, apart from
// the visible `title`.
QWidget *option(const QString &name, VelkaroIcon icon, const QString &title, const QString &subtitle,
                std::function<void()> action = {}, std::optional<QColor> colour = std::nullopt)
{
    return GroupViews::optionRow(GroupViews::Option{icon, title, subtitle, std::move(action), colour, nullptr, name});
}

// Finds the second text of a row by its object name, so it depends on optionRow() using
// "optionSubtitle". Gives null for a null row or when there is no such text, and callers have to
// check for it.
VelkaroText *subtitleOf(QWidget *row)
{
    return row ? row->findChild<VelkaroText *>(u"optionSubtitle"_s) : nullptr;
}

// Replaces the "Loading members..." text of the settings sheet once the members are known. The
// caller does not wait for it: a QCoro task starts at once and runs on when the returned object is
// dropped. The parameters are taken by value because references could dangle after the wait.
QCoro::Task<void> fillMembersRow(QPointer<QWidget> row, QPointer<RavevidiAccountPageState> state, QString id)
{
    if (!state)
        co_return;
    const QList<QJsonObject> members = co_await RavevidiGroupActions::of(*state)._loadGroupMembers(id);
    // If the sheet closed during the wait, `row` has become null, subtitleOf() gives null and the
    // answer is dropped. The state is not touched after the wait, so it needs no second check.
    if (VelkaroText *subtitle = subtitleOf(row)) {
        const QString summary = membersSummary(members);
        subtitle->setText(summary.isEmpty() ? localizedText(u"noMembersFound", u"No members found"_s) : summary);
    }
}

// The top card of the settings sheet: picture, name with the role pill, and the code line. It
// shows the group it is given and is not updated afterwards.
QWidget *settingsHeader(const QJsonObject &group, bool admin, QWidget *parent)
{
    auto *card = new AccountRows::FilledBox(AccountRows::sheetCardGround, 20, parent);
    card->setObjectName(u"groupSettingsHeader"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    const QString name = groupName(group);
    column->addWidget(GroupViews::avatar(groupText(group, u"profileImage"), name, 70, admin, card), 0, Qt::AlignHCenter);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addStretch();
    // Only the visible title falls back to "Unknown Group"; the avatar above still gets the empty
    // name.
    VelkaroText *title = AccountRows::text(name.isEmpty() ? localizedText(u"unknownGroup", u"Unknown Group"_s) : name, 18, 700, 1, card);
    title->setObjectName(u"groupSettingsName"_s);
    nameRow->addWidget(title);
    if (admin)
        nameRow->addWidget(GroupViews::pill(groupRoleBadge(group.value(u"role")), Qt::white, systemOrange, card));
    nameRow->addStretch();
    column->addLayout(nameRow);
    const qint64 count = memberCount(group);
    // Only a count of exactly 1 takes the singular: 0 gives "0 Members", 1 gives "1 Member", 2
    // gives "2 Members".
    const QString word = count == 1 ? localizedText(u"memberWord", u"Member"_s) : localizedText(u"membersWord", u"Members"_s);
    VelkaroText *line = AccountRows::text(localizedText(u"codeLabel", u"Code"_s) + u": "_s + groupCode(group) + u" • "_s
                                              + QString::number(count) + u' ' + word,
                                          14, 400, 0.6, card);
    line->setObjectName(u"groupSettingsCodeLine"_s);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    return card;
}

// Builds one card of the members list, without a parent; the layout it is added to adopts it. The
// member comes straight from the service, so fields can be absent, and each text has its fallback.
// The actions object is asked for the merchant's own identity, to mark the merchant's own row with
// "(You)".
QWidget *memberRow(const QJsonObject &member, RavevidiAccountPage &page)
{
    RavevidiAccountPageState &state = *page.state();
    RavevidiGroupActions &actions = RavevidiGroupActions::of(state);
    const QJsonValue role = member.value(u"role");
    const bool adminMember = isGroupAdminRole(role);
    const bool self = isSelfMember(member, actions.identity());
    // Stands in for whatever is missing below. A member with only the userId "u7" is shown under
    // the name "u7", with a handle made from "u7". With neither field as a text, the key is empty.
    const QString key = Json::text(member, {u"userId", u"username"}).value_or(QString());
    const QString display = Json::text(member, {u"name"}).value_or(key);
    // The test is whether the field is present, not whether it is filled: a `username` that is
    // there is used as it stands, and only an absent one gives way to the key.
    const QString handle = formatUsernameHandle(member.contains(u"username") ? member.value(u"username") : QJsonValue(key));

    auto *card = new AccountRows::FilledBox(AccountRows::sheetCardGround, 20);
    card->setObjectName(u"memberRow"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(GroupViews::avatar(member.value(u"profilePic").toString(), display, 44, adminMember, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    VelkaroText *name = AccountRows::text(display, 16, 600, 1, card);
    name->setObjectName(u"memberName"_s);
    name->setMinimumWidth(0);
    first->addWidget(name, 0);
    if (self) {
        auto *you = new VelkaroText(localizedText(u"youLabel", u"(You)"_s),
                                    [](const QWidget *) { return VelkaroTextStyle{14, 600, 0, systemBlue}; }, card);
        you->setObjectName(u"memberYou"_s);
        first->addWidget(you);
    }
    if (adminMember) {
        QWidget *badge = GroupViews::pill(groupRoleBadge(role), Qt::white, systemOrange, card);
        // Keeps a long role text from taking the room of the name beside it.
        badge->setMaximumWidth(80);
        first->addWidget(badge);
    }
    first->addStretch();
    texts->addLayout(first);
    // A value that is no text reads as empty, and one made of blanks becomes empty by the
    // trimming, so neither adds a part to the line below.
    const QString email = member.value(u"email").toString().trimmed();
    // The role alone does not bring up this line: it needs a handle or an `email` field. An empty
    // `email` is enough, and then the line holds just the handle, if any, and the role. With all
    // three parts it reads handle • role • email.
    if (!handle.isEmpty() || member.contains(u"email")) {
        QStringList parts;
        if (!handle.isEmpty())
            parts << handle;
        parts << groupRoleHeadline(role);
        if (!email.isEmpty())
            parts << email;
        VelkaroText *second = AccountRows::text(parts.join(u" • "_s), 13, 400, 0.5, card);
        second->setObjectName(u"memberDetails"_s);
        second->setMinimumWidth(0);
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    return card;
}

// Fills the list that showMembers() has put on screen with a spinner. Sheet and page can both go
// away during the wait, so both are held weakly and checked again afterwards; the page is needed
// because memberRow() reads its state.
QCoro::Task<void> fillMembersSheet(QPointer<QWidget> list, QPointer<RavevidiAccountPage> page, QString id)
{
    if (!page)
        co_return;
    const QList<QJsonObject> members = co_await RavevidiGroupActions::of(*page->state())._loadGroupMembers(id);
    if (!list || !page)
        co_return;   // the sheet closed before the answer came
    // The cast is unchecked: it relies on showMembers() giving the list a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(list->layout());
    // Deleting the spinner also removes it from the layout, so the first member takes its place at
    // the top. Without a spinner this deletes null, which does nothing.
    delete list->findChild<PenviraLoadingIndicator *>();
    for (const QJsonObject &member : members)
        column->addWidget(memberRow(member, *page));
}

// One picture from `source`, handed to `picked` once checked.
QCoro::Task<void> pickInto(QPointer<RavevidiAccountPageState> state, ImageSource source, std::function<void(QByteArray)> picked)
{
    // Checked before the state is dereferenced: this runs as the follow-up of a closing sheet,
    // when the page state may already be gone.
    if (!state)
        co_return;
    const std::optional<QByteArray> picture = co_await RavevidiGroupActions::of(*state)._selectGroupImage(source);
    // No picture means no call, so `picked` does not have to deal with a cancelled or refused
    // choice. It is the coroutine's own copy and stays valid although the sheet that passed it has
    // closed.
    if (picture && picked)
        picked(*picture);
}

// Like memberRow(), but falls back on `userId` alone, because that is the value showTransfer()
// hands on as the new owner. `choose` runs when the row is tapped.
QWidget *candidateRow(const QJsonObject &member, std::function<void()> choose)
{
    const QString id = Json::text(member, {u"userId"}).value_or(QString());
    const QString display = Json::text(member, {u"name"}).value_or(id);
    const QString handle = formatUsernameHandle(member.contains(u"username") ? member.value(u"username") : QJsonValue(id));
    GroupViews::Option candidate{{}, display, handle, std::move(choose), std::nullopt, nullptr, u"transferCandidate"_s};
    // The picture takes the place of the icon, which is left empty in the line above.
    candidate.leading = GroupViews::avatar(member.value(u"profilePic").toString(), display, 42, false);
    return GroupViews::optionRow(candidate);
}

} // namespace

// Builds the sheet from a copy of the current group: header, details, the members row, then the
// actions that fit the role. Only the members row changes later, through fillMembersRow(). Without
// a group there is nothing to show and no sheet opens. Since the content is not redrawn,
// followGroup() closes the sheet when the merchant's group becomes another one or none.
void showSettings(RavevidiAccountPage &page)
{
    RavevidiAccountPageState &state = *page.state();
    if (!state._currentGroup)
        return;
    const QJsonObject group = *state._currentGroup;
    const QString id = idOf(group);
    const bool admin = RavevidiGroupActions::of(state).isCurrentGroupAdmin();
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"groupSettingsSheet"_s, VelkaroIcons::settings,
                             localizedText(u"groupSettings", u"Group Settings"_s), &column);
    column->setSpacing(20);
    column->addWidget(settingsHeader(group, admin, content));

    // Description and website get a row only when they hold text. The creation date always gets
    // one, reading "Unknown" when the date cannot be formatted, so this section is never empty.
    QList<QWidget *> details;
    if (const QString text = groupText(group, u"description"); !text.isEmpty())
        details << option(u"groupDescription"_s, AccountIcons::description, localizedText(u"description", u"Description"_s), text);
    if (const QString text = groupText(group, u"website"); !text.isEmpty())
        details << option(u"groupWebsite"_s, AccountIcons::publicGlobe, localizedText(u"website", u"Website"_s), text);
    const QString created = AccountFormats::formatDate(group.value(u"createdAt").toString())
                                .value_or(localizedText(u"unknownLabel", u"Unknown"_s));
    details << option(u"groupCreated"_s, VelkaroIcons::calendarToday, localizedText(u"created", u"Created"_s), created);
    column->addWidget(section(localizedText(u"groupDetails", u"Group Details"_s), details, content));

    QPointer<RavevidiAccountPage> target(&page);
    // Kept in a variable because fillMembersRow() below writes into the row's subtitle; "Loading
    // members..." stands there until the answer comes.
    QWidget *members = option(u"viewAllMembers"_s, AccountIcons::people, localizedText(u"viewAllMembers", u"View All Members"_s),
                              localizedText(u"loadingMembers", u"Loading members..."_s),
                              closeThen(content, [target] { if (target) showMembers(*target); }, 0));
    column->addWidget(section(localizedText(u"members", u"Members"_s), {members}, content));
    // Started once the row and its texts exist, so an answer that is there at once finds its place
    // too.
    fillMembersRow(members, &state, id);

    if (admin) {
        QPointer<RavevidiAccountPageState> owner(&state);
        // Called after the picture has been chosen, when the sheets may be closed. It therefore
        // captures only the state, weakly, and no widget.
        auto upload = [owner](QByteArray picture) {
            if (owner && !picture.isEmpty())
                RavevidiGroupActions::of(*owner)._uploadGroupProfileImage(std::move(picture));
        };
        // The picture row does not go through closeThen(): the settings sheet stays and serves as
        // the base for the picture sheet, which is why `content` is passed on. The transfer row
        // passes its pointer without a check because showTransfer() takes a QPointer and tests it
        // itself; the delete row has to test first, since its function takes a reference.
        QList<QWidget *> rows{
            option(u"updateGroupImage"_s, AccountIcons::photo, u"Update Group Image"_s, u"Upload a new profile image for this group"_s,
                   [target, content, upload] { if (target) showImageOptions(*target, content, upload); }, systemBlue),
            option(u"transferOwnership"_s, GroupIcons::swapHoriz, localizedText(u"transferOwnership", u"Transfer Ownership"_s),
                   localizedText(u"transferOwnershipDesc", u"Make another member the group owner"_s),
                   closeThen(content, [target] { showTransfer(target); }, 0), systemOrange),
            option(u"deleteGroup"_s, VelkaroIcons::deleteIcon, localizedText(u"deleteGroup", u"Delete Group"_s),
                   localizedText(u"deleteGroupDesc", u"Permanently delete this group"_s),
                   closeThen(content, [target] { if (target) showDeleteConfirmation(*target); }, 0), systemRed)};
        column->addWidget(section(localizedText(u"ownerActions", u"Owner Actions"_s), rows, content));
    } else {
        // Opens the confirmation without closing this sheet, so cancelling leads back here. When
        // leaving changes the current group, followGroup() closes this sheet as well.
        QWidget *leave = option(u"leaveGroup"_s, GroupIcons::exitToApp, localizedText(u"leaveGroup", u"Leave Group"_s),
                                localizedText(u"leaveThisGroup", u"Leave this group"_s),
                                [target] { if (target) showLeaveConfirmation(*target); }, systemRed);
        column->addWidget(section(localizedText(u"actions", u"Actions"_s), {leave}, content));
    }
    VelkaroButton *close = GroupViews::sheetButton(u"closeGroupSettings"_s, localizedText(u"close", u"Close"_s), true, content);
    // closeThen() gets an empty follow-up here, as for the cancel buttons of the other sheets:
    // nothing is to happen beyond closing.
    close->setOnPressed(closeThen(content, {}));
    column->addWidget(close);
    followGroup(content, state, id);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content, heightAt(page, 0.75)));
}

// Shows the sheet with a spinner first and loads the members afterwards, so the merchant sees it
// while waiting. Unlike showSettings() it does not return without a group: the id is then "0".
void showMembers(RavevidiAccountPage &page)
{
    RavevidiAccountPageState &state = *page.state();
    // Read once and used both for following the group and for loading, so both speak of the same
    // group even if the current one changes in between.
    const QString id = idOf(state._currentGroup);
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"groupMembersSheet"_s, AccountIcons::people, localizedText(u"groupMembers", u"Group Members"_s), &column);
    auto *list = new QWidget(content);
    list->setObjectName(u"groupMembersList"_s);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(new PenviraLoadingIndicator(80, list), 0, Qt::AlignCenter);
    column->addWidget(list);
    // Takes up the spare height, so that a short list stays at the top of the sheet.
    column->addStretch();
    followGroup(content, state, id);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content, heightAt(page, 0.8)));
    // Comes after the sheet is shown and needs the spinner and the layout made above, which it
    // removes and fills.
    fillMembersSheet(list, &page, id);
}

// Asks before leaving and names the group, so it needs a current one and does nothing without.
// Leaving starts only from the destructive button; cancelling changes nothing.
void showLeaveConfirmation(RavevidiAccountPage &page)
{
    RavevidiAccountPageState &state = *page.state();
    if (!state._currentGroup)
        return;
    const QString name = groupName(*state._currentGroup);
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"leaveGroupSheet"_s, GroupIcons::undo, localizedText(u"leaveGroup", u"Leave Group"_s), &column);
    // The quotes are put around either text: a group without a name reads "this group" in quotes.
    VelkaroText *quoted = AccountRows::text(u'"' + (name.isEmpty() ? localizedText(u"thisGroup", u"this group"_s) : name) + u'"',
                                            17, 600, 1, content);
    quoted->setObjectName(u"leaveGroupName"_s);
    column->addWidget(quoted, 0, Qt::AlignHCenter);
    auto *icon = new VelkaroIconView(GroupIcons::exitToApp, 64, content);
    icon->setColor(systemRed);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    VelkaroText *warning = AccountRows::text(
        localizedText(u"loseAccessGroupContent",
                      u"You will lose access to all group content and will need to be invited again to rejoin."_s),
        14, 400, 0.7, content);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignCenter);
    column->addWidget(warning);
    // The state is captured, not the page, since leaving needs nothing but the group actions. They
    // are looked up at the press, not stored here.
    QPointer<RavevidiAccountPageState> owner(&state);
    VelkaroButton *leave = GroupViews::sheetButton(u"confirmLeaveGroup"_s, localizedText(u"leaveGroup", u"Leave Group"_s), false, content);
    leave->setDestructive(true);
    leave->setOnPressed(closeThen(content, [owner] { if (owner) RavevidiGroupActions::of(*owner)._leaveGroup(); }, 2));
    column->addWidget(leave);
    VelkaroButton *cancel = GroupViews::sheetButton(u"cancelLeaveGroup"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    cancel->setOnPressed(closeThen(content, {}));
    column->addWidget(cancel);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content));
}

// Asks before deleting, with the same build as the leave confirmation. Its texts do not name the
// group, so it reads nothing from the state when it opens; which group is meant is left to the
// delete action itself.
void showDeleteConfirmation(RavevidiAccountPage &page)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"deleteGroupSheet"_s, VelkaroIcons::deleteIcon, localizedText(u"deleteGroup", u"Delete Group"_s), &column);
    column->addWidget(AccountRows::text(localizedText(u"thisActionCannotBeUndone", u"This action cannot be undone"_s), 14, 400, 0.5, content));
    auto *icon = new VelkaroIconView(VelkaroIcons::deleteIcon, 64, content);
    icon->setColor(systemRed);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    VelkaroText *warning = AccountRows::text(
        localizedText(u"allMembersWillBeRemoved", u"All members will be removed and group data will be permanently deleted."_s),
        14, 400, 0.7, content);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignCenter);
    column->addWidget(warning);
    // Held weakly because the sheet's button can outlive the state; with the state gone, the press
    // only closes the sheet.
    QPointer<RavevidiAccountPageState> owner(page.state());
    VelkaroButton *remove = GroupViews::sheetButton(u"confirmDeleteGroup"_s, localizedText(u"deleteGroup", u"Delete Group"_s), false, content);
    remove->setDestructive(true);
    remove->setOnPressed(closeThen(content, [owner] { if (owner) RavevidiGroupActions::of(*owner)._deleteGroup(); }, 2));
    column->addWidget(remove);
    VelkaroButton *cancel = GroupViews::sheetButton(u"cancelDeleteGroup"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    cancel->setOnPressed(closeThen(content, {}));
    column->addWidget(cancel);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content));
}

// Loads the members before any sheet exists, because the answer decides whether there is a sheet
// at all or only an error notice. It takes the page as a QPointer by value, so that the pointer
// lives in the coroutine and turns null if the page goes away during the wait.
QCoro::Task<void> showTransfer(QPointer<RavevidiAccountPage> page)
{
    if (!page)
        co_return;
    RavevidiAccountPageState *state = page->state();
    const QString id = idOf(state->_currentGroup);
    const QList<QJsonObject> members = co_await RavevidiGroupActions::of(*state)._loadGroupMembers(id);
    if (!page)
        co_return;
    // Read afresh from the page that has just been checked, instead of relying on the pointer from
    // before the wait.
    state = page->state();
    // Tested before the filtering to keep two cases apart: an empty list reports that no members
    // were found, while a list whose members all drop out in transferCandidates() reports that
    // none is eligible.
    if (members.isEmpty()) {
        emit state->notice(NotificationType::error,
                           localizedText(u"noMembersTransfer", u"No members found to transfer ownership to"_s));
        co_return;
    }
    const QList<QJsonObject> candidates = transferCandidates(members, RavevidiGroupActions::of(*state).identity());
    if (candidates.isEmpty()) {
        emit state->notice(NotificationType::error,
                           localizedText(u"noEligibleMembers", u"No eligible members to transfer ownership to"_s));
        co_return;
    }
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"transferOwnershipSheet"_s, GroupIcons::swapHoriz,
                             localizedText(u"transferOwnership", u"Transfer Ownership"_s), &column);
    column->setSpacing(8);
    VelkaroText *prompt = AccountRows::text(
        localizedText(u"selectMemberToTransfer", u"Select a member to transfer group ownership to:"_s), 14, 400, 0.7, content);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    QPointer<RavevidiAccountPageState> owner(state);
    for (const QJsonObject &member : candidates) {
        // A copy per pass of the loop, captured by value below, so each row hands over its own
        // member's id. With a shared variable or a reference, the rows would not keep their ids
        // after the loop.
        const QString target = Json::text(member, {u"userId"}).value_or(QString());
        column->addWidget(candidateRow(member, closeThen(content, [owner, target] {
            if (owner)
                RavevidiGroupActions::of(*owner)._transferOwnership(target);
        }, 0)));
    }
    VelkaroButton *cancel = GroupViews::sheetButton(u"cancelTransfer"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    cancel->setOnPressed(closeThen(content, {}));
    column->addWidget(cancel);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(page, content, heightAt(*page, 0.6)));
}

// Offers camera and gallery and passes the chosen picture to `picked`, without knowing what
// becomes of it: the settings sheet passes a function that uploads it. Cancelling does not call
// `picked`.
void showImageOptions(RavevidiAccountPage &page, const QWidget *over, std::function<void(QByteArray)> picked)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"groupImageSheet"_s, AccountIcons::photo, localizedText(u"groupProfileImage", u"Group Profile Image"_s), &column);
    column->setSpacing(10);
    QPointer<RavevidiAccountPageState> owner(page.state());
    // Makes the handler for one source. Each handler holds its own copies of `picked` and of the
    // weak state pointer, because pickInto() runs as the follow-up of closing and must not depend
    // on this sheet's widgets.
    auto pick = [content, owner, picked](ImageSource source) {
        return closeThen(content, [owner, picked, source] { pickInto(owner, source, picked); }, 0);
    };
    column->addWidget(option(u"groupImageCamera"_s, AccountIcons::cameraAlt, localizedText(u"takePhoto", u"Take Photo"_s),
                             localizedText(u"useCamera", u"Use camera to take a new photo"_s), pick(ImageSource::camera)));
    column->addWidget(option(u"groupImageGallery"_s, GroupIcons::photoLibrary, localizedText(u"chooseFromGallery", u"Choose from Gallery"_s),
                             localizedText(u"selectExistingPhoto", u"Select an existing photo"_s), pick(ImageSource::photoLibrary)));
    VelkaroButton *cancel = GroupViews::sheetButton(u"cancelGroupImage"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    cancel->setOnPressed(closeThen(content, {}));
    column->addWidget(cancel);
    // With `over` given, the sheet is anchored to that widget, such as the settings sheet that
    // stays open beneath it; a null `over` means the page itself.
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(over ? over : &page, content));
}

} // namespace GroupSheets
