/*
 * Loads the merchant's profile, saves changes to it, replaces or removes the logo, and ends the
 * session when the backend refuses it. A load stores its answer in _userData, emits changed(),
 * then runs the registered profile hooks and last the payment check, which read that data. Updates
 * merge into the same _userData, while logo changes finish with a fresh load. Work is done in
 * coroutines that may outlive the object, so those that touch members after a co_await first test
 * a QPointer to it. Listeners read the current fields on changed(), while banners travel
 * separately through notice().
 */
#include "modules/ravevidi/account/ravevidi_account_page_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/image_picker_texts.h"

#include <QPointer>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString profilePath = u"/api/users/profile"_s;

// A response with an error text is a failed request and says nothing about the session, so its
// status is not looked at.
bool refusesSession(const HttpResponse &response)
{
    return response.errorText.isEmpty() && (response.status == 401 || response.status == 403);
}

// Blank text counts as missing, but other text comes back untrimmed: "  " gives nothing and " a "
// stays " a ".
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (text && !text->trimmed().isEmpty())
        return text;
    return std::nullopt;
}

} // namespace

RavevidiAccountPageState::RavevidiAccountPageState(QObject *parent)
    : RavevidiAccountPageState(registeredAccountLoaders(), parent)
{
}

// Work up to each loader's first suspension happens inside this constructor, before its caller can
// connect to changed(). A new listener must therefore read the current fields once instead of
// waiting for a signal.
RavevidiAccountPageState::RavevidiAccountPageState(QList<AccountLoader> loaders, QObject *parent)
    : QObject(parent), m_loaders(std::move(loaders))
{
    // Nobody waits for the first run: each loader applies its own answer.
    startLoaders();
}

RavevidiAccountPageState::~RavevidiAccountPageState() = default;

// Each call starts a coroutine that runs to its first suspension, so the loads overlap. The
// profile load goes first and has taken its generation number before any other loader runs. The
// returned tasks let a caller wait for the end.
std::vector<QCoro::Task<void>> RavevidiAccountPageState::startLoaders()
{
    std::vector<QCoro::Task<void>> running;
    running.reserve(std::size_t(m_loaders.size()) + 1);
    running.push_back(_loadUserData());
    QPointer<RavevidiAccountPageState> self(this);
    for (const AccountLoader &loader : m_loaders) {
        // A loader may run code that destroys this object, and m_loaders with it, so this is
        // tested before each further loader is touched.
        if (!self)
            break;
        running.push_back(loader.load(*this));
    }
    return running;
}

QCoro::Task<void> RavevidiAccountPageState::_refreshData()
{
    QPointer<RavevidiAccountPageState> self(this);
    _isRefreshing = true;
    emit changed();
    std::vector<QCoro::Task<void>> running = startLoaders();
    // The tasks are already running, so awaiting them in turn takes about as long as the slowest,
    // not the sum. The loop uses only the local vector, which is why one test of `self` after it
    // is enough.
    for (QCoro::Task<void> &task : running)
        co_await task;
    if (!self)
        co_return;
    _isRefreshing = false;
    emit changed();
}

// The summary gives way as soon as one of the four sheets is open.
bool RavevidiAccountPageState::showsProfileSummary() const
{
    return !_isAppSettingsOpen && !_isPersonalEditOpen && !_isPaymentSettingsOpen && !_isSecuritySettingsOpen;
}

// The reference picks the flag that belongs to the sheet; a value not named in the chain falls to
// the security flag, so a new sheet needs its own branch. Setting a flag to the value it has emits
// nothing.
void RavevidiAccountPageState::setSheetOpen(Sheet sheet, bool open)
{
    bool &flag = sheet == Sheet::appSettings      ? _isAppSettingsOpen
        : sheet == Sheet::personalEdit            ? _isPersonalEditOpen
        : sheet == Sheet::paymentSettings         ? _isPaymentSettingsOpen
                                                  : _isSecuritySettingsOpen;
    if (flag == open)
        return;
    flag = open;
    emit changed();
}

void RavevidiAccountPageState::announce(NotificationType type, const QString &message)
{
    if (type == NotificationType::error)
        consoleLine(u"❌ "_s + message);
    emit notice(type, message);
}

// The stored token wins, and the copy in AppSettings serves only when that one is missing or
// blank. No member is used after the co_await, so no test for a destroyed object is needed.
QCoro::Task<std::optional<QString>> RavevidiAccountPageState::_getStoredToken()
{
    const std::optional<QString> stored = nonBlank(co_await BackendApi::storedAuthToken());
    if (stored)
        co_return stored;
    co_return nonBlank(AppSettings::instance().authToken);
}

