#include "modules/ravevidi/records/ravevidi_account_data_record.h"

#include "core/json/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

struct KeySource {
    QString key;
    QStringList aliases;   // profile keys, tried in order
};

// The record's keys in their order, each with the profile keys it is read from.
const QList<KeySource> &keySources()
{
    static const QList<KeySource> sources{
        {u"username"_s, {u"username"_s, u"userId"_s, u"id"_s}},
        {u"firstname"_s, {u"firstname"_s, u"firstName"_s, u"first_name"_s}},
        {u"lastname"_s, {u"lastname"_s, u"lastName"_s, u"last_name"_s}},
        {u"email"_s, {u"email"_s, u"ravevidi_email"_s}},
        {u"phone"_s, {u"phone"_s, u"mobile"_s, u"phoneNumber"_s, u"phone_number"_s}},
        {u"birthdate"_s, {u"birthdate"_s, u"date_of_birth"_s, u"dateOfBirth"_s, u"dob"_s}},
        {u"timezone"_s, {u"timezone"_s, u"time_zone"_s}},
        {u"profilePic"_s, {u"profilePic"_s, u"ravevidiLogo"_s}},
        {u"street"_s, {u"street"_s, u"ravevidiAddress"_s, u"ravevidi_address"_s}},
        {u"ravevidiName"_s, {u"ravevidiName"_s, u"ravevidi_company"_s, u"companyName"_s}},
        {u"ravevidiEmail"_s, {u"ravevidiEmail"_s, u"ravevidi_email"_s, u"email"_s}},
        {u"ravevidiPhone"_s, {u"ravevidiPhone"_s, u"ravevidi_phone"_s, u"phone"_s}},
        {u"ravevidiAddress"_s, {u"ravevidiAddress"_s, u"ravevidi_address"_s, u"address"_s, u"street"_s}},
        {u"ravevidiDescription"_s, {u"ravevidiDescription"_s, u"ravevidi_description"_s, u"description"_s}},
        {u"ravevidiWebsite"_s, {u"ravevidiWebsite"_s, u"ravevidi_website"_s, u"website"_s}},
        {u"ravevidi_size"_s, {u"ravevidi_size"_s, u"ravevidiSize"_s}},
        {u"ravevidi_country"_s, {u"ravevidi_country"_s, u"country"_s}},
        {u"taxVatNumber"_s, {u"taxVatNumber"_s, u"tax_vat_number"_s}},
        {u"ravevidiInfoCompleted"_s, {u"ravevidiInfoCompleted"_s, u"ravevidi_info_completed"_s}},
        {u"ravevidiInfoCompletedAt"_s, {u"ravevidiInfoCompletedAt"_s, u"ravevidi_info_completed_at"_s}},
        {u"stripeAccountId"_s, {u"stripeAccountId"_s, u"stripe_account_id"_s}},
        {u"stripeCustomerId"_s, {u"stripeCustomerId"_s, u"stripe_customer_id"_s}},
        {u"stripe_customer_id"_s, {u"stripe_customer_id"_s, u"stripeCustomerId"_s}},
        {u"tax_form_status"_s, {u"tax_form_status"_s, u"taxFormStatus"_s}},
        {u"tax_form_type"_s, {u"tax_form_type"_s, u"taxFormType"_s}},
        {u"payment_system"_s, {u"payment_system"_s, u"paymentSystem"_s}},
        {u"account_holder_name"_s, {u"account_holder_name"_s, u"accountHolderName"_s}},
        {u"routing_number"_s, {u"routing_number"_s, u"routingNumber"_s}},
        {u"account_number"_s, {u"account_number"_s, u"accountNumber"_s}},
        {u"iban"_s, {u"iban"_s}},
        {u"bic"_s, {u"bic"_s, u"swift"_s}},
        {u"bank_name"_s, {u"bank_name"_s, u"bankName"_s}},
        {u"has_2fa_enabled"_s, {u"has_2fa_enabled"_s, u"has2faEnabled"_s}},
        {u"biometric_enabled"_s, {u"biometric_enabled"_s, u"biometricEnabled"_s}},
        {u"notifications_login"_s, {u"notifications_login"_s}},
        {u"notifications_newsletter"_s, {u"notifications_newsletter"_s}},
        {u"supportsVisibilityPrefs"_s, {u"supportsVisibilityPrefs"_s}},
        {u"supportsNewsletterPrefs"_s, {u"supportsNewsletterPrefs"_s}},
        {u"remembered_language"_s, {u"remembered_language"_s}},
        {u"showPhone"_s, {u"showPhone"_s}},
        {u"showRavevidiSize"_s, {u"showRavevidiSize"_s}},
        {u"showRavevidiCompany"_s, {u"showRavevidiCompany"_s}},
        {u"showRavevidiEmail"_s, {u"showRavevidiEmail"_s}},
        {u"showRavevidiCountry"_s, {u"showRavevidiCountry"_s}},
        {u"paymentMethodsOrder"_s, {u"paymentMethodsOrder"_s}},
        {u"payout_schedule"_s, {u"payout_schedule"_s}},
        {u"followers_count"_s, {u"followers_count"_s}},
        {u"following_count"_s, {u"following_count"_s}},
        {u"isActive"_s, {u"isActive"_s, u"is_active"_s}},
        {u"isRavevidi"_s, {u"isRavevidi"_s, u"is_ravevidi"_s}},
        {u"createdAt"_s, {u"createdAt"_s, u"created_at"_s}},
        {u"lastLogin"_s, {u"lastLogin"_s, u"last_login"_s}},
        {u"remember_expires"_s, {u"remember_expires"_s}},
    };
    return sources;
}

