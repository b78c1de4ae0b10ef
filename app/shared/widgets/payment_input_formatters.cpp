/*
 * Cleans and lays out what is typed into payment fields, mostly by handing a constant character
 * rule to shared code. The IBAN formatter then takes the separators out again and looks for the
 * bank code, first in the tables here and, if they have no answer and the text is long enough,
 * through the online service. The routing formatter reports a full number through the event loop.
 * Both do their extra work only with a callback set and while the context object lives.
 */
#include "shared/widgets/payment_input_formatters.h"

#include "shared/widgets/iban_lookup.h"

#include <QMetaObject>

#include <algorithm>
#include <string_view>

namespace {

// Codes are text, not numbers: leading zeros count, as in 00235.
struct BankCode {
    std::string_view code;
    std::string_view name;
};

// German banks by the 8-digit bank code (BLZ).
constexpr BankCode germanBanks[] = {
    {"10020030", "HSBC Trinkaus"},
    {"10040000", "Commerzbank"},
    {"10050000", "Landesbank Berlin"},
    {"10070024", "German Bank"},
    {"10080000", "Commerzbank"},
    {"12030000", "Commerzbank"},
    {"12040000", "Commerzbank"},
    {"13040200", "Commerzbank"},
    {"20040000", "Commerzbank"},
    {"20070000", "German Bank"},
    {"20080000", "Commerzbank"},
    {"25040066", "Commerzbank"},
    {"26580070", "Peoples Bank"},
    {"30040000", "Commerzbank"},
    {"30050110", "Duesseldorf City Savings Bank"},
    {"30070010", "German Bank"},
    {"30080000", "Commerzbank"},
    {"37040044", "Commerzbank"},
    {"40040028", "Commerzbank"},
    {"50040000", "Commerzbank"},
    {"50070010", "Deutsche Bank"},
    {"50080000", "Commerzbank"},
    {"60040071", "Commerzbank"},
    {"70040041", "Commerzbank"},
    {"70070010", "German Bank"},
    {"70080000", "Commerzbank"},
    {"76026000", "HypoVereinsbank"},
    {"79040047", "Commerzbank"},
    {"43060967", "GLS Bank"},
};

// Tried in order when the BLZ is not in the table.
constexpr BankCode germanBankPrefixes[] = {
    {"700700", "Deutsche Bank"},
    {"200700", "Deutsche Bank"},
    {"100700", "Deutsche Bank"},
    {"760200", "HypoVereinsbank"},
    {"700202", "HypoVereinsbank"},
    {"430609", "GLS Bank"},
};

constexpr BankCode austrianBanks[] = {
    {"20111", "Erste Bank"},
    {"12000", "Bank Austria"},
    {"32000", "Raiffeisen Bank"},
    {"14000", "BAWAG P.S.K."},
};

constexpr BankCode swissBanks[] = {
    {"00235", "Credit Suisse"},
    {"00254", "UBS"},
    {"00700", "PostFinance"},
    {"08390", "Raiffeisen"},
};

// A string_view carries its own length and need not end in a zero byte, so the size is passed
// along.
QString nameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Compares whole codes from first to last, so a partial code finds nothing; an unknown one gives
// an empty string.
template<std::size_t N>
QString lookUp(const BankCode (&table)[N], QStringView code)
{
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [code](const BankCode &bank) { return code == QLatin1StringView(bank.code); });
    return found == std::end(table) ? QString() : nameOf(found->name);
}

// The bank code of an IBAN: `length` characters after the country and check digits.
std::optional<QStringView> bankCodeOf(QStringView iban, qsizetype length)
{
    // DE89370400440532013000 with a length of 8 gives 37040044. A German code thus needs 12
    // characters, an Austrian or Swiss one 9. The result is a view into `iban` and must not
    // outlive it.
    if (iban.size() < 4 + length)
        return std::nullopt;
    return iban.mid(4, length);
}

// Shared by each edit of each IBAN field; its separator is also the one removed again before
// detection.
constexpr CharacterRule ibanRule{.allowed = isAsciiLetterOrDigit, .upperCase = true,
                                 .maxLength = IbanInputFormatter::maxLength, .groupSize = 4};
constexpr CharacterRule routingRule{.allowed = isAsciiDigit, .maxLength = 9};

