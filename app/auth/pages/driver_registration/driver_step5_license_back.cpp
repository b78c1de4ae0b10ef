/*
 * Runs DocumentCapturePage with the licenceBack step; the record and both callbacks are moved
 * through, and nothing is added.
 */
#include "auth/pages/driver_registration/driver_step5_license_back.h"

DriverStep5LicenseBack::DriverStep5LicenseBack(DriverRegistrationRecord record, std::function<void()> next,
                                               std::function<void()> back, QWidget *parent)
    : DocumentCapturePage(DocumentCaptureSteps::licenceBack(), std::move(record), std::move(next), std::move(back), parent)
{
}
