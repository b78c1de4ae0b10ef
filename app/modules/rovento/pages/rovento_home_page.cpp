#include "modules/rovento/pages/rovento_home_page.h"

RoventoHomePage::RoventoHomePage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("RoventoHomePage"), QStringLiteral("home"), QStringLiteral("Home"),
                       QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                      parent),
      m_state(new RoventoHomePageState(this))
{
}
