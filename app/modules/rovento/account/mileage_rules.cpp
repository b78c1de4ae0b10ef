/*
 * Converts monthly readings between the in-memory map, the cache text, the waiting marks and the
 * backend's answer, and derives distances, CO₂ and display texts from them. Figures follow one
 * path: readingOf checks an entry, distanceKm subtracts, co2ForKm multiplies, and the totals add
 * up the results. Calculations stay in kilometres; miles enter only when summaryLine and fieldText
 * produce text. The functions hold no changing state, so the results depend on the arguments and,
 * for month names, on the localized texts.
 */
#include "modules/rovento/account/mileage_rules.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Seventeen significant digits let a double be read back exactly. Whole numbers gain ".0", so 1200
// becomes "1200.0", while "1e+20" is left alone because it has an exponent. JSON has no NaN or
// infinity, hence the "0.0".
QString mileageNumberText(double value)
{
    if (!std::isfinite(value))
        return u"0.0"_s;
    QString text = QString::number(value, 'g', 17);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_s;
    return text;
}

// A key as a JSON string literal, quotes and escapes included.
QString mileageJsonString(const QString &text)
{
    // Qt writes the one-element array ["2024-05"], and cutting the outer brackets leaves the
    // quoted, escaped text.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString mileageOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString mileageWhole(double value)
{
    return QString::number(value, 'f', 0);
}

} // namespace

namespace MileageRules {

// Linear in the distance: 100 km gives 100 * 0.085 * 2.31 = 19.635 kg.
double co2ForKm(double km)
{
    return km * 0.085 * 2.31;
}

// The month is padded to two digits, as in "2024-05", so four-digit years sort as text in calendar
// order.
QString monthKey(const QDate &date)
{
    return QString::number(date.year()) + u'-' + QString::number(date.month()).rightJustified(2, u'0');
}

// Newest first: a day in May 2024 gives "2024-05" down to "2023-06". certificateFigures relies on
// this order.
QStringList last12MonthKeys(const QDate &today)
{
    QStringList keys;
    const QDate first(today.year(), today.month(), 1);
    for (int i = 0; i < 12; ++i)
        keys << monthKey(first.addMonths(-i));
    return keys;
}

// "2024-05" becomes "May 2024" in English. A key without exactly two parts, or with a month
// outside 1 to 12, comes back unchanged, so an odd key is still displayed. The year part is not
// checked.
QString formatMonth(const QString &key)
{
    static const std::array<std::pair<QStringView, QStringView>, 12> names{{
        {u"january", u"January"},   {u"february", u"February"}, {u"march", u"March"},
        {u"april", u"April"},       {u"may", u"May"},           {u"june", u"June"},
        {u"july", u"July"},         {u"august", u"August"},     {u"september", u"September"},
        {u"october", u"October"},   {u"november", u"November"}, {u"december", u"December"},
    }};
    const QStringList parts = key.split(u'-');
    if (parts.size() != 2)
        return key;
    bool ok = false;
    const int month = parts.at(1).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return key;
    const auto &[name, english] = names.at(std::size_t(month - 1));
    return localizedText(name, english.toString()) + u' ' + parts.at(0);
}

// The common gate for entries: both fields must be JSON numbers, so the text "1200" is refused.
// The order of start and end is not checked here; distanceKm deals with that.
std::optional<Reading> readingOf(const QJsonObject &entry)
{
    const QJsonValue start = entry.value(u"startKm");
    const QJsonValue end = entry.value(u"endKm");
    if (!start.isDouble() || !end.isDouble() || !std::isfinite(start.toDouble()) || !std::isfinite(end.toDouble()))
        return std::nullopt;
    return Reading{start.toDouble(), end.toDouble()};
}

// Gives entries exactly these two fields, which lets two entries with the same readings compare
// equal.
QJsonObject entryOf(double startKm, double endKm)
{
    return {{u"startKm"_s, startKm}, {u"endKm"_s, endKm}};
}

// An end below the start, such as 1200 to 1000, counts as 0, so one reversed month cannot reduce a
// total.
double distanceKm(const QJsonObject &entry)
{
    const std::optional<Reading> reading = readingOf(entry);
    if (!reading)
        return 0;
    return std::max(reading->endKm - reading->startKm, 0.0);
}

// One bad entry rejects the whole text, so a damaged cache is never partly shown. An empty object
// is valid and gives an empty map, unlike nullopt.
std::optional<MileageEntries> entriesFromCache(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    MileageEntries entries;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<Reading> reading = readingOf(it.value().toObject());
        if (!it.value().isObject() || !reading)
            return std::nullopt;
        entries.insert(it.key(), entryOf(reading->startKm, reading->endKm));
    }
    return entries;
}

// Assembled by hand to keep mileageNumberText's form and startKm before endKm; QJsonObject would
// sort the keys. One month reads {"2024-05":{"startKm":1000.0,"endKm":1200.0}}.
QString cacheText(const MileageEntries &entries)
{
    QStringList members;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const Reading reading = readingOf(it.value()).value_or(Reading{});
        members << mileageJsonString(it.key()) + u":{\"startKm\":"_s + mileageNumberText(reading.startKm)
                       + u",\"endKm\":"_s + mileageNumberText(reading.endKm) + u'}';
    }
    return u'{' + members.join(u',') + u'}';
}

