// The stop workflow's readers of outside answers. Every reader below is a function of the
// answer's bytes that registers itself with `StopFuzzRegistration`; each input goes through
// all of them. Add a reader as a new function with its registration at the end of the file.
//
// Waiting settings: any object reads without a crash, a reading that stopped at the minutes
// took neither value and one that stopped at the rate kept the minutes; the minutes stay
// within 0 ... a week and the rate is never negative, so the charge of any count of seconds
// is finite and never below 0 and the notices are due by their thresholds.
#include "fuzz_support.h"

#include "modules/rovento/navigation/stop_rules.h"
#include "modules/rovento/records/waiting_settings_record.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QList>
#include <cmath>

namespace {

using StopFuzzReader = void (*)(const QByteArray &bytes);

QList<StopFuzzReader> &stopFuzzReaders()
{
    static QList<StopFuzzReader> readers;
    return readers;
}

struct StopFuzzRegistration {
    explicit StopFuzzRegistration(StopFuzzReader reader) { stopFuzzReaders().append(reader); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (StopFuzzReader reader : std::as_const(stopFuzzReaders()))
        reader(bytes);
    return 0;
}

namespace {

void fuzzWaitingSettings(const QByteArray &bytes)
{
    const QJsonObject body = QJsonDocument::fromJson(bytes).object();
    const WaitingSettingsRecord settings = WaitingSettingsRecord::fromJson(body);
    switch (settings.fault) {
    case WaitingSettingsRecord::Fault::freeMinutes:
        FUZZ_CHECK(!settings.freeMinutes && !settings.ratePerHour);
        break;
    case WaitingSettingsRecord::Fault::ratePerHour:
        FUZZ_CHECK(settings.freeMinutes && !settings.ratePerHour);
        break;
    case WaitingSettingsRecord::Fault::none:
        FUZZ_CHECK(settings.freeMinutes && settings.ratePerHour);
        break;
    }
    const int minutes = settings.freeMinutes.value_or(WaitingSettingsRecord::defaultFreeMinutes);
    const double rate = settings.ratePerHour.value_or(WaitingSettingsRecord::defaultRatePerHour);
    FUZZ_CHECK(minutes >= 0 && minutes <= WaitingSettingsRecord::maxFreeMinutes);
    FUZZ_CHECK(rate >= 0 && std::isfinite(rate));
    // A day of waiting past the free time.
    for (const qint64 elapsed : {qint64(0), qint64(minutes) * 60, qint64(minutes) * 60 + 1, qint64(minutes) * 60 + 86400}) {
        const double charge = StopRules::waitingCharge(elapsed, minutes, rate);
        FUZZ_CHECK(std::isfinite(charge) && charge >= 0);
        FUZZ_CHECK(!(StopRules::waitingWarningDue(elapsed, minutes) && StopRules::waitingExpiryDue(elapsed, minutes)));
    }
    FUZZ_CHECK(StopRules::waitingCharge(qint64(minutes) * 60, minutes, rate) == 0.0);
    // What the settings page sends reads back as sent.
    const WaitingSettingsRecord again = WaitingSettingsRecord::fromJson(WaitingSettingsRecord::toJson(minutes, rate).toObject());
    FUZZ_CHECK(again.fault == WaitingSettingsRecord::Fault::none && again.freeMinutes == minutes);
}
const StopFuzzRegistration waitingSettingsRegistration(&fuzzWaitingSettings);

} // namespace
