// The driver's five vehicle requests (list, create, update, set primary, delete) and the one
// routine that says under which user id the driver's vehicles are filed. Every request goes
// to the backend with the stored token and the JSON content type; ids are path segments.
// Nothing is retried. Each request gives up after `requestTimeout`: a backend that takes the
// request and never answers would otherwise leave the list loading, or a save's banner
// unshown, for as long as the app runs. Each answer comes back judged, with the failure's text
// as the vehicle list's banners show it (a time-out reads "Timeout").
#pragma once

#include "core/json/ordered_json.h"
#include "modules/rovento/records/vehicle_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class PreferenceStore;

namespace VehicleRequests {

// How long each of the five requests may wait for its answer (scaled by the clock).
inline constexpr std::chrono::seconds requestTimeout{30};

// The user id the vehicles are filed under, the first that applies: the preference
// `rovento_username`; the user data's `username` when it holds no blank, else its `user_id`,
// `userId` or `id`; the preference `username`. Empty values and the fallback data's
// "temp-user" never count. Nothing when none applies.
std::optional<QString> resolveUserId(const PreferenceStore &preferences, const std::optional<QJsonObject> &userData);

struct ListOutcome {
    bool ok = false;
    QList<VehicleRecord> vehicles;   // in the answer's order; empty unless ok
};
// `GET /api/rovento/vehicles/{userId}`: status 200, `success` true and a `vehicles` list.
QCoro::Task<ListOutcome> list(QString userId);

struct Outcome {
    bool ok = false;
    // 200 with `success` not true (set primary shows nothing for it).
    bool refused = false;
    int status = 0;
    // "Exception: " + the reason for a refusal; the connection's description for no answer.
    QString failure;
};
// `POST /api/rovento/vehicle` with `body`.
QCoro::Task<Outcome> create(Json::Ordered body);
// `PUT /api/rovento/vehicle/{vehicleId}` with `body`.
QCoro::Task<Outcome> update(QString vehicleId, Json::Ordered body);
// `PUT /api/rovento/vehicle/{vehicleId}/set-primary`.
QCoro::Task<Outcome> setPrimary(QString vehicleId);
// `DELETE /api/rovento/vehicle/{vehicleId}`: 200 and a `success` that is not false.
QCoro::Task<Outcome> remove(QString vehicleId);

} // namespace VehicleRequests
