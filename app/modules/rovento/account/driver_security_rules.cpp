/*
 * Turns login-history replies, the radius, account settings and password input into values and
 * texts a view can show directly. readReply builds the entries, using parseLoginTime for their
 * times; the agent text of an entry then feeds deviceLabel, deviceIcon and isAutoLogin, and its
 * time feeds formatTimestamp. For the radius, workingValue opens an edit and kmToSave closes it,
 * with the caller holding the stored value and the moved flag in between. The functions keep no
 * state of their own, and formatTimestamp and settingsMap take the current time as a parameter.
 */
#include "modules/rovento/account/driver_security_rules.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace DriverLoginHistory {

// Blank text and text that fits neither format both end as nullopt, so a caller has a single "no
// time" case to handle.
std::optional<QDateTime> parseLoginTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Strict about the shape, lenient about the fields: [{"id":1}, 5] refuses the whole reply, while
// an object with a bad loginTime or no username still becomes an entry. An empty list therefore
// means "no sign-ins" and nullopt means "unreadable".
std::optional<QList<Entry>> readReply(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // An explicit null counts like an absent `data`: an empty history, not a failure.
    const QJsonValue data = document.object().value("data"_L1);
    if (data.isUndefined() || data.isNull())
        return QList<Entry>();
    if (!data.isArray())
        return std::nullopt;
    QList<Entry> entries;
    const QJsonArray items = data.toArray();
    entries.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            return std::nullopt;
        const QJsonObject object = item.toObject();
        Entry entry;
        entry.id = object.value("id"_L1);
        entry.username = object.value("username"_L1);
        // A time that is a number or does not parse leaves loginTime empty, and formatTimestamp
        // shows that as a dash.
        const QJsonValue time = object.value("loginTime"_L1);
        if (time.isString())
            entry.loginTime = parseLoginTime(time.toString());
        // Only an absent agent gets the fallback text. A null or a number leaves userAgent empty,
        // which deviceLabel still resolves to "Unknown Device" by falling through its checks.
        const QJsonValue agent = object.value("userAgent"_L1);
        if (agent.isUndefined())
            entry.userAgent = localizedText(u"unknownDevice", u"Unknown Device"_s);
        else if (agent.isString())
            entry.userAgent = agent.toString();
        entries.append(entry);
    }
    return entries;
}

// Order decides: "PenviraRovento/1.0 (Android)" is labelled as the app because its token is tested
// before "Android". The token needs its slash here, whereas deviceIcon accepts it without one.
QString deviceLabel(const QString &userAgent)
{
    if (userAgent.contains(appProductToken.toString() + u'/'))
        return localizedText(u"roventoAppDevice", u"Penvira Rovento App"_s);
    if (userAgent.contains("iPhone"_L1))
        return u"iPhone"_s;
    if (userAgent.contains("iPad"_L1))
        return u"iPad"_s;
    if (userAgent.contains("Android"_L1))
        return localizedText(u"androidDevice", u"Android Device"_s);
    if (userAgent.contains("curl"_L1))
        return localizedText(u"apiClient", u"API Client"_s);
    return localizedText(u"unknownDevice", u"Unknown Device"_s);
}

DeviceIcon deviceIcon(const QString &userAgent)
{
    const QString agent = userAgent.toLower();
    // Phones must be tested before "mac": iPhone agents commonly contain "like Mac OS X" and would
    // otherwise get the laptop icon.
    if (agent.contains("iphone"_L1) || agent.contains("ipad"_L1) || agent.contains("android"_L1)
        || agent.contains(appProductToken.toString().toLower()))
        return DeviceIcon::phone;
    if (agent.contains("mac"_L1) || agent.contains("windows"_L1))
        return DeviceIcon::laptop;
    return DeviceIcon::desktop;
}

bool isAutoLogin(const QString &userAgent)
{
    return userAgent.contains("auto-login"_L1);
}

QString formatTimestamp(const std::optional<QDateTime> &loginTime, const QDateTime &now)
{
    if (!loginTime || !loginTime->isValid())
        return u"—"_s;
    // secsTo compares instants, so the two times may be in different zones. Divisions drop the
    // remainder: 59 s gives 0 minutes, 90 s gives 1, and 47 hours gives 1 day, whatever the
    // calendar dates are.
    const qint64 seconds = loginTime->secsTo(now);
    const qint64 minutes = seconds / 60;
    if (minutes <= 0)
        return localizedText(u"justNow", u"Just now"_s);
    if (minutes <= 59)
        return QString::number(minutes) + u' ' + localizedText(u"minutesAgo", u"minutes ago"_s);
    const qint64 hours = seconds / 3600;
    if (hours <= 23)
        return QString::number(hours) + u' ' + localizedText(u"hoursAgo", u"hours ago"_s);
    const qint64 days = seconds / 86400;
    if (days <= 6)
        return QString::number(days) + u' ' + localizedText(u"daysAgo", u"days ago"_s);
    // Reached from 7 days on, so the quotient is at least 1: 13 days gives 1 week, 29 days gives
    // 4.
    if (days <= 29)
        return QString::number(days / 7) + u' ' + localizedText(u"weeksAgo", u"weeks ago"_s);
    // The date the driver lived it: a time sent in UTC shows on its local day.
    return AppSettings::instance().formatDate(loginTime->toLocalTime());
}

} // namespace DriverLoginHistory

