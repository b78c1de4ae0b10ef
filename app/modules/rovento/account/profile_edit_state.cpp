/*
 * Keeps what the driver types and picks in the profile editor and turns it into one result map.
 * The constructor fills the fields from the page's user map and remembers the phone, country and
 * date order it found, which resultMap() needs again when it joins the values. _nextStep() checks
 * one step at a time and on the last one enters _saveProfile(), which checks them all again before
 * submit() awaits the save action. Document picks run beside this in capture() and touch the
 * result only through the URL fields. State is changed first and announced with changed()
 * afterwards.
 */
#include "modules/rovento/account/profile_edit_state.h"

#include "config/api_config.h"
#include "core/json/json_fields.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/document_upload.h"
#include "shared/services/image_picker_texts.h"

#include <QDateTime>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Documents are read by people: large enough for the small print, small enough for the store.
constexpr QSize documentPickSize(4096, 4096);

// A missing value becomes an empty text, so the fields need no case for "not stored".
QString textOf(const QJsonObject &record, QStringView key)
{
    return Json::text(record, {key}).value_or(QString());
}

std::optional<QString> documentUrlOf(const QJsonObject &record, QStringView key)
{
    // No entry stays "no URL" and not an empty text. A stored one passes through
    // storedDocumentPath(), and what comes out of it is what the tile holds and a save sends.
    const std::optional<QString> stored = Json::string(record, {key});
    if (!stored)
        return std::nullopt;
    return ProfileEditorRules::storedDocumentPath(*stored, ApiConfig::localBackendUrls());
}

// Midnight is only there because formatDate() takes a date with a time. The function is handed to
// readStoredDate() as its formatter.
QString userDateText(const QDate &date)
{
    return AppSettings::instance().formatDate(QDateTime(date, QTime(0, 0)));
}

QString requiredMessage(const QString &label)
{
    return label + u" is required"_s;
}

// The document type told to the upload, which is not the key used in the result map: the licence's
// front is `front_license` here and `license_front_image_url` there.
QString documentTypeOf(ProfileEditModalState::DocumentSide side)
{
    switch (side) {
    case ProfileEditModalState::DocumentSide::frontId: return u"front_id"_s;
    case ProfileEditModalState::DocumentSide::backId: return u"back_id"_s;
    case ProfileEditModalState::DocumentSide::frontLicense: return u"front_license"_s;
    case ProfileEditModalState::DocumentSide::backLicense: return u"back_license"_s;
    }
    return {};
}

bool isLicence(ProfileEditModalState::DocumentSide side)
{
    return side == ProfileEditModalState::DocumentSide::frontLicense
        || side == ProfileEditModalState::DocumentSide::backLicense;
}

bool isFront(ProfileEditModalState::DocumentSide side)
{
    return side == ProfileEditModalState::DocumentSide::frontId
        || side == ProfileEditModalState::DocumentSide::frontLicense;
}

// What the error banner says after "Error uploading photo: ".
QString uploadFailureText(ProfileEditModalState::DocumentSide side, const DocumentUpload::Result &result)
{
    using Failure = DocumentUpload::Result::Failure;
    switch (result.failure) {
    case Failure::none: return {};
    case Failure::transport: return result.transportError;
    case Failure::notAPicture: return u"Exception: The picture could not be read"_s;
    case Failure::noUrl: return u"Exception: No image URL in response"_s;
    // The two kinds of document word this differently. Status 413 without a reason gives
    // "Exception: Upload failed with status: 413" for a licence and "Exception: Upload failed: 413
    // - Upload failed" for an ID.
    case Failure::status:
        if (isLicence(side))
            return u"Exception: Upload failed with status: "_s + QString::number(result.status);
        return u"Exception: Upload failed: "_s + QString::number(result.status) + u" - "_s
             + (result.reason.isEmpty() ? localizedText(u"uploadFailed", u"Upload failed"_s) : result.reason);
    }
    return {};
}

} // namespace

