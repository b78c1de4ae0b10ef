// Dates of the account page's records as the merchant reads them.
#pragma once

#include <QString>

#include <optional>

namespace AccountFormats {

// An ISO 8601 date or date-time in the user's date format; nothing for an empty text or one
// that does not parse.
std::optional<QString> formatDate(const QString &isoText);

} // namespace AccountFormats