QCoro::Task<void> RavevidiAccountPageState::_loadUserData()
{
    QPointer<RavevidiAccountPageState> self(this);
    ++m_profileLoadsRunning;
    // Counts the load down however it ends (the page may be gone by then).
    const auto done = qScopeGuard([self] {
        if (self)
            --self->m_profileLoadsRunning;
    });
    // The number tells a late answer from a current one. If load 1 is still waiting when a refresh
    // starts load 2, the member is 2, and the answer of load 1 is dropped whichever arrives first.
    const int generation = ++m_profileGeneration;
    // The loading state is for a page with nothing to show yet; a reload over a visible profile
    // leaves it alone.
    if ((_isInitialLoad || !_userData) && !_isLoading) {
        _isLoading = true;
        emit changed();
    }

    const std::optional<QString> token = co_await _getStoredToken();
    if (!self)
        co_return;
    const HttpResponse response = co_await BackendApi::get(profilePath, token);
    if (!self)
        co_return;
    // This stands before the session check, so an outdated refusal cannot end the session.
    // _isLoading is left as it is, because the newer load clears it.
    if (generation != m_profileGeneration) {
        consoleLine(u"👤 Profile answer dropped: a newer load is running"_s);
        co_return;
    }
    consoleLine(u"👤 Profile response status: "_s + response.statusText());
    if (refusesSession(response)) {
        co_await endSession();
        co_return;
    }

    // Only a 200 with a JSON object whose "success" is the boolean true and whose "user" is an
    // object counts as a profile. A "success" of 1 or "true" leaves `user` empty and is reported
    // as a failure.
    std::optional<QJsonObject> user;
    if (response.errorText.isEmpty() && response.status == 200) {
        const std::optional<QJsonObject> body = response.jsonObject();
        if (body && body->value("success"_L1) == QJsonValue(true) && body->value("user"_L1).isObject())
            user = body->value("user"_L1).toObject();
    }
    _isInitialLoad = false;
    _isLoading = false;
    if (!user) {
        // An error text means that no usable answer came. Everything else is put down to the
        // server, even a 200 with an unusable body, which is logged as "status 200".
        const bool offline = !response.errorText.isEmpty();
        consoleLine(u"❌ Error loading user data: "_s
                    + (offline ? response.errorText : u"status "_s + QString::number(response.status)));
        // The profile on screen, if any, stays: it is the merchant's last known data.
        _loadError = offline ? localizedText(u"networkError", u"Network error. Please check your connection and try again."_s)
                             : localizedText(u"serverError", u"Server error. Please try again later."_s);
        emit changed();
        co_return;
    }
    // The profile holds contact data: only how much of it arrived is printed.
    consoleLine(u"✅ Profile loaded with "_s + QString::number(user->size()) + u" fields"_s);
    // The record is replaced as a whole, so a field missing from the new answer does not survive
    // from the old one.
    _userData = RavevidiAccountDataRecord::fromProfile(*user);
    _loadError.clear();
    emit changed();

    // Hooks run one after another, each finished before the next, and they start only when the new
    // profile is in place. Each may suspend, hence the test after every one.
    for (const AccountLoader &hook : registeredAccountProfileHooks()) {
        co_await hook.load(*this);
        if (!self)
            co_return;
    }
    co_await _refreshPaymentSetupStatus();
}

