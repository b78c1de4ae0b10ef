// The rules behind the Requests tab, its pricing sheet and the join sheet, as pure functions:
// how the loosely typed answer of the request list is read (rows that arrive as JSON text
// inside JSON, numbers as text), what a request card and a new-request notification say, the
// two identity chains, money typed from the right, and which banner a failed join shows.
//
// Nothing here touches the network, a widget or a timer; every reader takes what it is given
// and answers a default for a wrong type, never a crash.
#pragma once

#include "modules/rovento/records/driver_order_record.h"
#include "platform/geo.h"
#include "shared/widgets/text_input_formatter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class PreferenceStore;

namespace DriverRequestRules {

// --- the answer of the request list -------------------------------------------------------------

// The body as a JSON object (keys are always text in JSON, so any object is taken as it is);
// nothing for anything else. `why` names a decoding error.
std::optional<QJsonObject> decodeJsonObjectLoose(const QByteArray &body, QString *why = nullptr);
// `requests` with up to three layers of JSON text taken off; the first text that does not
// decode stays the value.
QJsonValue unwrapRequestsPayload(QJsonValue value);
// The rows of an unwrapped `requests`: each object normalised, other entries skipped; no rows
// unless it is a list.
DriverOrderList parseDriverRequestsList(const QJsonValue &value);
// The row with `order_id`/`id` as integers, `amount`, `shipping_cost`, `pickup_lat`,
// `pickup_lng` as reals and `status` as text where their text reads so; the rest unchanged.
QJsonObject normalizeDriverRequestRow(QJsonObject row);

// What a successful answer gives: the rows, and the backend's resolved driver (diagnostics).
struct RequestsAnswer {
    DriverOrderList rows;
    QString resolvedDriverId;
};
// `success` true: its rows; nothing otherwise (the load then keeps what it showed).
std::optional<RequestsAnswer> requestsAnswerFrom(const QJsonObject &answer);

// --- what a request card shows --------------------------------------------------------------------

// `seller_ravevidi_name` unless blank, else `sellerName`, else `product_seller`, else "Ravevidi".
QString cardSeller(const DriverOrderRecord &row);
// The same chain where a blank `seller_ravevidi_name` is used as it stands.
QString notificationSeller(const DriverOrderRecord &row);
// `amount` read as a real; 0 when absent or not a number.
double requestAmount(const DriverOrderRecord &row);
// `pickup_street`, `pickup_city`, the blank ones left out, joined by ", ".
QString requestPickupAddress(const DriverOrderRecord &row);
// "Apples (3 kg) + 1 more", "Box (1)"; "Product" for anything else.
QString requestProductSummary(const DriverOrderRecord &row);
std::optional<double> extractDeliveryLat(const DriverOrderRecord &row);
std::optional<double> extractDeliveryLng(const DriverOrderRecord &row);
std::optional<LatLng> pickupPoint(const DriverOrderRecord &row);
std::optional<LatLng> deliveryPoint(const DriverOrderRecord &row);
// Great-circle metres on the WGS-84 equatorial sphere.
double requestDistanceMeters(const LatLng &from, const LatLng &to);
// The metres in the user's distance unit.
QString distanceLabelMeters(double meters);

// --- new requests --------------------------------------------------------------------------------

struct NotificationText {
    QString title;
    QString body;
};
NotificationText incomingRequestNotification(int count, const DriverOrderRecord &row);

// --- identity ------------------------------------------------------------------------------------

// A stored text not blank once trimmed (trimmed), else a stored integer above 0 (its digits).
std::optional<QString> prefsNonEmptyStringOrInt(const PreferenceStore &preferences, const QString &key);
// `user_id`, `userId`, `driver_id`, `driverId` through the rule above, then `username` (or,
// only when `username` is not stored at all, `rovento_username`) when not blank.
std::optional<QString> driverIdOrUsernameForRequestsApi(const PreferenceStore &preferences);
// The first stored text of `driver_id`, `driverId`, `user_id`, `userId`, `username`, as it
// stands; empty when none is stored.
QString driverIdForSettings(const PreferenceStore &preferences);

// --- money typed from the right ------------------------------------------------------------------

// 1234.5 -> "1,234.50"; the sign kept ("-5.00"); halves away from zero.
QString formatMoneyRtl(double value);
// Commas removed, trimmed, read as a real; nothing when it does not read.
std::optional<double> parseMoneyRtl(const QString &text);

inline constexpr double kilometresPerMile = 1.609344;
double kmToSelectedDistancePrice(double pricePerKm, bool miles);
double selectedDistancePriceToKm(double price, bool miles);

// Every edit reads the digits as cents and lays them out as money, caret at the end. Digits
// beyond what 64 bits of cents hold are not taken (the field keeps its last value).
class CurrencyRtlFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// The stored prices of a load answer. `failure` set: a value was not a number (the load fails);
// `counts` false: the answer is not a success (nothing changes, nothing is said).
struct PricingAnswer {
    bool counts = false;
    std::optional<QString> failure;
    double pricePerKm = 1.2;
    double cleaningCertificatePrice = 25.0;
};
PricingAnswer pricingAnswerFrom(const QJsonObject &answer);

// --- joining by code -----------------------------------------------------------------------------

// What the code field's text is sent as: trimmed, in capitals.
QString normalizedSecurityCode(const QString &typed);
// The key and English text of the banner for a failure described by `description`, tested
// against the three known texts in the current language.
struct BannerText {
    const char16_t *key;
    const char16_t *english;
};
BannerText joinFailureBanner(const QString &description);
// The `order_id` of the joined `order` as text; nothing when the answer holds no `order`
// object (the join then counts as failed).
std::optional<QString> joinedOrderId(const QJsonObject &answer);
// How a join's answer reads: the joined order's id, or the failure's description (a refusal
// "Exception: " + the answer's message, else the fallback of its kind; a transport error or
// an unreadable answer its own words).
struct JoinOutcome {
    std::optional<QString> orderId;
    QString failure;
};
JoinOutcome joinOutcomeOf(int status, const QByteArray &body, const QString &transportError);

} // namespace DriverRequestRules
