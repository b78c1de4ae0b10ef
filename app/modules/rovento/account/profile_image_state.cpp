/*
 * Sends a new profile photo or a removal to the server and reports the outcome through signals and
 * a callback. A picked picture goes straight to the upload; upload and removal then follow the
 * same path: raise the busy flag, fetch the token, send, turn the reply into a failure text, and
 * announce. An empty failure text is what marks success. `_isUploading` is the gate the three
 * coroutines share, and after a wait they check through a QPointer that the object still exists
 * before touching a member.
 */
#include "modules/rovento/account/profile_image_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "core/json/json_fields.h"
#include "platform/clock.h"
#include "platform/image_picker.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/services/image_picker_texts.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

QString photoException(const QString &text)
{
    return u"Exception: "_s + text;
}

// What the banner says after its own words for a refused or unreadable reply; empty for a success.
QString photoReplyFailure(const HttpResponse &response, const QString &fallback, bool needsImageUrl, QString *imageUrl)
{
    // Checks run from the outside in: the response's own error text first, then the status, then
    // the body. Where the reply carries no message, `fallback` stands in.
    if (!response.errorText.isEmpty())
        return response.errorText;
    const std::optional<QJsonObject> reply = response.jsonObject();
    const QString message = reply ? Json::string(*reply, {u"message"}).value_or(fallback) : fallback;
    if (response.status != 200)
        return photoException(message);
    // A removal ends here: its 200 counts whatever the body holds, and `imageUrl` is not written,
    // so the caller may pass null.
    if (!needsImageUrl)
        return {};
    if (!reply)
        return u"FormatException: the reply is not a JSON object"_s;
    const std::optional<QString> url = Json::string(*reply, {u"imageUrl"});
    // `success` must be the JSON value true; the text "true" or the number 1 fails, even with
    // status 200.
    if (reply->value("success"_L1) != QJsonValue(true) || !url)
        return photoException(message);
    *imageUrl = *url;
    return {};
}

// The id a removal names: `user_id`, else `userId`, else `id`, as the data holds it.
std::optional<QJsonValue> removalIdOf(const DriverAccountData &data)
{
    if (!data)
        return std::nullopt;
    // The first key found wins. The value stays a QJsonValue so that a number id is sent as a
    // number and a text id as text.
    for (QStringView key : {u"user_id", u"userId", u"id"}) {
        if (data->has(key))
            return data->value(key);
    }
    return std::nullopt;
}

} // namespace

ProfileImageUploadModalState::ProfileImageUploadModalState(DriverAccountData userData,
                                                           std::function<void(const QString &)> onImageUpdated,
                                                           QObject *parent)
    : QObject(parent), m_userData(std::move(userData)), m_onImageUpdated(std::move(onImageUpdated))
{
}

bool ProfileImageUploadModalState::hasPhoto() const
{
    // A reference made only of blanks counts as no photo, as does missing data.
    return m_userData && !m_userData->avatarReference().trimmed().isEmpty();
}

ProfileImageUploadModalState::PictureType ProfileImageUploadModalState::pictureTypeOf(const QByteArray &picture)
{
    if (picture.startsWith("\x89PNG\r\n\x1A\n"))
        return {"image/png", u"png"_s};
    if (picture.startsWith("GIF87a") || picture.startsWith("GIF89a"))
        return {"image/gif", u"gif"_s};
    // RIFF also wraps other formats such as WAV, so the four bytes at offset 8 must say "WEBP"
    // too.
    if (picture.size() >= 12 && picture.startsWith("RIFF") && picture.mid(8, 4) == "WEBP")
        return {"image/webp", u"webp"_s};
    return {"image/jpeg", u"jpg"_s};
}

QString ProfileImageUploadModalState::uploadFileName(const QString &username, qint64 millis, const QString &extension)
{
    QString name;
    // Plain ASCII ranges rather than `isLetter`, so "ö", blanks, quotes and slashes never reach
    // the file name: "anna b" with 1700000000000 and "png" gives
    // "profile_annab_1700000000000.png".
    for (const QChar c : username) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-')
            name += c;
    }
    return u"profile_"_s + name + u'_' + QString::number(millis) + u'.' + extension;
}

// Built apart from the coroutines: GCC mishandles braced lists inside a coroutine's body.
HttpRequest ProfileImageUploadModalState::photoUploadRequest(const QString &username, const QByteArray &picture,
                                                             const QString &token)
{
    const PictureType type = pictureTypeOf(picture);
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + u"/api/rovento/profile-image"_s);
    request.bearerToken = token;
    request.timeout = Platform::clock().scaled(requestTimeout);
    // The user name goes as a plain field, with no file name or content type. The picture's
    // extension and content type come from one `pictureTypeOf` call, so they agree.
    request.parts = {HttpPart{u"userId"_s, username.toUtf8(), {}, {}},
                     HttpPart{u"profileImage"_s, picture,
                              uploadFileName(username, Platform::clock().now().toMSecsSinceEpoch(), type.extension),
                              type.contentType}};
    return request;
}

