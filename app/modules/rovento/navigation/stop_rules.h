// The rules of a stop's clocks and cards: the duration and clock texts, the waiting charge and
// its two notices, and what the status, waiting and section cards show. Pure functions of the
// state's fields, so the cards, the layout's waiting pill and the console lines agree.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace StopRules {

// --- times ---------------------------------------------------------------------------------------
// "1h 2m 5s", "1m 5s", "7s", "0s": no leading zeros; negative counts read as 0.
QString _formatWaitingTime(qint64 seconds);
// The scan's local clock time "HH:mm" on the 24-hour clock; "--:--" without a scan.
QString _formatClock(const std::optional<QDateTime> &time);
// The loading card's running time: "mm:ss" below an hour, else "hh:mm:ss" (00:00, 59:59,
// 01:00:00).
QString loadingClockText(qint64 seconds);

// --- the waiting charge -------------------------------------------------------------------------
// Nothing up to and at the free time; then (elapsed − free) / 3600 × rate, unrounded, so it
// grows every second.
double waitingCharge(qint64 elapsedSeconds, int freeMinutes, double ratePerHour);
// The 5-minute warning is due within the last 300 s of the free time (at once for 5 free
// minutes or fewer; never without free time), the expiry notice from the free time on.
bool waitingWarningDue(qint64 elapsedSeconds, int freeMinutes);
bool waitingExpiryDue(qint64 elapsedSeconds, int freeMinutes);

// --- the scan-phase status card -----------------------------------------------------------------
struct StatusCardFace {
    bool loading = false;   // between check-in and check-out: green, else orange
    QString title;          // "Next step: Scan check-out" / "Next step: Scan check-in"
    QString line;           // "Timer is running." / "The timer starts after this."
    QString checkInText;    // "Check-in " + clock
    QString checkOutText;   // "Check-out " + clock
};
StatusCardFace statusCardFace(const QString &scanPhase, const std::optional<QDateTime> &checkIn,
                              const std::optional<QDateTime> &checkOut);

// --- the waiting-time card ----------------------------------------------------------------------
struct WaitingCardFace {
    bool expired = false;           // red side: the free time is used up (also with none)
    QString title;                  // "Waiting Charges" / "Free Waiting"
    QString subtitle;               // rate + " / hr" / minutes + " min free"
    std::optional<QString> chargePill;   // "+$1.23" while expired with charges above 0
    QString elapsedText;            // left half
    QString elapsedLabel;           // "Time Elapsed"
    QString rightText;              // "+" chargeable time, or the free time left
    QString rightLabel;             // "Chargeable" / "Free Remaining"
    double progress = 0;            // elapsed ÷ free within 0 ... 1 (0 without free time)
    bool expiringSoon = false;      // 300 s or less of free time left
    QString expiringSoonText;       // "Free time expiring soon!"

    bool operator==(const WaitingCardFace &) const = default;
};
WaitingCardFace waitingCardFace(int freeMinutes, double ratePerHour, qint64 elapsedSeconds, double charges);

// --- the vehicle section card -------------------------------------------------------------------
struct VehicleSection {
    QString name;
    std::optional<qint64> percentage;
};
struct VehicleSectionPlan {
    bool shown = false;             // the order says something about sections
    QList<VehicleSection> sections; // front to back (the three defaults when none are listed)
    qint64 targetIndex = 0;         // from 0; may lie outside the list
    QString targetName;
    QList<int> cellWeights;         // one per section: its share, at least 1
    QString parseError;             // a `vehicle_sections` text that did not read as a list of maps
};
// `section_index`, `section_name` and `vehicle_sections` of an order map.
VehicleSectionPlan vehicleSectionPlan(const QJsonObject &order);
// The three sections of a vehicle whose order names a section but lists none.
QList<VehicleSection> defaultVehicleSections();

} // namespace StopRules
