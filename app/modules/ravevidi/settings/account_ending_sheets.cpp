// The password change and the account deletion sheets.
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/settings/account_management_state.h"
#include "modules/ravevidi/settings/account_sheets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/navigation/start_route.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {


// Builds the shell the two sheets share: handle, title row, and a column returned through `column`
// for the caller to fill. The widget has no parent yet; it is handed to `VelkaroBottomSheet::show`
// once filled. The layout puts 8 between neighbours and `addSpacing` adds to that, so the first
// widget after the title sits 8 + 8 = 16 below it.
QWidget *sheetContent(const QString &name, VelkaroIcon icon, const QString &title, QVBoxLayout **column)
{
    auto *content = new QWidget;
    content->setObjectName(name);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 16);
    (*column)->setSpacing(8);
    (*column)->addWidget(new DragHandle(content));
    (*column)->addWidget(AccountRows::sheetTitle(icon, title, content));
    (*column)->addSpacing(8);
    return content;
}

// The label 8 above a one-line password entry with its eye.
VelkaroTextField *passwordField(QVBoxLayout *column, QWidget *parent, const QString &name, const QString &label,
                                const QString &hint)
{
    column->addWidget(AccountRows::text(label, 14, 600, 0.5, parent));
    VelkaroTextField *field = VelkaroTextField::password(hint, {}, parent);
    field->setObjectName(name);
    column->addWidget(field);
    // Adds to the column's own spacing of 8, so whatever follows the entry starts 16 below it.
    column->addSpacing(8);
    return field;
}

// The parameters are taken by value because the coroutine outlives the button press that starts
// it: copies live in its frame, while references could dangle after the first suspension. The weak
// pointers let it notice a sheet or page that has gone meanwhile.
QCoro::Task<void> changePassword(QPointer<QWidget> sheet, QPointer<RavevidiAccountPageState> state,
                                 QList<QPointer<VelkaroTextField>> fields)
{
    if (!state || !sheet)
        co_return;
    // Positions matter: 0 is the current password, 1 the new one, 2 its confirmation, in the order
    // `showChangePassword` fills the list. A field that no longer exists adds an empty text
    // instead of being skipped, so the others keep their places and `_changePassword` turns the
    // attempt down as incomplete.
    QStringList typed;
    for (const QPointer<VelkaroTextField> &field : fields)
        typed << (field ? field->text() : QString());
    const bool changed = co_await state->part<AccountManagementState>()._changePassword(typed[0], typed[1], typed[2]);
    // On failure the sheet stays open with its entries, ready for another try. The sheet is looked
    // at again because the merchant may have cancelled while the request was under way; the change
    // itself still runs to its end then.
    if (changed && sheet)
        VelkaroBottomSheet::close(sheet);
}

// Holds the page and not just its state, because the last step needs the page widget to find the
// root navigator.
QCoro::Task<void> deleteAccount(QPointer<QWidget> sheet, QPointer<RavevidiAccountPage> page, QPointer<VelkaroTextField> field)
{
    if (!page || !field)
        co_return;
    // Read before anything is sent: `closeSheet` runs in the middle of `_deleteAccount`, and the
    // field may be gone with its sheet from then on.
    const QString password = field->text();
    // Called by `_deleteAccount` once its own checks have passed, so a missing password or token
    // leaves the sheet open.
    auto closeSheet = [sheet] {
        if (sheet)
            VelkaroBottomSheet::close(sheet);
    };
    const AccountManagementState::Deletion outcome =
        co_await page->state()->part<AccountManagementState>()._deleteAccount(password, closeSheet);
    // The other outcomes have already been announced by `_deleteAccount`, so nothing remains to be
    // done for them here.
    if (outcome != AccountManagementState::Deletion::deleted || !page)
        co_return;
    // Nothing of the account is left: the window starts over as a new start would.
    if (Navigator *root = Navigator::rootOf(page))
        root->pushNamedAndRemoveAll(StartRoute::name, StartRoute::freshStart);
}

} // namespace

namespace AccountSheetsView {

void showChangePassword(RavevidiAccountPage &page)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = sheetContent(u"changePasswordSheet"_s, VelkaroIcons::lock,
                                    localizedText(u"changePassword", u"Change Password"_s), &column);
    // The order of the three additions below is what `changePassword` relies on when it reads the
    // texts by index.
    QList<QPointer<VelkaroTextField>> fields;
    fields << passwordField(column, content, u"currentPasswordField"_s, localizedText(u"currentPassword", u"Current Password"_s),
                            localizedText(u"currentPasswordHint", u"Current password"_s));
    fields << passwordField(column, content, u"newPasswordField"_s, localizedText(u"newPassword", u"New Password"_s),
                            localizedText(u"newPasswordHint", u"New password"_s));
    fields << passwordField(column, content, u"confirmPasswordField"_s, localizedText(u"confirmPassword", u"Confirm Password"_s),
                            localizedText(u"confirmNewPasswordHint", u"Confirm new password"_s));
    VelkaroText *note = AccountRows::text(
        localizedText(u"atLeastEightCharacters", u"At least 8 characters with uppercase, lowercase, number and special character"_s), 13,
        400, 0.4, content);
    note->setWordWrap(true);
    column->addWidget(note);
    // With the column's own 8 this leaves 24 between the note and the button.
    column->addSpacing(16);

