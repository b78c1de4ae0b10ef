#include "auth/pages/driver_registration/driver_registration_main.h"

DriverRegistrationMain::DriverRegistrationMain(QWidget *parent)
    : PlaceholderPage({QStringLiteral("DriverRegistrationMain"), QStringLiteral("becomeADriver"), QStringLiteral("Become a Driver"),
                       QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
                      parent),
      m_state(new DriverRegistrationMainState(this))
{
}
