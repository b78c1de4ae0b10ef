// Step 5 of the sign-up: the driving licence's back, on the document capture page.
#pragma once

#include "auth/pages/driver_registration/document_capture_page.h"

class DriverStep5LicenseBack final : public DocumentCapturePage {
    Q_OBJECT

public:
    DriverStep5LicenseBack(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                           QWidget *parent = nullptr);
};
