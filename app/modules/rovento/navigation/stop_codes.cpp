/*
 * Reads the codes and department of a stop out of loosely typed order JSON and compares a scanned
 * text with them. Reading for display or sending is lenient: scalars become text, and empty
 * values, image data and placeholders are passed over for the next key. Matching a scan is strict:
 * a stored code that is not text makes the whole order unreadable. The functions keep no state, so
 * they can be called in any order.
 */
#include "modules/rovento/navigation/stop_codes.h"

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace StopCodes {

namespace {

const std::array<QLatin1StringView, 4> stopCodeKeys{"securityCode"_L1, "security_code"_L1, "qrCode"_L1, "qr_code"_L1};
const std::array<QLatin1StringView, 2> stopCodeNestedKeys{"securityCode"_L1, "security_code"_L1};

bool stopCodeUsable(const QString &text)
{
    return !text.isEmpty() && !isImageValue(text) && !isPlaceholder(text);
}

// The first present key's value as text; false when that value is neither text nor absent.
bool storedStopText(const QJsonObject &order, QLatin1StringView first, QLatin1StringView second, QString *out)
{
    // The first key that is neither absent nor null decides, even when its text is empty; the
    // second is then not read.
    for (QLatin1StringView key : {first, second}) {
        const QJsonValue value = order.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return false;
        *out = value.toString();
        return true;
    }
    // With neither key present, the caller's string stays as it was, and that still counts as
    // readable.
    return true;
}

} // namespace

bool isImageValue(const QString &text)
{
    return text.startsWith("data:image"_L1);
}

bool isPlaceholder(const QString &text)
{
    return text == loadingPlaceholder || text == notFoundPlaceholder;
}

QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 9.0e15 fit a qint64 exactly, so 4821.0 gives "4821".
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    default:
        return {};
    }
}

std::optional<QString> readCode(const QJsonObject &order)
{
    // With a placeholder in securityCode and 4821 in qr_code, the loop moves on and returns
    // "4821".
    for (QLatin1StringView key : stopCodeKeys) {
        const QString text = valueText(order.value(key));
        if (stopCodeUsable(text))
            return text;
    }
    const QJsonValue nested = order.value("order"_L1);
    if (nested.isObject()) {
        const QJsonObject inner = nested.toObject();
        for (QLatin1StringView key : stopCodeNestedKeys) {
            const QString text = valueText(inner.value(key));
            if (stopCodeUsable(text))
                return text;
        }
    }
    return std::nullopt;
}

QString sendableCode(const QString &securityCode)
{
    return isPlaceholder(securityCode) || isImageValue(securityCode) ? QString() : securityCode;
}

std::optional<QString> normalizedDepartment(const QJsonValue &value)
{
    const QString text = valueText(value).trimmed();
    // A numeric 0 arrives here as "0" and counts as no department, so departmentOf goes on to its
    // next key.
    if (text.isEmpty() || text == "0"_L1 || text.compare("null"_L1, Qt::CaseInsensitive) == 0
        || text.compare("undefined"_L1, Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return text;
}

std::optional<QString> departmentOf(const QJsonObject &order)
{
    for (QLatin1StringView key : {"department"_L1, "seller_department"_L1, "sellerDepartment"_L1}) {
        if (std::optional<QString> department = normalizedDepartment(order.value(key)))
            return department;
    }
    return std::nullopt;
}

ScanMatch matchScan(const QJsonObject &order, const QString &scanned)
{
    // Both codes are read before any comparison, so a numeric security code gives unreadableOrder
    // even if the QR code would match.
    QString qr;
    QString security;
    if (!storedStopText(order, "qrCode"_L1, "qr_code"_L1, &qr)
        || !storedStopText(order, "securityCode"_L1, "security_code"_L1, &security))
        return ScanMatch::unreadableOrder;
    if (scanned.isEmpty())
        return ScanMatch::noMatch;
    if (stopCodeUsable(qr) && qr == scanned)
        return ScanMatch::matches;
    if (stopCodeUsable(security) && security == scanned)
        return ScanMatch::matches;
    return ScanMatch::noMatch;
}

} // namespace StopCodes
