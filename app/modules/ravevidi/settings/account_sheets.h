// The smaller sheets of the merchant's settings: the password change, the account deletion,
// the active sessions and the login history. Each opens over `context` (the page, or the
// security sheet that stays beneath it) and works on the account page's state.
#pragma once

class QString;
class QWidget;
class VelkaroButton;
class RavevidiAccountPage;
class RavevidiAccountPageState;

namespace AccountSheetsView {

// A full-width button of these sheets, `height` high, filled or outlined.
enum class ButtonLook { primary, secondary };
VelkaroButton *sheetButton(const QString &name, const QString &label, QWidget *parent, int height = 50,
                           ButtonLook look = ButtonLook::primary);

// Current, new and confirmation password; closes once the backend has changed it.
void showChangePassword(RavevidiAccountPage &page);
// The password that confirms the deletion. The sheet closes as the request goes out; once the
// account is gone the window starts over at its first screen.
void showDeleteAccount(const QWidget *context, RavevidiAccountPage &page);
// The first five sessions, the current one marked; any other can be ended.
void showActiveSessions(const QWidget *context, RavevidiAccountPageState &state);
// Every sign-in with its device, date and time.
void showLoginHistory(const QWidget *context, RavevidiAccountPageState &state);

} // namespace AccountSheetsView