// Absent, null and blank texts are no value.
template<typename Value>
bool isUsable(const Value &value)
{
    if (value.isUndefined() || value.isNull())
        return false;
    return !value.isString() || !value.toString().trimmed().isEmpty();
}

std::optional<QJsonValue> pickFrom(const QJsonObject &user, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonValue value = user.value(key);
        if (isUsable(value))
            return value;
    }
    return std::nullopt;
}

// pickFrom as the profile's own entry, else the profile's end. An entry assigned to another
// object's entry has its value copied as stored; a QJsonValue would first be turned into a
// new text and encoded again.
QJsonObject::iterator findUsable(QJsonObject &user, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QJsonObject::iterator entry = user.find(key);
        if (entry != user.end() && isUsable(entry.value()))
            return entry;
    }
    return user.end();
}

// The words of the full name: `name`, else `fullName`, as text, split at single spaces, blank
// pieces dropped.
QStringList nameWords(const QJsonObject &user)
{
    const std::optional<QJsonValue> name = pickFrom(user, {u"name"_s, u"fullName"_s});
    const QString text = name ? Json::asText(*name).value_or(QString()).trimmed() : QString();
    QStringList words;
    for (const QString &piece : text.split(u' ')) {
        if (!piece.trimmed().isEmpty())
            words << piece;
    }
    return words;
}

} // namespace

const QStringList &RavevidiAccountDataRecord::recordKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const KeySource &source : keySources())
            list << source.key;
        return list;
    }();
    return keys;
}

std::optional<QJsonValue> RavevidiAccountDataRecord::pickAny(const QJsonObject &user,
                                                             std::initializer_list<QStringView> keys)
{
    QStringList names;
    for (QStringView key : keys)
        names << key.toString();
    return pickFrom(user, names);
}

bool RavevidiAccountDataRecord::isWithheld(QStringView key)
{
    return key == u"twofa";
}