Json::Ordered ProfileImageUploadModalState::removalBody(const QJsonValue &id)
{
    return Json::Ordered{{u"userId"_s, id}};
}

void ProfileImageUploadModalState::setUploading(bool uploading)
{
    // Set before the signal, so a receiver that reads the flag sees the new value.
    _isUploading = uploading;
    emit changed();
}

void ProfileImageUploadModalState::_pickImageFromCamera()
{
    emit notice(NotificationType::info, u"Camera is not available on this computer. Please use Gallery."_s);
}

QCoro::Task<void> ProfileImageUploadModalState::_pickImageFromGallery()
{
    if (_isUploading)
        co_return;
    // The sheet may be destroyed while the picker is open, so `self` is tested first, before any
    // member. The flag is read again because picking does not raise it: another pick or a removal
    // can have started a request meanwhile.
    QPointer<ProfileImageUploadModalState> self(this);
    const PickedImage picked = co_await Platform::imagePicker().pickImage(
        ImageSource::photoLibrary, QSize(pickedSide, pickedSide), imagePickerTexts());
    // A sheet closed meanwhile drops the picture: nothing is sent.
    if (!self || picked.cancelled || _isUploading)
        co_return;
    if (!picked.hasImage()) {
        emit notice(NotificationType::error, localizedText(u"galleryAccessFailed", u"Gallery access failed"_s) + u": "_s
                                                 + (picked.error.isEmpty() ? u"no picture"_s : picked.error));
        co_return;
    }
    co_await _uploadImage(picked.data);
}

// The picture is taken by value because the coroutine can outlive the caller's expression; a
// reference could dangle across a wait.
QCoro::Task<void> ProfileImageUploadModalState::_uploadImage(QByteArray picture)
{
    if (_isUploading)
        co_return;
    QPointer<ProfileImageUploadModalState> self(this);
    // Raised before the first wait, so a second tap meets the guard above. Each path on which the
    // object survives must lower it again, or the sheet stays blocked.
    setUploading(true);
    QString failure;
    QString imageUrl;
    const QString username = Platform::preferences().string(u"username"_s).value_or(QString());
    std::optional<QString> token;
    // Without a user name no token is fetched, and that failure is the one reported.
    if (!username.isEmpty())
        token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    if (username.isEmpty()) {
        failure = photoException(u"Username not found. Please log in again."_s);
    } else if (!token || token->isEmpty()) {
        failure = photoException(u"Authentication token not found"_s);
    } else {
        HttpRequest request = photoUploadRequest(username, picture, *token);
        const HttpResponse response = co_await Http::send(std::move(request));
        consoleLine(u"🖼️ [DriverAccount] Profile photo upload: "_s + response.statusText());
        // The sheet was dismissed: the request has gone its way, nothing more is shown.
        if (!self)
            co_return;
        failure = photoReplyFailure(response, u"Upload failed"_s, true, &imageUrl);
    }
    if (failure.isEmpty()) {
        emit notice(NotificationType::success, localizedText(u"profileImageUpdated", u"Profile image updated successfully!"_s));
        if (m_onImageUpdated)
            m_onImageUpdated(imageUrl);
        setUploading(false);
        // Comes last, when the flag is already down and the new address reported.
        emit closeRequested();
        co_return;
    }
    emit notice(NotificationType::error, localizedText(u"failedToUploadImage", u"Failed to upload image"_s) + u": "_s + failure);
    setUploading(false);
}

QCoro::Task<void> ProfileImageUploadModalState::_removeProfileImage()
{
    if (_isUploading)
        co_return;
    QPointer<ProfileImageUploadModalState> self(this);
    setUploading(true);
    // Read before the wait; with no id the token is not fetched and no request goes out.
    const std::optional<QJsonValue> id = removalIdOf(m_userData);
    QString failure;
    std::optional<QString> token;
    if (id)
        token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    if (!id) {
        failure = photoException(u"User ID not found"_s);
    } else if (!token || token->isEmpty()) {
        failure = photoException(u"Authentication token not found"_s);
    } else {
        const Json::Ordered body = removalBody(*id);
        const HttpResponse response = co_await BackendApi::send("DELETE", u"/api/rovento/profile-image"_s, token, body,
                                                               Platform::clock().scaled(requestTimeout));
        consoleLine(u"🖼️ [DriverAccount] Profile photo removal: "_s + response.statusText());
        if (!self)
            co_return;
        failure = photoReplyFailure(response, u"Remove failed"_s, false, nullptr);
    }
    if (failure.isEmpty()) {
        emit notice(NotificationType::success, localizedText(u"profileImageRemoved", u"Profile image removed successfully!"_s));
        if (m_onImageUpdated)
            m_onImageUpdated(QString());
        setUploading(false);
        emit closeRequested();
        co_return;
    }
    emit notice(NotificationType::error, localizedText(u"failedToRemoveImage", u"Failed to remove image"_s) + u": "_s + failure);
    setUploading(false);
}
