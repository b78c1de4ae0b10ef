// The join, create and settings sheets of the driver's group, with the settings sheet's leave,
// delete and transfer sheets and the section's leave confirmation.
#include "modules/rovento/pages/driver_group_sheets.h"

#include "config/api_config.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/group_views.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/groups/driver_groups.h"
#include "modules/rovento/groups/group_rules.h"
#include "modules/rovento/groups/group_sheet_states.h"
#include "modules/rovento/pages/driver_group_chat_sheet.h"
#include "modules/rovento/pages/driver_group_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/image_picker_texts.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using GroupViews::closeThen;

namespace DriverGroupSheets {

// The title is passed on for success, error and warning; an info banner goes out with its message
// alone. There is no default branch, so a type added to the enum shows nothing until it gets its
// own case.
void showBanner(const QWidget *context, NotificationType type, const QString &message, const std::optional<QString> &title)
{
    switch (type) {
    case NotificationType::success:
        TopNotification::success(context, message, title);
        break;
    case NotificationType::error:
        TopNotification::error(context, message, title);
        break;
    case NotificationType::warning:
        TopNotification::warning(context, message, title);
        break;
    case NotificationType::info:
        TopNotification::info(context, message);
        break;
    }
}

namespace {

// Banners of a sheet's state go over the page, so those of a success that closes the sheet
// are still seen.
void forwardGroupBanners(DriverGroupSheetState *state, RoventoAccountPage &page)
{
    // The page is also the context object, so the connection ends when either the page or the
    // state goes. A sheet that closes takes its state with it and needs no disconnecting.
    QPointer<RoventoAccountPage> target(&page);
    QObject::connect(state, &DriverGroupSheetState::banner, &page,
                     [target](NotificationType type, const QString &message, const std::optional<QString> &title) {
                         if (target)
                             showBanner(target, type, message, title);
                     });
}

// Raises the shell's flags while `sheet` is open; the dock's comes back to what it was.
void whileGroupSheetOpen(const RouteFuture &sheet, bool hideDock)
{
    // Read before the flag is raised, since afterwards the old value is lost. If the dock was
    // already hidden, dockBefore is true and closing the sheet leaves it hidden.
    const bool dockBefore = DriverSignals::hideDockNotifier().value();
    if (hideDock)
        DriverSignals::hideDockNotifier().set(true);
    // This is the flag the account section listens to for hiding its create, join, chat and
    // settings buttons.
    DriverSignals::bottomSheetOpenNotifier().set(true);
    // The notifier is the context, not the page or the sheet, so the flags are put back even if
    // the page goes while the sheet is open. The captures are copies because this function has
    // long returned by then.
    sheet.then(&DriverSignals::bottomSheetOpenNotifier(), [hideDock, dockBefore](const QVariant &) {
        // A sheet that did not hide the dock must not write its flag, or it would undo a change
        // made by others in the meantime.
        if (hideDock)
            DriverSignals::hideDockNotifier().set(dockBefore);
        DriverSignals::bottomSheetOpenNotifier().set(false);
    });
}

// Wrapping is on for each line, so long translations grow in height instead of widening the sheet.
VelkaroText *groupSheetLine(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent, bool centred = false)
{
    VelkaroText *line = AccountRows::text(text, size, weight, opacity, parent);
    line->setWordWrap(true);
    if (centred)
        line->setAlignment(Qt::AlignCenter);
    return line;
}

QWidget *groupIconBox(VelkaroIcon icon, int size, QWidget *parent)
{
    // Corner and icon scale with the box: a size of 80 gives a radius of 20 and an icon of 36.
    // Dividing by 4.0 keeps fractions, so 50 would give 12.5 and not 12.
    auto *box = new AccountRows::FilledBox(AccountRows::logoGround, size / 4.0, parent);
    box->setFixedSize(size, size);
    // The colour is given as a function of the widget and not as a fixed value, so the theme is
    // looked up when the box asks for it.
    box->setIcon(icon, size * 0.45, [](const QWidget *context) { return VelkaroTheme::ink(VelkaroTheme::isLight(context)); });
    return box;
}

// --- join -----------------------------------------------------------------------------------

class JoinGroupSheet final : public QWidget {
public:
    // The typed code goes from the field into m_state, whose canJoin() decides what the confirm
    // button says and does. The state answers with banners, which go to the page, and with
    // closeRequested, which closes this sheet. page.state() is used unchecked and must not be
    // null.
    JoinGroupSheet(RoventoAccountPage &page)
        : m_state(new JoinGroupState(page.state(), page.state()->_userData, this))
    {
        setObjectName(u"joinGroupSheet"_s);
        QVBoxLayout *column = nullptr;
        QWidget *content = AccountRows::sheetColumn(u"joinGroupContent"_s, &column);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);
        column->addWidget(groupIconBox(DriverGroupIcons::personAdd, 80, content), 0, Qt::AlignHCenter);
        column->addWidget(groupSheetLine(localizedText(u"joinAGroup", u"Join a Group"_s), 22, 700, 1, content, true));
        column->addWidget(groupSheetLine(localizedText(u"groupCodeExplanation", u"Ask your group administrator for the 8-digit group code to join."_s),
                                         14, 400, 0.6, content, true));
        column->addWidget(groupSheetLine(localizedText(u"enterGroupCode", u"Please enter a group code"_s), 14, 600, 1, content));
        VelkaroTextField::Options options;
        options.hint = u"00000000"_s;
        options.keyboardType = VelkaroTextField::KeyboardType::Number;
        // The field stops at 8 characters, but shorter input still gets through, so canJoin()
        // remains the test for joining.
        options.maxLength = 8;
        options.counterText = QString();
        options.textAlign = Qt::AlignCenter;
        // refresh() writes to m_join, which is created after the field. The callback therefore
        // relies on the first edit coming after the constructor is done.
        options.onChanged = [this](const QString &text) {
            m_state->code = text;
            refresh();
        };
        m_field = new VelkaroTextField(options, content);
        m_field->setObjectName(u"groupCodeField"_s);
        column->addWidget(m_field);
        column->addWidget(groupSheetLine(localizedText(u"howToGetGroupCode", u"How to get a group code:"_s), 12, 400, 0.6, content));
        // Made without a label, because refresh() sets both label and handler at the end of the
        // constructor and after each edit.
        m_join = GroupViews::sheetButton(u"joinGroupConfirm"_s, QString(), false, content);
        column->addWidget(m_join);
        VelkaroButton *cancel = GroupViews::sheetButton(u"cancelJoinGroup"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
        cancel->setOnPressed(closeThen(this, {}));
        column->addWidget(cancel);
        forwardGroupBanners(m_state, page);
        // The state does not know its widget; it only asks to be closed, and the sheet closes
        // itself.
        connect(m_state, &DriverGroupSheetState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
        refresh();
    }

    JoinGroupState *state() const { return m_state; }

private:
    // Keeps label and handler in step, so the button never offers joining with a code that
    // canJoin() refuses.
    void refresh()
    {
        if (m_state->canJoin()) {
            m_join->setLabel(localizedText(u"joinGroup", u"Join Group"_s));
            m_join->setOnPressed([this] {
                Platform::haptics().mediumImpact();
                m_state->_joinGroup();
            });
        } else {
            m_join->setLabel(localizedText(u"enter8DigitCode", u"Enter 8-Digit Code"_s));
            // An empty handler takes the join action away again, for instance when a digit is
            // deleted from a complete code.
            m_join->setOnPressed({});
        }
    }

    // A child of the sheet, so it is deleted with it; the sheet's callbacks can use it without a
    // check.
    JoinGroupState *m_state;
    VelkaroTextField *m_field;
    VelkaroButton *m_join;
};

// --- create ---------------------------------------------------------------------------------

class CreateGroupSheet final : public QWidget {
public:
    // Name, join code and photo all live in m_state, and refresh() redraws the sheet from there,
    // after each edit of the name and each changed signal. The widgets hold nothing that the state
    // lacks. As with the join sheet, page.state() must not be null.
    CreateGroupSheet(RoventoAccountPage &page)
        : m_state(new CreateGroupState(page.state(), page.state()->_userData, this))
    {
        setObjectName(u"createGroupSheet"_s);
        QVBoxLayout *column = nullptr;
        QWidget *content = AccountRows::sheetColumn(u"createGroupContent"_s, &column);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);

