// The e-mail verification page that ends the driver sign-up (step 10).
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "shared/appearance/placeholder_page.h"

#include <functional>

class DriverStep10Success final : public PlaceholderPage {
    Q_OBJECT

public:
    DriverStep10Success(DriverRegistrationRecord record, QWidget *parent = nullptr);
    DriverRegistrationRecord initialData;

};
