// The vehicle wizard: its step checks and moves, the choosers' choices, the load sections and
// temperatures, the first fill of a new or stored vehicle, the vehicle map, and the submit
// (confirmations, pictures without a URL, one submit for two presses); and the sheet's frame.
#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A wizard filled far enough to pass steps 1 to 3.
void fillThroughCapacity(AddVehicleModalState &state)
{
    // The make has to come before the model, because choosing a make clears the model, even when
    // it is the same make again.
    state.selectMake(u"Krone"_s);
    state.selectModel(u"Cool Liner"_s);
    state._yearController = u"2021"_s;
    // A grain tipper asks for neither dimensions nor temperatures, so step 3 passes with just the
    // two capacities. Choosing a refrigerated type after this call makes the cargo dimensions
    // required as well.
    state.selectVehicleType(u"grain_tipper"_s);
    // setStored gives the photo a URL, as if it had come from a saved vehicle. pick, used in other
    // tests, gives it bytes without a URL, and the submit treats the two differently.
    state._frontLicensePlatePhoto.setStored(u"https://cdn.test/front.jpg"_s);
    state._rearLicensePlatePhoto.setStored(u"https://cdn.test/rear.jpg"_s);
    state._vinController = u"1HGCM82633A004352"_s;
    state._fuelConsumptionController = u"25.50"_s;
    // The capacity is in the grouped form the field shows. It must match the number format in
    // force, which init resets before each test.
    state._cargoCapacityController = u"1,000.00"_s;
    state._payloadCapacityController = u"2,000.00"_s;
}

// This adds what step 4 needs beyond fillThroughCapacity, together with both confirmations. The
// two confirmations matter at the submit, where a missing one stops the wizard with its own
// message.
void fillDocuments(AddVehicleModalState &state)
{
    state._vehicleRegistrationImage.setStored(u"https://cdn.test/registration.jpg"_s);
    state._insuranceProofImage.setStored(u"https://cdn.test/insurance.jpg"_s);
    state._termsAccepted = true;
    state._dataConfirmed = true;
}

// The notice signal carries its type first and its text second, so the text is read from index 1.
QStringList bannerTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts << args.at(1).toString();
    return texts;
}

} // namespace

class TestDriverVehicleWizard : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