        auto *photo = new QWidget(content);
        photo->setObjectName(u"groupPhotoBox"_s);
        photo->setFixedSize(88, 88);
        // refresh() picks the first three pages by index, so the order in which they are added
        // matters: 0 is the empty box, 1 the spinner, 2 the picked photo. The picture of an
        // earlier upload joins later and is chosen by its widget.
        m_photoStack = new QStackedLayout(photo);
        auto *empty = new QWidget(photo);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(4, 4, 4, 4);
        emptyColumn->addWidget(new VelkaroIconView(DriverGroupIcons::photoCamera, 28, empty), 0, Qt::AlignHCenter);
        VelkaroText *add = groupSheetLine(localizedText(u"addGroupPhoto", u"Add Group Photo"_s), 10, 500, 0.6, empty, true);
        emptyColumn->addWidget(add);
        m_photoStack->addWidget(empty);
        auto *uploading = new QWidget(photo);
        (new QVBoxLayout(uploading))->addWidget(new PenviraLoadingIndicator(32, uploading), 0, Qt::AlignCenter);
        m_photoStack->addWidget(uploading);
        m_picked = new QLabel(photo);
        m_picked->setObjectName(u"groupPhotoPicked"_s);
        // Stretches the pixmap to the fixed box of 88 by 88, whatever size the picked photo has.
        m_picked->setScaledContents(true);
        m_photoStack->addWidget(m_picked);
        m_photoTap = new VelkaroTap(photo, content);
        m_photoTap->setObjectName(u"groupPhotoTap"_s);
        m_photoTap->setOnTap([this] { pickPhoto(); });
        column->addWidget(m_photoTap, 0, Qt::AlignHCenter);

