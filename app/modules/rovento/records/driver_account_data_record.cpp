/*
 * Builds and updates the driver's account data, kept as one JSON object under fixed keys.
 * `fromProfile` fills it from a server profile, and `fallback` makes a smaller one from the
 * session's name and email. `mergeEarnings` and `mergeDeliveryStats` then overwrite single figures
 * with those of later answers, leaving alone what an answer does not carry. The readers cope with
 * missing or badly typed values by giving nothing, an empty value or 0.
 */
#include "modules/rovento/records/driver_account_data_record.h"

#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> accountNonBlank(const std::optional<QString> &text)
{
    // Trimming is only for the test: the text is returned with its outer spaces.
    if (text && !text->trimmed().isEmpty())
        return text;
    return std::nullopt;
}

// The first of `names` in `user` as non-blank text.
std::optional<QString> accountProfileText(const QJsonObject &user, Json::Names names)
{
    // A blank value counts as missing, so the search goes on to the next name.
    for (QStringView name : names) {
        if (std::optional<QString> found = accountNonBlank(Json::asText(user.value(name))))
            return found;
    }
    return std::nullopt;
}

QString accountTextOrEmpty(const QJsonObject &user, QStringView name)
{
    return Json::asText(user.value(name)).value_or(QString());
}

// A figure of an answer: only a finite number, or a text holding one, counts.
std::optional<double> accountFigure(const QJsonValue &value)
{
    const std::optional<double> number = Json::asNumber(value);
    if (number && std::isfinite(*number))
        return number;
    return std::nullopt;
}

std::optional<qint64> accountCount(const QJsonValue &value)
{
    const std::optional<double> number = accountFigure(value);
    // The limit lies just under 2^53, about 9.007e15, up to which a double holds whole numbers
    // exactly, and it keeps the rounding within 64 bits. A fraction is rounded, not refused: 12.6
    // gives 13 and 2.5 gives 3.
    if (!number || std::abs(*number) > 9.0e15)
        return std::nullopt;
    return qint64(std::llround(*number));
}

QJsonObject accountZeroStats()
{
    return {{u"totalDeliveries"_s, 0}, {u"rating"_s, 0.0}, {u"totalEarnings"_s, 0.0}};
}

