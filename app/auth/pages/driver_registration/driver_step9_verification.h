// The review, signature and submission page of the driver sign-up (step 9).
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "shared/appearance/placeholder_page.h"

#include <functional>

class DriverStep9Verification final : public PlaceholderPage {
    Q_OBJECT

public:
    DriverStep9Verification(DriverRegistrationRecord record, std::function<void()> back, QWidget *parent = nullptr);
    DriverRegistrationRecord initialData;
    std::function<void()> onBack;
};