        column->addWidget(AccountRows::sheetTitle(DriverGroupIcons::group, localizedText(u"createGroup", u"Create Group"_s), content));
        column->addWidget(groupSheetLine(localizedText(u"createOrJoinGroupToGetStarted", u"Create or join a group to get started"_s), 14,
                                         400, 0.6, content));
        column->addWidget(groupSheetLine(localizedText(u"groupName", u"Group Name"_s), 14, 600, 1, content));
        VelkaroTextField::Options nameOptions;
        nameOptions.hint = localizedText(u"enterGroupName", u"Please enter a group name"_s);
        nameOptions.autofocus = true;
        nameOptions.onChanged = [this](const QString &text) {
            m_state->name = text;
            refresh();
        };
        m_name = new VelkaroTextField(nameOptions, content);
        m_name->setObjectName(u"groupNameField"_s);
        column->addWidget(m_name);
        column->addWidget(groupSheetLine(localizedText(u"joinCode", u"JOIN CODE"_s), 12, 700, 0.6, content));
        auto *codeRow = new QHBoxLayout;
        m_code = groupSheetLine(QString(), 28, 700, 1, content);
        m_code->setObjectName(u"groupJoinCode"_s);
        codeRow->addWidget(m_code, 1);
        // Starts without a handler; refresh() gives it one whenever no code is being generated.
        m_refresh = VelkaroButton::icon(VelkaroIcons::refresh, {}, content, true, 40);
        m_refresh->setObjectName(u"regenerateCodeButton"_s);
        codeRow->addWidget(m_refresh);
        column->addLayout(codeRow);
        column->addWidget(groupSheetLine(localizedText(u"shareThisCodeWithOthersToJoin", u"Share this code with others to join"_s), 12,
                                         400, 0.6, content));
        m_create = GroupViews::sheetButton(u"createGroupConfirm"_s, localizedText(u"createGroup", u"Create Group"_s), false, content);
        column->addWidget(m_create);
        VelkaroButton *cancel = GroupViews::sheetButton(u"cancelCreateGroup"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
        cancel->setOnPressed(closeThen(this, {}));
        column->addWidget(cancel);

        forwardGroupBanners(m_state, page);
        // Code generation and upload finish at some later time, so their results reach the sheet
        // through this signal and not through a return value.
        connect(m_state, &DriverGroupSheetState::changed, this, [this] { refresh(); });
        connect(m_state, &DriverGroupSheetState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
        refresh();
        // Comes after the connections and the first refresh(), so that the signals of the first
        // code request find a sheet that is ready to show them.
        m_state->_generateRandomCode();
    }

    CreateGroupState *state() const { return m_state; }

private:
    void refresh()
    {
        // An empty _code means that there is none yet, so the placeholder stands in its place.
        m_code->setText(m_state->_code.isEmpty() ? localizedText(u"generatingLabel", u"Generating..."_s) : m_state->_code);
        m_refresh->setLoading(m_state->_isGeneratingCode);
        // While a code is on its way the button has no handler, so repeated taps cannot start a
        // second request.
        m_refresh->setOnPressed(m_state->_isGeneratingCode ? std::function<void()>() : [this] {
            Platform::haptics().selectionClick();
            m_state->_generateRandomCode();
        });
        // Set anew at each refresh(), so the button gains or loses its action as soon as
        // canCreate() changes, for example when the name is cleared.
        m_create->setOnPressed(m_state->canCreate() ? std::function<void()>([this] { m_state->_createGroup(); }) : std::function<void()>());
        // The order sets the priority: spinner, picked photo, earlier upload, empty box. A photo
        // that is picked and still uploading shows the spinner, and the photo itself comes into
        // view once _isUploadingImage is false.
        if (m_state->_isUploadingImage) {
            m_photoStack->setCurrentIndex(1);
        } else if (m_state->_selectedImage) {
            QPixmap pixmap;
            pixmap.loadFromData(*m_state->_selectedImage);
            m_picked->setPixmap(pixmap);
            m_photoStack->setCurrentIndex(2);
        } else if (m_state->_groupImageUrl) {
            // The earlier upload's picture, through the media loader.
            if (!m_uploaded) {
                // Built at the first need only, then kept in m_uploaded for later calls, which
                // would otherwise add another page to the stack each time. Its parent is the photo
                // box, like that of the other pages.
                ProfileImageView::Look look;
                look.size = 88;
                look.cornerRadius = 20;
                look.fallbackIcon = DriverGroupIcons::group;
                m_uploaded = new ProfileImageView(QStringList{ApiConfig::getImageUrl(*m_state->_groupImageUrl)}, look, m_picked->parentWidget());
                m_photoStack->addWidget(m_uploaded);
            }
            m_photoStack->setCurrentWidget(m_uploaded);
        } else {
            m_photoStack->setCurrentIndex(0);
        }
    }

    void pickPhoto()
    {
        // The tap stays active during an upload, so the check here is what keeps a second photo
        // from being chosen meanwhile.
        if (m_state->_isUploadingImage)
            return;
        QVBoxLayout *column = nullptr;
        QWidget *chooser = AccountRows::titledSheetColumn(u"groupPhotoSource"_s, DriverGroupIcons::photoCamera,
                                                          localizedText(u"chooseImageSource", u"Choose Image Source"_s), &column);
        VelkaroListTile *gallery = VelkaroListTile::navigation(DriverGroupIcons::photoLibrary, localizedText(u"gallery", u"Gallery"_s), {},
                                                               localizedText(u"chooseFromYourPhotos", u"Choose From Your Photos"_s), chooser);
        gallery->setObjectName(u"galleryOption"_s);
        // The choice travels as the sheet's result: an int that the continuation below turns back
        // into an ImageSource.
        gallery->setOnTap([chooser] { VelkaroBottomSheet::close(chooser, int(ImageSource::photoLibrary)); });
        column->addWidget(gallery);
        VelkaroButton *cancel = GroupViews::sheetButton(u"cancelPhotoSource"_s, localizedText(u"cancel", u"Cancel"_s), true, chooser);
        cancel->setOnPressed([chooser] { VelkaroBottomSheet::close(chooser); });
        column->addWidget(cancel);
        QPointer<CreateGroupSheet> self(this);
        // The chooser lies above this sheet, which may be gone when it closes, hence the weak
        // pointer. Cancel closes without a value, so the result is not valid and nothing is
        // picked.
        VelkaroBottomSheet::show(this, chooser).then(this, [self](const QVariant &source) {
            if (self && source.isValid())
                self->pickFrom(ImageSource(source.toInt()));
        });
    }

    void pickFrom(ImageSource source)
    {
        QPointer<CreateGroupSheet> self(this);
        const ImagePickerTexts texts = imagePickerTexts();
        // The lambda has no captures on purpose. Captures live in the lambda object, which is
        // destroyed at the end of this statement, while the coroutine is still waiting for the
        // picker. Parameters are copied into the coroutine's own frame and stay valid.
        [](QPointer<CreateGroupSheet> sheet, ImageSource from, ImagePickerTexts labels) -> QCoro::Task<void> {
            const PickedImage picked = co_await Platform::imagePicker().pickImage(
                from, QSize(CreateGroupState::pictureEdge, CreateGroupState::pictureEdge), labels, 100);
            // The sheet can be closed while the picker is open, so it is checked before anything
            // of it is touched. Cancelling is no error and ends quietly.
            if (!sheet || picked.cancelled)
                co_return;
            // Neither cancelled nor with an image means that picking went wrong, which the state
            // is told so that it can respond.
            if (!picked.hasImage()) {
                sheet->m_state->pickFailed();
                co_return;
            }
            // Nothing of the sheet is used after this wait, so it may close during the upload. The
            // outcome shows through the state's changed signal and refresh().
            co_await sheet->m_state->_uploadGroupImageToServer(picked.data);
        }(self, source, texts);
    }

    CreateGroupState *m_state;
    QStackedLayout *m_photoStack;
    QLabel *m_picked;
    // Null until refresh() first has to show an earlier upload without a picked photo.
    ProfileImageView *m_uploaded = nullptr;
    VelkaroTap *m_photoTap;
    VelkaroTextField *m_name;
    VelkaroText *m_code;
    VelkaroButton *m_refresh;
    VelkaroButton *m_create;
};

// --- settings -------------------------------------------------------------------------------

QWidget *confirmationSheet(const QString &name, VelkaroIcon icon, const QString &title, const QString &text, const QString &confirm,
                           std::function<void()> onConfirm)
{
    // Shared by the leave and delete questions. The name also makes the object names of the
    // buttons: "deleteGroupSheet" gives "deleteGroupSheetConfirm" and "deleteGroupSheetCancel".
    // The caller gets the finished content and must pass it to VelkaroBottomSheet::show().
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(name, icon, title, &column);
    column->addWidget(groupSheetLine(text, 15, 400, 0.7, content, true));
    VelkaroButton *yes = GroupViews::sheetButton(name + u"Confirm"_s, confirm, false, content);
    // The action is tied to closing this sheet and may run when the sheet below is gone too, so
    // callers pass functions that check their target first.
    yes->setOnPressed(closeThen(content, std::move(onConfirm), 2));
    column->addWidget(yes);
    VelkaroButton *no = GroupViews::sheetButton(name + u"Cancel"_s, localizedText(u"cancel", u"Cancel"_s), true, content);
    // Cancel closes with an empty follow-up, so it leaves the group untouched.
    no->setOnPressed(closeThen(content, {}));
    column->addWidget(no);
    return content;
}

class GroupSettingsSheet final : public QWidget {
public:
    // The rows are laid out once, from the group and members as they are at opening. Later changed
    // signals only switch the leave and delete rows through refreshRows(); a new host or member
    // list needs a newly opened sheet.
    GroupSettingsSheet(RoventoAccountPage &page, const QJsonObject &group)
        : m_page(&page)
    {
        setObjectName(u"groupSettingsSheet"_s);
        // The reload callback may be called after the page has gone, so it holds its state weakly
        // and then does nothing.
        QPointer<RoventoAccountPageState> pageState(page.state());
        m_state = new GroupSettingsState(group, page.state()->_userData, [pageState] {
            if (pageState)
                DriverGroups::of(*pageState)._loadUserGroups();
        }, this);
        forwardGroupBanners(m_state, page);
        connect(m_state, &DriverGroupSheetState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
        // refreshRows() uses m_leave without a check, and m_leave is still null here. The state
        // must therefore not signal a change before the rows are built.
        connect(m_state, &DriverGroupSheetState::changed, this, [this] { refreshRows(); });
        QVBoxLayout *column = nullptr;
        QWidget *content = AccountRows::titledSheetColumn(u"groupSettingsContent"_s, VelkaroIcons::settings,
                                                          localizedText(u"groupSettings", u"Group Settings"_s), &column);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);
        const DriverGroupRecord &record = m_state->group;
        // Copied once and used for each host-only row below, so the sheet is consistent in itself
        // even if the record changes while it is being built.
        const bool host = record.isHost;
        column->addWidget(new VelkaroSectionHeader(localizedText(u"groupInformation", u"Group Information"_s)));
        column->addWidget(tile(u"groupNameRow"_s, DriverGroupIcons::group,
                               record.nameIfSent.value_or(localizedText(u"unknownGroup", u"Unknown Group"_s)),
                               localizedText(u"groupName", u"Group Name"_s), {}));
        // The handlers below take this string by value, since it is local to the constructor and
        // they run long after it.
        const QString code = record.joinCode.value_or(QString());
        VelkaroListTile *codeRow = tile(u"groupCodeRow"_s, DriverGroupIcons::qrCode, record.joinCode.value_or(localizedText(u"naValue", u"N/A"_s)),
                                        localizedText(u"groupCodeTapToCopy", u"Group Code Tap To Copy"_s), [this, code] {
                                            copyCode(code, u"Group code copied to clipboard!"_s, localizedText(u"copied", u"Copied"_s));
                                        });
        codeRow->setTrailing(new VelkaroIconView(DriverGroupIcons::contentCopy, 18));
        column->addWidget(codeRow);
        // Counts the members in the state's list, the same list that fills the rows further down,
        // so the number agrees with the rows shown.
        column->addWidget(tile(u"groupMemberCountRow"_s, DriverGroupIcons::people, DriverGroupRules::memberCountTitle(m_state->_members.size()),
                               localizedText(u"totalGroupMembers", u"Total Group Members"_s), {}));
        if (host) {
            VelkaroListTile *hostRow = tile(u"groupHostRow"_s, DriverGroupIcons::personAdd, localizedText(u"host", u"HOST"_s),
                                            localizedText(u"youAreTheGroupHost", u"You Are The Group Host"_s), {});
            hostRow->setTrailing(GroupViews::pill(localizedText(u"adminLabel", u"ADMIN"_s), Qt::white, AccentColors::amber500));
            column->addWidget(hostRow);
        }
        column->addWidget(new VelkaroSectionHeader(localizedText(u"groupMembers", u"Group Members"_s)));
        for (const DriverGroupMember &member : std::as_const(m_state->_members))
            column->addWidget(memberTile(member));
        column->addWidget(new VelkaroSectionHeader(localizedText(u"groupActions", u"Group Actions"_s)));
        // Sharing puts the code on the clipboard, as the code row does; only the banner differs.
        // For 12345678 it reads "Group code 12345678 copied to clipboard!".
        VelkaroListTile *share = VelkaroListTile::navigation(DriverGroupIcons::share, localizedText(u"shareGroupCode", u"Share Group Code"_s), [this, code] {
            copyCode(code, u"Group code "_s + code + u" copied to clipboard!"_s, localizedText(u"codeCopied", u"Code Copied"_s));
        }, localizedText(u"inviteOtherDriversToJoin", u"Invite Other Drivers To Join"_s), content);
        share->setObjectName(u"shareGroupCodeRow"_s);
        column->addWidget(share);
        // With one member there is nobody but the host to take over, so the row appears from two
        // members on.
        if (host && m_state->_members.size() > 1) {
            VelkaroListTile *transfer = VelkaroListTile::navigation(DriverGroupIcons::swapHoriz,
                                                                    localizedText(u"transferHostRole", u"Transfer Host Role"_s),
                                                                    [this] { showTransfer(); },
                                                                    localizedText(u"makeAnotherMemberTheHost", u"Make Another Member The Host"_s), content);
            transfer->setObjectName(u"transferHostRow"_s);
            column->addWidget(transfer);
        }
        column->addWidget(new VelkaroSectionHeader(localizedText(u"dangerZone", u"Danger Zone"_s)));
        // Created without a tap handler, as is the delete row; refreshRows() at the end of the
        // constructor sets both.
        m_leave = VelkaroListTile::destructive(DriverGroupIcons::exitToApp, localizedText(u"leaveGroup", u"Leave Group"_s), {},
                                               host ? localizedText(u"transferOwnershipAndLeave", u"Transfer ownership and leave"_s)
                                                    : localizedText(u"removeYourselfFromGroup", u"Remove yourself from this group"_s),
                                               content);
        m_leave->setObjectName(u"leaveGroupRow"_s);
        column->addWidget(m_leave);
        // For a driver who is not the host m_delete stays null, which refreshRows() has to allow
        // for.
        if (host) {
            m_delete = VelkaroListTile::destructive(VelkaroIcons::deleteIcon, localizedText(u"deleteGroup", u"Delete Group"_s), {},
                                                    localizedText(u"permanentlyDeleteThisGroup", u"Permanently Delete This Group"_s), content);
            m_delete->setObjectName(u"deleteGroupRow"_s);
            column->addWidget(m_delete);
        }
        refreshRows();
    }

