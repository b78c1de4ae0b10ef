#include "onboarding_page.h"

OnboardingPage::OnboardingPage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("OnboardingPage"), QStringLiteral("welcome"), QStringLiteral("Welcome"),
                       QStringLiteral("/login"), QStringLiteral("login"), QStringLiteral("Login")},
                      parent),
      m_state(new OnboardingPageState(this))
{
}