// All or nothing: the first bad element refuses the answer, so the caller keeps its local map
// instead of a shortened list. `why` may be null.
std::optional<MileageEntries> entriesFromAnswer(const QJsonObject &answer, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<MileageEntries> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QJsonValue list = answer.value(u"entries");
    if (!list.isArray())
        return refuse(u"entries is not a list"_s);
    MileageEntries entries;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            return refuse(u"an entry is not an object"_s);
        const QJsonObject object = element.toObject();
        const QJsonValue key = object.value(u"month_key");
        if (!key.isString())
            return refuse(u"month_key is not text"_s);
        const std::optional<double> start = Json::asNumber(object.value(u"start_km"));
        const std::optional<double> end = Json::asNumber(object.value(u"end_km"));
        if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end))
            return refuse(u"a reading does not parse"_s);
        // Renames the backend's start_km and end_km to the map's field names. If a month occurs
        // twice, the later element wins.
        entries.insert(key.toString(), entryOf(*start, *end));
    }
    return entries;
}

// More forgiving than the cache: unreadable text gives no marks, and an unknown action skips just
// that month.
PendingMonths pendingFromText(const QString &text)
{
    PendingMonths pending;
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value() == u"save"_s)
            pending.insert(it.key(), PendingSend::save);
        else if (it.value() == u"delete"_s)
            pending.insert(it.key(), PendingSend::remove);
    }
    return pending;
}

// The inverse of pendingFromText. The stored words must match the ones read there, and a removal
// is written as "delete".
QString pendingText(const PendingMonths &pending)
{
    QJsonObject object;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        object.insert(it.key(), it.value() == PendingSend::save ? u"save"_s : u"delete"_s);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Starts from the server's list and changes only marked months: a removal drops the month, a save
// puts the local reading over it. A save mark without a local reading leaves the server's value,
// and unmarked local months are not carried over.
MileageEntries withPending(MileageEntries server, const MileageEntries &local, const PendingMonths &pending)
{
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (it.value() == PendingSend::remove)
            server.remove(it.key());
        else if (local.contains(it.key()))
            server.insert(it.key(), local.value(it.key()));
    }
    return server;
}

double totalCo2(const MileageEntries &entries)
{
    double sum = 0;
    for (const QJsonObject &entry : entries)
        sum += co2ForKm(distanceKm(entry));
    return sum;
}

QString tileTitle(double kilograms)
{
    return mileageOneDecimal(kilograms) + u" kg CO₂"_s;
}

// Months without an entry are skipped. A key listed twice would be counted twice.
double co2OfMonths(const MileageEntries &entries, const QStringList &keys)
{
    double sum = 0;
    for (const QString &key : keys) {
        if (entries.contains(key))
            sum += co2ForKm(distanceKm(entries.value(key)));
    }
    return sum;
}

// CO₂ is computed from the kilometres before the unit factor applies, so it is the same in both
// units. Readings and distance are rounded separately: 1000.4 to 1200.6 km shows 1000 → 1201
// beside 200.2 km.
QString summaryLine(const QJsonObject &entry, bool useMiles)
{
    const Reading reading = readingOf(entry).value_or(Reading{});
    const double factor = useMiles ? milesPerKm : 1.0;
    const QString unit = useMiles ? u"mi"_s : u"km"_s;
    const double distance = distanceKm(entry);
    return mileageWhole(reading.startKm * factor) + u" → "_s + mileageWhole(reading.endKm * factor) + u' ' + unit
           + u"  ·  "_s + mileageOneDecimal(distance * factor) + u' ' + unit + u"  ·  "_s
           + mileageOneDecimal(co2ForKm(distance)) + u" kg CO₂"_s;
}

QString fieldText(double km, bool useMiles)
{
    QString text = QString::number(useMiles ? km * milesPerKm : km, 'f', 2);
    // Trims "12.50" to "12.5" and "100.00" to "100."; the loop stops at the point, so the zeros of
    // 100 survive. The point itself goes next.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A tiny negative such as -0.001 rounds to "-0.00" and would be left as "-0".
    return text == u"-0"_s ? u"0"_s : text;
}

// Accepts "12,5" as well as "12.5", but "1.234,5" turns into "1.234.5" and fails. Negative numbers
// pass, and the value stays in the unit typed, so converting miles is up to the caller.
std::optional<double> parseField(const QString &text)
{
    QString normalized = text.trimmed();
    normalized.replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Walks the newest-first keys backwards, so the months come out oldest first. With 200 km in
// total, CO₂ is 39.27 kg, the saved share 39.27 * 0.3 = 11.781 kg and treesPerYear 11.781 / 21 =
// 0.561.
CertificateFigures certificateFigures(const MileageEntries &entries, const QStringList &last12)
{
    CertificateFigures figures;
    for (auto it = last12.crbegin(); it != last12.crend(); ++it) {
        if (!entries.contains(*it))
            continue;
        const QJsonObject entry = entries.value(*it);
        const Reading reading = readingOf(entry).value_or(Reading{});
        CertificateMonth month{*it, reading.startKm, reading.endKm, distanceKm(entry), 0};
        month.co2Kg = co2ForKm(month.distanceKm);
        figures.totalDistanceKm += month.distanceKm;
        figures.totalCo2Kg += month.co2Kg;
        figures.months << month;
    }
    figures.co2SavedKg = figures.totalCo2Kg * 0.3;
    figures.treesPerYear = figures.co2SavedKg / 21.0;
    return figures;
}

// Takes the first and last month as the period, which depends on the oldest-first order. A single
// month appears twice, as in "CO2-Zertifikat_Rovento_2024-05_2024-05.pdf".
QString certificateFileName(const CertificateFigures &figures)
{
    if (figures.months.isEmpty())
        return QString();
    return u"CO2-Zertifikat_Rovento_"_s + figures.months.constFirst().key + u'_' + figures.months.constLast().key
           + u".pdf"_s;
}

QString issueDateText(const QDate &date)
{
    return date.toString(u"dd.MM.yyyy"_s);
}

} // namespace MileageRules
