/*
 * Looks up a bank name from the leading digits of a routing number and decides whether an offered
 * text may replace what an input holds. The lookup walks fixed tables chosen by `RoutingTable`,
 * whole numbers before prefixes. `autoFill` is independent of it and keeps no memory: the caller
 * remembers what it last filled in and passes that back.
 */
#include "shared/services/bank_suggestions.h"

#include <QStringView>

#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace BankSuggestions {

namespace {

using RoutingEntry = std::pair<std::u16string_view, std::u16string_view>;

// The size in the type goes with the rows: one row too many does not compile, one too few leaves
// an empty entry at the end. The same holds for the two prefix tables.
constexpr std::array<RoutingEntry, 31> merchantNumbers{{
    {u"021000021", u"JPMorgan Chase"},   {u"322271627", u"JPMorgan Chase"},
    {u"021202337", u"JPMorgan Chase"},   {u"026009593", u"Bank of America"},
    {u"121000358", u"Bank of America"},  {u"081904808", u"Bank of America"},
    {u"121042882", u"Wells Fargo"},      {u"091000019", u"Wells Fargo"},
    {u"121000248", u"Wells Fargo"},      {u"021000089", u"Citibank"},
    {u"321171184", u"Citibank"},         {u"031100209", u"Citibank"},
    {u"091000022", u"U.S. Bank"},        {u"123000220", u"U.S. Bank"},
    {u"081000210", u"U.S. Bank"},        {u"051405515", u"Capital One"},
    {u"056073502", u"Capital One"},      {u"043000096", u"PNC Bank"},
    {u"031207607", u"PNC Bank"},         {u"041000124", u"PNC Bank"},
    {u"031101266", u"TD Bank"},          {u"011103093", u"TD Bank"},
    {u"124085244", u"Goldman Sachs"},    {u"124003116", u"Ally Bank"},
    {u"121202211", u"Charles Schwab"},   {u"124071889", u"American Express Bank"},
    {u"031100157", u"Discover Bank"},    {u"314074269", u"USAA"},
    {u"256074974", u"Navy Federal Credit Union"}, {u"061000104", u"Truist Bank"},
    {u"053101121", u"Truist Bank"},
}};
// Tried in this order.
constexpr std::array<RoutingEntry, 13> merchantPrefixes{{
    {u"0210000", u"JPMorgan Chase"},  {u"3222716", u"JPMorgan Chase"}, {u"0260095", u"Bank of America"},
    {u"1210003", u"Bank of America"}, {u"1210428", u"Wells Fargo"},    {u"0910000", u"Wells Fargo"},
    {u"3211711", u"Citibank"},        {u"0430000", u"PNC Bank"},       {u"0312076", u"PNC Bank"},
    {u"0510000", u"Capital One"},     {u"0560735", u"Capital One"},    {u"3140742", u"USAA"},
    {u"2560749", u"Navy Federal Credit Union"},
}};
// Tried in this order.
constexpr std::array<RoutingEntry, 9> driverPrefixes{{
    {u"0210", u"Citibank"},      {u"0260", u"Bank of America"}, {u"0719", u"Chase"},
    {u"3222", u"Wells Fargo"},   {u"1210", u"Wells Fargo"},     {u"2113", u"Citizens Bank"},
    {u"2313", u"Santander"},     {u"2550", u"PNC Bank"},        {u"0711", u"Citibank"},
}};

} // namespace

QString detectBankFromRoutingNumber(const QString &routingNumber, RoutingTable table)
{
    // Four is the length of the shortest prefixes. The text is not trimmed or checked for digits,
    // so a leading space prevents a match.
    if (routingNumber.size() < 4)
        return {};
    const bool merchant = table == RoutingTable::merchant;
    // The driver side gets an empty span, so the first loop does nothing for it. The explicit
    // spans are needed because arrays of different sizes have no common type.
    const std::span<const RoutingEntry> numbers = merchant ? std::span<const RoutingEntry>(merchantNumbers)
                                                           : std::span<const RoutingEntry>();
    const std::span<const RoutingEntry> prefixes = merchant ? std::span<const RoutingEntry>(merchantPrefixes)
                                                            : std::span<const RoutingEntry>(driverPrefixes);
    const QStringView text(routingNumber);
    // Whole numbers must go first: "021000089" is Citibank here, while its prefix "0210000" would
    // give JPMorgan Chase.
    for (const auto &[number, bank] : numbers)
        if (text == QStringView(number))
            return QStringView(bank).toString();
    // A partly typed number can match already: "0210" gives Citibank for the driver table.
    // Prefixes within one table are distinct and equally long, so at most one fits; a shorter one
    // added later would have to follow the longer ones it covers.
    for (const auto &[prefix, bank] : prefixes)
        if (text.startsWith(QStringView(prefix)))
            return QStringView(bank).toString();
    return {};
}

std::optional<QString> autoFill(const QString &current, const QString &lastAutoFilled, const QString &offered)
{
    const QString typed = current.trimmed();
    // With "Citibank" filled in last, " Citibank " may still be replaced, but "Citi" counts as the
    // user's own entry and stays.
    if (!typed.isEmpty() && typed != lastAutoFilled)
        return std::nullopt;
    // An empty offer is returned as a text too, not as none, so it clears an earlier suggestion.
    return offered;
}

} // namespace BankSuggestions
