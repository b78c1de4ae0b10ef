// The places of the document pages (steps 2-5) until their capture lands: each shows
// its title with a back and a continue button, writes nothing and moves the wizard on or back.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "shared/appearance/app_view.h"

#include <functional>

class VelkaroText;

class DriverCaptureStandIn : public AppView {
    Q_OBJECT

public:
    DriverCaptureStandIn(QString title, DriverRegistrationRecord record, std::function<void()> next,
                         std::function<void()> back, QWidget *parent);
    DriverRegistrationRecord initialData;
    std::function<void()> onNext;
    std::function<void()> onBack;

private:
    VelkaroText *m_title;
};

class DriverStep2DocumentUpload final : public DriverCaptureStandIn {
    Q_OBJECT
public:
    DriverStep2DocumentUpload(std::function<void()> next, std::function<void()> back, DriverRegistrationRecord record,
                              QWidget *parent = nullptr);
};

class DriverStep3DocumentBack final : public DriverCaptureStandIn {
    Q_OBJECT
public:
    DriverStep3DocumentBack(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                            QWidget *parent = nullptr);
};

class DriverStep4LicenseFront final : public DriverCaptureStandIn {
    Q_OBJECT
public:
    DriverStep4LicenseFront(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                            QWidget *parent = nullptr);
};

class DriverStep5LicenseBack final : public DriverCaptureStandIn {
    Q_OBJECT
public:
    DriverStep5LicenseBack(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                           QWidget *parent = nullptr);
};
