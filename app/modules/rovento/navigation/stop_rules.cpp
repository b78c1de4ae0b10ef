/*
 * Turns seconds, scan times and an order map into the texts, flags and numbers that a stop's cards
 * draw. The functions keep nothing between calls, so a caller passes the current elapsed seconds
 * each time and gets a complete face back. The free time goes through one minutes-to-seconds
 * helper, which keeps the charge, the two notices and the waiting card on the same boundary. The
 * section plan reads loosely typed JSON, falling back step by step until the card has a target
 * name and one weight per section.
 */
#include "modules/rovento/navigation/stop_rules.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>
#include <QVariant>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the warning notice and the card's "expiring soon" flag, so both begin at the same
// second.
constexpr qint64 stopWarningLeadSeconds = 300;

// Negative minutes count as no free time. The product is widened to 64 bits before multiplying, so
// a large minute count cannot overflow an int.
qint64 stopFreeSeconds(int freeMinutes)
{
    return qint64(std::max(0, freeMinutes)) * 60;
}

// The width of 2 is a minimum: 7 gives "07", while 100 hours would still print in full as "100".
QString twoDigitStopPart(qint64 value)
{
    return u"%1"_s.arg(value, 2, 10, QLatin1Char('0'));
}

// A section map of the list, or nothing for any other value.
std::optional<StopRules::VehicleSection> sectionOfValue(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    StopRules::VehicleSection section;
    section.name = map.value("name"_L1).toString();
    const QJsonValue share = map.value("percentage"_L1);
    // The share is clamped before rounding, so the result fits the integer whatever number the
    // order holds. A missing or non-numeric share stays unset, which lets the plan give that
    // section an even share instead.
    if (share.isDouble() && std::isfinite(share.toDouble()))
        section.percentage = qint64(std::llround(std::clamp(share.toDouble(), -1e9, 1e9)));
    return section;
}

// `section_index`: a whole number, else text spelling a decimal integer; nothing otherwise.
std::optional<qint64> sectionIndexOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only whole numbers pass: 2.0 gives 2, 2.5 gives nothing. The magnitude limit keeps the
        // cast to an integer within range.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 1e9)
            return qint64(number);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        // Base 10 is explicit, and the whole trimmed text must be the number: " 2 " gives 2, while
        // "2.0" or "2nd" gives nothing.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok && std::abs(parsed) < 1'000'000'000)
            return parsed;
    }
    return std::nullopt;
}

} // namespace

QString StopRules::_formatWaitingTime(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    // Once a larger unit shows, the smaller ones stay even at zero: 3600 s reads "1h 0m 0s" and
    // 3725 s reads "1h 2m 5s".
    if (hours >= 1)
        return u"%1h %2m %3s"_s.arg(hours).arg(minutes).arg(secs);
    if (minutes >= 1)
        return u"%1m %2s"_s.arg(minutes).arg(secs);
    return u"%1s"_s.arg(secs);
}

QString StopRules::_formatClock(const std::optional<QDateTime> &time)
{
    // An unset time and an invalid one both give the dashes, so a failed date parse never prints
    // as an empty clock.
    if (!time || !time->isValid())
        return u"--:--"_s;
    return time->toLocalTime().toString(u"HH:mm"_s);
}

QString StopRules::loadingClockText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    if (hours < 1)
        return twoDigitStopPart(minutes) + u':' + twoDigitStopPart(secs);
    return twoDigitStopPart(hours) + u':' + twoDigitStopPart(minutes) + u':' + twoDigitStopPart(secs);
}

double StopRules::waitingCharge(qint64 elapsedSeconds, int freeMinutes, double ratePerHour)
{
    const qint64 free = stopFreeSeconds(freeMinutes);
    // This early return also keeps the difference below from going negative. With 15 free minutes,
    // a rate of 40 and 1800 s elapsed, 900 s are chargeable: 900 / 3600 × 40 = 10.
    if (elapsedSeconds <= free)
        return 0.0;
    return (double(elapsedSeconds - free) / 3600.0) * ratePerHour;
}

bool StopRules::waitingWarningDue(qint64 elapsedSeconds, int freeMinutes)
{
    const qint64 free = stopFreeSeconds(freeMinutes);
    // The window is half open, so it ends on the second where the expiry notice begins. For 15
    // free minutes it covers 600 to 899 s; for 5 or fewer its lower end is at or below 0, so it is
    // open from the start.
    return elapsedSeconds >= free - stopWarningLeadSeconds && elapsedSeconds < free;
}

bool StopRules::waitingExpiryDue(qint64 elapsedSeconds, int freeMinutes)
{
    return elapsedSeconds >= stopFreeSeconds(freeMinutes);
}

StopRules::StatusCardFace StopRules::statusCardFace(const QString &scanPhase, const std::optional<QDateTime> &checkIn,
                                                    const std::optional<QDateTime> &checkOut)
{
    StatusCardFace face;
    // Any phase other than the exact text "loading" gets the check-in wording, an unknown one
    // included.
    face.loading = scanPhase == "loading"_L1;
    face.title = face.loading ? u"Next step: Scan check-out"_s : u"Next step: Scan check-in"_s;
    face.line = face.loading ? u"Timer is running."_s : u"The timer starts after this."_s;
    face.checkInText = u"Check-in "_s + _formatClock(checkIn);
    face.checkOutText = u"Check-out "_s + _formatClock(checkOut);
    return face;
}

