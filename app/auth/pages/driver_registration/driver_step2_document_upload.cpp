/*
 * Hands the record and both callbacks to DocumentCapturePage with the identityFront step; next and
 * back precede the record here.
 */
#include "auth/pages/driver_registration/driver_step2_document_upload.h"

DriverStep2DocumentUpload::DriverStep2DocumentUpload(std::function<void()> next, std::function<void()> back,
                                                     DriverRegistrationRecord record, QWidget *parent)
    : DocumentCapturePage(DocumentCaptureSteps::identityFront(), std::move(record), std::move(next), std::move(back), parent)
{
}
