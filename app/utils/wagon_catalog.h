// Wagon type ids as the backend sends them: the broader group of a specific id, and a label
// for any id.
#pragma once

#include <QString>

class AppLocalizations;

// The group of a specific id ("box_truck" gives "dry_goods"); any other id trimmed and in lower
// case; blanks only give "".
QString normalizeWagonTypeId(const QString &id);

// The localized label of any id: a catalog type by its own key, an older group id by its
// group's, anything else made readable from the id. Without a lookup, in English.
QString wagonLabelFromType(const QString &id, const AppLocalizations *lookup);
