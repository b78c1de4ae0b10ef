#include "auth/pages/register_page.h"

RegisterPage::RegisterPage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("RegisterPage"), QStringLiteral(""), QStringLiteral("Register"),
                       QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                      parent),
      m_state(new RegisterPageState(this))
{
}
