// The backend answers the map page reads, each read once here: what counts, and what is kept.
// Every reader names why an answer does not count in `why` (a short text of this side, never
// the body), so the page can print it.
#pragma once

#include "modules/rovento/records/auction_record.h"
#include "modules/rovento/records/vehicle_record.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace MapAnswers {

// `GET /api/rovento/orders`: a list of order objects; the orders whose `items` is a non-empty
// list are kept. Nothing (the page keeps its orders) for any other body, an element that is
// not an object, or `items` that is neither a list nor absent.
std::optional<QList<QJsonObject>> openOrders(const QByteArray &body, QString *why = nullptr);
// `GET /api/auctions/active`: an object whose `success` is true, 1 or "true", with the list
// under `auctions`, else `data`; entries that are not objects are left out. Nothing for
// anything else (the page then empties its auctions).
std::optional<QList<AuctionRecord>> activeAuctions(const QByteArray &body, QString *why = nullptr);
// `GET /api/rovento/driver-acceptances/{id}`: `success` true and an `acceptances` list (its
// objects).
std::optional<QList<QJsonObject>> acceptances(const QByteArray &body, QString *why = nullptr);
// `GET /api/rovento/vehicles/{user}`: `success` a boolean, true, with `vehicles` a list.
// `*refused` tells a plain refusal (false, or no vehicles) from a malformed answer.
std::optional<QList<VehicleRecord>> vehicles(const QByteArray &body, QString *why = nullptr, bool *refused = nullptr);
// `GET /api/rovento/profile/{user}`: `success` true and a `user` object.
std::optional<QJsonObject> profileUser(const QByteArray &body);

} // namespace MapAnswers