namespace AiRadius {

namespace {
// The last preset of each unit equals sliderMaximum for that unit (150 and 200). Change them
// together, or a preset could lie beyond the slider's end.
constexpr std::array<int, 5> radiusPresetsMiles{10, 25, 50, 100, 150};
constexpr std::array<int, 5> radiusPresetsKm{10, 25, 50, 100, 200};
} // namespace

// 50 km becomes 31.07 and starts at 31 miles. This rounding loses the exact value, which is why
// kmToSave needs the stored kilometres as well.
double workingValue(double storedKm, bool miles)
{
    return miles ? double(std::llround(storedKm * milesPerKm)) : storedKm;
}

int sliderMaximum(bool miles)
{
    return miles ? 150 : 200;
}

// Both arrays have static storage, so the returned view stays valid for the whole run.
std::span<const int> presets(bool miles)
{
    return miles ? std::span<const int>(radiusPresetsMiles) : std::span<const int>(radiusPresetsKm);
}

QString fmtRadius(double value, bool miles)
{
    // llround has no defined result for NaN or infinity, so those are shown as 0.
    const qint64 rounded = std::isfinite(value) ? std::llround(value) : 0;
    return QString::number(rounded) + (miles ? u" mi"_s : u" km"_s);
}

// With 50 km stored and 31 miles shown, an untouched value returns 50, while a moved one still at
// 31 returns 31 * 1.60934 = 49.88954. Without the moved flag, opening and saving would shift the
// radius.
double kmToSave(double working, bool miles, double storedKm, bool moved)
{
    if (!moved)
        return storedKm;
    return miles ? working * kmPerMile : working;
}

// 49.6 selects the preset 50, matching the number fmtRadius shows; 31 selects none.
bool isPresetChosen(int preset, double working)
{
    return std::isfinite(working) && std::llround(working) == preset;
}

} // namespace AiRadius

namespace DriverAccountSettings {

namespace {
// The leading 0 in both lists is the entry that freeMinutesLabel and rateLabel turn into words
// instead of a number.
constexpr std::array<int, 10> waitingFreeMinuteChoices{0, 5, 10, 15, 20, 30, 45, 60, 90, 120};
constexpr std::array<int, 10> waitingRateChoices{0, 10, 15, 20, 25, 30, 40, 50, 75, 100};
} // namespace

Json::Ordered settingsMap(bool biometricEnabled, bool twoFactorEnabled, const std::optional<QString> &twoFactorCode,
                          const QDateTime &now)
{
    Json::Ordered map;
    map.insert(u"biometricEnabled"_s, biometricEnabled);
    map.insert(u"twoFactorEnabled"_s, twoFactorEnabled);
    // The key is written in both cases, so the map has the same four keys with or without a code.
    if (twoFactorCode)
        map.insert(u"twoFactorCode"_s, *twoFactorCode);
    else
        map.insert(u"twoFactorCode"_s, nullptr);
    map.insert(u"updatedAt"_s, now.toLocalTime().toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s));
    return map;
}

std::span<const int> freeMinuteOptions()
{
    return waitingFreeMinuteChoices;
}

std::span<const int> hourlyRateOptions()
{
    return waitingRateChoices;
}

QString freeMinutesLabel(int minutes)
{
    if (minutes == 0)
        return localizedText(u"noFreeWaiting", u"No free waiting"_s);
    return QString::number(minutes) + u' ' + localizedText(u"minutes", u"Minutes"_s);
}

QString rateLabel(double dollars)
{
    if (dollars == 0)
        return localizedText(u"freeNoCharge", u"Free (no charge)"_s);
    return AppSettings::instance().formatCurrency(dollars) + u"/hour"_s;
}

} // namespace DriverAccountSettings

namespace DriverPasswordForm {

// The checks do not depend on each other, so several messages can be set at once. With both new
// fields empty only the length message appears, since the two texts are equal.
Errors validate(const QString &current, const QString &next, const QString &confirmation)
{
    Errors errors;
    if (current.isEmpty())
        errors.current = localizedText(u"currentPassword", u"Current Password"_s) + u" is required"_s;
    if (next.size() < 8)
        errors.next = localizedText(u"passwordAtLeast8Characters", u"Password must be at least 8 characters"_s);
    if (confirmation != next)
        errors.confirmation = localizedText(u"passwordsDoNotMatch", u"Passwords do not match"_s);
    return errors;
}

} // namespace DriverPasswordForm
