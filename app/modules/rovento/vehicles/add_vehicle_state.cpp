/*
 * Holds the wizard's values and carries them through four steps: loading fills the fields from a
 * stored vehicle or from defaults, the step and edit methods change them, and the submit turns
 * them into one vehicle map. Setters write the field first and then emit changed(), so a listener
 * that reads the state on the signal sees the new value. Going forward checks the current step
 * alone; the last step goes on to the confirmations, waits for the uploads and only then builds
 * the map. Loading has to come before editing, because it overwrites what it fills.
 */
#include "modules/rovento/vehicles/add_vehicle_state.h"

#include "core/json/json_fields.h"
#include "modules/rovento/records/vehicle_body.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "utils/number_formatters.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;
using VehicleWizardRules::SectionKind;

namespace {

// Text made only of spaces counts as empty here, so "   " doesn't satisfy a required field.
bool wizardTextEmpty(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A stored value as the wizard's fields show it: text, a number as written, empty otherwise.
QString wizardStoredText(const QJsonObject &vehicle, QStringView key)
{
    return Json::text(vehicle, {key}).value_or(QString());
}

// A capacity as the field shows it: only a number above 0, with two decimals in the user's format.
QString wizardCapacityText(const std::optional<double> &capacity)
{
    // Written as !(x > 0) instead of x <= 0 so that NaN, which fails every comparison, also leaves
    // the field empty.
    if (!capacity || !(*capacity > 0))
        return {};
    return AppSettings::instance().formatNumber(2, *capacity);
}

// A missing value becomes a JSON null, so its key still appears in the vehicle map. A value that
// is present but empty stays an empty string, unlike in wizardTextOrNone.
Json::OrderedValue wizardOptionalText(const std::optional<QString> &text)
{
    return text ? Json::OrderedValue(*text) : Json::OrderedValue(nullptr);
}

// Empty text becomes null. Nothing is trimmed, so a single space is still passed on as text.
Json::OrderedValue wizardTextOrNone(const QString &text)
{
    return text.isEmpty() ? Json::OrderedValue(nullptr) : Json::OrderedValue(text);
}

} // namespace

// Only keeps the two records. The fields hold their initial values from the class until
// _loadInitialData runs, even when a stored vehicle was given.
AddVehicleModalState::AddVehicleModalState(std::optional<QJsonObject> existingVehicle,
                                           std::optional<QJsonObject> userData, QObject *parent)
    : QObject(parent), m_existingVehicle(std::move(existingVehicle)), m_userData(std::move(userData))
{
}

AddVehicleModalState::~AddVehicleModalState() = default;

QString AddVehicleModalState::text(QStringView key, const QString &english) const
{
    // A lookup set on this object wins over the application's current one. The English text is
    // used only when neither exists; a key that a lookup doesn't know is left to its tr().
    if (m_localizations)
        return m_localizations->tr(key);
    if (const AppLocalizations *current = AppLocalizations::of())
        return current->tr(key);
    return english;
}

QString AddVehicleModalState::_getStepTitle() const
{
    switch (_currentStep) {
    case 1: return text(u"basicInfo", u"Basic Info"_s);
    case 2: return text(u"licenseAndDetails", u"License & Details"_s);
    case 3: return text(u"capacity", u"Capacity"_s);
    case 4: return text(u"documentsNav", u"Documents Nav"_s);
    default: return text(u"vehicle", u"Vehicle"_s);
    }
}

QString AddVehicleModalState::_getStepSubtitle() const
{
    switch (_currentStep) {
    case 1: return u"Make, model and type"_s;
    case 2: return text(u"licensePlateAndVin", u"License plate and VIN"_s);
    case 3: return text(u"cargoAndDimensions", u"Cargo and dimensions"_s);
    case 4: return text(u"uploadRequiredDocuments", u"Upload required documents"_s);
    default: return {};
    }
}

QString AddVehicleModalState::stepLabel() const
{
    // The total is written out as text here, so a change of stepCount has to be made in this line
    // too.
    return text(u"stepXOfY", u"Step"_s) + u' ' + QString::number(_currentStep) + u' ' + text(u"ofLabel", u"of"_s)
        + u" 4"_s;
}

QString AddVehicleModalState::primaryLabel() const
{
    if (_currentStep == stepCount)
        return isEditMode() ? text(u"updateVehicle", u"Update Vehicle"_s) : text(u"addVehicle", u"Add Vehicle"_s);
    return text(u"continueAction", u"Continue Action"_s);
}

// Checks run in a fixed order and the first failure is returned, so the user is told one thing at
// a time. It changes nothing and can be called for a step other than the current one.
std::optional<QString> AddVehicleModalState::stepFailure(int step) const
{
    // Looks at the record the wizard was opened with, not at the picture slots. It is false for a
    // new vehicle and for a URL stored as an empty text.
    const auto storedUrl = [this](QStringView key) {
        return m_existingVehicle && !Json::text(*m_existingVehicle, {key}).value_or(QString()).isEmpty();
    };
    switch (step) {
    case 1:
        if (!_selectedMake || !_selectedModel)
            return text(u"pleaseSelectVehicleMakeAndModel", u"Please select vehicle make and model"_s);
        if (_yearController.isEmpty())
            return text(u"pleaseEnterVehicleYear", u"Please enter the vehicle year"_s);
        if (!_selectedVehicleType)
            return text(u"pleaseSelectVehicleType", u"Please select vehicle type"_s);
        return std::nullopt;
    case 2:
        if (!_frontLicensePlatePhoto.captured() || !_rearLicensePlatePhoto.captured())
            return text(u"pleaseTakePhotosLicensePlates", u"Please take photos of the front and rear license plates"_s);
        if (wizardTextEmpty(_vinController))
            return text(u"pleaseEnterVin", u"Please enter the VIN"_s);
        // Only a new vehicle must have a fuel economy; an edited one passes with the field blank.
        if (!isEditMode() && wizardTextEmpty(_fuelConsumptionController))
            return text(u"pleaseEnterFuelEconomy", u"Please enter fuel economy"_s);
        return std::nullopt;
    case 3:
        if (wizardTextEmpty(_cargoCapacityController))
            return text(u"pleaseEnterCargoCapacity", u"Please enter cargo capacity"_s);
        if (wizardTextEmpty(_payloadCapacityController))
            return text(u"pleaseEnterPayloadCapacity", u"Please enter payload capacity"_s);
        // The need for dimensions follows from the type chosen in step 1. Going back and picking
        // another type can therefore make step 3 ask for them, or stop asking, with its own fields
        // untouched.
        if (_requiresDimensions()
            && (wizardTextEmpty(_cargoLengthController) || wizardTextEmpty(_cargoWidthController)
                || wizardTextEmpty(_cargoHeightController)))
            return text(u"pleaseFillAllCargoDimensions", u"Please fill in all cargo dimensions"_s);
        return std::nullopt;
    case 4:
        // A paper passes either through its slot or through the URL in the stored record, so an
        // edited vehicle that already has both papers needs no new pick.
        if (!_vehicleRegistrationImage.captured() && !storedUrl(u"vehicle_registration_image_url"))
            return text(u"pleaseCaptureVehicleRegistration", u"Please capture your vehicle registration"_s);
        if (!_insuranceProofImage.captured() && !storedUrl(u"insurance_proof_image_url"))
            return text(u"pleaseCaptureInsuranceProof", u"Please capture your insurance proof"_s);
        return std::nullopt;
    // An unknown step passes, which is why _nextStep tests the range itself before it relies on
    // this result.
    default:
        return std::nullopt;
    }
}

QCoro::Task<void> AddVehicleModalState::_nextStep()
{
    // Without this guard a step above 4 would pass its checks and fall through to the submit, and
    // step 0 would simply move on to 1.
    if (_currentStep < 1 || _currentStep > stepCount)
        co_return;
    if (const std::optional<QString> failure = stepFailure(_currentStep)) {
        emit notice(NotificationType::error, *failure);
        co_return;
    }
    if (_currentStep < stepCount) {
        setStep(_currentStep + 1);
        co_return;
    }
    // Awaited, so the caller's task ends only when the submit has ended, uploads included.
    co_await _validateAndSave();
}

void AddVehicleModalState::_previousStep()
{
    if (_currentStep > 1)
        setStep(_currentStep - 1);
}

// Takes the step as given, without a range check. _nextStep calls it only below stepCount and
// _previousStep only above 1, which keeps the value within 1 to 4.
void AddVehicleModalState::setStep(int step)
{
    _currentStep = step;
    emit changed();
}

void AddVehicleModalState::selectMake(const QString &make)
{
    // Choosing the make again clears the model too: the model list is the make's.
    _selectedMake = make;
    _selectedModel.reset();
    emit changed();
}

void AddVehicleModalState::selectModel(const QString &model)
{
    _selectedModel = model;
    emit changed();
}

// The answers of sectionKind(), _requiresDimensions() and _requiresTemperature() change with the
// type at once. The load sections already in the list stay as they are until
// _initializeDefaultSections runs.
void AddVehicleModalState::selectVehicleType(const QString &typeId)
{
    _selectedVehicleType = typeId;
    emit changed();
}

void AddVehicleModalState::selectFuelConsumptionUnit(const QString &unit)
{
    _fuelConsumptionUnit = unit;
    emit changed();
}

// Changes the unit alone and leaves the typed number: 500 stays 500 under the new unit. The
// payload and dimension units behave the same way; only selectTemperatureUnit converts its values.
void AddVehicleModalState::selectCargoUnit(const QString &unit)
{
    _cargoUnit = unit;
    emit changed();
}

void AddVehicleModalState::selectPayloadUnit(const QString &unit)
{
    _payloadUnit = unit;
    emit changed();
}

void AddVehicleModalState::selectDimensionUnit(const QString &unit)
{
    // Only two units can be stored: "ft" is kept and any other text, such as "cm", becomes "m".
    _dimensionUnit = unit == u"ft" ? u"ft"_s : u"m"_s;
    emit changed();
}

void AddVehicleModalState::toggleTermsAccepted()
{
    _termsAccepted = !_termsAccepted;
    emit changed();
}

void AddVehicleModalState::toggleDataConfirmed()
{
    _dataConfirmed = !_dataConfirmed;
    emit changed();
}

// --- capacity and load sections ---

SectionKind AddVehicleModalState::sectionKind() const
{
    return VehicleWizardRules::sectionKindFor(_selectedVehicleType);
}

// Replaces the whole list, so sections the user added or renamed are lost. The type has to be set
// first, since it decides which defaults are used.
void AddVehicleModalState::_initializeDefaultSections()
{
    _vehicleSections = VehicleWizardRules::defaultSections(sectionKind());
    emit changed();
}

double AddVehicleModalState::_getTotalSectionPercentage() const
{
    double total = 0;
    // A section without a numeric share counts as 0. The sum isn't capped: shares of 50, 30 and 40
    // give 120.
    for (const QJsonObject &section : _vehicleSections)
        total += Json::number(section, {u"percentage"}).value_or(0);
    return total;
}

double AddVehicleModalState::_getTotalCargoCapacity() const
{
    return GermanNumberFormatter::parseGermanNumber(_cargoCapacityController);
}

void AddVehicleModalState::addSection(double share, const QString &name)
{
    // Taken before the append, so it serves as the zero-based position, and count + 1 as the place
    // in the default name. With two sections present, the new one gets position 2 and the default
    // name for place 3.
    const qsizetype count = _vehicleSections.size();
    const QString trimmed = name.trimmed();
    QJsonObject section;
    section.insert(u"id"_s, QString::number(Platform::clock().now().toMSecsSinceEpoch()));
    section.insert(u"name"_s, trimmed.isEmpty() ? VehicleWizardRules::defaultSectionName(sectionKind(), count + 1) : trimmed);
    section.insert(u"percentage"_s, VehicleWizardRules::storedShare(share));
    section.insert(u"position"_s, count);
    _vehicleSections.append(section);
    emit changed();
}

void AddVehicleModalState::updateSection(qsizetype index, double share, const QString &name)
{
    if (index < 0 || index >= _vehicleSections.size())
        return;
    // Works on a copy and writes it back, so the keys not set here, among them id and position,
    // keep their values.
    QJsonObject section = _vehicleSections.at(index);
    const QString trimmed = name.trimmed();
    section.insert(u"name"_s, trimmed.isEmpty() ? VehicleWizardRules::defaultSectionName(sectionKind(), index + 1) : trimmed);
    section.insert(u"percentage"_s, VehicleWizardRules::storedShare(share));
    _vehicleSections[index] = section;
    emit changed();
}

void AddVehicleModalState::_deleteSection(qsizetype index)
{
    if (index < 0 || index >= _vehicleSections.size())
        return;
    _vehicleSections.removeAt(index);
    // Closes the gap so that position equals the list index again: removing the middle of 0, 1, 2
    // leaves 0, 2, which becomes 0, 1. Names, ids and shares stay, so 50, 30 and 20 without the 30
    // add up to 70.
    for (qsizetype place = 0; place < _vehicleSections.size(); ++place)
        _vehicleSections[place].insert(u"position"_s, place);
    emit changed();
}

bool AddVehicleModalState::_requiresDimensions() const
{
    return VehicleWizardRules::requiresDimensions(_selectedVehicleType);
}

bool AddVehicleModalState::_requiresTemperature() const
{
    return VehicleWizardRules::requiresTemperature(_selectedVehicleType);
}

// Both ends and both texts are written back, because the rules return a whole range and may have
// moved the other end as well. The numbers and their texts must change together: the vehicle map
// is built from the texts, not the numbers.
void AddVehicleModalState::moveMinimumTemperature(double value)
{
    const VehicleWizardRules::TemperatureRange range = VehicleWizardRules::moveMinimum(
        {_minTemperature, _maxTemperature}, value, _temperatureUnit == u"°F");
    _minTemperature = range.min;
    _maxTemperature = range.max;
    _minTemperatureController = VehicleWizardRules::temperatureText(_minTemperature);
    _maxTemperatureController = VehicleWizardRules::temperatureText(_maxTemperature);
    emit changed();
}

// The counterpart of moveMinimumTemperature for the upper end, with the same duty to keep numbers
// and texts in step.
void AddVehicleModalState::moveMaximumTemperature(double value)
{
    const VehicleWizardRules::TemperatureRange range = VehicleWizardRules::moveMaximum(
        {_minTemperature, _maxTemperature}, value, _temperatureUnit == u"°F");
    _minTemperature = range.min;
    _maxTemperature = range.max;
    _minTemperatureController = VehicleWizardRules::temperatureText(_minTemperature);
    _maxTemperatureController = VehicleWizardRules::temperatureText(_maxTemperature);
    emit changed();
}

void AddVehicleModalState::selectTemperatureUnit(const QString &unit)
{
    // convertRange is told only the target unit, so choosing the unit already in use would convert
    // converted values a second time. Any text other than the two exact unit strings is ignored.
    if (unit == _temperatureUnit || (unit != u"°C" && unit != u"°F"))
        return;
    const VehicleWizardRules::TemperatureRange range =
        VehicleWizardRules::convertRange({_minTemperature, _maxTemperature}, unit == u"°F");
    _temperatureUnit = unit;
    _minTemperature = range.min;
    _maxTemperature = range.max;
    _minTemperatureController = VehicleWizardRules::temperatureText(_minTemperature);
    _maxTemperatureController = VehicleWizardRules::temperatureText(_maxTemperature);
    emit changed();
}

// --- fill and submit ---

void AddVehicleModalState::_loadInitialData()
{
    const QString unitedStates = text(u"unitedStates", u"United States"_s);
    // Finds the region from the account data: the top-level country first, then the one under
    // address, then the United States. An edited vehicle uses it too, when its own country gives
    // no region.
    const auto newVehicleRegion = [&] {
        const QString country = m_userData ? Json::text(*m_userData, {u"country"}).value_or(QString()) : QString();
        // The account page keeps the driver's country under `address`.
        QString driverCountry = country;
        if (driverCountry.isEmpty() && m_userData) {
            if (const std::optional<QJsonObject> address = Json::object(*m_userData, {u"address"}))
                driverCountry = Json::text(*address, {u"country"}).value_or(QString());
        }
        return VehicleWizardRules::regionForNewVehicle(driverCountry.isEmpty() ? unitedStates : driverCountry,
                                                       unitedStates);
    };
    if (!m_existingVehicle) {
        _selectedRegion = newVehicleRegion();
        // No type is chosen yet at this point, so these are the defaults for a vehicle without a
        // type.
        _initializeDefaultSections();
        emit changed();
        return;
    }

    const QJsonObject &stored = *m_existingVehicle;
    const VehicleRecord vehicle(stored);
    // Make, model and type stay unset when the record lacks them, so step 1 then holds the user
    // until they are chosen.
    _selectedMake = Json::text(stored, {u"vehicle_make"});
    _selectedModel = Json::text(stored, {u"vehicle_model"});
    _selectedVehicleType = Json::text(stored, {u"vehicle_type"});
    _yearController = wizardStoredText(stored, u"vehicle_year");
    _vinController = wizardStoredText(stored, u"vin");
    // A capacity that is missing or 0 leaves its field empty, and step 3 asks for it again.
    _cargoCapacityController = wizardCapacityText(vehicle.cargoCapacity());
    _payloadCapacityController = wizardCapacityText(vehicle.payloadCapacity());
    // The fallbacks for units and state here and below equal the initial values in the class, so a
    // record without them looks like a new vehicle. Change both places together.
    _cargoUnit = Json::text(stored, {u"cargo_unit"}).value_or(u"ft³"_s);
    _payloadUnit = Json::text(stored, {u"payload_unit"}).value_or(u"lbs"_s);
    _selectedUsaState = Json::text(stored, {u"license_state"}).value_or(u"CA"_s);
    _frontLicensePlatePhoto.setStored(vehicle.frontLicensePlatePhoto().value_or(QString()));
    _rearLicensePlatePhoto.setStored(vehicle.rearLicensePlatePhoto().value_or(QString()));
    _vehicleRegistrationImage.setStored(vehicle.vehicleRegistrationImageUrl().value_or(QString()));
    _insuranceProofImage.setStored(vehicle.insuranceProofImageUrl().value_or(QString()));
    _cargoLengthController = wizardStoredText(stored, u"cargo_length");
    _cargoWidthController = wizardStoredText(stored, u"cargo_width");
    _cargoHeightController = wizardStoredText(stored, u"cargo_height");
    _dimensionUnit = Json::text(stored, {u"dimension_unit"}).value_or(u"ft"_s);
    _minTemperatureController = wizardStoredText(stored, u"min_temperature");
    _maxTemperatureController = wizardStoredText(stored, u"max_temperature");
    _temperatureUnit = Json::text(stored, {u"temperature_unit"}).value_or(u"°C"_s);
    // Read from the texts just filled. Without a stored temperature the numbers fall back to -20
    // and 5 while the texts stay empty, so the map carries null until the user moves an end or
    // switches the unit.
    _minTemperature = Json::asNumber(QJsonValue(_minTemperatureController)).value_or(-20);
    _maxTemperature = Json::asNumber(QJsonValue(_maxTemperatureController)).value_or(5);
    _isFoodSafe = vehicle.flag(u"is_food_safe");
    _hasHazmatCertification = vehicle.flag(u"has_hazmat_certification");
    _hasCargoInsurance = vehicle.flag(u"has_cargo_insurance");
    _hazmatCertificateUrl = Json::text(stored, {u"hazmat_certificate_url"});
    _cargoInsuranceCertificateUrl = Json::text(stored, {u"cargo_insurance_certificate_url"});
    _fuelConsumptionController = wizardStoredText(stored, u"average_fuel_consumption");
    _fuelConsumptionUnit = Json::text(stored, {u"fuel_consumption_unit"}).value_or(u"MPG"_s);

    // Has to come after the type is loaded: with no stored sections, sectionKind() picks the
    // defaults from _selectedVehicleType.
    _vehicleSections = VehicleWizardRules::sectionsFromStored(vehicle);
    if (_vehicleSections.isEmpty())
        _vehicleSections = VehicleWizardRules::defaultSections(sectionKind());

    // The vehicle's own country decides the region; the account's country is used only if that one
    // yields none.
    const std::optional<QString> region =
        VehicleWizardRules::regionForCountry(Json::text(stored, {u"country"}).value_or(QString()));
    _selectedRegion = region ? *region : newVehicleRegion();
    _licensePlateController = wizardStoredText(stored, u"license_plate");
    emit changed();
}

// Reads the fields as they stand and checks nothing, so the step checks and uploads must be done
// before the result is handed over. Optional values without content are entered as null, which
// keeps their keys in the map.
Json::Ordered AddVehicleModalState::_buildVehicleMap() const
{
    Json::Ordered map;
    map.insert(u"vehicleModel"_s, wizardOptionalText(_selectedModel));
    map.insert(u"vehicleMake"_s, wizardOptionalText(_selectedMake));
    map.insert(u"vehicleType"_s, wizardOptionalText(_selectedVehicleType));
    map.insert(u"vehicleYear"_s, _yearController);
    map.insert(u"licensePlate"_s, _licensePlateController);
    map.insert(u"vin"_s, _vinController);
    map.insert(u"cargoCapacity"_s,
               VehicleBody::decimalText(GermanNumberFormatter::parseGermanNumber(_cargoCapacityController)));
    map.insert(u"payloadCapacity"_s,
               VehicleBody::decimalText(GermanNumberFormatter::parseGermanNumber(_payloadCapacityController)));
    map.insert(u"cargoUnit"_s, _cargoUnit);
    map.insert(u"payloadUnit"_s, _payloadUnit);
    map.insert(u"usaState"_s, _selectedUsaState);
    map.insert(u"country"_s, VehicleWizardRules::countryForRegion(_selectedRegion));
    // Only stored pictures: a picture without its URL never leaves as a file name or path.
    const auto pictureUrl = [](const VehiclePictureSlot &picture) {
        return wizardTextOrNone(picture.url());
    };
    map.insert(u"frontLicensePlatePhoto"_s, pictureUrl(_frontLicensePlatePhoto));
    map.insert(u"rearLicensePlatePhoto"_s, pictureUrl(_rearLicensePlatePhoto));
    map.insert(u"vehicleRegistrationImageUrl"_s, pictureUrl(_vehicleRegistrationImage));
    map.insert(u"insuranceProofImageUrl"_s, pictureUrl(_insuranceProofImage));
    map.insert(u"cargoLength"_s, wizardTextOrNone(_cargoLengthController));
    map.insert(u"cargoWidth"_s, wizardTextOrNone(_cargoWidthController));
    map.insert(u"cargoHeight"_s, wizardTextOrNone(_cargoHeightController));
    map.insert(u"dimensionUnit"_s, _dimensionUnit);
    map.insert(u"minTemperature"_s, wizardTextOrNone(_minTemperatureController));
    map.insert(u"maxTemperature"_s, wizardTextOrNone(_maxTemperatureController));
    map.insert(u"temperatureUnit"_s, _temperatureUnit);
    // The three flags go out as the numbers 1 and 0, not as JSON booleans.
    map.insert(u"isFoodSafe"_s, _isFoodSafe ? 1 : 0);
    map.insert(u"hasHazmatCertification"_s, _hasHazmatCertification ? 1 : 0);
    map.insert(u"hasCargoInsurance"_s, _hasCargoInsurance ? 1 : 0);
    map.insert(u"hazmatCertificateUrl"_s, wizardOptionalText(_hazmatCertificateUrl));
    map.insert(u"cargoInsuranceCertificateUrl"_s, wizardOptionalText(_cargoInsuranceCertificateUrl));
    map.insert(u"averageFuelConsumption"_s, wizardOptionalText(VehicleWizardRules::fuelEconomyValue(_fuelConsumptionController)));
    map.insert(u"fuelConsumptionUnit"_s, _fuelConsumptionUnit);
    // Set to 1 whatever the list holds. An empty list shows in the next two keys instead: a count
    // of 0 and null in place of an empty array.
    map.insert(u"sectionalLoadingEnabled"_s, 1);
    map.insert(u"numberOfSections"_s, _vehicleSections.size());
    if (_vehicleSections.isEmpty()) {
        map.insert(u"vehicleSections"_s, nullptr);
    } else {
        QJsonArray sections;
        for (const QJsonObject &section : _vehicleSections)
            sections.append(section);
        map.insert(u"vehicleSections"_s, sections);
    }
    // A new vehicle's map has no id key at all, while an edited one has the key even if the record
    // yields no id, with null as its value.
    if (m_existingVehicle) {
        const QString id = VehicleRecord(*m_existingVehicle).idOrVehicleIdText();
        map.insert(u"id"_s, wizardTextOrNone(id));
    }
    return map;
}

// Runs in a fixed order: guard, confirmations, uploads, hand-over. The confirmations come before
// _isSaving is set, so a refusal there leaves no flag to clear.
QCoro::Task<void> AddVehicleModalState::_validateAndSave()
{
    // One vehicle per wizard: a press after the hand-over starts nothing.
    if (_isSaving || m_submitted)
        co_return;
    if (_currentStep == stepCount) {
        if (!_termsAccepted) {
            emit notice(NotificationType::error,
                        text(u"pleaseAcceptTermsAndPrivacy", u"Please accept the Terms & Conditions and Privacy Policy"_s));
            co_return;
        }
        if (!_dataConfirmed) {
            emit notice(NotificationType::error,
                        text(u"pleaseConfirmDataAccuracy", u"Please confirm the accuracy of the provided data"_s));
            co_return;
        }
    }
    _isSaving = true;
    emit changed();
    // The sheet can close and destroy this object while the uploads run. After the wait, `self` is
    // tested before `this` is used again, otherwise the lines below would write to freed memory.
    QPointer<AddVehicleModalState> self(this);
    const bool uploaded = co_await _ensureUploads();
    if (!self)
        co_return;
    // Cleared on success and failure alike, so after a failed upload the user can press again and
    // the missing pictures are tried once more.
    _isSaving = false;
    emit changed();
    if (!uploaded) {
        // A vehicle without its pictures' URLs would be stored with pictures nobody can open.
        emit notice(NotificationType::error,
                    text(u"failedToUploadImage", u"Failed to upload image"_s));
        co_return;
    }
    // Set before the signal, because directly connected slots run inside the emit and could call
    // back into the submit. Nothing sets it back, so this object hands over at most one vehicle.
    m_submitted = true;
    emit submitted(_buildVehicleMap().toObject());
}