    GroupSettingsState *state() const { return m_state; }

private:
    // An empty onTap leaves the row as plain information. The row is made without a parent and
    // gets one when the caller adds it to the column.
    VelkaroListTile *tile(const QString &name, VelkaroIcon icon, const QString &title, const QString &subtitle, std::function<void()> onTap)
    {
        auto *row = new VelkaroListTile(title);
        row->setObjectName(name);
        row->setIcon(icon);
        row->setSubtitle(subtitle);
        if (onTap)
            row->setOnTap(std::move(onTap));
        return row;
    }

    QWidget *memberTile(const DriverGroupMember &member)
    {
        // Clock and date format are passed in, so the formatting rule itself depends on neither. A
        // missing date goes in as an empty string, and its result is left out of the subtitle
        // below.
        const QString joined = DriverGroupRules::formatJoinDate(member.joinedAt.value_or(QString()), Platform::clock().now(),
                                                                [](const QDateTime &at) { return AppSettings::instance().formatDate(at); });
        VelkaroListTile *row = tile(u"groupMemberRow"_s, VelkaroIcons::person, member.userName.value_or(localizedText(u"unknown", u"Unknown"_s)),
                                    localizedText(u"joinedDate", u"Joined"_s) + u' ' + (member.joinedAt ? joined : QString()), {});
        auto *badges = new QWidget;
        auto *badgeRow = new QHBoxLayout(badges);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->setSpacing(6);
        // The two badges are independent: a host looking at their own row gets both, an ordinary
        // other member gets none and an empty trailing widget.
        if (m_state->isMe(member)) {
            QWidget *you = GroupViews::pill(localizedText(u"youLabel", u"(You)"_s), Qt::white, AccentColors::systemBlue);
            you->setObjectName(u"memberYouBadge"_s);
            badgeRow->addWidget(you);
        }
        if (member.isHost) {
            QWidget *hostBadge = GroupViews::pill(localizedText(u"host", u"HOST"_s), Qt::white, AccentColors::amber500);
            hostBadge->setObjectName(u"memberHostBadge"_s);
            badgeRow->addWidget(hostBadge);
        }
        row->setTrailing(badges);
        return row;
    }

