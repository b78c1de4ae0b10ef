// The sign-up's identity checks and a stand-in for the AI vision service.
//
// `POST /api/verification/verify-document` passes when the front and the back address name
// pictures of one applicant, uploaded as "id_front" and "id_back" (driver_registration_store.h),
// and the expected names and date of birth are those of an applicant in the seed's
// `verificationApplicants` (names ignoring case and blanks around them): that list stands for
// what the card would say. `POST /api/verification/verify-face` (multipart) matches when the
// `selfie` part is a picture that decodes and `idImageUrl` names an applicant's front picture;
// its outcome is kept for that applicant's user name, and the submission reads it from there.
//
// The AI stand-in answers the generateContent call of the document and face check: "yes" for a
// request whose inline picture decodes, "no" otherwise. It takes only the key named by the
// server's environment (PENVIRA_DEV_AI_KEY, set by scripts/run.sh for one run); without that
// variable every call is refused. Nothing of a picture, a key or a body is printed.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_registration_store.h"

#include <QImage>
#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype maxSelfieBytes = 10 * 1048576;
constexpr double verificationMatchConfidence = 0.94;
constexpr double verificationMismatchConfidence = 0.12;

bool verificationTextOrNull(const QJsonValue &value)
{
    return value.isString() || value.isNull() || value.isUndefined();
}

bool verificationSameName(const QJsonValue &expected, const QJsonValue &seeded)
{
    return expected.isString() && seeded.isString()
        && expected.toString().trimmed().compare(seeded.toString().trimmed(), Qt::CaseInsensitive) == 0
        && !expected.toString().trimmed().isEmpty();
}

bool verificationApplicantKnown(const DevSeed &seed, const QJsonObject &body)
{
    for (const QJsonValue &stored : seed.collection(u"verificationApplicants"_s)) {
        const QJsonObject applicant = stored.toObject();
        if (verificationSameName(body.value("expectedFirstName"_L1), applicant.value("firstName"_L1))
            && verificationSameName(body.value("expectedLastName"_L1), applicant.value("lastName"_L1))
            && body.value("expectedDateOfBirth"_L1).toString().trimmed() == applicant.value("dateOfBirth"_L1).toString())
            return true;
    }
    return false;
}

std::optional<DriverRegistrationStore::ApplicantFile> verificationPicture(const DevSeed &seed, const QJsonValue &address,
                                                                          const char *documentType)
{
    if (!address.isString())
        return std::nullopt;
    auto file = DriverRegistrationStore::applicantFileAt(seed, address.toString());
    if (!file || file->documentType != QLatin1String(documentType))
        return std::nullopt;
    return file;
}

bool verificationDecodes(const QByteArray &bytes)
{
    return !Dev::pictureType(bytes).isEmpty() && !QImage::fromData(bytes).isNull();
}

FakeResponse verifyDocument(const FakeRequest &request, DevSeed &seed)
{
    const QJsonValue sent = request.json();
    if (!sent.isObject())
        return Dev::failure(400, u"A JSON object is required"_s);
    const QJsonObject body = sent.toObject();
    for (const char *key : {"frontImageUrl", "backImageUrl", "expectedFirstName", "expectedLastName", "expectedDateOfBirth"}) {
        if (!verificationTextOrNull(body.value(QLatin1String(key))))
            return Dev::failure(400, u"Invalid value for "_s + QLatin1String(key));
    }
    const auto front = verificationPicture(seed, body.value("frontImageUrl"_L1), "id_front");
    const auto back = verificationPicture(seed, body.value("backImageUrl"_L1), "id_back");
    const bool pictures = front && back && front->username == back->username && verificationDecodes(front->bytes)
        && verificationDecodes(back->bytes);
    const bool personalData = verificationApplicantKnown(seed, body);
    return Dev::success({{u"verified"_s, pictures && personalData},
                         {u"checks"_s, QJsonObject{{u"documents"_s, pictures}, {u"personalData"_s, personalData}}}});
}

FakeResponse verifyFace(const FakeRequest &request, DevSeed &seed)
{
    std::optional<FakePart> selfie;
    QString idImageUrl;
    for (const FakePart &part : request.parts()) {
        if (part.name == "selfie"_L1 && !part.fileName.isEmpty() && !selfie)
            selfie = part;
        else if (part.name == "idImageUrl"_L1 && part.fileName.isEmpty())
            idImageUrl = QString::fromUtf8(part.data);
    }
    if (!selfie)
        return Dev::failure(400, u"No selfie file"_s);
    if (selfie->data.size() > maxSelfieBytes)
        return Dev::failure(413, u"The selfie must be at most 10 MB"_s);
    const auto card = verificationPicture(seed, QJsonValue(idImageUrl), "id_front");
    const bool match = card && verificationDecodes(selfie->data);
    if (card)
        DriverRegistrationStore::recordFaceCheck(seed, card->username, match);
    return Dev::success({{u"match"_s, match},
                         {u"confidence"_s, match ? verificationMatchConfidence : verificationMismatchConfidence}});
}

// The inline picture of a generateContent request; empty when there is none.
QByteArray verificationInlinePicture(const QJsonObject &body)
{
    for (const QJsonValue &content : body.value("contents"_L1).toArray()) {
        for (const QJsonValue &part : content.toObject().value("parts"_L1).toArray()) {
            const QJsonObject inlineData = part.toObject().value("inline_data"_L1).toObject();
            if (inlineData.value("data"_L1).isString())
                return QByteArray::fromBase64(inlineData.value("data"_L1).toString().toLatin1());
        }
    }
    return {};
}

FakeResponse answerVision(const FakeRequest &request, DevSeed &)
{
    if (!request.params.value(u"call"_s).endsWith(":generateContent"_L1))
        return FakeResponse::json(404, QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, 404}, {u"message"_s, u"Not found"_s}}}});
    const QByteArray key = qgetenv("PENVIRA_DEV_AI_KEY");
    if (key.isEmpty() || request.header("x-goog-api-key") != key)
        return FakeResponse::json(403, QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, 403},
                                                                            {u"message"_s, u"API key not valid"_s}}}});
    const QJsonValue body = request.json();
    if (!body.isObject())
        return FakeResponse::json(400, QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, 400},
                                                                            {u"message"_s, u"Invalid JSON payload"_s}}}});
    const QString answer = verificationDecodes(verificationInlinePicture(body.toObject())) ? u"yes"_s : u"no"_s;
    const QJsonObject content{{u"role"_s, u"model"_s}, {u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, answer}}}}};
    return FakeResponse::json(200, QJsonObject{{u"candidates"_s, QJsonArray{QJsonObject{{u"content"_s, content}}}}});
}

const DevRouteGroup verification(u"verification"_s, [] {
    return QList<DevRoute>{
        {"POST", u"/api/verification/verify-document"_s, verifyDocument},
        {"POST", u"/api/verification/verify-face"_s, verifyFace},
        {"POST", u"/v1beta/models/:call"_s, answerVision},
    };
});

} // namespace
