// What the driver changes on the account page: the personal and address data with the document
// addresses (`PATCH /api/driver/update-profile`), the ID, licence, plate and paper photos of the
// document store (`POST /api/documents/upload-document`) and the profile photo (`POST` and
// `DELETE /api/rovento/profile-image`).
//
// The driver is always the one the bearer token names: the `userId` of a body or form and the
// uploader's `username` must name that driver (its id, user name or e-mail), else 403. Uploads
// are judged by their content, never by the part's name or type: documents JPEG, PNG or PDF up
// to 10 MB, photos JPEG or PNG up to 5 MB. Each is kept in the drivers' store
// (driver_account_store.h) under a name the server makes; a sent file name is never read. A
// profile change may name only documents the driver uploaded. An applicant's pictures (no
// token, a user name no account has, a registration document type) go to the sign-up's store.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_account_store.h"
#include "driver_registration_store.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype maxDocumentBytes = 10 * 1048576;
constexpr qsizetype maxPhotoBytes = 5 * 1048576;
constexpr qsizetype maxProfileTextLength = 500;

const QString driverFilesFolder = u"/uploads/driver-files/"_s;

// Whether `identity` names the account: its id, user name or e-mail (names ignoring case).
bool identityNamesAccount(const QJsonObject &account, const QString &identity)
{
    const QString trimmed = identity.trimmed();
    if (trimmed.isEmpty())
        return false;
    return trimmed == Dev::accountIdText(account)
        || trimmed.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0
        || trimmed.compare(account.value("email"_L1).toString(), Qt::CaseInsensitive) == 0;
}

// The signed-in driver named by `identity`; otherwise the answer to send.
struct EditingDriver {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

// `identity` as sent; empty when the request names nobody.
EditingDriver editingDriver(const FakeRequest &request, const DevSeed &seed, const QString &identity)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    if (identity.trimmed().isEmpty())
        return {std::nullopt, Dev::failure(400, u"A user id is required"_s)};
    if (!identityNamesAccount(*caller.account, identity))
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    if (caller.account->value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(404, u"Driver not found"_s)};
    return {caller.account, {}};
}

// What a photo holds by its first bytes: "jpeg" or "png" (what the store serves); empty for
// anything else.
QString driverPhotoKind(const QByteArray &data)
{
    const QString kind = DriverAccountStore::contentKindOf(data);
    return kind == "pdf"_L1 ? QString() : kind;
}

// The store's file names take hyphens: "front_id" is kept as "front-id".
QString driverFilePurpose(const QString &documentType)
{
    return QString(documentType).replace(u'_', u'-');
}

const QStringList &knownDocumentTypes()
{
    static const QStringList types{u"front_id"_s,      u"back_id"_s,       u"front_license"_s,        u"back_license"_s,
                                   u"id_front"_s,      u"id_back"_s,       u"license_front"_s,        u"license_back"_s,
                                   u"license_plate_front"_s, u"license_plate_rear"_s, u"vehicle_registration"_s,
                                   u"insurance_proof"_s};
    return types;
}

std::optional<FakePart> driverFormPart(const QList<FakePart> &parts, QLatin1StringView name, bool file)
{
    for (const FakePart &part : parts) {
        if (part.name == name && part.fileName.isEmpty() != file)
            return part;
    }
    return std::nullopt;
}

QString driverFormText(const QList<FakePart> &parts, QLatin1StringView name)
{
    const std::optional<FakePart> part = driverFormPart(parts, name, false);
    return part ? QString::fromUtf8(part->data) : QString();
}