// Gives the new token, or nothing on failure. The members are read before the first co_await and
// not after it, so the object may go away while the request runs.
QCoro::Task<std::optional<QString>> RavevidiAccountPageState::_refreshToken()
{
    PreferenceStore &preferences = Platform::preferences();
    std::optional<QString> userId = _userData ? nonBlank(_userData->text(u"username")) : std::nullopt;
    // The loaded profile is asked first and the saved preferences fill the gap, separately for
    // each of the two values. One of them is enough to go on.
    if (!userId)
        userId = nonBlank(preferences.string(u"user_id"_s));
    std::optional<QString> email = _userData ? nonBlank(_userData->text(u"email")) : std::nullopt;
    if (!email)
        email = nonBlank(preferences.string(u"user_email"_s));
    if (!userId && !email) {
        consoleLine(u"❌ No user credentials found for token refresh"_s);
        co_return std::nullopt;
    }
    // Only the session's own token may ask for a new one; the backend names the merchant by it.
    const std::optional<QString> current = nonBlank(co_await BackendApi::storedAuthToken());
    // A missing value is sent as an explicit null, so both keys are present in the body.
    const Json::Ordered body{{u"userId"_s, userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null)},
                             {u"email"_s, email ? QJsonValue(*email) : QJsonValue(QJsonValue::Null)}};
    const HttpResponse response = co_await BackendApi::send("POST", u"/api/auth/refresh-token"_s, current, body);
    const std::optional<QJsonObject> reply = response.status == 200 ? response.jsonObject() : std::nullopt;
    // Without a usable reply this is a null value, which isString() turns down below, so one test
    // covers a bad status, a bad body and a missing token.
    const QJsonValue token = reply ? reply->value("token"_L1) : QJsonValue();
    if (!response.errorText.isEmpty() || !token.isString() || token.toString().isEmpty()) {
        consoleLine(u"❌ Token refresh failed: "_s + response.statusText());
        co_return std::nullopt;
    }
    // A failed write is logged but does not fail the refresh: the caller still receives the new
    // token.
    const SecretResult stored = co_await Platform::secureStore().write(u"auth_token"_s, token.toString());
    if (!stored.ok)
        consoleLine(u"⚠️ The refreshed token could not be stored: "_s + stored.error);
    consoleLine(u"✅ Token refreshed"_s);
    co_return token.toString();
}

QCoro::Task<void> RavevidiAccountPageState::_refreshPaymentSetupStatus()
{
    QPointer<RavevidiAccountPageState> self(this);
    // The profile in memory is asked first, and the request for saved payment methods is made only
    // when it shows no connected setup.
    bool known = RavevidiVerification::hasConnectedPaymentSetup(userMap());
    if (!known) {
        const std::optional<QString> token = co_await _getStoredToken();
        if (!self)
            co_return;
        const std::optional<QString> username = _userData ? _userData->text(u"username") : std::nullopt;
        known = co_await RavevidiVerification::hasSavedPaymentMethods(token, username);
        if (!self)
            co_return;
    }
    // Emitting only on a difference spares listeners a redraw after each load that confirms the
    // known status.
    if (known != _hasPaymentSetup) {
        _hasPaymentSetup = known;
        emit changed();
    }
}

// The order is the session's user id, then the profile's username, then its email; blank values
// are passed over.
std::optional<QString> RavevidiAccountPageState::profileIdentity() const
{
    if (const std::optional<QString> session = nonBlank(AppSettings::instance().userId))
        return session;
    if (!_userData)
        return std::nullopt;
    if (const std::optional<QString> name = nonBlank(_userData->text(u"username")))
        return name;
    return nonBlank(_userData->text(u"email"));
}

// Sends the allowed fields and, once the backend confirms, merges them into the profile in memory.
// Failures are announced here, so a caller must not show them again; `announceSuccess` silences
// only the success banner. If the object is gone, a default outcome comes back.
QCoro::Task<ProfileUpdateOutcome> RavevidiAccountPageState::_updateUserData(ProfileFields fields, bool announceSuccess)
{
    QPointer<RavevidiAccountPageState> self(this);
    const std::optional<QString> token = co_await _getStoredToken();
    if (!self)
        co_return {};
    const QString errorPrefix = localizedText(u"errorUpdatingProfile", u"Error updating profile"_s) + u": "_s;
    const std::optional<QString> identity = profileIdentity();
    if (!identity) {
        const QString message = errorPrefix + u"User ID not found"_s;
        announce(NotificationType::error, message);
        co_return {false, message};
    }
    // The merchant is the session's; the second-factor code never travels with the profile
    // (clearing it, a null, holds no secret and does).
    ProfileFields sent;
    // With the fields userId "7" and firstname "Ada" only firstname passes, and the body then gets
    // the identity found above as its userId.
    for (const auto &[key, value] : std::as_const(fields)) {
        if (key == "userId"_L1 || (RavevidiAccountDataRecord::isWithheld(key) && !value.isNull())) {
            consoleLine(u"⚠️ Profile update: the field "_s + key + u" is not sent"_s);
            continue;
        }
        sent.append({key, value});
    }
    // The body is kept apart from `sent` because `sent` is merged into the profile later, and the
    // added userId must not end up there.
    ProfileFields body{{u"userId"_s, *identity}};
    body += sent;

    const HttpResponse response =
        co_await BackendApi::sendJsonText("PUT", u"/api/ravevidi/profile"_s, token, profileFieldsJson(body));
    if (!self)
        co_return {};
    consoleLine(u"📝 Profile update status: "_s + response.statusText());
    // The checks go from the outside in: transport, status, JSON, then the backend's own verdict.
    // The first that fails sets the message, and an empty `failure` means success.
    QString failure;
    if (!response.errorText.isEmpty()) {
        failure = errorPrefix + response.errorText;
    } else if (response.status != 200) {
        failure = localizedText(u"failedUpdateProfile", u"Update failed. Please try again."_s);
    } else if (const std::optional<QJsonObject> reply = response.jsonObject(); !reply) {
        failure = errorPrefix + u"the reply is not a JSON object"_s;
    } else if (reply->value("success"_L1) != QJsonValue(true)) {
        failure = localizedText(u"failedToUpdateProfile", u"Failed to update profile"_s) + u": "_s
            + Json::asText(reply->value("message"_L1)).value_or(localizedText(u"unknownError", u"Unknown error"_s));
    }
    if (!failure.isEmpty()) {
        announce(NotificationType::error, failure);
        co_return {false, failure};
    }
    if (_userData) {
        // The merge uses `sent`, not `fields`, so a value that was held back does not appear
        // locally as if it had been saved. It starts from the profile of this moment, which a load
        // may have replaced during the request.
        _userData = _userData->merged(sent);
        emit changed();
    }
    const QString message = localizedText(u"profileUpdatedSuccess", u"Profile updated successfully!"_s);
    if (announceSuccess)
        announce(NotificationType::success, message);
    co_return {true, message};
}

