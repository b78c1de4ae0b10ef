#include "auth/pages/driver_registration/driver_step9_verification.h"

DriverStep9Verification::DriverStep9Verification(DriverRegistrationRecord record, std::function<void()> back, QWidget *parent)
    : PlaceholderPage({QStringLiteral("DriverStep9Verification"), QString(), QStringLiteral("Review and Submit"), QString(), QString(), QString()}, parent),
      initialData(std::move(record)),
      onBack(std::move(back))
{
}
