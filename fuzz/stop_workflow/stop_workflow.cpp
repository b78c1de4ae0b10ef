// The stop workflow's readers of outside answers. Every reader below is a function of the
// answer's bytes that registers itself with `StopFuzzRegistration`; each input goes through
// all of them. Add a reader as a new function with its registration at the end of the file.
//
// Waiting settings: any object reads without a crash, a reading that stopped at the minutes
// took neither value and one that stopped at the rate kept the minutes; the minutes stay
// within 0 ... a week and the rate is never negative, so the charge of any count of seconds
// is finite and never below 0 and the notices are due by their thresholds.
#include "fuzz_support.h"

#include "modules/rovento/navigation/delivery_stop_rules.h"
#include "modules/rovento/navigation/stop_codes.h"
#include "modules/rovento/navigation/stop_rules.h"
#include "modules/rovento/records/driver_order_record.h"
#include "modules/rovento/records/waiting_settings_record.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <algorithm>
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

namespace {

// The pickup's code reader and scan matching: a code read is never empty, a picture or a
// placeholder; a scan matches only a stored text equal to it; a tidied department is trimmed
// and never one of the words that stand for none.
void fuzzPickupCodes(const QByteArray &bytes)
{
    // The first line is the scanned text, the rest the order as the backend answered it.
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString scanned = QString::fromUtf8(lineEnd < 0 ? bytes : bytes.left(lineEnd));
    const QJsonObject order = QJsonDocument::fromJson(lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1)).object();
    // Or the whole input as the order.
    const QJsonObject whole = QJsonDocument::fromJson(bytes).object();
    if (const std::optional<QString> code = StopCodes::readCode(whole))
        FUZZ_CHECK(!code->isEmpty() && !StopCodes::isImageValue(*code) && !StopCodes::isPlaceholder(*code));
    if (const std::optional<QString> code = StopCodes::readCode(order)) {
        FUZZ_CHECK(!code->isEmpty());
        FUZZ_CHECK(!StopCodes::isImageValue(*code));
        FUZZ_CHECK(!StopCodes::isPlaceholder(*code));
    }
    FUZZ_CHECK(!StopCodes::isPlaceholder(StopCodes::sendableCode(scanned)));
    if (StopCodes::matchScan(order, scanned) == StopCodes::ScanMatch::matches) {
        const auto stored = [&order](const char *key) { return order.value(QLatin1StringView(key)).toString(); };
        FUZZ_CHECK(!scanned.isEmpty());
        FUZZ_CHECK(scanned == stored("qrCode") || scanned == stored("qr_code") || scanned == stored("securityCode")
                   || scanned == stored("security_code"));
        FUZZ_CHECK(StopCodes::matchScan(order, scanned + QLatin1Char(' ')) != StopCodes::ScanMatch::matches
                   || scanned + QLatin1Char(' ') == stored("qrCode") || scanned + QLatin1Char(' ') == stored("qr_code")
                   || scanned + QLatin1Char(' ') == stored("securityCode") || scanned + QLatin1Char(' ') == stored("security_code"));
    }
    if (const std::optional<QString> department = StopCodes::departmentOf(order)) {
        FUZZ_CHECK(!department->isEmpty() && *department == department->trimmed());
        FUZZ_CHECK(*department != QLatin1StringView("0") && department->compare(QLatin1StringView("null"), Qt::CaseInsensitive) != 0);
    }
}
const StopFuzzRegistration pickupCodesRegistration(&fuzzPickupCodes);

} // namespace

// The delivery stop's answers: a buyer-scan answer counts only as a 200 with `success` true
// and never holds a time without its scan; the order check gives a normalised status or a
// reason, never both; an acceptance's status belongs to an acceptance of that very id; the
// buyer's QR never carries a placeholder or a picture, and its code cannot leave its segment.
namespace {

using namespace Qt::Literals::StringLiterals;

void fuzzDeliveryAnswers(const QByteArray &bytes)
{
    for (const int status : {200, 201, 500}) {
        const std::optional<DeliveryStopRules::BuyerScan> scan = DeliveryStopRules::buyerScanFrom(status, bytes);
        FUZZ_CHECK(!scan || status == 200);
        if (scan) {
            FUZZ_CHECK(!scan->checkInAt || scan->checkedIn);
            FUZZ_CHECK(!scan->checkOutAt || scan->checkedOut);
        }
        const DeliveryStopRules::VerifiedStatus verified = DeliveryStopRules::verifiedStatusFrom(status, bytes);
        FUZZ_CHECK(verified.status.has_value() == verified.error.isEmpty());
        FUZZ_CHECK(!verified.status || *verified.status == DriverStatus::normalized(*verified.status));
        const DeliveryStopRules::CompletionOutcome outcome = DeliveryStopRules::completionOutcome(false, verified);
        FUZZ_CHECK(outcome.completes == (verified.status == u"delivered"_s));
    }
    const QJsonArray acceptances = QJsonDocument::fromJson(bytes).object().value(u"acceptances"_s).toArray();
    for (const QString &id : {u"17"_s, u"multi_1_42"_s}) {
        if (const std::optional<QString> found = DeliveryStopRules::acceptanceStatusFrom(200, bytes, id, u"Unknown"_s)) {
            const bool listed = std::any_of(acceptances.cbegin(), acceptances.cend(), [&id](const QJsonValue &entry) {
                return entry.isObject() && DriverOrderRecord(entry.toObject()).idText() == id;
            });
            FUZZ_CHECK(listed);
        }
    }
    const QString code = QString::fromUtf8(bytes.left(80));
    const QString prefix = u"https://api.example/api/rovento/orders/42/buyer-scan/"_s;
    const QString address = DeliveryStopRules::buyerScanAddress(u"https://api.example/"_s, u"42"_s, code);
    FUZZ_CHECK(address.isEmpty() == !DeliveryStopRules::isUsableCode(code));
    if (!address.isEmpty()) {
        FUZZ_CHECK(address.startsWith(prefix));
        const QString segment = address.mid(prefix.size());
        FUZZ_CHECK(!segment.contains(u'/') && !segment.contains(u'?') && !segment.contains(u'#'));
    }
}
const StopFuzzRegistration deliveryAnswersRegistration(&fuzzDeliveryAnswers);

} // namespace
