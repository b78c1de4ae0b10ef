#include "auth/pages/auto_login_page.h"

AutoLoginPage::AutoLoginPage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("AutoLoginPage"), QStringLiteral("signIn"), QStringLiteral("Sign In"),
                       QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                      parent),
      m_state(new AutoLoginPageState(this))
{
}
