// The ways into a business group: joining by code, creating one (with the sheet that shows the
// new group's code), the question whether to leave the current group first, and the explore
// placeholder.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/group_sheets.h"
#include "modules/ravevidi/account/group_views.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using GroupViews::closeThen;

namespace GroupSheets {

namespace {

using AccentColors::systemGreen;

// The confirmer is called while a join or create is under way, perhaps long after this function
// has returned. It therefore holds the page through a QPointer, not the reference: if the page has
// gone by then, `askLeaveFirst` gets a null pointer and answers false, so nobody is taken out of a
// group unasked.
LeaveFirstConfirm confirmer(RavevidiAccountPage &page)
{
    QPointer<RavevidiAccountPage> target(&page);
    return [target](LeaveFirstPurpose purpose) { return askLeaveFirst(target, purpose); };
}

// The create sheet keeps its entries and the picked picture while it is open.
class CreateGroupSheet final : public QWidget {
public:
    // The sheet is built without a parent; `showCreate` hands it to the bottom sheet. The fields
    // are made as children of `content`, which the outer layout in turn places inside this widget,
    // so they live exactly as long as the sheet and the raw member pointers stay valid in every
    // handler.
    explicit CreateGroupSheet(RavevidiAccountPage &page)
        : m_page(&page)
    {
        setObjectName(u"createGroupSheet"_s);
        QVBoxLayout *column = nullptr;
        QWidget *content = AccountRows::titledSheetColumn(u"createGroupContent"_s, GroupIcons::personAdd, localizedText(u"createGroup", u"Create Group"_s), &column);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);

        m_check = new VelkaroIconView(VelkaroIcons::checkCircle, 22);
        m_check->setColor(systemGreen);
        m_check->setObjectName(u"groupImagePicked"_s);
        // Hidden explicitly, because Qt would otherwise show the mark together with the row it
        // sits in. An explicitly hidden child stays hidden until `setPicture` shows it.
        m_check->hide();
        m_imageRow = GroupViews::optionRow(GroupViews::Option{AccountIcons::cameraAlt, localizedText(u"groupImage", u"Group Image"_s),
                                                              localizedText(u"optional", u"Optional"_s),
                                                              [this] { pickImage(); }, std::nullopt, m_check, u"groupImageRow"_s},
                                           content);
        column->addWidget(m_imageRow);
        m_name = new GroupViews::LabelledField(localizedText(u"groupName", u"Group Name"_s),
                                               localizedText(u"requiredField", u"Required Field"_s), 1, content);
        m_name->setObjectName(u"groupNameField"_s);
        column->addWidget(m_name);
        m_description = new GroupViews::LabelledField(localizedText(u"description", u"Description"_s),
                                                      localizedText(u"optional", u"Optional"_s), 3, content);
        m_description->setObjectName(u"groupDescriptionField"_s);
        column->addWidget(m_description);
        m_website = new GroupViews::LabelledField(localizedText(u"website", u"Website"_s), localizedText(u"optional", u"Optional"_s), 1, content);
        m_website->setObjectName(u"groupWebsiteField"_s);
        column->addWidget(m_website);
        VelkaroButton *create = GroupViews::sheetButton(u"createGroupConfirm"_s, localizedText(u"createGroup", u"Create Group"_s), false, content);
        create->setOnPressed([this] { submit(); });
        column->addWidget(create);
        VelkaroButton *cancel = GroupViews::sheetButton(u"cancelCreateGroup"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
        // The follow-up is empty, so cancelling sends nothing, and the entries and picture go with
        // the sheet.
        cancel->setOnPressed(closeThen(this, {}));
        column->addWidget(cancel);
    }

    GroupViews::LabelledField *nameField() const { return m_name; }

private:
    void pickImage()
    {
        if (!m_page)
            return;
        // The picture arrives through a callback, by which time the merchant may have closed this
        // sheet. The guarded pointer turns such a late picture into a no-op instead of a call on a
        // deleted widget.
        QPointer<CreateGroupSheet> self(this);
        showImageOptions(*m_page, this, [self](QByteArray picture) {
            if (self)
                self->setPicture(std::move(picture));
        });
    }

    // Keeps the bytes for `submit`; nothing is uploaded here. Picking again replaces the earlier
    // picture, so the last choice is the one sent.
    void setPicture(QByteArray picture)
    {
        m_picture = std::move(picture);
        m_check->show();
        // The subtitle belongs to the row and is found by its object name. If that name changes in
        // the row's code, the check mark still appears but the text stays at "Optional".
        if (auto *subtitle = m_imageRow->findChild<VelkaroText *>(u"optionSubtitle"_s))
            subtitle->setText(localizedText(u"selected", u"Selected"_s));
    }

