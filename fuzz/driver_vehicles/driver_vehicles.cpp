// The dashboard's vehicle rules over any JSON read as the driver's vehicles: every text, chip,
// icon and section rule answers without a crash, each share is a finite 0…100 (the cell's a
// whole number with a width of at least 1), one section never warns, and every fuel figure
// is a finite number whatever the distance, deliveries and consumptions.
#include "fuzz_support.h"

#include "modules/rovento/home/fuel_emissions.h"
#include "modules/rovento/home/vehicle_rules.h"
#include "modules/rovento/records/vehicle_record.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

// The fake platform is installed before any input runs, and so before this target first asks for
// the settings instance.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

namespace {

bool isFiniteShare(double share)
{
    return std::isfinite(share) && share >= 0 && share <= 100;
}

// Runs the rules for one vehicle. The occupied bits are the same for each vehicle of an input, but
// which sections they mean depends on that vehicle's own section count.
void checkVehicle(const VehicleRecord &vehicle, std::uint8_t occupiedBits, const AppSettings &settings)
{
    const VelkaroIcon icon = vehicleIconFor(vehicle);
    FUZZ_CHECK(icon == VehicleIcons::cargoBox || icon == VehicleIcons::bus || icon == VehicleIcons::car);
    FUZZ_CHECK(!VehicleRules::cardTitle(vehicle).isEmpty());
    FUZZ_CHECK(!VehicleRules::selectorTitle(vehicle).isEmpty());
    (void)VehicleRules::cardSubtitle(vehicle);
    (void)VehicleRules::selectorSubtitle(vehicle);
    (void)VehicleRules::capacityChipText(vehicle, settings);
    if (const auto chip = VehicleRules::sectionsChipText(vehicle))
        FUZZ_CHECK(chip->endsWith(QStringLiteral(" sections")));
    const double capacity = VehicleRules::cargoCapacityOf(vehicle);
    FUZZ_CHECK(std::isfinite(capacity));
    const QString unit = VehicleRules::cargoUnitOf(vehicle);

    const QList<QJsonObject> sections = vehicle.sections();
    const qsizetype count = sections.size();
    QSet<int> occupied;
    // Bits 0 to 6 stand for the sections with those indexes and bit 7 for the last one, so the end
    // of a long list can be occupied too. With three sections, 0x81 gives 0 and 2. Indexes without
    // a section are kept on purpose: with no sections bit 7 gives -1, and the warning rule has to
    // cope with that.
    for (int bit = 0; bit < 8; ++bit) {
        if (occupiedBits & (1u << bit))
            occupied.insert(bit == 7 ? int(count - 1) : bit);
    }
    const bool warning = VehicleRules::hasLoadWarning(count, occupied);
    // Checked in one direction only: a warning is ruled out with fewer than two sections or with
    // section 0 occupied. In the remaining cases either answer is accepted.
    if (count < 2 || occupied.contains(0))
        FUZZ_CHECK(!warning);
    for (int i = 0; i < count; ++i) {
        FUZZ_CHECK(isFiniteShare(VehicleRecord::sectionShare(sections[i], count)));
        // The cell's share is an int, used for the weight and label below, so it gets its own
        // range check beside that of the record's double.
        const int share = VehicleRules::cellShare(sections[i], count);
        FUZZ_CHECK(share >= 0 && share <= 100);
        // Must hold for a share of 0 as well, so an empty section still has a cell to show.
        FUZZ_CHECK(VehicleRules::cellWeight(share) >= 1);
        FUZZ_CHECK(!VehicleRules::cellLabel(share, capacity, unit, settings).isEmpty());
        // The section itself stands in for its load entry: any keys, any types.
        const VehicleRules::SectionDetails details =
            VehicleRules::sectionDetails(sections[i], i, count, occupied.contains(i), sections[i], settings);
        FUZZ_CHECK(!details.title.isEmpty());
        FUZZ_CHECK(details.shareText.endsWith(u'%'));
        (void)VehicleRules::cellColours(warning, occupied.contains(i), occupiedBits & 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    // The fixed fields take 8 + 8 + 1 + 1 + 1 = 19 bytes and the JSON starts after them. A shorter
    // input has no JSON, yet its figures are still checked with an empty vehicle list.
    const double distance = input.number();
    const double deliveries = input.number();
    const bool miles = input.flag();
    const bool pounds = input.flag();
    const std::uint8_t occupiedBits = input.byte();
    // Text that is not valid JSON gives a null document, which is neither array nor object, so the
    // list below stays empty.
    const QJsonDocument document = QJsonDocument::fromJson(input.rest());

    // A vehicles answer, a bare list of vehicles, or one vehicle.
    QList<VehicleRecord> vehicles;
    // Entries that are not objects are skipped here, since a record is made from an object.
    if (document.isArray()) {
        for (const QJsonValue &entry : document.array()) {
            if (entry.isObject())
                vehicles << VehicleRecord(entry.toObject());
        }
    } else if (document.isObject()) {
        // One object is read both ways: first as an answer holding a list, then as a vehicle
        // itself. Any object therefore gives at least one record to check, even when the list
        // reader finds none. The append must follow the assignment, which replaces the list.
        vehicles = VehicleRecord::listFromReply(document.object(), true);
        vehicles << VehicleRecord(document.object());
    }

    const AppSettings &settings = AppSettings::instance();
    for (const VehicleRecord &vehicle : vehicles)
        checkVehicle(vehicle, occupiedBits, settings);

    // Takes all the vehicles together, and the distance and deliveries just as read, so NaN,
    // infinities and negative numbers must be dealt with inside.
    const FuelEmissions::Figures f = FuelEmissions::figures(distance, deliveries, vehicles, miles);
    for (double figure : {f.distanceKm, f.consumption.litresPer100km, f.fuelLitres, f.costUsd, f.co2Kg, f.deliveries,
                          f.distancePerDeliveryKm, f.distanceSavedKm, f.fuelSavedLitres, f.co2SavedKg, f.trees})
        FUZZ_CHECK(std::isfinite(figure));
    // Must hold with no vehicles too, so a consumption is needed even when none was counted.
    FUZZ_CHECK(f.consumption.litresPer100km > 0);
    FUZZ_CHECK(f.consumption.vehiclesCounted >= 0 && f.consumption.vehiclesCounted <= vehicles.size());
    // Tests the returned deliveries, not the raw input. They were found finite above, so a NaN
    // cannot slip past this comparison.
    if (f.deliveries <= 0)
        FUZZ_CHECK(f.distanceSavedKm == 0);
    const FuelEmissions::Texts t = FuelEmissions::texts(f, miles, pounds, settings);
    for (const QString &text : {t.fuel, t.co2, t.consumption, t.fuelSaved, t.co2Saved, t.trees})
        FUZZ_CHECK(!text.contains(QStringLiteral("NaN")) && !text.contains(QStringLiteral("Infinity")));
    return 0;
}
