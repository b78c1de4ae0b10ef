// What tells the four document capture steps apart (identity card front and back, driving
// licence front and back): one row each of what they ask the AI check and the upload, the
// record keys they restore and write, the name of their crop files, their texts and their
// console wording. The page and its state are the same for all four.
#pragma once

#include <QString>

// A text by its translation key, with the English text the table gives.
struct CaptureText {
    const char *key;
    const char *english;
    QString text() const;
};

struct DocumentCaptureMembers {
    int step = 2;
    QString pageKey;             // "step_2_document_front"
    QString documentType;        // for the AI check and the upload: "id_front", ...
    QString pathKey;             // record key of the cropped picture's path
    QString urlKey;              // record key of the uploaded picture's address
    bool writesDocumentType = false;   // the identity card's front writes `documentType` = "id"
    bool continueWarnsWithoutPicture = false;   // the licence steps' `_handleNext`
    QString cropPrefix;          // "id_rectangle_" ...
    bool licenceHeader = false;  // person-with-plus badge instead of the card
    int tileHeight = 200;
    bool compactTile = false;

    CaptureText title;
    CaptureText subtitleLabel;
    CaptureText sectionTitle;
    CaptureText tileTitle;
    CaptureText tileHint;
    CaptureText sheetTitle;
    CaptureText detectedPill;
    CaptureText uploadSuccess;
    CaptureText uploadFailure;
    CaptureText captureError;
    CaptureText cropFailure;
    CaptureText continueWithPicture;
    CaptureText pleaseCapture;   // only with `continueWarnsWithoutPicture`

    // Console wording of the detection loop and the capture.
    QString scanningLine;
    QString detectedLine;
    QString movedOutLine;
    QString recheckLine;
    QString movedDuringCountdownLine;
    QString countdownFinishedLine;
    QString takingPhotoLine;
    QString croppingLine;
    QString uploadingLine;
    QString cameraSelectionLine;
};

namespace DocumentCaptureSteps {
const DocumentCaptureMembers &identityFront();
const DocumentCaptureMembers &identityBack();
const DocumentCaptureMembers &licenceFront();
const DocumentCaptureMembers &licenceBack();
} // namespace DocumentCaptureSteps
