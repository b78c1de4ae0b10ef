// The one client of the backend's document store (`POST /api/documents/upload-document`): the
// profile editor's ID and licence photos, the vehicle wizard's plates and papers and the
// registration wizard's captures all go through `upload`.
//
// The callers differ in what they send and which replies they accept (`Caller`):
// - profile editor: status 200 or 201; the URL from `data.url`, else `url`, else `imageUrl`
//   (a fallback only when the key before it is absent or null); it must not be empty.
// - vehicle wizard and registration: status 200 with `success` true and `data`; the URL from
//   `data.url`.
// The form has the text fields `username` and `documentType` and one file part `image`. Its
// file name and content type are ours, from the picture's content: nothing of the picked
// file's name or place leaves the machine. A picture that is neither JPEG nor PNG (the picker
// can hand back GIF or WebP bytes) is written as JPEG, quality 85, as the store takes only
// JPEG, PNG and PDF. Signed-in callers pass the token; the registration uploads before any
// sign-in and passes none.
//
// The reply is read once here; the caller turns the `Result` into its own banner.
#pragma once

#include "core/net/http_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace DocumentUpload {

enum class Caller { profileEditor, vehicleWizard, registration };

// A waiting upload gives up after this long (scaled by the clock): the tile returns to what a
// save would send instead of waiting for ever.
inline constexpr std::chrono::seconds uploadTimeout{60};

struct Upload {
    Caller caller = Caller::profileEditor;
    QString documentType;             // "front_id", "license_plate_rear", "id_back", ...
    QString username;                 // the uploader, as the caller's table names it
    QByteArray picture;               // the picked picture's bytes
    std::optional<QString> token;     // none: sent without `Authorization`
};

struct Result {
    enum class Failure { none, notAPicture, transport, status, noUrl };
    Failure failure = Failure::none;
    QString url;            // the stored document's address (on success)
    int status = 0;         // the reply's status; 0 without a reply
    QString reason;         // the reply's `error`, else `message` (a refused status), else empty
    QString transportError; // the connection's own error (Failure::transport)

    bool ok() const { return failure == Failure::none; }
};

// The picture as it is sent: its bytes and their subtype ("jpeg" or "png"); nothing when the
// bytes are no picture.
struct Picture {
    QByteArray bytes;
    QByteArray subtype;
};
std::optional<Picture> uploadablePicture(const QByteArray &picture);
// What `caller` may send: a picture as above, and for the vehicle wizard also a PDF as it is
// (subtype "pdf", sent as application/pdf), its papers being often scanned to PDF.
std::optional<Picture> uploadableDocument(Caller caller, const QByteArray &bytes);

// The multipart request for `upload` (the picture already made uploadable).
HttpRequest requestFor(const Upload &upload, const Picture &picture);
// How `response` reads for `caller`.
Result readReply(Caller caller, const HttpResponse &response);

// Sends the upload and reads its reply; never throws.
QCoro::Task<Result> upload(Upload upload);

} // namespace DocumentUpload
