// Any JSON read as a stored vehicle: every reading answers with a default rather than a crash,
// the wizard's first fill and the vehicle map it makes hold, and the body built from the
// record reads back as the same vehicle (make, model, type, units, sections). The same bytes as
// a picked paper's content and as a stored paper's address: the kind is a picture or PDF only
// by their opening bytes, and a stored address never becomes a local path.
#include "fuzz_support.h"

#include "modules/rovento/records/vehicle_body.h"
#include "modules/rovento/records/vehicle_record.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "modules/rovento/vehicles/vehicle_picture_uploads.h"
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

namespace {

bool sameText(const QJsonValue &a, const QJsonValue &b)
{
    return a.isString() && b.isString() && a.toString() == b.toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<VehicleFileKind> kind = VehicleFiles::sniff(bytes))
        FUZZ_CHECK(*kind == VehicleFileKind::pdf ? bytes.startsWith("%PDF-") : bytes.size() >= 3);
    const QString address = QString::fromUtf8(bytes);
    (void)VehicleFiles::storedIsPdf(address);
    FUZZ_CHECK(!VehicleFiles::storedName(address).contains(u'/'));
    VehiclePictureSlot storedPaper(QStringLiteral("vehicle_registration"), true);
    storedPaper.setStored(address);
    FUZZ_CHECK(!storedPaper.pickedHere() && !storedPaper.needsUpload());
    FUZZ_CHECK(!VehicleFiles::isLocalPath(storedPaper.url()));

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject fields = document.isObject() ? document.object() : QJsonObject();
    const VehicleRecord vehicle(fields);

    (void)vehicle.isPrimary();
    (void)vehicle.idOrVehicleIdText();
    (void)vehicle.makeWithAlias();
    (void)vehicle.typeWithAlias();
    const QList<QJsonObject> sections = vehicle.sections();
    for (const QJsonObject &section : sections)
        FUZZ_CHECK(std::isfinite(VehicleRecord::sectionShare(section, sections.size())));
    const QList<QJsonObject> stored = VehicleWizardRules::sectionsFromStored(vehicle);
    FUZZ_CHECK(stored.size() <= qMax<qsizetype>(sections.size(), 100));

    // The body of the record: a stored record converts as well as a wizard map.
    const Json::Ordered body = VehicleBody::make(fields, VehicleBody::Context{QStringLiteral("alpha"), false, 2026});
    const QJsonObject read = QJsonDocument::fromJson(body.toJson()).object();
    FUZZ_CHECK(!read.isEmpty());
    FUZZ_CHECK(read.value(QStringLiteral("user_id")).toString() == QStringLiteral("alpha"));
    FUZZ_CHECK(!read.contains(QStringLiteral("id")));
    if (fields.value(QStringLiteral("vehicle_make")).isString() && !fields.contains(QStringLiteral("vehicleMake")))
        FUZZ_CHECK(sameText(read.value(QStringLiteral("vehicle_make")), fields.value(QStringLiteral("vehicle_make"))));
    if (fields.value(QStringLiteral("vehicle_type")).isString() && !fields.contains(QStringLiteral("vehicleType")))
        FUZZ_CHECK(sameText(read.value(QStringLiteral("vehicleType")), fields.value(QStringLiteral("vehicle_type"))));
    if (fields.value(QStringLiteral("vehicle_sections")).isArray() && !fields.contains(QStringLiteral("vehicleSections")))
        FUZZ_CHECK(read.value(QStringLiteral("vehicleSections")) == fields.value(QStringLiteral("vehicle_sections")));
    // Numbers go out as decimal text that reads back as a finite number.
    for (const char *key : {"cargo_capacity", "payload_capacity", "cargoLength", "minTemperature"}) {
        const QJsonValue value = read.value(QLatin1String(key));
        if (value.isString()) {
            bool ok = false;
            FUZZ_CHECK(std::isfinite(value.toString().toDouble(&ok)) && ok);
        }
    }

    // The wizard filled from it, and the map it would hand over.
    AddVehicleModalState wizard(fields, std::nullopt);
    wizard._loadInitialData();
    FUZZ_CHECK(!wizard._vehicleSections.isEmpty() || vehicle.hasSectionList());
    const QJsonObject map = wizard._buildVehicleMap().toObject();
    FUZZ_CHECK(map.value(QStringLiteral("sectionalLoadingEnabled")).toInt() == 1);
    FUZZ_CHECK(map.value(QStringLiteral("numberOfSections")).toInteger() == wizard._vehicleSections.size());
    // Only stored addresses travel: a map's picture is a stored URL or nothing.
    for (const char *key : {"frontLicensePlatePhoto", "rearLicensePlatePhoto", "vehicleRegistrationImageUrl",
                            "insuranceProofImageUrl"}) {
        const QJsonValue picture = map.value(QLatin1String(key));
        FUZZ_CHECK(picture.isNull() || (picture.isString() && !picture.toString().isEmpty()));
        FUZZ_CHECK(!VehicleFiles::isLocalPath(picture.toString()));
    }
    const QJsonObject again = VehicleBody::make(map, VehicleBody::Context{QStringLiteral("alpha"), true, 2026}).toObject();
    FUZZ_CHECK(again.value(QStringLiteral("is_primary_vehicle")).toInt() == 1);
    FUZZ_CHECK(again.value(QStringLiteral("sectionalLoadingEnabled")).toInt() == 1);
    return 0;
}
