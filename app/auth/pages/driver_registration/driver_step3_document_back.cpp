/*
 * Binds DocumentCapturePage to the identityBack step and moves the record and both callbacks on to
 * it, adding nothing else.
 */
#include "auth/pages/driver_registration/driver_step3_document_back.h"

DriverStep3DocumentBack::DriverStep3DocumentBack(DriverRegistrationRecord record, std::function<void()> next,
                                                 std::function<void()> back, QWidget *parent)
    : DocumentCapturePage(DocumentCaptureSteps::identityBack(), std::move(record), std::move(next), std::move(back), parent)
{
}