// Builds the card from one remaining figure, which decides the side. `charges` comes from the
// caller and is not recomputed, so it must belong to the same elapsed time. With 15 free minutes,
// 600 s elapsed leaves 300 s: "5m 0s" and expiring soon. At 1000 s the remainder is -100, so the
// right half reads "+1m 40s".
StopRules::WaitingCardFace StopRules::waitingCardFace(int freeMinutes, double ratePerHour, qint64 elapsedSeconds,
                                                      double charges)
{
    WaitingCardFace face;
    const qint64 free = stopFreeSeconds(freeMinutes);
    const qint64 elapsed = std::max<qint64>(0, elapsedSeconds);
    const qint64 remaining = free - elapsed;
    // Zero remaining already counts as expired, matching the expiry notice. At that exact second
    // the right half reads "+0s", and a charge of 0 leaves the pill unset.
    face.expired = remaining <= 0;
    const AppSettings &settings = AppSettings::instance();
    if (face.expired) {
        face.title = localizedText(u"waitingCharges", u"Waiting Charges"_s);
        face.subtitle = settings.formatCurrency(ratePerHour) + u" / hr"_s;
        if (charges > 0)
            face.chargePill = u"+"_s + settings.formatCurrency(charges);
        face.rightText = u"+"_s + _formatWaitingTime(elapsed - free);
        face.rightLabel = localizedText(u"chargeable", u"Chargeable"_s);
    } else {
        face.title = localizedText(u"freeWaiting", u"Free Waiting"_s);
        face.subtitle = QString::number(freeMinutes) + u" min free"_s;
        face.rightText = _formatWaitingTime(remaining);
        face.rightLabel = localizedText(u"freeRemaining", u"Free Remaining"_s);
        face.expiringSoon = remaining <= stopWarningLeadSeconds;
        if (face.expiringSoon)
            face.expiringSoonText = localizedText(u"freeTimeExpiringSoon", u"Free time expiring soon!"_s);
    }
    face.elapsedText = _formatWaitingTime(elapsed);
    face.elapsedLabel = localizedText(u"timeElapsed", u"Time Elapsed"_s);
    // The test prevents a division by zero without free time. The clamp holds the bar at full once
    // the free time has been passed.
    face.progress = free > 0 ? std::clamp(double(elapsed) / double(free), 0.0, 1.0) : 0.0;
    return face;
}

QList<StopRules::VehicleSection> StopRules::defaultVehicleSections()
{
    return {{u"Front"_s, 33}, {u"Middle"_s, 34}, {localizedText(u"back", u"Back"_s), 33}};
}

// Resolves in a fixed order: sections first, then the target's name, which may come from those
// sections, then one weight per section. Moving the name or the weights ahead of the default
// sections would make them work on an empty list.
StopRules::VehicleSectionPlan StopRules::vehicleSectionPlan(const QJsonObject &order)
{
    VehicleSectionPlan plan;
    const QJsonValue index = order.value("section_index"_L1);
    const QJsonValue listed = order.value("vehicle_sections"_L1);
    // A null counts as absent, so an order carrying both keys as null shows no card.
    const bool hasIndex = !index.isUndefined() && !index.isNull();
    const bool hasList = !listed.isUndefined() && !listed.isNull();
    if (!hasIndex && !hasList)
        return plan;
    plan.shown = true;

    if (listed.isArray()) {
        for (const QJsonValue &value : listed.toArray()) {
            // In a real array, entries that are not objects are skipped and the rest are kept. The
            // text form below is stricter.
            if (const auto section = sectionOfValue(value))
                plan.sections << *section;
        }
    } else if (listed.isString()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(listed.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            plan.parseError = error.errorString();
        } else if (document.isArray()) {
            QList<VehicleSection> read;
            for (const QJsonValue &value : document.array()) {
                const auto section = sectionOfValue(value);
                if (!section) {
                    plan.parseError = u"a section is not an object"_s;
                    // One bad entry discards the whole text list, including sections already read,
                    // so the plan never shows part of it.
                    read.clear();
                    break;
                }
                read << *section;
            }
            plan.sections = read;
        }
    }
    // The defaults need an index. An order with only an unreadable or empty list keeps no
    // sections, though its card is still marked as shown.
    if (plan.sections.isEmpty() && hasIndex)
        plan.sections = defaultVehicleSections();

    // An index that cannot be read falls back to the first section.
    plan.targetIndex = sectionIndexOf(index).value_or(0);
    const QString givenName = order.value("section_name"_L1).toString();
    if (!givenName.isEmpty()) {
        plan.targetName = givenName;
    } else if (plan.targetIndex >= 0 && plan.targetIndex < plan.sections.size()
               && !plan.sections.at(plan.targetIndex).name.isEmpty()) {
        plan.targetName = plan.sections.at(plan.targetIndex).name;
    } else {
        // The index counts from 0 and the label from 1: index 5 in a list of three gives "Section
        // 6". A listed section with an empty name also ends up here.
        plan.targetName = u"Section "_s + QString::number(plan.targetIndex + 1);
    }

    // Integer division gives three sections 33 each. The empty check avoids dividing by zero, and
    // with more than 100 sections the share becomes 0, which the clamp below raises to 1.
    const int even = plan.sections.isEmpty() ? 0 : int(100 / plan.sections.size());
    for (const VehicleSection &section : std::as_const(plan.sections))
        plan.cellWeights << int(std::clamp<qint64>(section.percentage.value_or(even), 1, 1'000'000));
    return plan;
}
