// The driver's account page: the earnings figures, the reviews, and the files the drivers sent
// (served back by the name the server gave them). The profile is served with the dashboard's
// routes and the user data with the messenger's; both read the account data store
// (driver_account_store.h), which the profile editor's and the photo's routes write into.
//
// The driver is always the one the bearer token names: an id or user name in the path must be
// the token's (its account id or, ignoring case, its user name), else 403. The seed
// (`driverAccounts`, by account id) gives demo-driver an address, documents, figures and five
// reviews written between today and 45 days ago; demo-driver-2fa has no photo, reviews or
// documents.
#include "dev_routes.h"
#include "dev_seed.h"
#include "driver_account_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

struct AccountCheck {
    std::optional<QJsonObject> account;
    FakeResponse refusal;
};

// The caller when it is the driver that `identity` names; otherwise the answer to send instead.
AccountCheck callingDriver(const FakeRequest &request, const DevSeed &seed, const QString &identity)
{
    const Dev::Caller caller = Dev::caller(request, seed);
    if (!caller)
        return {std::nullopt, caller.refusal};
    const QJsonObject &account = *caller.account;
    const bool named = !identity.isEmpty()
        && (identity == Dev::accountIdText(account)
            || identity.compare(account.value("username"_L1).toString(), Qt::CaseInsensitive) == 0);
    if (!named)
        return {std::nullopt, Dev::failure(403, u"Forbidden"_s)};
    if (account.value("userType"_L1).toString() != "Driver"_L1)
        return {std::nullopt, Dev::failure(404, u"Driver not found"_s)};
    return {account, {}};
}

FakeResponse driverEarnings(const FakeRequest &request, DevSeed &seed)
{
    const AccountCheck check = callingDriver(request, seed, request.params.value(u"id"_s));
    if (!check.account)
        return check.refusal;
    const QJsonObject earnings = DriverAccountStore::entryOf(seed, *check.account).value("earnings"_L1).toObject();
    const QJsonObject zeros{{u"total_deliveries"_s, 0}, {u"total_accepted"_s, 0}, {u"total_distance_km"_s, 0.0}};
    return Dev::success({{u"summary"_s, earnings.value("summary"_L1).isObject() ? earnings.value("summary"_L1) : zeros},
                         {u"balance"_s, earnings.value("balance"_L1).isObject()
                                            ? earnings.value("balance"_L1)
                                            : QJsonObject{{u"available"_s, 0.0}, {u"total_earned"_s, 0.0}}}});
}

FakeResponse driverReviews(const FakeRequest &request, DevSeed &seed)
{
    const AccountCheck check = callingDriver(request, seed, request.params.value(u"id"_s));
    if (!check.account)
        return check.refusal;
    const QJsonObject entry = DriverAccountStore::entryOf(seed, *check.account);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray reviews;
    for (const QJsonValue &value : entry.value("reviews"_L1).toArray()) {
        QJsonObject review = value.toObject();
        const double daysAgo = review.take(u"daysAgo"_s).toDouble();
        review.insert(u"created_at"_s, Dev::isoUtc(now.addSecs(-qint64(daysAgo * 86400))));
        reviews.append(review);
    }
    return Dev::success({{u"data"_s, reviews}, {u"averageRating"_s, entry.value("averageRating"_L1).isUndefined()
                                                                   ? QJsonValue(0)
                                                                   : entry.value("averageRating"_L1)}});
}

// A kept file, by the name the server gave it: only names of the server's own form are looked
// up, so no request names anything outside the store.
FakeResponse driverFile(const FakeRequest &request, DevSeed &seed)
{
    static const QRegularExpression ownName(u"^[0-9]+-[a-z-]+-[0-9a-z]+\\.(png|jpg|pdf)$"_s);
    const QString name = request.params.value(u"file"_s);
    if (!ownName.match(name).hasMatch())
        return FakeResponse::raw(404, "Not found", "text/plain");
    const std::optional<QByteArray> bytes = DriverAccountStore::fileBytes(seed, name);
    if (!bytes)
        return FakeResponse::raw(404, "Not found", "text/plain");
    return FakeResponse::raw(200, *bytes, DriverAccountStore::contentTypeOf(DriverAccountStore::contentKindOf(*bytes)));
}

const DevRouteGroup driverAccount(u"driver_account"_s, [] {
    return QList<DevRoute>{
        {"GET", u"/api/rovento/driver/:id/earnings"_s, driverEarnings},
        {"GET", u"/api/reviews/driver/:id"_s, driverReviews},
        {"GET", u"/uploads/driver-files/:file"_s, driverFile},
    };
});

} // namespace