QStringList accountWords(const QString &name)
{
    // Skipping empty parts keeps doubled or outer spaces from producing empty words.
    return name.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

DriverAccountDataRecord DriverAccountDataRecord::fromProfile(const QJsonObject &user, const QString &requestIdentity,
                                                             const QString &pendingLabel)
{
    QJsonObject map;
    const std::optional<QString> id = accountProfileText(user, {u"id"});
    const std::optional<QString> username = accountProfileText(user, {u"username"});
    // No key stands for a missing identity: a blank one would be sent as if it named someone.
    if (id)
        map.insert(u"id"_s, *id);
    // The username comes before the email and the id. `reloadIdentity` looks at this key first, so
    // the order decides which identity a reload uses.
    if (const std::optional<QString> userId = accountProfileText(user, {u"username", u"email", u"id"}))
        map.insert(u"userId"_s, *userId);
    // Unlike `id` and `userId`, this key is present in every record made here: the identity the
    // profile was asked for stands in for a missing name.
    map.insert(u"username"_s, username.value_or(requestIdentity));
    map.insert(u"firstName"_s, accountProfileText(user, {u"first_name", u"username"}).value_or(u"Driver"_s));
    map.insert(u"lastName"_s, accountTextOrEmpty(user, u"last_name"));
    map.insert(u"email"_s, accountTextOrEmpty(user, u"email"));
    map.insert(u"phone"_s, accountTextOrEmpty(user, u"phone"));
    // A missing date is stored as null, not left out; `has` treats both as absent.
    const std::optional<QString> birth = Json::asText(user.value("date_of_birth"_L1));
    map.insert(u"dateOfBirth"_s, birth ? QJsonValue(*birth) : QJsonValue(QJsonValue::Null));
    // The same image goes under both spellings of the key, and `avatarReference` accepts either.
    const std::optional<QString> image = Json::string(user, {u"profile_image"});
    map.insert(u"profile_image"_s, image ? QJsonValue(*image) : QJsonValue(QJsonValue::Null));
    map.insert(u"profileImage"_s, image ? QJsonValue(*image) : QJsonValue(QJsonValue::Null));

    // Blank parts are dropped before joining: "High Street" and "12" give "High Street 12", and a
    // missing number leaves no trailing space.
    QStringList street;
    for (QStringView part : {u"street", u"street_number"}) {
        const QString text = accountTextOrEmpty(user, part).trimmed();
        if (!text.isEmpty())
            street.append(text);
    }
    map.insert(u"address"_s, QJsonObject{{u"street"_s, street.join(u' ')},
                                         {u"city"_s, accountTextOrEmpty(user, u"city")},
                                         {u"zipCode"_s, accountTextOrEmpty(user, u"zip_code")},
                                         {u"country"_s, accountTextOrEmpty(user, u"country")}});
    map.insert(u"vehicle"_s, Json::object(user, {u"vehicle"}).value_or(QJsonObject()));
    map.insert(u"bankDetails"_s, QJsonObject{{u"iban"_s, accountTextOrEmpty(user, u"iban")},
                                             {u"swiftBic"_s, accountTextOrEmpty(user, u"swift_bic")},
                                             {u"accountHolder"_s, accountTextOrEmpty(user, u"account_holder_name")},
                                             {u"routingNumber"_s, accountTextOrEmpty(user, u"routing_number")},
                                             {u"accountNumber"_s, accountTextOrEmpty(user, u"account_number")},
                                             {u"accountType"_s, accountTextOrEmpty(user, u"account_type")},
                                             {u"bankType"_s, accountTextOrEmpty(user, u"bank_type")}});
    // A blank `verification_status` gives way to `approval_status`, then to the label passed in.
    // The score is 0 whatever the profile says.
    map.insert(u"verification"_s,
               QJsonObject{{u"status"_s, accountProfileText(user, {u"verification_status", u"approval_status"}).value_or(pendingLabel)},
                           {u"score"_s, 0}});
    // A `stats` object from the profile is taken whole, even if it lacks some of the keys; the
    // zeros are used only when there is none.
    map.insert(u"stats"_s, Json::object(user, {u"stats"}).value_or(accountZeroStats()));
    // From here on an unreadable figure is stored as 0. A later merge replaces it only if its
    // answer holds a usable one.
    map.insert(u"pendingPayout"_s, accountFigure(user.value("pending_payout"_L1)).value_or(0.0));
    map.insert(u"totalEarnings"_s, accountFigure(user.value("total_earnings"_L1)).value_or(0.0));
    map.insert(u"totalDeliveries"_s, accountCount(user.value("total_deliveries"_L1)).value_or(0));
    map.insert(u"totalAccepted"_s, accountCount(user.value("total_accepted"_L1)).value_or(0));
    map.insert(u"totalDistance"_s, accountFigure(user.value("total_distance"_L1)).value_or(0.0));
    // Without a creation date the key is left out, unlike the date of birth.
    if (const std::optional<QString> created = Json::asText(user.value("created_at"_L1)))
        map.insert(u"created_at"_s, *created);
    return DriverAccountDataRecord(std::move(map));
}

DriverAccountDataRecord DriverAccountDataRecord::fallback(const std::optional<QString> &sessionName,
                                                          const std::optional<QString> &sessionEmail,
                                                          const QString &driverLabel, const QString &pendingLabel)
{
    const QString name = accountNonBlank(sessionName).value_or(driverLabel);
    const QStringList words = accountWords(name);
    // This record has no `id`, no `userId` and no top-level payout or totals. `number` reads those
    // figures as 0, and `reloadIdentity` goes on to the username.
    return DriverAccountDataRecord(QJsonObject{
        {u"username"_s, name},
        {u"firstName"_s, words.value(0, name)},
        {u"lastName"_s, words.size() >= 2 ? words.last() : QString()},
        {u"email"_s, sessionEmail.value_or(QString())},
        {u"phone"_s, QString()},
        {u"address"_s, QJsonObject()},
        {u"vehicle"_s, QJsonObject()},
        {u"verification"_s, QJsonObject{{u"status"_s, pendingLabel}, {u"score"_s, 0}}},
        {u"stats"_s, accountZeroStats()},
        {u"profileImage"_s, QJsonValue(QJsonValue::Null)},
    });
}

bool DriverAccountDataRecord::has(QStringView key) const
{
    const QJsonValue found = m_values.value(key);
    // Null counts as absent, while 0, false and an empty text count as present.
    return !found.isUndefined() && !found.isNull();
}

std::optional<QString> DriverAccountDataRecord::text(QStringView key) const
{
    return Json::asText(m_values.value(key));
}

QString DriverAccountDataRecord::textOr(QStringView key, const QString &fallback) const
{
    return text(key).value_or(fallback);
}

std::optional<QString> DriverAccountDataRecord::firstText(Json::Names keys) const
{
    // Uses the same search as the profile, so blank values are passed over and the order of `keys`
    // decides.
    return accountProfileText(m_values, keys);
}

QJsonObject DriverAccountDataRecord::map(QStringView key) const
{
    // A missing or non-object value reads as an empty object. The result is a copy, so a change to
    // it has to be inserted again to take effect.
    return m_values.value(key).toObject();
}

double DriverAccountDataRecord::number(QStringView key) const
{
    // A missing figure and a real 0 look the same here; `has` can show whether the key holds
    // something.
    return accountFigure(m_values.value(key)).value_or(0.0);
}

QString DriverAccountDataRecord::displayName() const
{
    // Neither `fromProfile` nor `fallback` writes this key, so their records are named from the
    // first and last name below.
    if (const std::optional<QString> full = text(u"fullName"))
        return *full;
    const QString first = text(u"firstName").value_or(u"Driver"_s);
    const QString last = text(u"lastName").value_or(QString());
    // The trim removes the space left over when there is no last name.
    return (first + u' ' + last).trimmed();
}

QString DriverAccountDataRecord::avatarReference() const
{
    // The first non-blank text wins, and values that are not text are skipped. The reference is
    // returned untrimmed, or empty when no key has one.
    for (QStringView key : {u"profileImage", u"profile_image", u"profilePicture", u"profilePic"}) {
        const QJsonValue found = m_values.value(key);
        if (found.isString() && !found.toString().trimmed().isEmpty())
            return found.toString();
    }
    return {};
}

std::optional<QString> DriverAccountDataRecord::reloadIdentity() const
{
    return firstText({u"userId", u"username", u"email"});
}

std::optional<QString> DriverAccountDataRecord::addressText(QStringView key) const
{
    return Json::asText(map(u"address").value(key));
}

bool DriverAccountDataRecord::mergeEarnings(const QJsonObject &answer)
{
    const QJsonValue summary = answer.value("summary"_L1);
    const QJsonValue balance = answer.value("balance"_L1);
    const auto absentOrMap = [](const QJsonValue &value) {
        return value.isUndefined() || value.isNull() || value.isObject();
    };
    // Both shapes are checked before anything is written, so a refused answer leaves the record as
    // it was. Absent parts are accepted, and an answer with neither still returns true.
    if (!absentOrMap(summary) || !absentOrMap(balance))
        return false;
    const QJsonObject money = balance.toObject();
    const QJsonObject trips = summary.toObject();
    // The optional is tested, not the figure: an available balance of 0 overwrites the old payout,
    // while a missing one keeps it. Only top-level keys change in this method; the `stats` object
    // is left alone.
    if (const std::optional<double> available = accountFigure(money.value("available"_L1)))
        insert(u"pendingPayout"_s, *available);
    if (const std::optional<double> earned = accountFigure(money.value("total_earned"_L1)))
        insert(u"totalEarnings"_s, *earned);
    if (const std::optional<qint64> deliveries = accountCount(trips.value("total_deliveries"_L1)))
        insert(u"totalDeliveries"_s, *deliveries);
    // Accepted orders are their own figure: the delivery count never stands in for it.
    if (const std::optional<qint64> accepted = accountCount(trips.value("total_accepted"_L1)))
        insert(u"totalAccepted"_s, *accepted);
    if (const std::optional<double> distance = accountFigure(trips.value("total_distance_km"_L1)))
        insert(u"totalDistance"_s, *distance);
    return true;
}

bool DriverAccountDataRecord::mergeDeliveryStats(const QJsonObject &answer)
{
    const QJsonValue dataValue = answer.value("data"_L1);
    // Stricter than `mergeEarnings`: without a `data` object the answer is refused before anything
    // changes.
    if (!dataValue.isObject())
        return false;
    const QJsonObject data = dataValue.toObject();
    // Starts from the stats already held, so entries this answer does not mention survive.
    QJsonObject stats = map(u"stats");
    // Writes each count at the top level and in the stats copy together, so the two agree after a
    // merge.
    const auto putCount = [&](const QString &key, const QString &statsKey) {
        if (const std::optional<qint64> count = accountCount(data.value(key))) {
            insert(key, *count);
            stats.insert(statsKey, *count);
        }
    };
    // An empty `statsKey` means the figure belongs at the top level only. The two names may
    // differ: `averageRating` keeps its name at the top and is `rating` in the stats.
    const auto putFigure = [&](const QString &key, const QString &statsKey) {
        if (const std::optional<double> figure = accountFigure(data.value(key))) {
            insert(key, *figure);
            if (!statsKey.isEmpty())
                stats.insert(statsKey, *figure);
        }
    };
    putCount(u"totalDeliveries"_s, u"totalDeliveries"_s);
    putCount(u"totalAccepted"_s, u"totalAccepted"_s);
    putFigure(u"totalEarnings"_s, u"totalEarnings"_s);
    putFigure(u"averageRating"_s, u"rating"_s);
    putFigure(u"totalDistance"_s, QString());
    // What is waiting to be paid out is not what was earned in all: only its own figure counts.
    putFigure(u"pendingPayout"_s, QString());
    // Puts the changed copy back, so it has to come after every `putCount` and `putFigure` call; a
    // figure put later would be missing from the stats.
    insert(u"stats"_s, stats);
    const QJsonValue group = answer.value("groupAggregation"_L1);
    // Anything other than an object is ignored, and a grouping from an earlier merge stays.
    if (group.isObject())
        insert(u"groupAggregation"_s, group);
    const QJsonValue redirected = answer.value("redirectedToHost"_L1);
    // Any value that is present is stored as it came, null included; only an absent key leaves the
    // old one.
    if (!redirected.isUndefined())
        insert(u"redirectedToHost"_s, redirected);
    return true;
}
