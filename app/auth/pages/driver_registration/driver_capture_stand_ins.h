// The place of the face page (step 6) until its capture lands: it shows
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

class DriverStep6FaceVerification final : public DriverCaptureStandIn {
    Q_OBJECT
public:
    DriverStep6FaceVerification(DriverRegistrationRecord record, std::function<void()> next, std::function<void()> back,
                                QWidget *parent = nullptr);
};
