/*
 * Derives what the plate field shows from a vehicle's region code. The lit chip, and whether a tap
 * on another clears the number, both follow from the face that faceOf picks, while hints and
 * country names come from the wizard's EU table. Nothing but a constant chip table is held between
 * calls, so the functions can run in any order.
 */
#include "modules/rovento/vehicles/plate_rules.h"

#include "modules/rovento/vehicles/vehicle_wizard_rules.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace PlateRules {

PlateFace faceOf(const QString &region)
{
    if (region == u"USA"_s)
        return PlateFace::usa;
    if (region == u"CA"_s)
        return PlateFace::canada;
    if (region == u"MX"_s)
        return PlateFace::mexico;
    if (region == u"RU"_s)
        return PlateFace::russia;
    return PlateFace::eu;
}

QString displayedRegion(const QString &region)
{
    return faceOf(region) == PlateFace::eu ? u"EU"_s : region;
}

std::span<const RegionChip> regionChips()
{
    static const std::array<RegionChip, 5> chips{{
        {u"USA", u"🇺🇸", u"USA"},
        {u"EU", u"🇪🇺", u"EU"},
        {u"CA", u"🇨🇦", u"Canada"},
        {u"MX", u"🇲🇽", u"Mexico"},
        {u"RU", u"🇷🇺", u"Russia"},
    }};
    // The span points into the static array and so stays valid after the return; a local array
    // would leave it dangling.
    return chips;
}

ChipTap tapChip(const QString &currentRegion, const QString &chipCode)
{
    // The tapped chip is compared with the lit one, not with the stored code. With "FR" current,
    // "EU" gives {"DE", false} because "FR" lights "EU", while "CA" gives {"CA", true}.
    return {chipCode == u"EU"_s ? u"DE"_s : chipCode, chipCode != displayedRegion(currentRegion)};
}

QString plateHint(const QString &region)
{
    for (const VehicleWizardRules::EuCountry &country : VehicleWizardRules::euCountries()) {
        if (country.code == region)
            return country.plateHint;
    }
    return region == u"RU"_s ? u"A 123 BC"_s : u"XX-YY-1234"_s;
}

int maxLength(PlateFace face)
{
    switch (face) {
    case PlateFace::eu:
        return 12;
    case PlateFace::russia:
        return 9;
    case PlateFace::mexico:
        return 10;
    case PlateFace::canada:
    case PlateFace::usa:
        return 8;
    }
    // Reached only by a value that matches no enumerator.
    return 8;
}

QString countryTileText(const QString &region)
{
    for (const VehicleWizardRules::EuCountry &country : VehicleWizardRules::euCountries()) {
        if (country.code == region)
            return region + u" — "_s + country.name;
    }
    return QString();
}

bool isEuCountry(const QString &region)
{
    return !countryTileText(region).isEmpty();
}

} // namespace PlateRules