namespace {

// The positions of keySources() in the order of their keys: the order in which a QJsonObject,
// which keeps its keys sorted, holds them.
const QList<qsizetype> &sourcesInKeyOrder()
{
    static const QList<qsizetype> order = [] {
        const QList<KeySource> &sources = keySources();
        QList<qsizetype> positions(sources.size());
        std::iota(positions.begin(), positions.end(), 0);
        std::sort(positions.begin(), positions.end(),
                  [&sources](qsizetype a, qsizetype b) { return sources.at(a).key < sources.at(b).key; });
        return positions;
    }();
    return order;
}

// Every record key with a null value. A record starts as a copy of it and has its values put
// in place: inserting each key anew would encode it, search for its place and move the rest.
const QJsonObject &nullRecord()
{
    static const QJsonObject record = [] {
        QJsonObject object;
        for (const KeySource &source : keySources())
            object.insert(source.key, QJsonValue(QJsonValue::Null));
        return object;
    }();
    return record;
}

// What `key` holds when none of its aliases has a value: the names from the full name's
// words, counts 0, `isActive` true; null for the rest.
std::optional<QJsonValue> valueWithoutAlias(QStringView key, const QStringList &words)
{
    if (key == "firstname"_L1 && !words.isEmpty())
        return words.first();
    if (key == "lastname"_L1 && words.size() >= 2)
        return words.mid(1).join(u' ');
    if (key == "followers_count"_L1 || key == "following_count"_L1)
        return 0;
    if (key == "isActive"_L1)
        return true;
    return std::nullopt;
}

} // namespace

RavevidiAccountDataRecord RavevidiAccountDataRecord::fromProfile(const QJsonObject &user)
{
    const QStringList words = nameWords(user);
    const QList<KeySource> &sources = keySources();
    RavevidiAccountDataRecord record;
    // The record's keys are distinct and none of them is withheld (checked in its tests), so
    // the key list is the shared one and the map holds exactly those keys, in key order.
    record.m_order = recordKeys();
    record.m_values = nullRecord();
    // The profile's entries are only read; found through a copy that may refer to them.
    QJsonObject profile = user;
    QJsonObject::iterator slot = record.m_values.begin();
    for (const qsizetype position : sourcesInKeyOrder()) {
        const KeySource &source = sources.at(position);
        const QJsonObject::iterator found = findUsable(profile, source.aliases);
        if (found != profile.end())
            slot.value() = found.value();
        else if (const std::optional<QJsonValue> value = valueWithoutAlias(source.key, words))
            slot.value() = *value;
        ++slot;
    }
    return record;
}

std::optional<QString> RavevidiAccountDataRecord::text(QStringView key) const
{
    return Json::asText(m_values.value(key));
}

std::optional<QString> RavevidiAccountDataRecord::textEither(QStringView first, QStringView second) const
{
    const QJsonValue value = m_values.value(first);
    if (value.isUndefined() || value.isNull())
        return text(second);
    return Json::asText(value);
}

bool RavevidiAccountDataRecord::flagOn(QStringView key) const
{
    const QJsonValue value = m_values.value(key);
    return value.isDouble() && value.toDouble() == 1.0;
}

bool RavevidiAccountDataRecord::isTrue(QStringView key) const
{
    return m_values.value(key) == QJsonValue(true);
}

void RavevidiAccountDataRecord::insert(const QString &key, const QJsonValue &value)
{
    if (isWithheld(key))
        return;
    if (!m_values.contains(key))
        m_order << key;
    m_values.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
}

RavevidiAccountDataRecord RavevidiAccountDataRecord::merged(const ProfileFields &fields) const
{
    RavevidiAccountDataRecord copy = *this;
    for (const auto &[key, value] : fields)
        copy.insert(key, value);
    return copy;
}

namespace {

// One value as JSON text: written inside a one-element array, whose brackets are cut off.
QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray profileFieldsJson(const ProfileFields &fields)
{
    QByteArray text = "{";
    for (const auto &[key, value] : fields) {
        if (text.size() > 1)
            text += ',';
        text += jsonText(key) + ':' + jsonText(value);
    }
    return text + '}';
}