    // Checks the name, then closes the sheet and starts the creation. A name of three spaces trims
    // to an empty text, so the field is marked, a banner is raised and the sheet stays open with
    // all its entries.
    void submit()
    {
        if (m_submitted || !m_page)
            return;
        Platform::haptics().lightImpact();
        // Clears the mark of an earlier attempt, so a corrected name does not keep its error.
        m_name->setError(false);
        const QString name = m_name->text().trimmed();
        if (name.isEmpty()) {
            m_name->setError(true);
            emit m_page->state()->notice(NotificationType::error, localizedText(u"pleaseEnterGroupName", u"Please enter a group name"_s));
            return;
        }
        // Set only once the name has passed. Setting it earlier would leave the button dead after
        // a refused name; leaving it out would let a second press create a second group.
        m_submitted = true;
        // The values follow the member order of `NewGroup`. The first three are all strings, so
        // swapping two of them would still compile and send, say, the website as the description.
        // The picture is copied out, as the sheet is about to close.
        NewGroup group{name, m_description->text().trimmed(), m_website->text().trimmed(), m_picture};
        // Taken before the close: from there on only the locals `group` and `page` are used, since
        // closing may take this widget and its members with it.
        RavevidiAccountPage &page = *m_page;
        VelkaroBottomSheet::close(this);
        // The returned task is dropped on purpose of its type: a QCoro task starts at once and
        // runs on without its handle. The outcome reaches the merchant as a banner, not through
        // this call.
        RavevidiGroupActions::of(*page.state())._createGroup(std::move(group), confirmer(page));
    }

    QPointer<RavevidiAccountPage> m_page;
    QWidget *m_imageRow;
    VelkaroIconView *m_check;
    GroupViews::LabelledField *m_name;
    GroupViews::LabelledField *m_description;
    GroupViews::LabelledField *m_website;
    // Without a value until a picture is picked; the group is then created without one.
    std::optional<QByteArray> m_picture;
    bool m_submitted = false;
};

} // namespace

// Passes on what was typed, trimmed at both ends; the sheet itself checks neither length nor
// characters. The "8-digit code" text is only a hint.
void showJoin(RavevidiAccountPage &page)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"joinGroupSheet"_s, GroupIcons::login, localizedText(u"joinGroup", u"Join Group"_s), &column);
    auto *code = new GroupViews::LabelledField(localizedText(u"groupCode", u"Group Code"_s),
                                               localizedText(u"eightDigitCode", u"8-digit code"_s), 1, content);
    code->setObjectName(u"groupCodeField"_s);
    column->addWidget(code);
    QPointer<RavevidiAccountPage> target(&page);
    VelkaroButton *join = GroupViews::sheetButton(u"joinGroupConfirm"_s, localizedText(u"joinGroup", u"Join Group"_s), false, content);
    // The field goes with the sheet: its text is read before the sheet closes.
    auto typed = std::make_shared<QString>();
    // This follow-up is built with the sheet, before anything has been typed, so it cannot capture
    // the code itself. It shares the string `typed` with the press handler below, which fills it
    // first and only then calls `send`. Sharing the ownership keeps the string alive after the
    // sheet and its button have gone.
    auto send = closeThen(content, [target, typed] {
        if (target)
            RavevidiGroupActions::of(*target->state())._joinGroup(typed->trimmed(), confirmer(*target));
    });
    join->setOnPressed([code, typed, send] {
        *typed = code->text();
        send();
    });
    column->addWidget(join);
    VelkaroButton *cancel = GroupViews::sheetButton(u"cancelJoinGroup"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    cancel->setOnPressed(closeThen(content, {}));
    column->addWidget(cancel);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content));
}

void showCreate(RavevidiAccountPage &page)
{
    // The sheet's height is the host's to limit.
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, new CreateGroupSheet(page)));
}

void showExplore(RavevidiAccountPage &page)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"exploreGroupsSheet"_s, VelkaroIcons::search, localizedText(u"exploreGroups", u"Explore Groups"_s), &column);
    // This stretch and its twin below the text share the spare height, which keeps the placeholder
    // centred between the title and the close button.
    column->addStretch();
    auto *compass = new VelkaroIconView(GroupIcons::explore, 64, content);
    compass->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
    column->addWidget(compass, 0, Qt::AlignHCenter);
    column->addWidget(AccountRows::text(localizedText(u"comingSoon", u"Coming Soon!"_s), 18, 600, 1, content), 0, Qt::AlignHCenter);
    VelkaroText *soon = AccountRows::text(
        localizedText(u"groupDiscoveryComingSoon", u"Group discovery feature will be available soon."_s), 14, 400, 0.6, content);
    soon->setAlignment(Qt::AlignCenter);
    soon->setWordWrap(true);
    column->addWidget(soon);
    column->addStretch();
    VelkaroButton *close = GroupViews::sheetButton(u"closeExplore"_s, localizedText(u"close", u"Close"_s), true, content);
    close->setOnPressed(closeThen(content, {}));
    column->addWidget(close);
    SheetOptions options;
    // Worked out once, on opening: a window 800 high gives a limit of 560. The other sheets here
    // leave the limit at its default.
    if (const QWidget *window = page.window())
        options.maxHeight = 0.7 * window->height();
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content, options));
}

