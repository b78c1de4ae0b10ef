#include "auth/pages/driver_registration/driver_step10_success.h"

DriverStep10Success::DriverStep10Success(DriverRegistrationRecord record, QWidget *parent)
    : PlaceholderPage({QStringLiteral("DriverStep10Success"), QString(), QStringLiteral("Verify Email"), QString(), QString(), QString()}, parent),
      initialData(std::move(record))
{
}
