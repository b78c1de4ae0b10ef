// The sign-in screen: merchant and driver modes.
#pragma once

#include "auth/pages/login_page_state.h"
#include "shared/appearance/placeholder_page.h"

class LoginPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit LoginPage(QWidget *parent = nullptr);
    LoginPageState *state() const { return m_state; }

private:
    LoginPageState *m_state;
};
