// The automatic sign-in with the stored session.
#pragma once

#include "auth/pages/auto_login_page_state.h"
#include "shared/appearance/placeholder_page.h"

class AutoLoginPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit AutoLoginPage(QWidget *parent = nullptr);
    AutoLoginPageState *state() const { return m_state; }

private:
    AutoLoginPageState *m_state;
};
