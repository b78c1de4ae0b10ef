// The sheets of the sign-in screen: the success note after a registration, the second-factor
// code (static or e-mailed), the driver side's code before the sign-in, and the three
// password-reset sheets. Each is built for one opening and talks to the page's state.
#pragma once

#include "auth/pages/login_page_state.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

class QWidget;

struct LoginSheet {
    QWidget *content = nullptr;   // handed to VelkaroBottomSheet::show
    SheetOptions options;
};

// The content of `sheet` as `state` holds it now; a null content for `Sheet::None`.
LoginSheet buildLoginSheet(LoginPageState::Sheet sheet, LoginPageState *state);
