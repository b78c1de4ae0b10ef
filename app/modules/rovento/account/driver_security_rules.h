// The rules of the driver's account and security sheet that need no view: the login history as
// `GET /api/driver/{id}/login-history` sends it and what its sheet makes of each sign-in, the
// AI suggestion radius in the driver's unit, and the account settings map the biometric switch
// sends.
//
// The driver's device rule differs from the merchant's: case-sensitive, it knows phones,
// tablets, this application and command-line clients but no desktop system or browser; the
// icon looks at the lower-cased agent. Relative times go on to weeks and then to a date.
#pragma once

#include "core/json/ordered_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace DriverLoginHistory {

// How this application's own HTTP client names itself in a user agent ("PenviraRovento/1.0").
inline constexpr QStringView appProductToken = u"PenviraRovento";

struct Entry {
    QJsonValue id;                        // as received
    QJsonValue username;                  // as received
    std::optional<QDateTime> loginTime;   // none: missing, not text or not a date-time
    QString userAgent;                    // "Unknown Device" when missing; empty when not text
};

// The entries of a 200 answer's body, in reply order (`data` absent: none). Nothing when the
// body is not a JSON object, `data` is not an array or one of its entries is not an object.
std::optional<QList<Entry>> readReply(const QByteArray &body);

// ISO 8601; a time without a zone is local, one with a zone keeps it.
std::optional<QDateTime> parseLoginTime(const QString &text);

// The first rule that holds on the agent as written: this application, "iPhone", "iPad",
// "Android" ("Android Device"), "curl" ("API Client"); else "Unknown Device".
QString deviceLabel(const QString &userAgent);

enum class DeviceIcon { phone, laptop, desktop };
// On the lower-cased agent: a phone for "iphone", "ipad", "android" or this application, a
// laptop for "mac" or "windows", else a desktop computer.
DeviceIcon deviceIcon(const QString &userAgent);

// The agent of an automatic sign-in holds "auto-login" (case-sensitive).
bool isAutoLogin(const QString &userAgent);

// How long ago, counted from `now`: "Just now" under a minute (and for any time ahead), whole
// minutes to 59, hours to 23, days to 6, weeks to 29 days, then the local date in the driver's
// date format. No singular forms. "—" for a time that could not be read.
QString formatTimestamp(const std::optional<QDateTime> &loginTime, const QDateTime &now);

} // namespace DriverLoginHistory

namespace AiRadius {

inline constexpr double kmPerMile = 1.60934;
inline constexpr double milesPerKm = 0.621371;

// The selector's start: in miles the stored kilometres converted and rounded, in kilometres
// the stored value as it is.
double workingValue(double storedKm, bool miles);
// The slider runs from 1 to this in steps of one unit.
int sliderMaximum(bool miles);
std::span<const int> presets(bool miles);
// The value rounded, with " mi" or " km".
QString fmtRadius(double value, bool miles);
// What Save stores: the stored kilometres while the driver has not moved the value (so a
// radius beyond the slider's end, or one saved in the other unit, stays as it was), else the
// working value in kilometres.
double kmToSave(double working, bool miles, double storedKm, bool moved);
// A preset is drawn as the primary button when it equals the rounded working value.
bool isPresetChosen(int preset, double working);

} // namespace AiRadius

namespace DriverAccountSettings {

// `biometricEnabled`, `twoFactorEnabled`, `twoFactorCode` (null when none), `updatedAt` (the
// local time without a zone, with milliseconds), in this order.
Json::Ordered settingsMap(bool biometricEnabled, bool twoFactorEnabled, const std::optional<QString> &twoFactorCode,
                          const QDateTime &now);

// The free waiting minutes and hourly rates the selectors offer, in order.
std::span<const int> freeMinuteOptions();
std::span<const int> hourlyRateOptions();
// "No free waiting" for 0, else n + " " + "Minutes".
QString freeMinutesLabel(int minutes);
// "Free (no charge)" for 0, else the amount in the driver's currency + "/hour".
QString rateLabel(double dollars);

} // namespace DriverAccountSettings

namespace DriverPasswordForm {

// The password sheet's messages, each under its field; all of them at once. Only the length
// (in UTF-16 code units) and the confirmation are checked here: the backend judges the rest.
struct Errors {
    std::optional<QString> current;
    std::optional<QString> next;
    std::optional<QString> confirmation;
    bool passes() const { return !current && !next && !confirmation; }
};
Errors validate(const QString &current, const QString &next, const QString &confirmation);

} // namespace DriverPasswordForm
