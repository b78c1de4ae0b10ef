/*
 * Parses a record's text, moves it to local time and then has AppSettings format it, so the day
 * shown is the device's own.
 */
#include "modules/ravevidi/account/account_formats.h"

#include "core/json/iso_date_time.h"
#include "shared/services/app_settings.h"

namespace AccountFormats {

std::optional<QString> formatDate(const QString &isoText)
{
    if (isoText.isEmpty())
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(isoText);
    if (!parsed)
        return std::nullopt;
    return AppSettings::instance().formatDate(parsed->toLocal());
}

} // namespace AccountFormats
