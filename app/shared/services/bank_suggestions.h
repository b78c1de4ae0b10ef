// What the bank account forms of both sides fill in by themselves: the bank a US routing number
// belongs to, and when a detected bank name or BIC may replace what an input holds.
#pragma once

#include <QString>

#include <optional>

namespace BankSuggestions {

// Each side keeps the routing table its own backend's accounts were checked against.
enum class RoutingTable {
    merchant,   // whole numbers first, then seven-digit prefixes
    driver,     // four-digit prefixes only
};

// The bank of a US routing number by `table`: a whole number of the table, else the first
// prefix that matches, in the table's order; empty when none does or the text is shorter than
// 4 characters.
QString detectBankFromRoutingNumber(const QString &routingNumber, RoutingTable table);

// An offered bank name or BIC for an input that holds `current` and was last auto-filled with
// `lastAutoFilled`: the text to put in, or none when the user's own entry stays.
std::optional<QString> autoFill(const QString &current, const QString &lastAutoFilled, const QString &offered);

} // namespace BankSuggestions