    // While the state is processing, both rows lose their handlers, so leaving and deleting cannot
    // be started on top of a running action. The changed signal that follows the end of it gives
    // them back.
    void refreshRows()
    {
        const bool busy = m_state->_isProcessing;
        m_leave->setOnTap(busy ? std::function<void()>() : [this] { showLeave(); });
        if (m_delete)
            m_delete->setOnTap(busy ? std::function<void()>() : [this] { showDelete(); });
    }

    // The banner goes over this sheet and not over the page, because copying leaves the sheet
    // open.
    void copyCode(const QString &code, const QString &message, const QString &title)
    {
        QGuiApplication::clipboard()->setText(code);
        TopNotification::success(this, message, title);
    }

    void showLeave()
    {
        QPointer<GroupSettingsState> state(m_state);
        // The host check is made at each opening, from the state and not from the constructor's
        // copy.
        const QString text = m_state->group.isHost
                                 ? localizedText(u"leaveGroupAsHost", u"As the host, leaving will transfer ownership to another member."_s)
                                 : localizedText(u"rejoinGroupLater", u"You can rejoin the group later"_s);
        VelkaroBottomSheet::show(this, confirmationSheet(u"settingsLeaveSheet"_s, DriverGroupIcons::exitToApp,
                                                         localizedText(u"leaveGroup", u"Leave Group"_s), text,
                                                         localizedText(u"leaveGroup", u"Leave Group"_s), [state] {
                                                             // The confirmation can outlast the settings sheet
                                                             // and with it the state, which is why the pointer is
                                                             // weak and tested here.
                                                             if (state)
                                                                 state->_leaveGroup();
                                                         }));
    }