// The type is read from the leading bytes, not from a file name. An empty result means an
// unsupported picture, and callers rely on that.
QByteArray RavevidiAccountPageState::imageSubtype(const QByteArray &picture)
{
    if (picture.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (picture.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (picture.startsWith("GIF87a") || picture.startsWith("GIF89a"))
        return "gif";
    // A WebP file has "RIFF", four bytes of size, then "WEBP" at offset 8, so 8 + 4 = 12 bytes are
    // needed to tell.
    if (picture.size() >= 12 && picture.startsWith("RIFF") && picture.mid(8, 4) == "WEBP")
        return "webp";
    return {};
}

// _isChangingLogo is shared with _removeProfilePicture, so a second tap or a removal during the
// picker or the upload does nothing.
QCoro::Task<void> RavevidiAccountPageState::_uploadProfilePicture(ImageSource source)
{
    if (_isChangingLogo)
        co_return;
    QPointer<RavevidiAccountPageState> self(this);
    _isChangingLogo = true;
    emit changed();
    const PickedImage picked = co_await Platform::imagePicker().pickImage(source, QSize(800, 800), imagePickerTexts());
    if (!self)
        co_return;

    const QString failedPrefix = localizedText(u"failedToUploadLogo", u"Failed to upload logo"_s) + u": "_s;
    if (picked.cancelled) {
        // Nothing to say: the merchant changed their mind.
    } else if (!picked.error.isEmpty()) {
        announce(NotificationType::error,
                 localizedText(u"errorUploadingLogo", u"Error uploading logo"_s) + u": "_s + picked.error);
    } else if (picked.data.size() > maxLogoBytes) {
        // Exactly maxLogoBytes still passes. Size and format are checked before the upload is
        // announced, so a refused picture causes no request.
        announce(NotificationType::error, u"Image size must be less than 5MB"_s);
    } else if (imageSubtype(picked.data).isEmpty()) {
        announce(NotificationType::error,
                 failedPrefix + localizedText(u"imageFormats", u"JPG, PNG or GIF • Max 5MB"_s));
    } else {
        announce(NotificationType::info, localizedText(u"uploadingLogo", u"Uploading business logo..."_s));
        const LogoUploadResult result = co_await _uploadImageToServer(picked.data);
        if (!self)
            co_return;
        if (result.success) {
            // The reload brings the new logo reference to the page; the imageUrl in the result is
            // not used here. It is awaited so that the success banner comes after it.
            co_await _loadUserData();
            if (!self)
                co_return;
            announce(NotificationType::success,
                     localizedText(u"logoUploadedSuccess", u"Ravevidi logo uploaded successfully!"_s));
        } else if (result.needsLogin) {
            co_await endSession();
            if (!self)
                co_return;
        } else {
            announce(NotificationType::error, failedPrefix + result.error);
        }
    }
    // Every branch that still has an object falls through to here. A co_return added above would
    // leave the flag set and block later logo changes.
    _isChangingLogo = false;
    emit changed();
}

// The picture is taken by value because a coroutine keeps its parameters across suspensions, while
// a reference could dangle. Nothing is announced here: the caller reads the result and shows the
// message or ends the session.
QCoro::Task<LogoUploadResult> RavevidiAccountPageState::_uploadImageToServer(QByteArray picture)
{
    const std::optional<QString> token = co_await _getStoredToken();
    // A missing token leaves needsLogin false, so the caller shows this message. Only a 401 or 403
    // from the backend sets it and ends the session.
    if (!token)
        co_return {false, {},
                   localizedText(u"authRequiredPleaseLogin", u"Authentication required - please log in again"_s),
                   false};
    // The subtype names both the file and its content type: "png" gives "ravevidi-logo.png" and
    // "image/png".
    const QByteArray subtype = imageSubtype(picture);
    if (subtype.isEmpty())
        co_return {false, {}, localizedText(u"imageFormats", u"JPG, PNG or GIF • Max 5MB"_s), false};

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/ravevidi/upload-logo"_s);
    request.bearerToken = *token;
    // The file name is ours: nothing of the picked file's name or place leaves the machine.
    request.parts = {HttpPart{u"ravevidiLogo"_s, picture, u"ravevidi-logo."_s + QString::fromLatin1(subtype),
                              "image/" + subtype}};
    const HttpResponse response = co_await Http::send(std::move(request));
    consoleLine(u"🖼️ Logo upload status: "_s + response.statusText());
    if (!response.errorText.isEmpty())
        co_return {false, {},
                   localizedText(u"networkError", u"Network error. Please check your connection and try again."_s)
                       + u": "_s + response.errorText,
                   false};
    if (response.status == 401 || response.status == 403)
        co_return {false, {}, localizedText(u"sessionExpiredPleaseLogin", u"Session expired - please log in again"_s),
                   true};
    if (response.status != 200)
        co_return {false, {},
                   localizedText(u"serverError", u"Server error. Please try again later."_s) + u": "_s
                       + QString::number(response.status),
                   false};
    const std::optional<QJsonObject> reply = response.jsonObject();
    if (!reply)
        co_return {false, {},
                   localizedText(u"networkError", u"Network error. Please check your connection and try again."_s)
                       + u": the reply is not a JSON object"_s,
                   false};
    if (reply->value("success"_L1) != QJsonValue(true))
        co_return {false, {},
                   Json::asText(reply->value("message"_L1)).value_or(localizedText(u"uploadFailed", u"Upload failed"_s)),
                   false};
    // A reply without an imageUrl is still a success, with an empty address.
    co_return {true, Json::asText(reply->value("imageUrl"_L1)).value_or(QString()), {}, false};
}

QCoro::Task<void> RavevidiAccountPageState::_removeProfilePicture()
{
    if (_isChangingLogo)
        co_return;
    QPointer<RavevidiAccountPageState> self(this);
    _isChangingLogo = true;
    emit changed();
    announce(NotificationType::info, localizedText(u"removingLogo", u"Removing business logo..."_s));
    // A null value clears the field, and passing false below keeps the general success banner away
    // in favour of the logo's own.
    ProfileFields cleared{{u"profilePic"_s, QJsonValue(QJsonValue::Null)}};
    const ProfileUpdateOutcome outcome = co_await _updateUserData(std::move(cleared), false);
    if (!self)
        co_return;
    // The profile is loaded again after a failed update too, so the page shows what the backend
    // holds.
    co_await _loadUserData();
    if (!self)
        co_return;
    // A failed update has shown its own banner.
    if (outcome.ok)
        announce(NotificationType::success,
                 localizedText(u"logoRemovedSuccess", u"Ravevidi logo removed successfully!"_s));
    _isChangingLogo = false;
    emit changed();
}

QCoro::Task<void> RavevidiAccountPageState::endSession()
{
    // Several requests may be refused at about the same time; the exchange lets only the first log
    // out and emit sessionExpired(). Later callers return at once, without waiting for that
    // logout.
    if (std::exchange(m_sessionEnded, true))
        co_return;
    QPointer<RavevidiAccountPageState> self(this);
    consoleLine(u"🔒 Account request refused for the session: ending it"_s);
    // The session ends even when the page is gone by then.
    co_await AppSettings::instance().logout();
    if (!self)
        co_return;
    // A profile load that was refused returns right after this coroutine without clearing these
    // flags, so the loading state has to end here.
    _isLoading = false;
    _isInitialLoad = false;
    emit changed();
    emit sessionExpired();
}

// With _userData empty, the next profile load shows the loading state again, as on a first visit.
void RavevidiAccountPageState::_clearForSignOut()
{
    _userData.reset();
    _isLoading = false;
    _loadError.clear();
    emit changed();
}
