// The working values of the vehicle wizard, from the moment its sheet opens until it closes:
// four steps (identity; licence plate and details; capacity with load sections; documents),
// filled once after the sheet's first frame (`_loadInitialData`: a stored vehicle's values, or
// a new vehicle's region and default sections), and handed over as one vehicle map by the
// submit (`submitted`), after which the sheet closes and the list sheet sends it.
//
// - A step is left forward only when its checks pass (`_nextStep`); the first failing check is
//   one error banner and the step stays. Going back checks nothing. Every value of every step
//   lives here and survives every move between steps.
// - The submit sets `_isSaving` before it waits for anything, so a second press starts no
//   second submit; it waits for the pictures still going up (`_ensureUploads`) and stays on
//   its step with the reason while a required picture has no stored URL. Nothing is sent to
//   the vehicle store from here.
// - Closing the sheet any other way drops everything; a wait that ends after that stores
//   nothing and shows nothing.
#pragma once

#include "core/json/ordered_json.h"
#include "modules/rovento/records/vehicle_record.h"
#include "modules/rovento/vehicles/vehicle_picture_uploads.h"
#include "modules/rovento/vehicles/vehicle_wizard_rules.h"
#include "shared/widgets/top_notification_state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

class AppLocalizations;

class AddVehicleModalState final : public QObject {
    Q_OBJECT

public:
    static constexpr int stepCount = 4;

    // `existingVehicle`: the stored vehicle being edited (none: a new one); `userData`: the
    // account page's data as it stood when the list sheet opened.
    AddVehicleModalState(std::optional<QJsonObject> existingVehicle, std::optional<QJsonObject> userData,
                         QObject *parent = nullptr);
    ~AddVehicleModalState() override;

    const std::optional<QJsonObject> &existingVehicle() const { return m_existingVehicle; }
    const std::optional<QJsonObject> &userData() const { return m_userData; }
    bool isEditMode() const { return m_existingVehicle.has_value(); }
    // The lookup the texts come from (none: English).
    void setLocalizations(const AppLocalizations *localizations) { m_localizations = localizations; }
    QString text(QStringView key, const QString &english) const;

    // --- the fields (the editable texts hold what their fields show) ---
    QString _yearController;
    QString _licensePlateController;
    QString _vinController;
    QString _fuelConsumptionController;
    QString _cargoCapacityController;
    QString _payloadCapacityController;
    QString _cargoLengthController;
    QString _cargoWidthController;
    QString _cargoHeightController;
    QString _minTemperatureController;
    QString _maxTemperatureController;
    int _currentStep = 1;
    std::optional<QString> _selectedMake;
    std::optional<QString> _selectedModel;
    std::optional<QString> _selectedVehicleType;
    QString _cargoUnit = QStringLiteral("ft³");
    QString _payloadUnit = QStringLiteral("lbs");
    QString _selectedRegion = QStringLiteral("USA");
    QString _selectedUsaState = QStringLiteral("CA");
    QString _dimensionUnit = QStringLiteral("ft");
    QString _temperatureUnit = QStringLiteral("°C");
    double _minTemperature = -20;
    double _maxTemperature = 5;
    QString _fuelConsumptionUnit = QStringLiteral("MPG");
    // The four pictures: each a file picked in this wizard (uploaded right after the pick) and
    // the stored copy's URL once there is one; a stored vehicle's pictures come with their URL
    // and nothing picked. Only a picked file is ever read or uploaded, and only a URL ever
    // reaches the vehicle map. The plates are photos; the papers may be pictures or PDFs.
    VehiclePictureSlot _frontLicensePlatePhoto{QStringLiteral("license_plate_front"), true};
    VehiclePictureSlot _rearLicensePlatePhoto{QStringLiteral("license_plate_rear"), true};
    VehiclePictureSlot _vehicleRegistrationImage{QStringLiteral("vehicle_registration"), true};
    VehiclePictureSlot _insuranceProofImage{QStringLiteral("insurance_proof"), true};
    VehiclePictureSlot &pictureSlot(VehiclePictureKind kind);
    const VehiclePictureSlot &pictureSlot(VehiclePictureKind kind) const;
    // Carried over from a stored vehicle unchanged; no control of the wizard sets them.
    std::optional<QString> _hazmatCertificateUrl;
    std::optional<QString> _cargoInsuranceCertificateUrl;
    bool _isFoodSafe = false;
    bool _hasHazmatCertification = false;
    bool _hasCargoInsurance = false;
    bool _termsAccepted = false;
    bool _dataConfirmed = false;
    QList<QJsonObject> _vehicleSections;
    bool _initialDataLoaded = false;
    bool _isSaving = false;

    // --- the frame ---
    QString _getStepTitle() const;
    QString _getStepSubtitle() const;
    // "Step 2 of 4".
    QString stepLabel() const;
    // The primary button's label for the current step.
    QString primaryLabel() const;
    // The message of the first failing check of `step`; nothing when the step passes.
    std::optional<QString> stepFailure(int step) const;
    // Checks the current step, then moves on, or on step 4 awaits the submit.
    QCoro::Task<void> _nextStep();
    void _previousStep();
    // A field's text changed (the view writes the field first).
    void touch() { emit changed(); }

    // --- identity ---
    void selectMake(const QString &make);
    void selectModel(const QString &model);
    void selectVehicleType(const QString &typeId);
    void selectFuelConsumptionUnit(const QString &unit);
    void selectCargoUnit(const QString &unit);
    void selectPayloadUnit(const QString &unit);
    void selectDimensionUnit(const QString &unit);
    void toggleTermsAccepted();
    void toggleDataConfirmed();

    // --- capacity and load sections ---
    VehicleWizardRules::SectionKind sectionKind() const;
    void _initializeDefaultSections();
    double _getTotalSectionPercentage() const;
    double _getTotalCargoCapacity() const;
    // Appends a section of `share` percent (held to 0.1 .. 100) named `name` trimmed, else the
    // kind's default name for its place.
    void addSection(double share, const QString &name);
    // Replaces the name and share of the section at `index` (outside the list: nothing).
    void updateSection(qsizetype index, double share, const QString &name);
    // Removes the section at `index` and renumbers the others (outside the list: nothing).
    void _deleteSection(qsizetype index);
    bool _requiresDimensions() const;
    bool _requiresTemperature() const;
    void moveMinimumTemperature(double value);
    void moveMaximumTemperature(double value);
    void selectTemperatureUnit(const QString &unit);

    // --- fill and submit ---
    void _loadInitialData();
    QCoro::Task<void> _validateAndSave();
    // The vehicle map of the fields as they stand, in the list sheet's key order.
    Json::Ordered _buildVehicleMap() const;

    // --- photos, documents, plate and region ---
    // Uploads, once more, each picked picture that has no URL yet (the registration, the
    // insurance proof, the front and the rear plate, in this order); true when every required
    // picture then has a stored URL.
    QCoro::Task<bool> _ensureUploads();
    // One file picked in this wizard through the document client; the stored URL, or none for
    // any failure. Never throws.
    QCoro::Task<std::optional<QString>> _uploadDocumentToServer(QByteArray file, QString documentType);

signals:
    void changed();
    void notice(NotificationType type, const QString &message);
    // The submit passed: the sheet closes and hands `vehicle` (the vehicle map) to the list.
    void submitted(const QJsonObject &vehicle);

private:
    void setStep(int step);

    std::optional<QJsonObject> m_existingVehicle;
    std::optional<QJsonObject> m_userData;
    const AppLocalizations *m_localizations = nullptr;
    bool m_submitted = false;
};
