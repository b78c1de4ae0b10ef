// Step 4 of the sign-up: the driving licence's front, on the document capture page.
#pragma once

#include "auth/pages/driver_registration/document_capture_page.h"

class DriverStep4LicenseFront final : public DocumentCapturePage {
    Q_OBJECT

public:
    DriverStep4LicenseFront(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                            QWidget *parent = nullptr);
};
