// The carrier and company page of the driver sign-up (step 8).
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "shared/appearance/placeholder_page.h"

#include <functional>

class DriverStep8Company final : public PlaceholderPage {
    Q_OBJECT

public:
    DriverStep8Company(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back, QWidget *parent = nullptr);
    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;
};