    void showDelete()
    {
        // Weak for the same reason as in showLeave(): the sheet that owns the state may be closed
        // before the confirmation is answered.
        QPointer<GroupSettingsState> state(m_state);
        VelkaroBottomSheet::show(this, confirmationSheet(u"deleteGroupSheet"_s, VelkaroIcons::deleteIcon, localizedText(u"deleteGroup", u"Delete Group"_s),
                                                         localizedText(u"deleteGroupConfirm", u"This will permanently delete this group and remove all members. This action cannot be undone."_s),
                                                         localizedText(u"deleteForever", u"Delete Forever"_s), [state] {
                                                             if (state)
                                                                 state->_deleteGroup();
                                                         }));
    }

    void showTransfer()
    {
        const QList<DriverGroupMember> candidates = m_state->candidates();
        // The transfer row depends on the number of members, but this list comes from
        // candidates(), which applies its own rule and may leave nobody. An empty chooser is never
        // opened.
        if (candidates.isEmpty()) {
            TopNotification::error(this, u"No other members available to transfer host role to."_s,
                                   localizedText(u"transferNotPossible", u"Transfer Not Possible"_s));
            return;
        }
        QVBoxLayout *column = nullptr;
        QWidget *content = AccountRows::titledSheetColumn(u"transferHostSheet"_s, DriverGroupIcons::people,
                                                          localizedText(u"transferHostRole", u"Transfer Host Role"_s), &column);
        column->addWidget(groupSheetLine(localizedText(u"chooseNewHostForGroup", u"Choose a new host for the group:"_s), 14, 400, 0.7, content));
        QPointer<GroupSettingsState> state(m_state);
        for (const DriverGroupMember &member : candidates) {
            const QString shownName = member.userName.value_or(localizedText(u"unknown", u"Unknown"_s));
            const QString joined = DriverGroupRules::formatJoinDate(member.joinedAt.value_or(QString()), Platform::clock().now(),
                                                                    [](const QDateTime &at) { return AppSettings::instance().formatDate(at); });
            VelkaroListTile *row = VelkaroListTile::navigation(VelkaroIcons::person, shownName, {}, localizedText(u"joinedDate", u"Joined"_s) + u' ' + joined,
                                                               content);
            row->setObjectName(u"transferCandidate"_s);
            // A tap is the decision; there is no further question. The id and name are copied
            // because the list of candidates is gone by then. The name passed on is the raw one,
            // empty when missing, while the translated "Unknown" is for display only.
            row->setOnTap(closeThen(content, [state, id = member.userId, name = member.userName.value_or(QString())] {
                if (state)
                    state->_transferHost(id, name);
            }));
            column->addWidget(row);
        }
        SheetOptions options;
        // Limits a long member list to 60 percent of the window, so 480 in a window 800 high.
        if (const QWidget *window = this->window())
            options.maxHeight = window->height() * 0.6;
        VelkaroBottomSheet::show(this, content, options);
    }