void showCreated(RavevidiAccountPage &page, const QString &code)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"groupCreatedSheet"_s, VelkaroIcons::checkCircle,
                             localizedText(u"groupCreatedMessage", u"Group Created!"_s), &column);
    column->setSpacing(10);
    // Appends each text to the column as it is called, so the order of the calls is the order on
    // screen. The code itself is added between two of them because it needs its own style.
    auto centred = [content, column](const QString &text, qreal size, int weight, qreal opacity) {
        VelkaroText *view = AccountRows::text(text, size, weight, opacity, content);
        view->setAlignment(Qt::AlignCenter);
        view->setWordWrap(true);
        column->addWidget(view);
        return view;
    };
    centred(localizedText(u"groupCreatedDesc", u"Your group has been created successfully."_s), 13, 400, 0.7);
    centred(localizedText(u"groupCode", u"Group Code"_s), 11, 400, 0.5);
    // The style function ignores the widget it is given, so the code keeps the same green in every
    // theme.
    auto *codeText = new VelkaroText(code, [](const QWidget *) { return VelkaroTextStyle{22, 700, 2, systemGreen}; }, content);
    codeText->setObjectName(u"createdGroupCode"_s);
    codeText->setAlignment(Qt::AlignCenter);
    column->addWidget(codeText);
    centred(localizedText(u"shareCodeToInvite", u"Share this code with others to invite them"_s), 10, 400, 0.5);
    VelkaroButton *done = GroupViews::sheetButton(u"groupCreatedDone"_s, localizedText(u"gotIt", u"Got it!"_s), false, content);
    done->setOnPressed(closeThen(content, {}));
    column->addWidget(done);
    SheetOptions options;
    // The sheet presents the new code, so it is not to be dismissed by a stray tap; the button
    // below is the way out.
    options.isDismissible = false;
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content, options));
}

// Shows the question and suspends until the sheet is closed, then gives true only for the
// confirming button. The page is taken by value as a QPointer because a coroutine keeps its own
// copy of such a parameter, whereas a reference could dangle.
QCoro::Task<bool> askLeaveFirst(QPointer<RavevidiAccountPage> page, LeaveFirstPurpose purpose)
{
    if (!page)
        co_return false;
    const bool joining = purpose == LeaveFirstPurpose::join;
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"leaveFirstSheet"_s, &column);
    auto *icon = new VelkaroIconView(AccountIcons::errorOutline, 48, content);
    // Read as 0xAARRGGBB: red 255, green 149, blue 0. This QColor constructor ignores the top byte
    // and makes the colour opaque.
    icon->setColor(QColor(0xFFFF9500u));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    VelkaroText *title = AccountRows::text(
        localizedText(u"alreadyInGroupLeaveFirst", u"You are already in a group. Please leave first to create a new group."_s),
        18, 700, 1, content);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    VelkaroText *question = AccountRows::text(
        joining ? localizedText(u"leaveCurrentGroupAndJoin",
                                u"You are currently in a group. You can only be in one group at a time. Do you want to leave your current group and join the new one?"_s)
                : localizedText(u"leaveCurrentGroupAndCreate",
                                u"You are currently in a group. You can only be in one group at a time. Do you want to leave your current group and create a new one?"_s),
        15, 400, 0.7, content);
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignCenter);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    VelkaroButton *no = GroupViews::sheetButton(u"leaveFirstCancel"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    // The value given to `close` is what the awaited `show` below yields; this and the confirming
    // button are the two sources of an answer.
    no->setOnPressed([content] { VelkaroBottomSheet::close(content, false); });
    VelkaroButton *yes = GroupViews::sheetButton(u"leaveFirstConfirm"_s,
                                                 joining ? localizedText(u"leaveAndJoin", u"Leave & Join"_s)
                                                         : localizedText(u"leaveAndCreate", u"Leave & Create"_s),
                                                 false, content);
    yes->setOnPressed([content] { VelkaroBottomSheet::close(content, true); });
    buttons->addWidget(no, 1);
    buttons->addWidget(yes, 1);
    column->addLayout(buttons);
    const QVariant answer = co_await VelkaroBottomSheet::show(page, content);
    // Closing without an answer counts as no. Nothing after the wait touches the page or the
    // widgets, which may be gone by now.
    co_return answer.isValid() && answer.toBool();
}

} // namespace GroupSheets
