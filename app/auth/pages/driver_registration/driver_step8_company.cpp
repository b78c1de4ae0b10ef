#include "auth/pages/driver_registration/driver_step8_company.h"

DriverStep8Company::DriverStep8Company(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back, QWidget *parent)
    : PlaceholderPage({QStringLiteral("DriverStep8Company"), QString(), QStringLiteral("Company Information"), QString(), QString(), QString()}, parent),
      initialData(std::move(record)),
      onNext(std::move(next)), onBack(std::move(back))
{
}