// A sign-up's picture, sent before the applicant has an account (so without a token): only the
// registration's four document types, only for a user name no account has (an account signs in
// first), kept apart from the drivers' files for the identity checks (verification.cpp).
std::optional<FakeResponse> uploadApplicantDocument(const FakeRequest &request, DevSeed &seed)
{
    if (request.hasHeader("Authorization"))
        return std::nullopt;
    const QList<FakePart> parts = request.parts();
    const QString username = driverFormText(parts, "username"_L1).trimmed();
    const QString type = driverFormText(parts, "documentType"_L1);
    static const QStringList applicantTypes{u"id_front"_s, u"id_back"_s, u"license_front"_s, u"license_back"_s};
    if (username.isEmpty() || !applicantTypes.contains(type) || seed.findAccount(username))
        return std::nullopt;
    const std::optional<FakePart> image = driverFormPart(parts, "image"_L1, true);
    if (!image)
        return Dev::failure(400, u"No image file"_s);
    if (image->data.size() > maxDocumentBytes)
        return FakeResponse::json(413, QJsonObject{{u"success"_s, false}, {u"error"_s, u"The document must be at most 10 MB"_s}});
    const QString kind = driverPhotoKind(image->data);
    if (kind.isEmpty())
        return FakeResponse::json(415, QJsonObject{{u"success"_s, false}, {u"error"_s, u"The document must be a JPEG or PNG picture"_s}});
    const QString url = DriverRegistrationStore::storeApplicantFile(seed, username, type, image->data,
                                                                    kind == "jpeg"_L1 ? u"jpg"_s : kind);
    return Dev::success({{u"message"_s, u"Document uploaded"_s},
                         {u"data"_s, QJsonObject{{u"url"_s, url}, {u"documentType"_s, type}}}});
}

FakeResponse uploadDriverDocument(const FakeRequest &request, DevSeed &seed)
{
    if (std::optional<FakeResponse> applicant = uploadApplicantDocument(request, seed))
        return *applicant;
    const QList<FakePart> parts = request.parts();
    const EditingDriver driver = editingDriver(request, seed, driverFormText(parts, "username"_L1));
    if (!driver.account)
        return driver.refusal;
    const QString type = driverFormText(parts, "documentType"_L1);
    if (!knownDocumentTypes().contains(type))
        return Dev::failure(400, u"Unknown documentType"_s);
    const std::optional<FakePart> image = driverFormPart(parts, "image"_L1, true);
    if (!image)
        return Dev::failure(400, u"No image file"_s);
    if (image->data.size() > maxDocumentBytes)
        return FakeResponse::json(413, QJsonObject{{u"success"_s, false}, {u"error"_s, u"The document must be at most 10 MB"_s}});
    const QString kind = DriverAccountStore::contentKindOf(image->data);
    if (kind.isEmpty())
        return FakeResponse::json(415, QJsonObject{{u"success"_s, false}, {u"error"_s, u"The document must be a JPEG, PNG or PDF file"_s}});
    const QString url = DriverAccountStore::storeFile(seed, *driver.account, driverFilePurpose(type), image->data, kind);
    return Dev::success({{u"message"_s, u"Document uploaded"_s},
                         {u"data"_s, QJsonObject{{u"url"_s, url}, {u"documentType"_s, type}}}});
}

// A document address the driver may keep on the profile: one of their own uploads, given as
// its path or as a full address ending in it.
bool ownsDocumentAddress(const DevSeed &seed, const QJsonObject &account, const QString &address)
{
    const qsizetype at = address.lastIndexOf(driverFilesFolder);
    if (at < 0)
        return false;
    const QString file = address.mid(at + driverFilesFolder.size());
    // The store names a file after its owner's id and what it is for.
    return file.startsWith(Dev::accountIdText(account) + u'-') && !file.contains(u"-photo-"_s)
        && DriverAccountStore::fileBytes(seed, file).has_value();
}

struct DriverProfileKey {
    QLatin1StringView sent;    // the body's key
    QLatin1StringView stored;  // the profile's key
};

constexpr DriverProfileKey driverPersonalKeys[] = {
    {"firstName"_L1, "first_name"_L1}, {"lastName"_L1, "last_name"_L1}, {"email"_L1, "email"_L1},
    {"phone"_L1, "phone"_L1},          {"dateOfBirth"_L1, "date_of_birth"_L1},
};
constexpr DriverProfileKey driverAddressKeys[] = {
    {"street"_L1, "street"_L1}, {"streetNumber"_L1, "street_number"_L1}, {"city"_L1, "city"_L1},
    {"zipCode"_L1, "zip_code"_L1}, {"country"_L1, "country"_L1},
};
constexpr QLatin1StringView driverDocumentKeys[] = {"front_id_image_url"_L1, "back_id_image_url"_L1,
                                              "license_front_image_url"_L1, "license_back_image_url"_L1};

bool fitsProfileText(const QJsonValue &value)
{
    return value.isString() && value.toString().size() <= maxProfileTextLength;
}

