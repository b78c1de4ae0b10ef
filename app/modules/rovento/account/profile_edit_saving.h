// The account page's side of the profile editor: one save of the editor's result with
// `PATCH /api/driver/update-profile`, taken into the page's data only once the backend has
// taken it (status 200 with `success` true).
//
// - The request names the driver by the first of the data's `username`, `email`, `user_id`,
//   `userId`, `id` that is present; without one nothing is sent. A document address without a
//   value is left out of the body, never sent as null.
// - On success the result's personal and address values, then every one of the ten profile
//   keys the reply's `data` holds, replace those entries; a key the reply lacks keeps its value.
// - A refused or failed save changes nothing and says why; the editor that asked stays open.
// - When whoever asked has gone by the time the reply comes (the editor was closed), the reply
//   is dropped: nothing is written and nothing is shown.
#pragma once

#include "core/json/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class RoventoAccountPageState;

struct ProfileSaveOutcome {
    bool ok = false;
    QString message;   // the banner's text (empty when nothing was tried)
};

class ProfileEditSaving final : public QObject {
    Q_OBJECT

public:
    explicit ProfileEditSaving(RoventoAccountPageState &page);

    // The `userId` the request names the driver by; none when the data has no identity.
    static std::optional<QJsonValue> identityOf(const QJsonObject &data);
    // The request's body for `result`.
    static Json::Ordered requestBody(const QJsonValue &userId, const QJsonObject &result);

    // Sends `result`; `requester` is who waits for the answer (the editor, or the page).
    QCoro::Task<ProfileSaveOutcome> save(QJsonObject result, QPointer<QObject> requester);

private:
    RoventoAccountPageState &m_page;
};
