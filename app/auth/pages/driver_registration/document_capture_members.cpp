/*
 * Holds the settings, record keys and texts of the four document capture steps as constant rows,
 * built on first use. The identity front is written out in full; the identity back and the licence
 * front start as copies of it, and the licence back as a copy of the licence front, each replacing
 * what differs. A change to a row therefore also reaches the rows copied from it, wherever they do
 * not set that field themselves.
 */
#include "auth/pages/driver_registration/document_capture_members.h"

#include "auth/pages/driver_registration/driver_registration_answers.h"
#include "auth/pages/driver_registration/driver_registration_record.h"

// Looks the translation up at each call, so the rows can be built once and still give their texts
// in the language of the moment.
QString CaptureText::text() const
{
    // A null key marks a text the step does not have and gives an empty string. `english` is not
    // looked at then, so it may be null too.
    if (key == nullptr)
        return {};
    // The key is read as Latin-1 and the English text as UTF-8, so a key has to stay plain ASCII
    // while the text may hold other characters.
    return DriverRegistration::tr(QString::fromLatin1(key), QString::fromUtf8(english));
}

namespace DocumentCaptureSteps {

// The base row. Besides its own step it supplies the wording that the identity back keeps, such as
// the detected pill, the crop failure and the scanning lines.
const DocumentCaptureMembers &identityFront()
{
    // Designated initialisers have to follow the order in which the struct declares its members.
    // `pleaseCapture` has null pointers because this step does not warn without a picture. As a
    // function-local static the row is built at the first call, and the returned reference stays
    // valid until the program ends.
    static const DocumentCaptureMembers row{
        .step = 2,
        .pageKey = QStringLiteral("step_2_document_front"),
        .documentType = QStringLiteral("id_front"),
        .pathKey = DriverRegistrationKeys::frontImagePath,
        .urlKey = DriverRegistrationKeys::frontImageUrl,
        .writesDocumentType = true,
        .continueWarnsWithoutPicture = false,
        .cropPrefix = QStringLiteral("id_rectangle_"),
        .licenceHeader = false,
        .tileHeight = 200,
        .compactTile = false,
        .title = {"documentUpload", "Document Upload"},
        .subtitleLabel = {"idDocumentLabel", "ID Document"},
        .sectionTitle = {"captureYourIdDocument", "Capture Your ID Document"},
        .tileTitle = {"frontOfId", "Front Of Id"},
        .tileHint = {"makeSureTextVisible", "Make Sure Text Visible"},
        .sheetTitle = {"positionYourIdCard", "Position Your ID Card"},
        .detectedPill = {"idDetected", "ID Detected"},
        .uploadSuccess = {"idDocumentUploadedSuccess", "Id Document Uploaded Success"},
        .uploadFailure = {"failedToUploadId", "Failed To Upload Id"},
        .captureError = {"errorCapturingId", "Error Capturing Id"},
        .cropFailure = {"failedToProcessIdArea", "Failed To Process Id Area"},
        .continueWithPicture = {"continueToBackSide", "Continue to Back Side"},
        .pleaseCapture = {nullptr, nullptr},
        .scanningLine = QStringLiteral("🔍 Gemini: Scanning for ID card in frame..."),
        .detectedLine = QStringLiteral("✅ Gemini: ID card detected in frame - starting 5s countdown!"),
        .movedOutLine = QStringLiteral("❌ Gemini: ID card moved out of frame - stopping detection"),
        .recheckLine = QStringLiteral("🔍 Gemini: Re-checking document still in frame..."),
        .movedDuringCountdownLine = QStringLiteral("❌ Gemini: ID moved during countdown - canceling!"),
        .countdownFinishedLine = QStringLiteral("📸 Gemini: Countdown finished - taking photo!"),
        .takingPhotoLine = QStringLiteral("AI: Taking full camera photo..."),
        .croppingLine = QStringLiteral("AI: Analyzing and cropping to ID frame area only..."),
        .uploadingLine = QStringLiteral("📤 Uploading front ID image to server..."),
        .cameraSelectionLine = QStringLiteral("Starting camera selection for front"),
    };
    return row;
}

// Takes over from the front what it does not set: no warning without a picture, the card badge,
// the tile height of 200 and the console lines about the ID card in the frame.
const DocumentCaptureMembers &identityBack()
{
    static const DocumentCaptureMembers row = [] {
        // A copy and not a reference, so the assignments below leave the front's row as it is.
        DocumentCaptureMembers back = identityFront();
        back.step = 3;
        back.pageKey = QStringLiteral("step_3_document_back");
        back.documentType = QStringLiteral("id_back");
        // Without this key and the next one the back step would share the front's record entries,
        // and the second picture would replace the first.
        back.pathKey = DriverRegistrationKeys::backImagePath;
        back.urlKey = DriverRegistrationKeys::backImageUrl;
        // Has to be switched off here, as the copied row brings `true`.
        back.writesDocumentType = false;
        // No row's prefix is the beginning of another's, so the crops of the four steps can be
        // told apart by name.
        back.cropPrefix = QStringLiteral("id_back_rectangle_");
        back.title = {"idBackSide", "ID Back Side"};
        back.subtitleLabel = {"backOfIdLabel", "Back of ID"};
        back.sectionTitle = {"captureBackOfYourId", "Capture Back of Your ID"};
        back.tileTitle = {"backOfId", "Back Of Id"};
        back.tileHint = {"includeSignatureAddress", "Include Signature Address"};
        back.sheetTitle = {"positionYourIdCardBackSide", "Position Your ID Card - Back Side"};
        back.uploadSuccess = {"idBackUploadedSuccess", "Id Back Uploaded Success"};
        back.uploadFailure = {"failedToUploadIdBack", "Failed To Upload Id Back"};
        back.captureError = {"errorCapturingIdBack", "Error Capturing Id Back"};
        // Names the step that comes next; a change to the order of the steps has to change this
        // text as well.
        back.continueWithPicture = {"continueToLicense", "Continue to License"};
        back.uploadingLine = QStringLiteral("📤 Uploading back ID image to server...");
        back.cameraSelectionLine = QStringLiteral("Starting camera selection for back");
        return back;
    }();
    return row;
}

// Starts from the identity front, not from the identity back, and keeps three of its console
// lines: the finished countdown, the taking of the photo and the camera selection "for front".
const DocumentCaptureMembers &licenceFront()
{
    // Building this row calls identityFront(), which builds its own row first if needed. The calls
    // have to go one way: two rows built from each other would re-enter a static that is still
    // being initialised.
    static const DocumentCaptureMembers row = [] {
        DocumentCaptureMembers front = identityFront();
        // The page also lays out its tile by this number: step 4 has a gap of 12 instead of 16 and
        // a hint size of 13 instead of 14. Renumbering the step changes more than the subtitle.
        front.step = 4;
        front.pageKey = QStringLiteral("step_4_license_front");
        front.documentType = QStringLiteral("license_front");
        front.pathKey = DriverRegistrationKeys::licenseFrontImagePath;
        front.urlKey = DriverRegistrationKeys::licenseFrontImageUrl;
        front.writesDocumentType = false;
        // Goes together with `pleaseCapture` below: a row that sets this without that text would
        // inherit null pointers and have an empty warning.
        front.continueWarnsWithoutPicture = true;
        front.cropPrefix = QStringLiteral("license_rectangle_");
        front.licenceHeader = true;
        front.tileHeight = 220;
        front.title = {"driversLicenseUpload", "Drivers License Upload"};
        front.subtitleLabel = {"licenseFrontLabel", "License Front"};
        front.sectionTitle = {"captureDriversLicenseFront", "Capture Your Driver's License Front"};
        front.tileTitle = {"frontOfDriversLicense", "Front Of Drivers License"};
        front.tileHint = {"makeSurePhotoInfoVisible", "Make Sure Photo Info Visible"};
        front.sheetTitle = {"positionYourDriversLicense", "Position Your Drivers License"};
        front.detectedPill = {"licenseDetected", "License Detected"};
        front.uploadSuccess = {"driverLicenseFrontUploaded", "Drivers license front uploaded successfully!"};
        front.uploadFailure = {"failedToUploadLicense", "Failed To Upload License"};
        front.captureError = {"errorCapturingLicense", "Error Capturing License"};
        front.cropFailure = {"failedToProcessLicenseArea", "Failed To Process License Area"};
        front.continueWithPicture = {"continueToBack", "Continue to Back"};
        front.pleaseCapture = {"pleaseCaptureDriverLicenseFront", "Please capture the front of your drivers license"};
        front.scanningLine = QStringLiteral("🔍 Gemini: Scanning for driver's license in frame...");
        front.detectedLine = QStringLiteral("✅ Gemini: Driver's license detected in frame - starting 5s countdown!");
        front.movedOutLine = QStringLiteral("❌ Gemini: Driver's license moved out of frame - stopping detection");
        front.recheckLine = QStringLiteral("🔍 Gemini: Re-checking license still in frame...");
        front.movedDuringCountdownLine = QStringLiteral("❌ Gemini: License moved during countdown - canceling!");
        front.croppingLine = QStringLiteral("AI: Analyzing and cropping to license frame area only...");
        front.uploadingLine = QStringLiteral("📤 Uploading license front image to server...");
        return front;
    }();
    return row;
}

// Inherits from the licence front the badge, the warning without a picture, the "License Detected"
// pill and `writesDocumentType` = false; the other fields are set here.
const DocumentCaptureMembers &licenceBack()
{
    static const DocumentCaptureMembers row = [] {
        DocumentCaptureMembers back = licenceFront();
        back.step = 5;
        back.pageKey = QStringLiteral("step_5_license_back");
        back.documentType = QStringLiteral("license_back");
        back.pathKey = DriverRegistrationKeys::licenseBackImagePath;
        back.urlKey = DriverRegistrationKeys::licenseBackImageUrl;
        back.cropPrefix = QStringLiteral("license_back_rectangle_");
        // Back to 200, since the copied row brings the licence front's 220.
        back.tileHeight = 200;
        // The one row with the compact tile: the page then draws a 48 icon box instead of 64,
        // smaller texts and narrower gaps.
        back.compactTile = true;
        back.title = {"licenseBackSide", "License Back Side"};
        back.subtitleLabel = {"licenseBackLabel", "License Back"};
        back.sectionTitle = {"captureDriversLicenseBack", "Capture Back of Your Driver's License"};
        back.tileTitle = {"backOfDriversLicense", "Back Of Drivers License"};
        back.tileHint = {"includeBarcodeEndorsements", "Include Barcode Endorsements"};
        back.sheetTitle = {"positionYourLicenseBackSide", "Position Your License - Back Side"};
        back.uploadSuccess = {"driverLicenseBackUploaded", "Drivers license back uploaded successfully!"};
        back.uploadFailure = {"failedToUploadLicenseBack", "Failed To Upload License Back"};
        back.captureError = {"errorCapturingLicenseBack", "Error Capturing License Back"};
        back.cropFailure = {"failedToProcessLicenseBackArea", "Failed To Process License Back Area"};
        back.continueWithPicture = {"continueToVerification", "Continue to Verification"};
        // Replaces the text about the front that came with the copy; the warning flag itself is
        // inherited.
        back.pleaseCapture = {"pleaseCaptureDriverLicenseBack", "Please capture the back of your drivers license"};
        back.scanningLine = QStringLiteral("🔍 Gemini: Scanning for driver's license back in frame...");
        back.detectedLine = QStringLiteral("✅ Gemini: Driver's license back detected in frame - starting 5s countdown!");
        back.movedOutLine = QStringLiteral("❌ Gemini: Driver's license back moved out of frame - stopping detection");
        back.recheckLine = QStringLiteral("🔍 Gemini: Re-checking license back still in frame...");
        back.movedDuringCountdownLine = QStringLiteral("❌ Gemini: License back moved during countdown - canceling!");
        back.countdownFinishedLine = QStringLiteral("📸 Gemini: Countdown finished - taking back photo!");
        back.takingPhotoLine = QStringLiteral("AI: Taking full license back camera photo...");
        back.croppingLine = QStringLiteral("AI: Analyzing and cropping to license back area only...");
        back.uploadingLine = QStringLiteral("📤 Uploading license back image to server...");
        back.cameraSelectionLine = QStringLiteral("Starting camera selection for license back side");
        return back;
    }();
    return row;
}

} // namespace DocumentCaptureSteps