ProfileEditModalState::ProfileEditModalState(const std::optional<QJsonObject> &userData, QObject *parent)
    : QObject(parent)
{
    const QJsonObject source = userData.value_or(QJsonObject());
    // A user map without an address object yields an empty one, so each address field simply opens
    // empty.
    const QJsonObject address = Json::object(source, {u"address"}).value_or(QJsonObject());
    _initialFirstName = textOf(source, u"firstName");
    _initialLastName = textOf(source, u"lastName");
    firstName = _initialFirstName;
    lastName = _initialLastName;
    email = textOf(source, u"email");

    // The country has to be known before the phone is split, because splitPhone() takes it as an
    // argument. This opening country and the stored phone are not changed by later choices;
    // joinPhone() gets both together with the current prefix and number.
    m_openingCountry = ProfileEditorRules::openingCountry(textOf(address, u"country"));
    _selectedCountry = m_openingCountry;
    m_storedPhone = textOf(source, u"phone");
    const ProfileEditorRules::PhoneParts phone = ProfileEditorRules::splitPhone(m_storedPhone, m_openingCountry);
    _selectedPhonePrefix = phone.prefix;
    phoneNumber = phone.number;

    // One stored text yields both the text for the field and, when it can be read as a date, the
    // date itself.
    const ProfileEditorRules::OpeningDate date = ProfileEditorRules::readStoredDate(textOf(source, u"dateOfBirth"), userDateText);
    dateOfBirthText = date.shown;
    _dateOfBirth = date.date;
    // A date the editor wrote with slashes is read back in the order it was written.
    m_dateWrittenDayFirst = date.date && AppSettings::instance().effectiveDateFormat() == "dd/MM/yyyy"_L1;

    street = textOf(address, u"street");
    streetNumber = textOf(address, u"streetNumber");
    city = textOf(address, u"city");
    zipCode = textOf(address, u"zipCode");

    _frontIdImageUrl = documentUrlOf(source, u"front_id_image_url");
    _backIdImageUrl = documentUrlOf(source, u"back_id_image_url");
    _frontLicenseImageUrl = documentUrlOf(source, u"license_front_image_url");
    _backLicenseImageUrl = documentUrlOf(source, u"license_back_image_url");

    // The translated "Unknown" stands unless one of the keys below holds more than blanks. A
    // `user_id` of two spaces is passed over, and an `id` of "17" is then used.
    m_uploader = localizedText(u"unknown", u"Unknown"_s);
    for (QStringView key : {u"user_id", u"userId", u"id"}) {
        const QString value = textOf(source, key).trimmed();
        if (!value.isEmpty()) {
            m_uploader = value;
            break;
        }
    }
}

// The one place that maps a side to its member, for reading and writing. frontId leaves the switch
// for the final return, so a side added without its own case would overwrite the front ID's URL.
std::optional<QString> &ProfileEditModalState::urlField(DocumentSide side)
{
    switch (side) {
    case DocumentSide::backId: return _backIdImageUrl;
    case DocumentSide::frontLicense: return _frontLicenseImageUrl;
    case DocumentSide::backLicense: return _backLicenseImageUrl;
    case DocumentSide::frontId: break;
    }
    return _frontIdImageUrl;
}

std::optional<QString> ProfileEditModalState::urlOf(DocumentSide side) const
{
    // The cast only lets the const reader share urlField(); nothing is written, and the caller
    // gets a copy.
    return const_cast<ProfileEditModalState *>(this)->urlField(side);
}

QString ProfileEditModalState::imageUrlOf(DocumentSide side) const
{
    const std::optional<QString> url = urlOf(side);
    // A missing and an empty URL both give an empty address, so getImageUrl() is not asked to
    // build one from nothing.
    return url && !url->isEmpty() ? ApiConfig::getImageUrl(*url) : QString();
}

QString ProfileEditModalState::_getStepTitle() const
{
    switch (_currentStep) {
    case 1: return localizedText(u"personal", u"Personal"_s);
    case 2: return localizedText(u"address", u"Address"_s);
    case 3: return localizedText(u"documentsNav", u"Documents Nav"_s);
    default: return localizedText(u"editProfile", u"Edit Profile"_s);
    }
}

QString ProfileEditModalState::_getStepSubtitle() const
{
    switch (_currentStep) {
    case 1: return localizedText(u"basicInformation", u"Basic information"_s);
    case 2: return localizedText(u"yourLocationDetails", u"Your location details"_s);
    case 3: return localizedText(u"idVerification", u"ID verification"_s);
    default: return {};
    }
}

// Reads the fields and changes nothing, so _nextStep() can ask about one step and _saveProfile()
// about all of them. The keys of the answer are the field names that fieldErrors() hands out.
QHash<QString, QString> ProfileEditModalState::errorsOfStep(int step) const
{
    QHash<QString, QString> errors;
    // Blanks do not count as input: a first name of three spaces fails like an empty one, which
    // matches the trimming in resultMap().
    auto require = [&errors](const QString &field, const QString &value, const QString &message) {
        if (value.trimmed().isEmpty())
            errors.insert(field, message);
    };
    if (step == 1) {
        require(u"firstName"_s, firstName, requiredMessage(localizedText(u"firstName", u"First Name"_s)));
        require(u"lastName"_s, lastName, requiredMessage(localizedText(u"lastName", u"Last Name"_s)));
        require(u"email"_s, email, requiredMessage(localizedText(u"email", u"Email"_s)));
        // Checks the number without its prefix, so a chosen prefix alone does not pass.
        require(u"phone"_s, phoneNumber, localizedText(u"phoneNumberRequired", u"Phone number is required"_s));
        require(u"dateOfBirth"_s, dateOfBirthText,
                localizedText(u"dateOfBirthIsRequired", u"Date Of Birth Is Required"_s));
    } else if (step == 2) {
        require(u"street"_s, street, requiredMessage(localizedText(u"street", u"Street"_s)));
        require(u"streetNumber"_s, streetNumber, requiredMessage(u"No."_s));
        require(u"zipCode"_s, zipCode, requiredMessage(localizedText(u"zip", u"Zip"_s)));
        require(u"city"_s, city, requiredMessage(localizedText(u"city", u"City"_s)));
    }
    // Step 3 has no branch above and passes with an empty map: documents are optional.
    return errors;
}

