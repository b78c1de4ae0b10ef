#include "auth/pages/login_page.h"

LoginPage::LoginPage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("LoginPage"), QStringLiteral("login"), QStringLiteral("Login"),
                       QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                      parent),
      m_state(new LoginPageState(this))
{
}
