#include "splash_screen.h"

SplashScreen::SplashScreen(QWidget *parent)
    : PlaceholderPage({QStringLiteral("SplashScreen"), QStringLiteral("penviraRavevidi"), QStringLiteral("Penvira Ravevidi"),
                       QStringLiteral("/onboarding"), QStringLiteral("getStarted"), QStringLiteral("Get Started")},
                      parent),
      m_state(new SplashScreenState(this))
{
}