    QPointer<QWidget> sheet(content);
    QPointer<RavevidiAccountPageState> state(page.state());
    VelkaroButton *change = AccountSheetsView::sheetButton(u"changePasswordButton"_s, localizedText(u"changePassword", u"Change Password"_s), content);
    // The task returned by `changePassword` is dropped on purpose of the call's form: a QCoro task
    // starts at once and runs on without its handle, so the press returns at the first suspension.
    change->setOnPressed([sheet, state, fields] {
        Platform::haptics().lightImpact();
        changePassword(sheet, state, fields);
    });
    column->addWidget(change);
    VelkaroButton *cancel = AccountSheetsView::sheetButton(u"cancelPasswordButton"_s, localizedText(u"cancel", u"Cancel"_s), content, 50, AccountSheetsView::ButtonLook::secondary);
    // The plain pointer is enough here, as the button is a child of `content` and cannot be
    // pressed after it is gone.
    cancel->setOnPressed([content] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content);
    });
    column->addWidget(cancel);
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, content));
}

// The two parameters play different parts: the sheet is shown on `context` and takes its height
// limit from that widget's window, while the deletion itself runs on the state of `page`.
void showDeleteAccount(const QWidget *context, RavevidiAccountPage &page)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = sheetContent(u"deleteAccountSheet"_s, VelkaroIcons::deleteIcon,
                                    localizedText(u"deleteAccount", u"Delete Account"_s), &column);
    column->addWidget(AccountRows::text(localizedText(u"thisActionCannotBeUndone", u"This action cannot be undone"_s), 15, 500, 0.5, content));
    column->addSpacing(8);
    VelkaroText *warning = AccountRows::text(
        localizedText(u"allDataWillBeDeleted", u"All your data, orders, and documents will be permanently deleted."_s), 15, 400, 1, content);
    warning->setWordWrap(true);
    column->addWidget(warning);
    column->addSpacing(24);
    VelkaroTextField *password = passwordField(column, content, u"deletePasswordField"_s,
                                               localizedText(u"confirmPasswordHintDelete", u"Confirm password"_s),
                                               localizedText(u"password", u"Password"_s));
    // Three gaps add up before the delete button: 8 from the column, 8 from `passwordField` and 8
    // from here, 24 in all.
    column->addSpacing(8);

    QPointer<QWidget> sheet(content);
    QPointer<RavevidiAccountPage> target(&page);
    QPointer<VelkaroTextField> field(password);
    VelkaroButton *remove = AccountSheetsView::sheetButton(u"deleteAccountButton"_s, localizedText(u"deleteAccount", u"Delete Account"_s), content);
    remove->setDestructive(true);
    remove->setOnPressed([sheet, target, field] {
        Platform::haptics().heavyImpact();
        deleteAccount(sheet, target, field);
    });
    column->addWidget(remove);
    VelkaroButton *cancel = AccountSheetsView::sheetButton(u"cancelDeleteButton"_s, localizedText(u"cancel", u"Cancel"_s), content, 50, AccountSheetsView::ButtonLook::secondary);
    cancel->setOnPressed([content] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content);
    });
    column->addWidget(cancel);
    SheetOptions options;
    // Caps the sheet at 65% of the window as it is when the sheet opens: a window 800 high gives
    // 520. The limit is worked out once and does not follow a later resize.
    if (const QWidget *window = context ? context->window() : nullptr)
        options.maxHeight = 0.65 * window->height();
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(context, content, options));
}

} // namespace AccountSheetsView

namespace {
// Ties the key to its opener while the program's static objects are constructed, so no code here
// calls `showChangePassword` by name. `showDeleteAccount` has another signature, with the extra
// `context`, and is not registered here.
const AccountSheetRegistration passwordSheet(AccountSheets::changePassword, AccountSheetsView::showChangePassword);
} // namespace

// The button starts with an empty press handler, so each caller must follow up with
// `setOnPressed`. `look` comes after `height`, which is why a caller that wants the secondary look
// has to state the height too.
VelkaroButton *AccountSheetsView::sheetButton(const QString &name, const QString &label, QWidget *parent, int height,
                                              ButtonLook look)
{
    auto *button = new VelkaroButton(label, {}, parent);
    button->setObjectName(name);
    button->setButtonWidth(VelkaroButton::fullWidth);
    button->setButtonHeight(height);
    button->setSecondary(look == ButtonLook::secondary);
    return button;
}
