/*
 * Runs DocumentCapturePage with the licenceFront step; the record and both callbacks are moved
 * through, and nothing is added.
 */
#include "auth/pages/driver_registration/driver_step4_license_front.h"

DriverStep4LicenseFront::DriverStep4LicenseFront(DriverRegistrationRecord record, std::function<void()> next,
                                                 std::function<void()> back, QWidget *parent)
    : DocumentCapturePage(DocumentCaptureSteps::licenceFront(), std::move(record), std::move(next), std::move(back), parent)
{
}
