// The odometer log's rules as pure functions: month keys, the CO₂ conversion, the cache and
// answer formats, the texts of the tile and of a month row, and the certificate's figures.
//
// Readings are kilometres everywhere; miles exist only between a field and the driver's eyes.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Month key ("YYYY-MM") to {`startKm`, `endKm`}.
using MileageEntries = QMap<QString, QJsonObject>;

namespace MileageRules {

inline constexpr double milesPerKm = 0.621371;

// 0.085 L of diesel per km, 2.31 kg of CO₂ per litre, multiplied in that order.
double co2ForKm(double km);

// --- month keys ---
// The year as a plain number, "-", the month with two digits.
QString monthKey(const QDate &date);
// The month of `today` and the 11 before it, current first (the year steps back across January).
QStringList last12MonthKeys(const QDate &today);
// "March 2025" for "2025-03" in the current language; any other key unchanged.
QString formatMonth(const QString &key);

// --- one reading pair ---
struct Reading {
    double startKm = 0;
    double endKm = 0;
    bool operator==(const Reading &) const = default;
};
// Both numbers of a stored pair; nothing when either is missing, no JSON number or not finite.
std::optional<Reading> readingOf(const QJsonObject &entry);
QJsonObject entryOf(double startKm, double endKm);
// end − start, raised to 0 when negative (a pair that reads nothing counts nothing).
double distanceKm(const QJsonObject &entry);

// --- the preference `rovento_mileage_entries` ---
// The map, or nothing when the text is no JSON object or any value lacks a numeric pair.
std::optional<MileageEntries> entriesFromCache(const QString &text);
// The whole map as JSON, every reading with a fractional part (125000 is written 125000.0).
QString cacheText(const MileageEntries &entries);

// --- the backend's list ---
// The `entries` of a GET answer (already judged 200 with `success` true), in list order, a later
// month replacing an earlier one. Nothing, with `why` set, when `entries` is no list, an element
// is no object, a `month_key` no text or a reading (number or numeric text) does not parse.
std::optional<MileageEntries> entriesFromAnswer(const QJsonObject &answer, QString *why = nullptr);

// --- months waiting for the backend (the preference `rovento_mileage_pending`) ---
enum class PendingSend { save, remove };
using PendingMonths = QMap<QString, PendingSend>;
// Unknown actions and anything unreadable are left out.
PendingMonths pendingFromText(const QString &text);
QString pendingText(const PendingMonths &pending);
// The server's map with what has not reached the server yet laid over it: a pending save keeps
// the local pair, a pending removal keeps the month away.
MileageEntries withPending(MileageEntries server, const MileageEntries &local, const PendingMonths &pending);

// --- the account page's tile ---
// CO₂ of every positive month distance, all months (not only the last 12).
double totalCo2(const MileageEntries &entries);
// "353.4 kg CO₂": one decimal, a point, no grouping.
QString tileTitle(double kilograms);

// --- the sheet ---
// CO₂ over those of `keys` that have a pair.
double co2OfMonths(const MileageEntries &entries, const QStringList &keys);
// "125000 → 126800 km  ·  1800.0 km  ·  353.4 kg CO₂" in the display unit.
QString summaryLine(const QJsonObject &entry, bool useMiles);
// A reading as a field shows it in the display unit: its decimals (at most two), none when whole.
QString fieldText(double km, bool useMiles);
// A field's text read as a number: "," taken as ".", nothing when it does not read ("1.234,5").
std::optional<double> parseField(const QString &text);

// --- the certificate ---
struct CertificateMonth {
    QString key;
    double startKm = 0;
    double endKm = 0;
    double distanceKm = 0;
    double co2Kg = 0;
};
struct CertificateFigures {
    QList<CertificateMonth> months;   // oldest first
    double totalDistanceKm = 0;
    double totalCo2Kg = 0;
    double co2SavedKg = 0;   // 30 % of the emissions: empty trips the service avoids
    double treesPerYear = 0;   // 21 kg taken up by one tree in a year
};
// The months of `last12` (current first) that have a pair, oldest first, with their sums.
CertificateFigures certificateFigures(const MileageEntries &entries, const QStringList &last12);
// "CO2-Zertifikat_Rovento_<first>_<last>.pdf", the same in every language.
QString certificateFileName(const CertificateFigures &figures);
// "14.03.2025".
QString issueDateText(const QDate &date);

} // namespace MileageRules
