// Step 2 of the sign-up: the identity card's front, on the document capture page.
#pragma once

#include "auth/pages/driver_registration/document_capture_page.h"

class DriverStep2DocumentUpload final : public DocumentCapturePage {
    Q_OBJECT

public:
    DriverStep2DocumentUpload(std::function<void()> next, std::function<void()> back, DriverRegistrationRecord record,
                              QWidget *parent = nullptr);
};
