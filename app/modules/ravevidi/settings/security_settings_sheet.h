// The merchant's security sheet, opened from the "Settings" section: switches for the second
// factor, biometric sign-in on this device and login notices; links to the active sessions and
// the login history; and, under "Danger Zone", the account deletion. The sheets its links open
// come above it, and it stays beneath them.
//
// The switches show the profile (`page.state()`) and move only when the change has been saved
// (`SecuritySettingsState`); while a biometric test runs every switch gives way to a spinner.
#pragma once

#include <QPointer>
#include <QWidget>

class RavevidiAccountPage;
class RavevidiAccountPageState;
class SecuritySettingsState;

namespace SecuritySheets {

// Opens the security sheet over `page`, marking it open on the page while it is.
void showSecuritySettings(RavevidiAccountPage &page);
// The second-factor set-up over `context`: the code (8 digits, masked) and the password that
// confirms it. Closes itself once the code has been saved.
void show2FASetup(const QWidget *context, SecuritySettingsState &security);

} // namespace SecuritySheets
