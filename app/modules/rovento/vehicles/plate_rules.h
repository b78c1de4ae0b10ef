// The licence plate field's rules: which face a region shows, the chips and what a tap on one
// does, the number's hint and length, and the texts of the country and state tiles.
#pragma once

#include <QString>

#include <span>

namespace PlateRules {

enum class PlateFace { usa, canada, mexico, russia, eu };

// "USA", "CA", "MX" and "RU" have faces of their own; every other region (an EU code, or a
// stored code nobody knows) shows the EU face with that code in its band.
PlateFace faceOf(const QString &region);
// The chip a region lights: its own code for the four, "EU" otherwise.
QString displayedRegion(const QString &region);

struct RegionChip {
    QStringView code;
    QStringView flag;
    QStringView label;   // not translated
};
// USA, EU, Canada, Mexico, Russia.
std::span<const RegionChip> regionChips();

struct ChipTap {
    QString region;       // the new `_selectedRegion` ("DE" for the EU chip)
    bool clearsPlate;     // the chip differs from the region shown: the number no longer fits
};
ChipTap tapChip(const QString &currentRegion, const QString &chipCode);

// `_getEULicensePlateHint`: the EU country's own pattern, "A 123 BC" for Russia, else
// "XX-YY-1234".
QString plateHint(const QString &region);
// The number's longest length on each face.
int maxLength(PlateFace face);

// "DE — Germany"; empty for a code outside the EU table.
QString countryTileText(const QString &region);
// The EU table holds the code: the country tile shows.
bool isEuCountry(const QString &region);

} // namespace PlateRules
