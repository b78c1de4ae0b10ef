// The driver's profile photo sheet while it is open: a new photo from the pictures (the camera
// only says it is not there on this computer), or the removal of the photo. One upload or
// removal at a time; while one runs the options and "Cancel" do nothing.
//
// - The upload: `POST /api/rovento/profile-image` with the preference `username` as `userId`
//   and the picture as `profileImage`, its type and name's extension taken from its content.
//   Only status 200 with `success` true and an `imageUrl` text counts.
// - The removal: `DELETE /api/rovento/profile-image` with the data's `user_id`, else `userId`,
//   else `id` as it stands; status 200 counts.
// - A success reports the new address (empty after a removal) through `onImageUpdated` and
//   closes the sheet; a failure keeps the sheet open and idle and the photo as it was.
// - The sheet closed while a pick or a request runs: the answer is dropped (no request after a
//   pick, no banner, no report).
#pragma once

#include "core/net/http_client.h"
#include "modules/rovento/records/driver_account_data_record.h"
#include "shared/widgets/top_notification_state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class ProfileImageUploadModalState final : public QObject {
    Q_OBJECT

public:
    // The photo goes up at most this large, as the picker scales it.
    static constexpr int pickedSide = 512;
    static constexpr std::chrono::seconds requestTimeout{60};

    ProfileImageUploadModalState(DriverAccountData userData, std::function<void(const QString &)> onImageUpdated,
                                 QObject *parent = nullptr);

    bool _isUploading = false;
    // Whether the data has a photo to remove.
    bool hasPhoto() const;

    // The content type and the file-name extension of a picture, by its content ("image/png",
    // "png"); JPEG for anything else.
    struct PictureType {
        QByteArray contentType;
        QString extension;
        bool operator==(const PictureType &) const = default;
    };
    static PictureType pictureTypeOf(const QByteArray &picture);
    // "profile_" + the user name (only letters, digits, ".", "_" and "-") + "_" + `millis` + "." + extension.
    static QString uploadFileName(const QString &username, qint64 millis, const QString &extension);
    // The upload's request and the removal's body.
    static HttpRequest photoUploadRequest(const QString &username, const QByteArray &picture, const QString &token);
    static Json::Ordered removalBody(const QJsonValue &id);

    void _pickImageFromCamera();
    QCoro::Task<void> _pickImageFromGallery();
    QCoro::Task<void> _uploadImage(QByteArray picture);
    QCoro::Task<void> _removeProfileImage();

signals:
    void changed();
    void notice(NotificationType type, const QString &message);
    // The upload or removal went through: the sheet closes.
    void closeRequested();

private:
    void setUploading(bool uploading);

    DriverAccountData m_userData;
    std::function<void(const QString &)> m_onImageUpdated;
};
