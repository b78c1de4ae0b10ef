// The driver's waiting settings: how many minutes of waiting at a stop are free and what an
// hour costs after that. `GET /api/rovento/driver/:driverId/waiting-settings` answers them at
// the top level of its object (`success`, `waiting_free_minutes`, `waiting_rate_per_hour`);
// the account settings write them back with `PUT` on the same path.
//
// The free minutes must be a JSON integer (20, not 20.5, "20" or 20.0 written as a real) and the
// rate a JSON number; null or a missing key reads as the default. A value of the wrong kind is
// a fault that stops the reading there: the minutes are read before the rate, so a bad rate
// keeps the minutes just read. Minutes are held within 0 ... `maxFreeMinutes` and the rate
// within 0 ... `maxRatePerHour`, so the charge never runs backwards, overflows or turns infinite.
#pragma once

#include "core/json/ordered_json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class WaitingSettingsRecord {
public:
    static constexpr int defaultFreeMinutes = 15;
    static constexpr double defaultRatePerHour = 25.0;
    // A week: far beyond any stop, and its seconds fit an int many times over.
    static constexpr int maxFreeMinutes = 7 * 24 * 60;
    // Far beyond any hourly rate; keeps a charge of any waiting finite.
    static constexpr double maxRatePerHour = 1'000'000.0;

    // Where a reading stopped: nothing, at the minutes (neither value taken) or at the rate
    // (the minutes taken).
    enum class Fault { none, freeMinutes, ratePerHour };

    bool success = false;
    std::optional<int> freeMinutes;         // set when read (the default when absent)
    std::optional<double> ratePerHour;      // set when read (the default when absent)
    Fault fault = Fault::none;
    QString faultText;                      // for the console; names the key, never the value

    // The answer's object as the stop timers read it.
    static WaitingSettingsRecord fromJson(const QJsonObject &body);
    // The body the account settings send: the two keys in this order.
    static Json::Ordered toJson(int freeMinutes, double ratePerHour);

    // A minutes value held within 0 ... `maxFreeMinutes`.
    static int clampedMinutes(qint64 minutes);
    static double clampedRate(double ratePerHour);
};
