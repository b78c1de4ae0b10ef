/*
 * Stores the sign-up's answers as a JSON object of texts, booleans and nulls, and holds the
 * country table and the e-mail check. The typed getters never convert: a value of another type
 * reads as absent. The setters overwrite what a key held, and merge() reduces other types to null,
 * so the object keeps to those three kinds. toJson() hands out the whole object, nulls included.
 */
#include "auth/pages/driver_registration/driver_registration_record.h"

#include <QRegularExpression>

#include <array>

// The map is made here, so the other methods can use the pointer without a null check.
DriverRegistrationRecord::DriverRegistrationRecord() : m_map(std::make_shared<QJsonObject>()) {}

// Absent, null and non-text values all read as an empty text; optionalText() tells them apart from
// a text that is really empty.
QString DriverRegistrationRecord::text(const QString &key) const
{
    return optionalText(key).value_or(QString());
}

std::optional<QString> DriverRegistrationRecord::optionalText(const QString &key) const
{
    const QJsonValue value = m_map->value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Only the boolean true counts: an absent key, a null or the text "true" gives false.
bool DriverRegistrationRecord::isTrue(const QString &key) const
{
    return m_map->value(key) == QJsonValue(true);
}

// Unlike isTrue(), this keeps "answered no" (false) apart from "not answered" (nothing).
std::optional<bool> DriverRegistrationRecord::boolean(const QString &key) const
{
    const QJsonValue value = m_map->value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// An empty text and false both count as values; only an absent key or a null does not.
bool DriverRegistrationRecord::hasValue(const QString &key) const
{
    const QJsonValue value = m_map->value(key);
    return value.isString() || value.isBool();
}

void DriverRegistrationRecord::setText(const QString &key, const QString &value)
{
    m_map->insert(key, value);
}

void DriverRegistrationRecord::setBoolean(const QString &key, bool value)
{
    m_map->insert(key, value);
}

// The key stays in the object with a null, so it still counts in keyCount() and appears in
// toJson(), although the getters treat it as absent.
void DriverRegistrationRecord::setNone(const QString &key)
{
    m_map->insert(key, QJsonValue(QJsonValue::Null));
}

void DriverRegistrationRecord::setOptionalText(const QString &key, const std::optional<QString> &value)
{
    if (value)
        setText(key, *value);
    else
        setNone(key);
}

// Takes over a batch of entries and leaves keys that are not in it untouched.
void DriverRegistrationRecord::merge(const Entries &entries)
{
    for (const auto &[key, value] : entries) {
        // Numbers, arrays, objects and undefined values become null. An undefined value must not
        // reach insert(), which would remove the key instead of storing it.
        if (value.isString() || value.isBool())
            m_map->insert(key, value);
        else
            setNone(key);
    }
}

// Returns a copy, so changing the result does not change the record.
QJsonObject DriverRegistrationRecord::toJson() const
{
    return *m_map;
}

int DriverRegistrationRecord::keyCount() const
{
    return int(m_map->size());
}

// "pending" stands in only when no text is stored; a stored empty text is returned as it is.
QString DriverRegistrationRecord::taxFormStatus() const
{
    return optionalText(DriverRegistrationKeys::taxFormStatus).value_or(QStringLiteral("pending"));
}

namespace DriverRegistration {

namespace {

// The table is built on first use and lives until the program ends, so the spans and pointers
// handed out below stay valid. Its order matters to countryWithDialCode(), which takes the first
// match.
const std::array<DriverCountry, 32> &countryTable()
{
    static const std::array<DriverCountry, 32> table{{
        {QStringLiteral("United States"), QStringLiteral("+1"), QStringLiteral("US")},
        {QStringLiteral("Canada"), QStringLiteral("+1"), QStringLiteral("CA")},
        {QStringLiteral("Mexico"), QStringLiteral("+52"), QStringLiteral("MX")},
        {QStringLiteral("United Kingdom"), QStringLiteral("+44"), QStringLiteral("GB")},
        {QStringLiteral("Switzerland"), QStringLiteral("+41"), QStringLiteral("CH")},
        {QStringLiteral("Austria"), QStringLiteral("+43"), QStringLiteral("AT")},
        {QStringLiteral("Belgium"), QStringLiteral("+32"), QStringLiteral("BE")},
        {QStringLiteral("Bulgaria"), QStringLiteral("+359"), QStringLiteral("BG")},
        {QStringLiteral("Croatia"), QStringLiteral("+385"), QStringLiteral("HR")},
        {QStringLiteral("Cyprus"), QStringLiteral("+357"), QStringLiteral("CY")},
        {QStringLiteral("Czech Republic"), QStringLiteral("+420"), QStringLiteral("CZ")},
        {QStringLiteral("Denmark"), QStringLiteral("+45"), QStringLiteral("DK")},
        {QStringLiteral("Estonia"), QStringLiteral("+372"), QStringLiteral("EE")},
        {QStringLiteral("Finland"), QStringLiteral("+358"), QStringLiteral("FI")},
        {QStringLiteral("France"), QStringLiteral("+33"), QStringLiteral("FR")},
        {QStringLiteral("Germany"), QStringLiteral("+49"), QStringLiteral("DE")},
        {QStringLiteral("Greece"), QStringLiteral("+30"), QStringLiteral("GR")},
        {QStringLiteral("Hungary"), QStringLiteral("+36"), QStringLiteral("HU")},
        {QStringLiteral("Ireland"), QStringLiteral("+353"), QStringLiteral("IE")},
        {QStringLiteral("Italy"), QStringLiteral("+39"), QStringLiteral("IT")},
        {QStringLiteral("Latvia"), QStringLiteral("+371"), QStringLiteral("LV")},
        {QStringLiteral("Lithuania"), QStringLiteral("+370"), QStringLiteral("LT")},
        {QStringLiteral("Luxembourg"), QStringLiteral("+352"), QStringLiteral("LU")},
        {QStringLiteral("Malta"), QStringLiteral("+356"), QStringLiteral("MT")},
        {QStringLiteral("Netherlands"), QStringLiteral("+31"), QStringLiteral("NL")},
        {QStringLiteral("Poland"), QStringLiteral("+48"), QStringLiteral("PL")},
        {QStringLiteral("Portugal"), QStringLiteral("+351"), QStringLiteral("PT")},
        {QStringLiteral("Romania"), QStringLiteral("+40"), QStringLiteral("RO")},
        {QStringLiteral("Slovakia"), QStringLiteral("+421"), QStringLiteral("SK")},
        {QStringLiteral("Slovenia"), QStringLiteral("+386"), QStringLiteral("SI")},
        {QStringLiteral("Spain"), QStringLiteral("+34"), QStringLiteral("ES")},
        {QStringLiteral("Sweden"), QStringLiteral("+46"), QStringLiteral("SE")},
    }};
    return table;
}

} // namespace

std::span<const DriverCountry> countries()
{
    return countryTable();
}

// The name must match exactly, including case: "Germany" is found, "germany" gives null.
const DriverCountry *countryNamed(const QString &name)
{
    for (const DriverCountry &country : countryTable())
        if (country.name == name)
            return &country;
    return nullptr;
}

// A dial code may belong to several countries: "+1" returns the United States, which stands before
// Canada, so the code alone cannot bring back a choice of Canada. The plus sign is part of the
// comparison, so "49" finds nothing.
const DriverCountry *countryWithDialCode(const QString &dialCode)
{
    for (const DriverCountry &country : countryTable())
        if (country.dialCode == dialCode)
            return &country;
    return nullptr;
}

// Accepts the table's name and the short form "USA", which countryNamed() does not find; the code
// "US" is not accepted.
bool isUnitedStates(const QString &countryName)
{
    return countryName == QLatin1String("United States") || countryName == QLatin1String("USA");
}

const QRegularExpression &emailPattern()
{
    // Top-level parts of any length from two letters on: ".travel" and ".museum" are addresses too.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([\w.-]+@([\w-]+\.)+[\w-]{2,})")));
    return pattern;
}

// The text is not trimmed, so a space before or after an otherwise valid address makes it fail.
bool isValidEmail(const QString &text)
{
    return !text.isEmpty() && emailPattern().match(text).hasMatch();
}

} // namespace DriverRegistration
