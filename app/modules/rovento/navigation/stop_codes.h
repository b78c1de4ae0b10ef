// The stop's codes as the orders carry them: the security code the driver shows at a pickup
// and the QR a scan is checked against, and the pickup department. One reader serves every
// routine that takes a code out of an order map, so the screen, its saves and its reports never
// disagree on what an order's code is.
//
// A code is the text of the first key of `securityCode`, `security_code`, `qrCode`, `qr_code`
// (then `securityCode`, `security_code` of a nested `order` map) whose text is not empty, is
// not an embedded picture ("data:image...") and is none of the screen's placeholders. The
// placeholders ("Loading...", "Code not found") only ever stand on the screen: they are never
// taken as a code, saved, sent or written into an order.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace StopCodes {

inline const QString loadingPlaceholder = QStringLiteral("Loading...");
inline const QString notFoundPlaceholder = QStringLiteral("Code not found");

// Text beginning with the exact letters "data:image".
bool isImageValue(const QString &text);
bool isPlaceholder(const QString &text);
// A value's text form: texts as they are, whole numbers as digits, other numbers as written,
// true/false; empty for null, absent, lists and maps.
QString valueText(const QJsonValue &value);
// The order map's code as described above; nothing when it carries none.
std::optional<QString> readCode(const QJsonObject &order);
// What may leave the screen as its code: the code itself, empty for a placeholder.
QString sendableCode(const QString &securityCode);

// A department as the sheet shows it: trimmed, capitals kept; nothing for none, blank, "0",
// "null" or "undefined" (any case).
std::optional<QString> normalizedDepartment(const QJsonValue &value);
// The first of `department`, `seller_department`, `sellerDepartment` that normalises to one.
std::optional<QString> departmentOf(const QJsonObject &order);

// A scanned text against the order's stored codes: the stored QR (`qrCode`, else `qr_code`),
// else the stored security code (`securityCode`, else `security_code`), each equal character
// for character. A stored value that is neither text nor absent makes the check fail.
enum class ScanMatch { matches, noMatch, unreadableOrder };
ScanMatch matchScan(const QJsonObject &order, const QString &scanned);

} // namespace StopCodes