void ProfileEditModalState::_nextStep()
{
    // The last step has nothing to advance to; _saveProfile() makes its own checks, so none is
    // made here.
    if (_currentStep >= stepCount) {
        _saveProfile();
        return;
    }
    // Assigned even when empty, which removes the messages of an earlier failed attempt. changed()
    // follows in both cases, since either the step or the messages are new.
    m_fieldErrors = errorsOfStep(_currentStep);
    if (m_fieldErrors.isEmpty())
        ++_currentStep;
    emit changed();
}

void ProfileEditModalState::_previousStep()
{
    // Going back checks nothing and keeps the typed values; only the messages go, because they
    // belong to the step being left.
    if (_currentStep <= 1)
        return;
    --_currentStep;
    m_fieldErrors.clear();
    emit changed();
}

// Prefix and country follow each other, but each method sets the members directly and does not
// call the other. Otherwise the lookup in the opposite direction could replace the very value just
// chosen. Without a match the other selector stays as it is.
void ProfileEditModalState::choosePrefix(const QString &prefix)
{
    _selectedPhonePrefix = prefix;
    if (const std::optional<QString> country = ProfileEditorRules::countryForPrefix(prefix))
        _selectedCountry = *country;
    touch();
}

void ProfileEditModalState::chooseCountry(const QString &country)
{
    _selectedCountry = country;
    if (const std::optional<QString> prefix = ProfileEditorRules::prefixForCountry(country))
        _selectedPhonePrefix = *prefix;
    touch();
}

void ProfileEditModalState::chooseDate(const QDate &date)
{
    _dateOfBirth = date;
    // The text has to be set along with the date: the checks and resultMap() read dateOfBirthText,
    // not _dateOfBirth.
    dateOfBirthText = ProfileEditorRules::pickedDateText(date);
    touch();
}

void ProfileEditModalState::touch()
{
    // Messages of all fields go, not only the one typed into, and so does the reason of the last
    // failed save.
    m_fieldErrors.clear();
    m_saveError.clear();
    emit changed();
}

void ProfileEditModalState::_saveProfile()
{
    // A second tap while a save is on its way is ignored, so the same result is not sent twice.
    if (m_saving)
        return;
    if (dateOfBirthText.trimmed().isEmpty()) {
        emit notice(NotificationType::error, localizedText(u"dateOfBirthIsRequired", u"Date Of Birth Is Required"_s));
        return;
    }
    // The first step that fails comes back on screen with its messages.
    for (int step = 1; step <= stepCount; ++step) {
        // With the city empty and step 3 on screen, step 1 passes, step 2 reports `city`, and the
        // editor returns to step 2 without looking at step 3.
        QHash<QString, QString> errors = errorsOfStep(step);
        if (!errors.isEmpty()) {
            _currentStep = step;
            m_fieldErrors = std::move(errors);
            emit changed();
            return;
        }
    }
    // Taken once, so the signal and the request carry the same values; typing during the wait does
    // not alter what is sent.
    const QJsonObject result = resultMap();
    emit saved(result);
    // Without an action the signal is the whole save. Calling an empty std::function would throw.
    if (m_saveAction)
        submit(result);
}

QCoro::Task<void> ProfileEditModalState::submit(QJsonObject result)
{
    // The sheet can be closed while the answer is awaited; after the wait no member may be touched
    // before this pointer has been checked.
    QPointer<ProfileEditModalState> self(this);
    m_saving = true;
    m_saveError.clear();
    emit changed();
    const ProfileSaveOutcome outcome = co_await m_saveAction(std::move(result), this);
    if (!self)
        co_return;
    // Released on success and on failure alike, otherwise the guard in _saveProfile() would block
    // every later attempt.
    m_saving = false;
    if (!outcome.ok)
        m_saveError = outcome.message;
    // Comes before done(), which closes the sheet: nothing here uses the object after that signal.
    emit changed();
    if (outcome.ok)
        emit done();
}