constexpr qsizetype detectionLength = 8;   // shortest IBAN the tables are asked about
constexpr qsizetype lookupLength = 15;     // shortest IBAN the service is asked about

} // namespace

// --- IBAN ------------------------------------------------------------------------------

IbanInputFormatter::IbanInputFormatter(QObject *context, TextCallback onBankDetected, TextCallback onBicDetected)
    : m_context(context), onBankDetected(std::move(onBankDetected)), onBicDetected(std::move(onBicDetected))
{
}

QString IbanInputFormatter::_detectBankFromIban(QStringView iban)
{
    const QStringView country = iban.left(2);
    if (country == u"DE") {
        const auto blz = bankCodeOf(iban, 8);
        if (!blz)
            return {};
        // An exact match comes first. 70020270, for example, is not in the table, but its first
        // six digits, 700202, are in the prefix list.
        if (QString name = lookUp(germanBanks, *blz); !name.isEmpty())
            return name;
        for (const BankCode &prefix : germanBankPrefixes) {
            if (blz->startsWith(QLatin1StringView(prefix.code)))
                return nameOf(prefix.name);
        }
        return {};
    }
    if (country == u"AT" || country == u"CH") {
        const auto code = bankCodeOf(iban, 5);
        if (!code)
            return {};
        return country == u"AT" ? lookUp(austrianBanks, *code) : lookUp(swissBanks, *code);
    }
    return {};
}

TextEditingValue IbanInputFormatter::formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    TextEditingValue formatted = applyCharacterRule(ibanRule, oldValue, newValue);
    // The context is a QPointer and turns null when the form is destroyed; from then on the
    // formatter only formats.
    if (!onBankDetected || !m_context)
        return formatted;
    // Removes the separators from a copy, so the returned text keeps its groups: "DE89 3704"
    // becomes the 8 characters DE893704.
    const QString iban = QString(formatted.text).remove(ibanRule.separator);
    if (iban.size() < detectionLength)
        return formatted;
    // Runs with each edit, so the callback gets the same bank again while the user types on. It is
    // called before the formatted text is returned, and a match in the tables reports no BIC.
    // Without a match, texts of 8 to 14 characters wait for more input.
    if (const QString bank = _detectBankFromIban(iban); !bank.isEmpty())
        onBankDetected(bank);
    else if (iban.size() >= lookupLength)
        IbanLookup::instance()._scheduleOpenIbanLookup(iban, m_context, onBankDetected, onBicDetected);
    return formatted;
}

// --- the others ------------------------------------------------------------------------

BicInputFormatter::BicInputFormatter()
    : CharacterRuleFormatter({.allowed = isAsciiLetterOrDigit, .upperCase = true, .maxLength = 11})
{
}

RoutingNumberInputFormatter::RoutingNumberInputFormatter(QObject *context, TextCallback onComplete)
    : m_context(context), onComplete(std::move(onComplete))
{
}

TextEditingValue RoutingNumberInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                               const TextEditingValue &newValue)
{
    TextEditingValue formatted = applyCharacterRule(routingRule, oldValue, newValue);
    // Each edit that leaves nine digits reports again. The lambda holds copies of the callback and
    // the number, so it does not depend on this formatter, and Qt drops the queued call if the
    // context is destroyed first.
    if (formatted.text.size() == routingRule.maxLength && onComplete && m_context) {
        // After the edit has finished, so the callback may change other fields freely.
        QMetaObject::invokeMethod(m_context, [callback = onComplete, number = formatted.text] { callback(number); },
                                  Qt::QueuedConnection);
    }
    return formatted;
}

CardNumberInputFormatter::CardNumberInputFormatter()
    : CharacterRuleFormatter({.allowed = isAsciiDigit, .maxLength = 16, .groupSize = 4})
{
}

// The slash stands between the two pairs of digits: 1227 is laid out as 12/27.
CardExpiryInputFormatter::CardExpiryInputFormatter()
    : CharacterRuleFormatter({.allowed = isAsciiDigit, .maxLength = 4, .groupSize = 2, .repeatGroups = false,
                              .separator = u'/'})
{
}

// Up to four digits, because some cards carry four and others three.
CardCvcInputFormatter::CardCvcInputFormatter()
    : CharacterRuleFormatter({.allowed = isAsciiDigit, .maxLength = 4})
{
}