    QPointer<RoventoAccountPage> m_page;
    GroupSettingsState *m_state;
    VelkaroListTile *m_leave = nullptr;
    // Stays null unless the driver is the host.
    VelkaroListTile *m_delete = nullptr;
};

} // namespace

// The argument is evaluated first, so the sheet is already being shown when the flags are raised.
// They stay up until its future completes.
void showJoin(RoventoAccountPage &page)
{
    whileGroupSheetOpen(VelkaroBottomSheet::show(&page, new JoinGroupSheet(page)), true);
}

// Works like showJoin(), dock included. The check for an existing group is made by the section's
// button handler and not here, so another caller has to make it too.
void showCreate(RoventoAccountPage &page)
{
    whileGroupSheetOpen(VelkaroBottomSheet::show(&page, new CreateGroupSheet(page)), true);
}

// Does not go through whileGroupSheetOpen(): dock and sheet flags stay as they are, and the
// section behind keeps its buttons in view.
void showSettings(RoventoAccountPage &page, const QJsonObject &group)
{
    VelkaroBottomSheet::show(&page, new GroupSettingsSheet(page, group));
}

void showChat(RoventoAccountPage &page, const QJsonObject &group)
{
    // The theme is read once, at opening, and handed to the sheet as a plain flag.
    auto *sheet = new DriverGroupChatSheet(&page, group, page.state()->_userData, page.isLight());
    SheetOptions options;
    // Leaves a strip of the page visible above the chat: a window 1000 high gives a sheet of at
    // most 920.
    if (const QWidget *window = page.window())
        options.maxHeight = window->height() * 0.92;
    // Passing false leaves the dock's flag alone, but the open-sheet flag is still raised, so the
    // section hides its buttons behind the chat.
    whileGroupSheetOpen(VelkaroBottomSheet::show(&page, sheet, options), false);
}

void showLeaveConfirmation(RoventoAccountPage &page)
{
    RoventoAccountPageState *state = page.state();
    // The list can have become empty between drawing the leave button and the press; first() below
    // needs at least one entry.
    if (state->_userGroups.isEmpty())
        return;
    // Only the first group counts here, which fits the section's rule of one group at a time.
    const DriverGroupRecord group = DriverGroupRecord::fromJson(state->_userGroups.first());
    const QString title = group.isHost ? localizedText(u"deleteGroup", u"Delete Group"_s) : localizedText(u"leaveGroup", u"Leave Group"_s);
    // A host sees what is at stake: a group "North" with 3 members gives "Permanently delete this
    // group (North, 3)". If no count was sent it shows 1, for the host is a member at least.
    const QString text = group.isHost ? localizedText(u"deleteGroupDesc", u"Permanently delete this group"_s) + u" ("_s + group.name + u", "_s
                                            + QString::number(group.memberCountIfSent.value_or(1)) + u')'
                                      : localizedText(u"rejoinGroupLater", u"You can rejoin the group later"_s);
    // Holds the state and not the page, because the state is all that the action needs. Both
    // wordings run the same _leaveCurrentGroup(); the host flag here changes only the texts.
    QPointer<RoventoAccountPageState> target(state);
    VelkaroBottomSheet::show(&page, confirmationSheet(u"leaveGroupSheet"_s, VelkaroIcons::deleteIcon, title, text, title, [target] {
                                 if (target)
                                     DriverGroups::of(*target)._leaveCurrentGroup();
                             }));
}

} // namespace DriverGroupSheets