QJsonObject ProfileEditModalState::resultMap() const
{
    QJsonObject result{
        {u"firstName"_s, firstName.trimmed()},
        {u"lastName"_s, lastName.trimmed()},
        {u"email"_s, email.trimmed()},
        {u"phone"_s, ProfileEditorRules::joinPhone(m_storedPhone, m_openingCountry, {_selectedPhonePrefix, phoneNumber})},
        {u"dateOfBirth"_s, ProfileEditorRules::dateToSend(dateOfBirthText, m_dateWrittenDayFirst)},
        {u"address"_s, QJsonObject{{u"street"_s, street.trimmed()},
                                   {u"streetNumber"_s, streetNumber.trimmed()},
                                   {u"city"_s, city.trimmed()},
                                   {u"zipCode"_s, zipCode.trimmed()},
                                   {u"country"_s, _selectedCountry}}},
    };
    // Pointers to the members, used only within this call, so the URLs are copied just when they
    // are inserted.
    const std::pair<QString, const std::optional<QString> *> documents[] = {
        {u"front_id_image_url"_s, &_frontIdImageUrl},
        {u"back_id_image_url"_s, &_backIdImageUrl},
        {u"license_front_image_url"_s, &_frontLicenseImageUrl},
        {u"license_back_image_url"_s, &_backLicenseImageUrl},
    };
    // A tile without a URL leaves its key out altogether. One whose upload is still running gives
    // its previous URL, because capture() writes the new one only on success.
    for (const auto &[key, url] : documents) {
        if (*url && !(*url)->isEmpty())
            result.insert(key, **url);
    }
    return result;
}

QCoro::Task<void> ProfileEditModalState::_captureIdPhoto(const QString &side)
{
    // Any text other than "front" means the back.
    return capture(side == "front"_L1 ? DocumentSide::frontId : DocumentSide::backId);
}

QCoro::Task<void> ProfileEditModalState::_captureLicensePhoto(const QString &side)
{
    return capture(side == "front"_L1 ? DocumentSide::frontLicense : DocumentSide::backLicense);
}

QCoro::Task<void> ProfileEditModalState::capture(DocumentSide side)
{
    QPointer<ProfileEditModalState> self(this);
    const PickedImage picked =
        co_await Platform::imagePicker().pickImage(ImageSource::photoLibrary, documentPickSize, imagePickerTexts());
    if (!self || picked.cancelled)
        co_return;
    // A pick that failed returns before the tile's generation is raised, so its picture, URL and
    // running upload stay as they were.
    if (!picked.hasImage()) {
        emit notice(NotificationType::error, localizedText(u"errorCapturingPhoto", u"Error capturing photo"_s) + u": "_s
                                                 + (picked.error.isEmpty() ? u"no picture"_s : picked.error));
        co_return;
    }
    // A cancelled pick leaves the running upload of the tile in charge.
    const int generation = ++m_pickGeneration[side];
    m_pictures.insert(side, picked.data);
    // Raised once for each pick and lowered once when its upload ends. The only ways out in
    // between are those where the editor no longer exists, so the count stays balanced.
    ++m_uploadsRunning;
    emit changed();

    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // A named request: GCC destroys a braced temporary inside a co_await expression twice.
    DocumentUpload::Upload upload{DocumentUpload::Caller::profileEditor, documentTypeOf(side), m_uploader, picked.data, token};
    const DocumentUpload::Result result = co_await DocumentUpload::upload(std::move(upload));
    if (!self)
        co_return;
    // Lowered before the generation is compared, so that an overtaken upload is counted out too.
    --m_uploadsRunning;
    // A later pick of this tile has its own upload: only that one decides the tile.
    if (generation != m_pickGeneration.value(side)) {
        // Two quick picks of one tile get the generations 1 and 2. When the first upload ends, 1
        // is not 2: its URL or failure is ignored, no banner appears, and only the count of
        // running uploads has changed.
        emit changed();
        co_return;
    }
    if (result.ok()) {
        // The picked picture stays in m_pictures, so pictureOf() still returns it after the
        // upload; only the URL for the save is new.
        urlField(side) = result.url;
        emit changed();
        const QString sideText = isFront(side) ? localizedText(u"front", u"Front"_s) : localizedText(u"back", u"Back"_s);
        const QString done = isLicence(side)
                               ? localizedText(u"licenseUploadedSuccessfully", u"license uploaded successfully"_s)
                               : localizedText(u"idUploadedSuccessfully", u"ID uploaded successfully"_s);
        // In English this reads "Front ID uploaded successfully" or "Back license uploaded
        // successfully".
        emit notice(NotificationType::success, sideText + u' ' + done);
        co_return;
    }
    // The tile shows again what a save would send: the previous URL, or nothing.
    m_pictures.remove(side);
    // With the picture removed pictureOf() is empty again, while urlOf() still has the earlier
    // URL, since a failed upload does not write it.
    emit changed();
    emit notice(NotificationType::error, localizedText(u"errorUploadingPhoto", u"Error uploading photo"_s) + u": "_s
                                             + uploadFailureText(side, result));
}