// The profile as the update's reply gives it back, in the keys the client sent.
QJsonObject updatedProfileReply(const QJsonObject &profile)
{
    QJsonObject data;
    for (const DriverProfileKey &key : driverPersonalKeys)
        data.insert(key.sent, profile.value(key.stored).toString());
    QJsonObject address;
    for (const DriverProfileKey &key : driverAddressKeys)
        address.insert(key.sent, profile.value(key.stored).toString());
    data.insert(u"address"_s, address);
    for (QLatin1StringView key : driverDocumentKeys) {
        if (profile.value(key).isString())
            data.insert(key, profile.value(key));
    }
    return data;
}

FakeResponse updateDriverProfile(const FakeRequest &request, DevSeed &seed)
{
    const QJsonObject body = request.jsonObject();
    const EditingDriver driver = editingDriver(request, seed, Dev::idText(body.value("userId"_L1)));
    if (!driver.account)
        return driver.refusal;
    const QJsonObject stored = DriverAccountStore::fullProfileOf(seed, *driver.account);
    QJsonObject changes;
    for (const DriverProfileKey &key : driverPersonalKeys) {
        const QJsonValue value = body.value(key.sent);
        if (value.isUndefined())
            continue;
        if (!fitsProfileText(value))
            return Dev::failure(400, u"Invalid value for "_s + key.sent);
        changes.insert(key.stored, value.toString().trimmed());
    }
    const QJsonValue address = body.value("address"_L1);
    if (!address.isUndefined()) {
        if (!address.isObject())
            return Dev::failure(400, u"Invalid value for address"_s);
        for (const DriverProfileKey &key : driverAddressKeys) {
            const QJsonValue value = address.toObject().value(key.sent);
            if (value.isUndefined())
                continue;
            if (!fitsProfileText(value))
                return Dev::failure(400, u"Invalid value for address."_s + key.sent);
            changes.insert(key.stored, value.toString().trimmed());
        }
    }
    for (QLatin1StringView key : driverDocumentKeys) {
        const QJsonValue value = body.value(key);
        // Absent or null keeps what is stored.
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return Dev::failure(400, u"Invalid value for "_s + key);
        if (value.toString() != stored.value(key).toString() && !ownsDocumentAddress(seed, *driver.account, value.toString()))
            return Dev::failure(403, u"Not one of your documents: "_s + key);
        changes.insert(key, value);
    }
    DriverAccountStore::updateProfileFields(seed, *driver.account, changes);
    return Dev::success({{u"message"_s, u"Profile updated"_s},
                         {u"data"_s, updatedProfileReply(DriverAccountStore::fullProfileOf(seed, *driver.account))}});
}

FakeResponse uploadDriverPhoto(const FakeRequest &request, DevSeed &seed)
{
    const QList<FakePart> parts = request.parts();
    const EditingDriver driver = editingDriver(request, seed, driverFormText(parts, "userId"_L1));
    if (!driver.account)
        return driver.refusal;
    const std::optional<FakePart> photo = driverFormPart(parts, "profileImage"_L1, true);
    if (!photo)
        return Dev::failure(400, u"No profileImage file"_s);
    if (photo->data.size() > maxPhotoBytes)
        return Dev::failure(413, u"The photo must be at most 5 MB"_s);
    const QString kind = driverPhotoKind(photo->data);
    if (kind.isEmpty())
        return Dev::failure(415, u"The photo must be a JPEG or PNG picture"_s);
    const QString url = DriverAccountStore::storeFile(seed, *driver.account, u"photo"_s, photo->data, kind);
    DriverAccountStore::setProfileImage(seed, *driver.account, url);
    return Dev::success({{u"message"_s, u"Profile image updated"_s}, {u"imageUrl"_s, url}});
}

FakeResponse removeDriverPhoto(const FakeRequest &request, DevSeed &seed)
{
    const EditingDriver driver = editingDriver(request, seed, Dev::idText(request.jsonObject().value("userId"_L1)));
    if (!driver.account)
        return driver.refusal;
    DriverAccountStore::setProfileImage(seed, *driver.account, QString());
    return Dev::success({{u"message"_s, u"Profile image removed"_s}});
}

const DevRouteGroup driverProfileEdit(u"driver_profile_edit"_s, [] {
    return QList<DevRoute>{
        {"PATCH", u"/api/driver/update-profile"_s, updateDriverProfile},
        {"POST", u"/api/documents/upload-document"_s, uploadDriverDocument},
        {"POST", u"/api/rovento/profile-image"_s, uploadDriverPhoto},
        {"DELETE", u"/api/rovento/profile-image"_s, removeDriverPhoto},
    };
});

} // namespace
