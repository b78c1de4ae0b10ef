#include "modules/ravevidi/pages/main_navigation.h"

MainNavigationPage::MainNavigationPage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("MainNavigationPage"), QStringLiteral("home"), QStringLiteral("Home"),
                       QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                      parent),
      m_state(new MainNavigationPageState(this))
{
}
