// The merchant registration.
#pragma once

#include "auth/pages/register_page_state.h"
#include "shared/appearance/placeholder_page.h"

class RegisterPage : public PlaceholderPage {
    Q_OBJECT

public:
    explicit RegisterPage(QWidget *parent = nullptr);
    RegisterPageState *state() const { return m_state; }

private:
    RegisterPageState *m_state;
};
