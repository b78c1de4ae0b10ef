// Step 3 of the sign-up: the identity card's back, on the document capture page.
#pragma once

#include "auth/pages/driver_registration/document_capture_page.h"

class DriverStep3DocumentBack final : public DocumentCapturePage {
    Q_OBJECT

public:
    DriverStep3DocumentBack(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                            QWidget *parent = nullptr);
};