private slots:
    // Qt Test runs this before each test and each data row. The settings are reset because one
    // test changes the number format, which would alter the capacity texts in the others. The
    // English texts are loaded because the tests compare labels and messages word for word.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
    }

    void aNewWizardStartsOnStepOne()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        QCOMPARE(state._currentStep, 1);
        QCOMPARE(state.stepLabel(), u"Step 1 of 4"_s);
        QCOMPARE(state._getStepSubtitle(), u"Make, model and type"_s);
        QSignalSpy banners(&state, &AddVehicleModalState::notice);
        // _nextStep is a coroutine, so the task has to be run to its end with finish before its
        // effects are checked. Here the check of step 1 fails, which sends one notice and leaves
        // the step as it was.
        finish(state._nextStep());
        QCOMPARE(bannerTexts(banners), QStringList{u"Please select vehicle make and model"_s});
        QCOMPARE(state._currentStep, 1);
    }

    // Each row names a step, one change to an otherwise complete wizard and the message expected
    // from that step. An empty message means that the step still passes.
    void stepChecksStopAtTheFirstFailure_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("model cleared") << 1 << u"model"_s << u"Please select vehicle make and model"_s;
        QTest::newRow("no year") << 1 << u"year"_s << u"Please enter the vehicle year"_s;
        // Blanks count as a year in this check, while a blank VIN and a blank cargo capacity are
        // reported as missing. VehicleBody then replaces a year of blanks with the current one
        // from its context.
        QTest::newRow("year of blanks passes") << 1 << u"yearBlanks"_s << QString();
        QTest::newRow("no type") << 1 << u"type"_s << u"Please select vehicle type"_s;
        QTest::newRow("no rear photo") << 2 << u"rear"_s << u"Please take photos of the front and rear license plates"_s;
        // A photo picked on the device is enough for step 2 even though it has no URL yet. The URL
        // isn't asked for until the submit.
        QTest::newRow("a picked photo counts") << 2 << u"rearPicked"_s << QString();
        QTest::newRow("blank VIN") << 2 << u"vin"_s << u"Please enter the VIN"_s;
        QTest::newRow("no fuel economy") << 2 << u"fuel"_s << u"Please enter fuel economy"_s;
        QTest::newRow("no cargo capacity") << 3 << u"cargo"_s << u"Please enter cargo capacity"_s;
        QTest::newRow("no payload") << 3 << u"payload"_s << u"Please enter payload capacity"_s;
        QTest::newRow("refrigerated without height") << 3 << u"reeferHeight"_s << u"Please fill in all cargo dimensions"_s;
        QTest::newRow("grain without dimensions passes") << 3 << u"nothing"_s << QString();
        QTest::newRow("no registration") << 4 << u"registration"_s << u"Please capture your vehicle registration"_s;
        QTest::newRow("no insurance") << 4 << u"insurance"_s << u"Please capture your insurance proof"_s;
    }
    void stepChecksStopAtTheFirstFailure()
    {
        QFETCH(int, step);
        QFETCH(QString, change);
        QFETCH(QString, message);
        // All four steps are complete before the change is made, so a message can come from that
        // single change and from nothing else.
        AddVehicleModalState state(std::nullopt, std::nullopt);
        fillThroughCapacity(state);
        fillDocuments(state);
        if (change == u"model")
            state.selectMake(u"Krone"_s);
        else if (change == u"year")
            state._yearController.clear();
        else if (change == u"yearBlanks")
            state._yearController = u"   "_s;
        else if (change == u"type")
            state._selectedVehicleType.reset();
        else if (change == u"rear")
            state._rearLicensePlatePhoto.setStored(QString());
        else if (change == u"rearPicked")
            state._rearLicensePlatePhoto.pick(VehiclePickedFile{"jpeg bytes", VehicleFileKind::picture, {}});
        else if (change == u"vin")
            state._vinController = u"   "_s;
        else if (change == u"fuel")
            state._fuelConsumptionController.clear();
        else if (change == u"cargo")
            state._cargoCapacityController = u" "_s;
        else if (change == u"payload")
            state._payloadCapacityController.clear();
        else if (change == u"reeferHeight") {
            // The type now asks for dimensions, and length and width are filled while the height
            // is left empty. This shows that one missing dimension is enough to stop step 3.
            state.selectVehicleType(u"refrigerated"_s);
            state._cargoLengthController = u"12"_s;
            state._cargoWidthController = u"2.4"_s;
        } else if (change == u"registration")
            state._vehicleRegistrationImage.setStored(QString());
        else if (change == u"insurance")
            state._insuranceProofImage.setStored(u""_s);
        QCOMPARE(state.stepFailure(step).value_or(QString()), message);
    }

    // Passing a stored vehicle to the constructor puts the wizard in edit mode. Fuel economy,
    // which a new vehicle must have, may then stay empty.
    void editModeRelaxesFuelAndDocuments()
    {
        const QJsonObject stored{{u"id"_s, 12}, {u"vehicle_registration_image_url"_s, u"https://cdn.test/r.jpg"_s},
                                 {u"insurance_proof_image_url"_s, u"https://cdn.test/i.jpg"_s}};
        AddVehicleModalState state(stored, std::nullopt);
        fillThroughCapacity(state);
        state._fuelConsumptionController.clear();
        QVERIFY(!state.stepFailure(2));
        // Neither fillDocuments nor _loadInitialData was called, so the image fields were never
        // set here. Step 4 passes all the same for this stored vehicle, which has both document
        // URLs.
        QVERIFY(!state.stepFailure(4));
        // The step is set directly because the label depends on it: the last step shows "Update
        // Vehicle" for a stored vehicle and "Add Vehicle" for a new one.
        state._currentStep = 4;
        QCOMPARE(state.primaryLabel(), u"Update Vehicle"_s);
        AddVehicleModalState fresh(std::nullopt, std::nullopt);
        fresh._currentStep = 4;
        QCOMPARE(fresh.primaryLabel(), u"Add Vehicle"_s);
    }

    void movingBackKeepsEveryValue()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        fillThroughCapacity(state);
        finish(state._nextStep());
        finish(state._nextStep());
        QCOMPARE(state._currentStep, 3);
        state._previousStep();
        state._previousStep();
        // The wizard is at step 3, so two moves reach step 1 and this third one must have no
        // effect, instead of leading to step 0.
        state._previousStep();
        QCOMPARE(state._currentStep, 1);
        QCOMPARE(state._selectedModel, u"Cool Liner"_s);
        QCOMPARE(state._vinController, u"1HGCM82633A004352"_s);
        // Three moves forward succeed without filling anything in again, which proves that each
        // field checked by steps 1 to 3 kept its value on the way back.
        finish(state._nextStep());
        finish(state._nextStep());
        finish(state._nextStep());
        QCOMPARE(state._currentStep, 4);
    }

    void choosingTheMakeAgainClearsTheModel()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        state.selectMake(u"Krone"_s);
        state.selectModel(u"Dual Temp"_s);
        state.selectMake(u"Krone"_s);
        QVERIFY(!state._selectedModel);
        state._cargoCapacityController = u"100.00"_s;
        // Changing the payload unit must leave the cargo capacity alone: its text stays "100.00",
        // as the two capacities have separate units.
        state.selectPayloadUnit(u"kg"_s);
        QCOMPARE(state._payloadUnit, u"kg"_s);
        QCOMPARE(state._cargoCapacityController, u"100.00"_s);
    }

    void sectionsAreAddedEditedAndRenumbered()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        // No type is chosen yet, so the sections are the plain pair of Front Section and Rear
        // Section with 50 % each. The numbers below build on this.
        state._initializeDefaultSections();
        state.selectVehicleType(u"grain_tipper"_s);
        // The type does not replace the sections; new ones take the kind's names.
        QCOMPARE(state._vehicleSections.first().value("name"_L1).toString(), u"Front Section"_s);
        // A name of blanks counts as no name, so the section is called after its kind and its
        // place, "Hopper 3". addSection itself doesn't refuse a total above 100 %: the shares are
        // now 50, 50 and 20.
        state.addSection(20, u"  "_s);
        QCOMPARE(state._vehicleSections.size(), 3);
        QCOMPARE(state._vehicleSections.at(2).value("name"_L1).toString(), u"Hopper 3"_s);
        QCOMPARE(state._vehicleSections.at(2).value("position"_L1).toInt(), 2);
        // The index counts from 0 while the name counts from 1, so index 1 with an empty name
        // becomes "Hopper 2". Its share falls from 50 to 30.
        state.updateSection(1, 30, QString());
        QCOMPARE(state._vehicleSections.at(1).value("name"_L1).toString(), u"Hopper 2"_s);
        QCOMPARE(state._vehicleSections.at(1).value("percentage"_L1).toDouble(), 30.0);
        // Removing the first section leaves 30 + 20 = 50 %. The remaining sections move up and get
        // new positions from 0, but the freed share is not spread over them.
        state._deleteSection(0);
        QCOMPARE(state._vehicleSections.size(), 2);
        QCOMPARE(state._vehicleSections.at(0).value("position"_L1).toInt(), 0);
        QCOMPARE(state._vehicleSections.at(1).value("position"_L1).toInt(), 1);
        QCOMPARE(state._getTotalSectionPercentage(), 50.0);
        // An index outside the list is ignored, both past the end and below zero, so neither call
        // may crash or change the number of sections.
        state._deleteSection(5);
        state.updateSection(-1, 10, u"x"_s);
        QCOMPARE(state._vehicleSections.size(), 2);
    }

    void temperaturesWriteTheirTexts()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        // The text fields start empty although the range already has its defaults of -20 and 5.
        // The texts are first written when the unit changes or a slider moves.
        QVERIFY(state._minTemperatureController.isEmpty());
        state.selectTemperatureUnit(u"°F"_s);
        QCOMPARE(state._minTemperatureController, u"-4"_s);
        QCOMPARE(state._maxTemperatureController, u"41"_s);
        state.selectTemperatureUnit(u"°C"_s);
        QCOMPARE(state._minTemperature, -20.0);
        // The minimum goes to 0 with the maximum still at 5. Moving the maximum to -10 then pushes
        // the minimum to -11, and the pushed end has its text rewritten too, not just the one that
        // was moved.
        state.moveMinimumTemperature(0);
        state.moveMaximumTemperature(-10);
        QCOMPARE(state._maxTemperature, -10.0);
        QCOMPARE(state._minTemperatureController, u"-11"_s);
    }

    // The country is looked for at the top level of the user data and inside its address. Without
    // any data the region is USA, which differs from the DE that an address in France ends at.
    void aNewVehicleTakesTheDriversCountry_data()
    {
        QTest::addColumn<QJsonObject>("userData");
        QTest::addColumn<QString>("region");
        QTest::newRow("no data") << QJsonObject() << u"USA"_s;
        QTest::newRow("top-level country") << QJsonObject{{u"country"_s, u"Germany"_s}} << u"DE"_s;
        QTest::newRow("address country")
            << QJsonObject{{u"address"_s, QJsonObject{{u"country"_s, u"United States"_s}}}} << u"USA"_s;
        QTest::newRow("address elsewhere")
            << QJsonObject{{u"address"_s, QJsonObject{{u"country"_s, u"France"_s}}}} << u"DE"_s;
    }
    void aNewVehicleTakesTheDriversCountry()
    {
        QFETCH(QJsonObject, userData);
        QFETCH(QString, region);
        AddVehicleModalState state(std::nullopt, userData);
        // The first fill is a separate call and doesn't happen in the constructor, so tests that
        // need defaults or stored values in the fields have to make it themselves.
        state._loadInitialData();
        QCOMPARE(state._selectedRegion, region);
        QCOMPARE(state._vehicleSections.size(), 2);
    }

    void aStoredVehicleFillsTheFields()
    {
        const QJsonArray sections{QJsonObject{{u"id"_s, u"a"_s}, {u"name"_s, u"Front"_s}, {u"percentage"_s, 60}},
                                  QJsonObject{{u"id"_s, u"b"_s}, {u"name"_s, u"Rear"_s}, {u"percentage"_s, 40}}};
        // The record mixes the forms a stored vehicle can have: vehicle_id in place of id, numbers
        // as numbers or text, a flag as "1", and the sections as JSON text.
        const QJsonObject stored{
            {u"vehicle_id"_s, 33}, {u"vehicle_make"_s, u"Tesla"_s}, {u"vehicle_model"_s, u"Semi"_s},
            {u"vehicle_type"_s, u"refrigerated"_s}, {u"vehicle_year"_s, 2022}, {u"cargo_capacity"_s, 2400},
            {u"payload_capacity"_s, u"0"_s}, {u"country"_s, u"Canada"_s}, {u"license_plate"_s, u"ON-1"_s},
            {u"is_food_safe"_s, u"1"_s}, {u"min_temperature"_s, u"-18"_s}, {u"max_temperature"_s, u"cold"_s},
            {u"front_license_plate_photo"_s, u"https://cdn.test/f.jpg"_s},
            {u"vehicle_sections"_s, QString::fromUtf8(QJsonDocument(sections).toJson(QJsonDocument::Compact))}};
        AddVehicleModalState state(stored, std::nullopt);
        state._loadInitialData();
        QCOMPARE(state._selectedMake, u"Tesla"_s);
        QCOMPARE(state._yearController, u"2022"_s);
        QCOMPARE(state._cargoCapacityController, u"2,400.00"_s);
        // A stored capacity of 0 leaves the field empty instead of showing "0.00", so step 3 will
        // ask for the payload again.
        QVERIFY(state._payloadCapacityController.isEmpty());
        QCOMPARE(state._selectedRegion, u"CA"_s);
        QCOMPARE(state._licensePlateController, u"ON-1"_s);
        QVERIFY(state._isFoodSafe);
        QCOMPARE(state._minTemperature, -18.0);
        // "cold" can't be read as a number, so the maximum keeps its default of 5. The readable
        // minimum beside it is still taken over.
        QCOMPARE(state._maxTemperature, 5.0);
        QCOMPARE(state._frontLicensePlatePhoto.url(), u"https://cdn.test/f.jpg"_s);
        // A URL from the record counts as stored, not as picked, which is what lets the submit
        // send it as it is.
        QVERIFY(!state._frontLicensePlatePhoto.pickedHere());
        QCOMPARE(state._vehicleSections.size(), 2);
        QCOMPARE(state._vehicleSections.at(0).value("id"_L1).toString(), u"a"_s);
        const QJsonObject map = state._buildVehicleMap().toObject();
        // The id in the map comes from vehicle_id and turns from the number 33 into text, so the
        // save can name the vehicle whichever of the two keys the record had.
        QCOMPARE(map.value("id"_L1).toString(), u"33"_s);
        QCOMPARE(map.value("country"_L1).toString(), u"Canada"_s);
        QCOMPARE(map.value("isFoodSafe"_L1), QJsonValue(1));
    }

    void storedCapacityFollowsTheNumberFormat()
    {
        // The format must be set before the fields are filled, because the capacity text is
        // written in the format in force at that time.
        AppSettings::instance().setRoventoNumberFormat(u"1.234,56"_s);
        AddVehicleModalState state(QJsonObject{{u"cargo_capacity"_s, 2400}, {u"vehicle_type"_s, u"milk_tanker"_s}},
                                   std::nullopt);
        state._loadInitialData();
        QCOMPARE(state._cargoCapacityController, u"2.400,00"_s);
        // No stored sections: the type's defaults.
        QCOMPARE(state._vehicleSections.at(0).value("name"_L1).toString(), u"Tank 1"_s);
        // The map is independent of the display format: "2.400,00" has to be read with the same
        // format it was written in and is sent as "2400.0". Read with the default format, the
        // point would pass for a decimal point.
        QCOMPARE(state._buildVehicleMap().toObject().value("cargoCapacity"_L1).toString(), u"2400.0"_s);
    }

    void theMapCarriesOnlyStoredPictures()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        fillThroughCapacity(state);
        // Picking a new picture discards the URL that fillThroughCapacity had stored for the rear
        // photo. The map therefore sends null for it and not the old picture's address, while the
        // front photo keeps its URL.
        state._rearLicensePlatePhoto.pick(VehiclePickedFile{"picked, not stored", VehicleFileKind::picture, {}});
        state._selectedRegion = u"AT"_s;
        state._fuelConsumptionController = u"12.5"_s;
        const Json::Ordered map = state._buildVehicleMap();
        QCOMPARE(map.keys().first(), u"vehicleModel"_s);
        // A new vehicle has no id, and the key is left out altogether instead of being sent as
        // null.
        QVERIFY(!map.contains(u"id"));
        const QJsonObject read = map.toObject();
        QCOMPARE(read.value("country"_L1).toString(), u"Austria"_s);
        QCOMPARE(read.value("rearLicensePlatePhoto"_L1), QJsonValue(QJsonValue::Null));
        QCOMPARE(read.value("frontLicensePlatePhoto"_L1).toString(), u"https://cdn.test/front.jpg"_s);
        QCOMPARE(read.value("averageFuelConsumption"_L1).toString(), u"12.50"_s);
        QCOMPARE(read.value("cargoCapacity"_L1).toString(), u"1000.0"_s);
        // An empty length is present as a null in this map. VehicleBody later decides which of
        // these keys are sent.
        QCOMPARE(read.value("cargoLength"_L1), QJsonValue(QJsonValue::Null));
        // _loadInitialData wasn't called, so there are no sections: the list is null and the count
        // 0, while sectional loading is still marked as enabled.
        QCOMPARE(read.value("vehicleSections"_L1), QJsonValue(QJsonValue::Null));
        QCOMPARE(read.value("numberOfSections"_L1), QJsonValue(0));
        QCOMPARE(read.value("sectionalLoadingEnabled"_L1), QJsonValue(1));
    }

    void theSubmitAsksForBothConfirmations()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        fillThroughCapacity(state);
        fillDocuments(state);
        state._termsAccepted = false;
        state._currentStep = 4;
        QSignalSpy banners(&state, &AddVehicleModalState::notice);
        QSignalSpy submitted(&state, &AddVehicleModalState::submitted);
        // The terms are checked first and each press reports one problem. With the terms accepted,
        // the second press gets to the other confirmation, so there are two messages in this order
        // and no submit.
        finish(state._nextStep());
        state._termsAccepted = true;
        state._dataConfirmed = false;
        finish(state._nextStep());
        QCOMPARE(bannerTexts(banners), (QStringList{u"Please accept the Terms & Conditions and Privacy Policy"_s,
                                                    u"Please confirm the accuracy of the provided data"_s}));
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(state._currentStep, 4);
    }

    void aPictureWithoutItsUrlKeepsTheWizardOpen()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        fillThroughCapacity(state);
        fillDocuments(state);
        // The picked picture replaces a stored one, so it has bytes but no URL, and the vehicle
        // can't be handed over without one.
        state._rearLicensePlatePhoto.pick(VehiclePickedFile{"picked", VehicleFileKind::picture, {}});
        state._currentStep = 4;
        QSignalSpy banners(&state, &AddVehicleModalState::notice);
        QSignalSpy submitted(&state, &AddVehicleModalState::submitted);
        finish(state._nextStep());
        QCOMPARE(submitted.size(), 0);
        QCOMPARE(banners.size(), 1);
        QCOMPARE(banners.first().at(0).value<NotificationType>(), NotificationType::error);
        // The saving flag must be cleared after a failure. If it stayed set, the driver could not
        // press again, although the fields are all still filled in.
        QVERIFY(!state._isSaving);
        QCOMPARE(state._vinController, u"1HGCM82633A004352"_s);
    }

    void twoPressesSubmitOnce()
    {
        AddVehicleModalState state(std::nullopt, std::nullopt);
        fillThroughCapacity(state);
        fillDocuments(state);
        state._currentStep = 4;
        QSignalSpy submitted(&state, &AddVehicleModalState::submitted);
        // Both tasks are started before either is waited for, as with a quick double press. If the
        // second were started after the first had finished, the test would no longer cover an
        // overlap.
        QCoro::Task<void> first = state._nextStep();
        QCoro::Task<void> second = state._nextStep();
        finish(std::move(first));
        finish(std::move(second));
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(submitted.first().at(0).toJsonObject().value("vehicleMake"_L1).toString(), u"Krone"_s);
    }

    void theSheetShowsTheStepAndHandsTheMapOver()
    {
        QWidget host;
        host.resize(420, 800);
        QList<QJsonObject> saved;
        auto *modal = new AddVehicleModal(true, std::nullopt, std::nullopt,
                                          [&saved](const QJsonObject &vehicle) { saved << vehicle; }, &host);
        modal->resize(420, 800);
        // The sheet does its first fill by itself some time after it is built. The wait for the
        // two default sections keeps that fill from running after the test has set its own values.
        QVERIFY(waitUntil([&] { return modal->state()->_vehicleSections.size() == 2; }));
        // The host is never shown, so isVisible would be false for every widget. isVisibleTo asks
        // whether the widget would be visible if the sheet were, which is what counts here.
        QVERIFY(!modal->backButton()->isVisibleTo(modal));
        QCOMPARE(modal->findChild<VelkaroText *>(u"stepLabel"_s)->text(), u"Step 1 of 4"_s);
        QVERIFY(modal->findChild<QWidget *>(u"identityStep"_s)->isVisibleTo(modal));
        QVERIFY(!modal->findChild<QWidget *>(u"capacityStep"_s)->isVisibleTo(modal));
        AddVehicleModalState *state = modal->state();
        fillThroughCapacity(*state);
        fillDocuments(*state);
        finish(state->_nextStep());
        QVERIFY(modal->backButton()->isVisibleTo(modal));
        QVERIFY(modal->findChild<QWidget *>(u"detailsStep"_s)->isVisibleTo(modal));
        // Jumping to the last step skips the moves through steps 2 and 3, which have their own
        // tests. The next press then submits and must reach the callback given to the constructor
        // once.
        state->_currentStep = 4;
        finish(state->_nextStep());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().value("vehicleModel"_L1).toString(), u"Cool Liner"_s);
    }
};

// The sheet is made of widgets, which need a full application object, so the guiless main won't do
// here.
QTEST_MAIN(TestDriverVehicleWizard)
#include "tst_driver_vehicle_wizard.moc"
