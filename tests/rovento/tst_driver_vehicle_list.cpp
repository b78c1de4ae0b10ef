// The vehicle list against a fake backend: the list request and the user id it goes to, the
// empty states, making a vehicle primary, deleting one, and the save that runs after the
// sheets have gone (create or update, the primary flag, the list reloaded, its one banner).
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/pages/add_vehicle_modal.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/pages/vehicle_management_modal.h"
#include "modules/rovento/vehicles/add_vehicle_state.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_text.h"
#include "modules/rovento/shell/driver_signals.h"
#include "modules/rovento/vehicles/vehicle_management_state.h"
#include "support/task_result.h"
#include "driver_backend_fixture.h"

#include <QJsonArray>
#include <QLabel>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A row as the list endpoint sends it. The primary flag travels as the number 1 or 0, not as a
// JSON boolean, so `vehicleEntry(2, false)` gives `"is_primary_vehicle": 0`. The model is the same
// in each row; tests tell rows apart by `id`.
QJsonObject vehicleEntry(int id, bool primary, const QString &make = u"Krone"_s)
{
    return QJsonObject{{u"id"_s, id}, {u"vehicle_make"_s, make}, {u"vehicle_model"_s, u"Cool Liner"_s},
                       {u"is_primary_vehicle"_s, primary ? 1 : 0}};
}

// The envelope a good list answer has. Tests of bad answers do not use it: they send raw bytes,
// because a cut-off body cannot be built from a QJsonObject.
QJsonObject listAnswer(const QJsonArray &vehicles)
{
    return QJsonObject{{u"success"_s, true}, {u"vehicles"_s, vehicles}};
}

} // namespace

// The tests work at two levels. Some drive the state class directly through `loadedList()` or
// `save()`, with no widgets; others open the sheet itself, alone or on an account page inside
// `window`. The fixture is a private base, so its backend and fakes are reached as plain members.
class TestDriverVehicleList : public QObject, private DriverBackendFixture {
    Q_OBJECT

private:
    // Collects what the state passes to its vehicle callback, which is how the account page would
    // learn of a new primary vehicle. `init()` empties it, so a size of 1 means one hand-over
    // within the current test.
    QList<QJsonObject> handedToPage;
    // Set only by tests that call `openAccountPage()`; null in the others. It must go before the
    // backend does, since widgets under it can still have requests running.
    std::unique_ptr<QWidget> window;

    // Puts a real account page on a navigator in a visible window. The returned pointer is
    // borrowed and ends with `window`. The page loads on its own after this returns, so callers
    // wait until `_userData` is set and `loadsInFlight()` is 0 before they touch it.
    RoventoAccountPage *openAccountPage()
    {
        // The stored name decides who the page loads. The same name comes back in the profile
        // answer, and the submitted wizard is later checked for `dario` as its `user_id`.
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", u"/api/rovento/profile/:username"_s)
            .reply(200, QJsonObject{{u"success"_s, true},
                                    {u"user"_s, QJsonObject{{u"id"_s, 2}, {u"username"_s, u"dario"_s}}}});
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1200, 900);
        // Any named route becomes a label showing its name, so a navigation during the test has
        // somewhere to land without building further real pages.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            return std::make_unique<PageRoute>(new QLabel(settings.name), settings);
        });
        auto *page = new RoventoAccountPage;
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        return page;
    }

    // Looks the widget up afresh on each call and gives null when there is no window or no match.
    // That makes it fit for polling in `waitUntil`, both for a sheet to appear and for it to
    // vanish; a pointer kept across a close would dangle.
    template<typename T>
    T *inWindow(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

    // Builds a state without its sheet and runs the first load to its end, so the caller starts
    // with `_vehicles` filled and one GET already on record. The load itself hands nothing to the
    // page, which lets tests count later hand-overs from zero.
    std::unique_ptr<VehicleManagementModalState> loadedList(const QJsonObject &userData)
    {
        auto state = std::make_unique<VehicleManagementModalState>(
            userData, [this](const QJsonObject &vehicle) { handedToPage << vehicle; });
        finish(state->_loadVehicles());
        return state;
    }

    // The save is a static call that takes all it needs from `context`, because by then the sheet
    // and its state may be gone. For the same reason the banner comes back as a result and is not
    // emitted through `notice`.
    VehicleManagementModalState::SaveBanner save(const QJsonObject &map,
                                                 const VehicleManagementModalState::SaveContext &context)
    {
        return resultOf(VehicleManagementModalState::_saveVehicleToDatabase(map, context));
    }

private slots:
    // The signals are process-wide, so a sheet flag left set by one test would be seen by the next
    // unless it is reset here.
    void init()
    {
        startSignedInBackend();
        DriverSignals::resetForTesting();
        handedToPage.clear();
    }
    // The order matters: saves end first, then the window goes, then deferred deletions run, then
    // page loads end, and the backend is dropped last, so that no request outlives the server it
    // was sent to.
    void cleanup()
    {
        QVERIFY(waitUntil([] { return VehicleManagementModalState::savesInFlight() == 0; }));
        window.reset();
        QCoreApplication::processEvents();
        // `processEvents()` does not carry out `deleteLater()` requests, so they are sent by hand.
        // Otherwise widgets from this test could live on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        backend.reset();
    }

    // One sheet replaces another here. The page must not take the closing of the list for the end
    // of the whole flow, or its header would flash back while the wizard is open.
    void theWizardTakesOverFromTheList()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({}));
        RoventoAccountPage *page = openAccountPage();
        // Both conditions are needed: user data can be present while another page load is still
        // running, and the sheet should open on a settled page.
        QVERIFY(waitUntil([&] { return page->state()->_userData && RoventoAccountPageState::loadsInFlight() == 0; }));
        QVERIFY(page->openSheet(DriverAccountSheets::vehicleManagement));
        QVERIFY(waitUntil([&] { return inWindow<VehicleManagementModal>(u"vehicleManagement"_s) != nullptr; }));
        QVERIFY(DriverSignals::bottomSheetOpenNotifier().value());
        QVERIFY(page->state()->_isHeaderHidden);
        inWindow<VehicleManagementModal>(u"vehicleManagement"_s)->_addNewVehicle();
        QVERIFY(waitUntil([&] { return inWindow<AddVehicleModal>(u"addVehicleModal"_s) != nullptr; }));
        // A separate wait, since the wizard can already exist while the list is still on its way
        // out. The checks that follow mean something only once the list is really gone.
        QVERIFY(waitUntil([&] { return inWindow<VehicleManagementModal>(u"vehicleManagement"_s) == nullptr; }));
        // The list has gone; the flag and the hidden header stay while the wizard is open.
        QVERIFY(DriverSignals::bottomSheetOpenNotifier().value());
        QVERIFY(page->state()->_isHeaderHidden);
        QVERIFY(VehicleManagementModal::isVehicleSubSheetOpen());
        // Dismissed without a submit: nothing is sent, and the page comes back.
        QVERIFY(VelkaroBottomSheet::close(inWindow<AddVehicleModal>(u"addVehicleModal"_s)));
        // The flag and the header are released as the wizard closes, which may take some turns of
        // the event loop, so both are polled and not read at once.
        QVERIFY(waitUntil([] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
        QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
        QVERIFY(!VehicleManagementModal::isVehicleSubSheetOpen());
        QVERIFY(backend->requests("POST", u"/api/rovento/vehicle"_s).isEmpty());
    }

    // Runs the whole path: list, wizard, submit, POST, reload, page. The wizard is filled through
    // its state, not by clicks, so this test covers what happens from the submit on.
    void aSubmittedWizardSavesAfterBothSheetsHaveGone()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(4, true)}));
        backend->on("POST", u"/api/rovento/vehicle"_s).reply(200, QJsonObject{{u"success"_s, true}});
        RoventoAccountPage *page = openAccountPage();
        QVERIFY(waitUntil([&] { return page->state()->_userData && RoventoAccountPageState::loadsInFlight() == 0; }));
        QVERIFY(page->openSheet(DriverAccountSheets::vehicleManagement));
        // Waits for the loaded list, not just for the sheet. Whether the list is empty decides the
        // primary flag of a new vehicle, so opening the wizard too early could give 1 where 0 is
        // expected below.
        QVERIFY(waitUntil([&] {
            auto *list = inWindow<VehicleManagementModal>(u"vehicleManagement"_s);
            return list && !list->state()->_isLoading;
        }));
        inWindow<VehicleManagementModal>(u"vehicleManagement"_s)->_addNewVehicle();
        QVERIFY(waitUntil([&] { return inWindow<AddVehicleModal>(u"addVehicleModal"_s) != nullptr; }));
        AddVehicleModalState *state = inWindow<AddVehicleModal>(u"addVehicleModal"_s)->state();
        // The make and model are chosen from `_vehicleSections`, so they are selected only after
        // these have been filled.
        QVERIFY(waitUntil([&] { return !state->_vehicleSections.isEmpty(); }));
        state->selectMake(u"Krone"_s);
        state->selectModel(u"Cool Liner"_s);
        state->_yearController = u"2021"_s;
        state->selectVehicleType(u"grain_tipper"_s);
        // The four pictures are set as already stored addresses, which leaves no upload for the
        // submit to wait for. The body check below expects the front plate address to arrive
        // unchanged.
        state->_frontLicensePlatePhoto.setStored(u"https://cdn.test/f.jpg"_s);
        state->_rearLicensePlatePhoto.setStored(u"https://cdn.test/r.jpg"_s);
        state->_vehicleRegistrationImage.setStored(u"https://cdn.test/reg.jpg"_s);
        state->_insuranceProofImage.setStored(u"https://cdn.test/ins.jpg"_s);
        state->_termsAccepted = true;
        state->_dataConfirmed = true;
        // Jumps straight to the last step; `_nextStep()` from there submits instead of moving on.
        // The fields and both consents must be set before this, as the submit depends on them.
        state->_currentStep = 4;
        state->_nextStep();
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/rovento/vehicle"_s).size() == 1; }));
        QVERIFY(waitUntil([&] { return inWindow<AddVehicleModal>(u"addVehicleModal"_s) == nullptr; }));
        const QJsonObject body = backend->requests("POST", u"/api/rovento/vehicle"_s).first().jsonObject();
        QCOMPARE(body.value("user_id"_L1).toString(), u"dario"_s);
        // The list held a vehicle: the new one is not the primary.
        QCOMPARE(body.value("is_primary_vehicle"_L1), QJsonValue(0));
        QCOMPARE(body.value("front_license_plate_photo"_L1).toString(), u"https://cdn.test/f.jpg"_s);
        // The POST being received does not mean the save is over: the list is still to be
        // reloaded. Only after that does the page hold vehicle 4, which comes from the list answer
        // and not from the posted body.
        QVERIFY(waitUntil([] { return VehicleManagementModalState::savesInFlight() == 0; }));
        QCOMPARE(page->state()->_userData->map(u"vehicle").value("id"_L1).toInt(), 4);
        QVERIFY(waitUntil([] { return !DriverSignals::bottomSheetOpenNotifier().value(); }));
    }

    // The user data offers two candidates. `Demo Driver`, with its space, is a display name and is
    // passed over; the number 42 is taken and becomes the last part of the path.
    void theListGoesToTheResolvedUser()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s)
            .reply(200, listAnswer({vehicleEntry(1, true), vehicleEntry(2, false)}));
        const auto state = loadedList(QJsonObject{{u"username"_s, u"Demo Driver"_s}, {u"userId"_s, 42}});
        QCOMPARE(backend->requests().size(), 1);
        QCOMPARE(backend->requests().first().path, u"/api/rovento/vehicles/42"_s);
        QCOMPARE(backend->requests().first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(backend->requests().first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(state->_vehicles.size(), 2);
        QVERIFY(!state->_isLoading);
    }

    // With empty user data the id comes from the preference `rovento_username`. The raw path is
    // compared because a decoded one would hide the point: unescaped, the slash in `a/b?c` would
    // start a new segment and the question mark a query.
    void anIdIsOnePathSegment()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({}));
        fakes.preferences->setString(u"rovento_username"_s, u"a/b?c"_s);
        const auto state = loadedList({});
        QCOMPARE(backend->requests().size(), 1);
        QCOMPARE(backend->requests().first().rawPath, QByteArray("/api/rovento/vehicles/a%2Fb%3Fc"));
    }

    // `temp-user` is a placeholder and counts as no id. Loading must still end, or the sheet would
    // show its loading view for good.
    void withoutAnIdNothingIsAsked()
    {
        const auto state = loadedList(QJsonObject{{u"userId"_s, u"temp-user"_s}});
        QVERIFY(backend->requests().isEmpty());
        QVERIFY(state->_vehicles.isEmpty());
        QVERIFY(!state->_isLoading);
    }

    void aFailedListShowsNoVehicles_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The first two rows carry a well-formed vehicle, so the status or the `success` flag
        // alone has to reject them. The third has its list under another key, and the fourth is
        // cut off mid-array.
        QTest::newRow("500") << 500 << QByteArray(R"({"success":true,"vehicles":[{"id":1}]})");
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"vehicles":[{"id":1}]})");
        QTest::newRow("no vehicles") << 200 << QByteArray(R"({"success":true,"data":[{"id":1}]})");
        QTest::newRow("malformed") << 200 << QByteArray(R"({"success":true,"vehicles":[)");
    }
    void aFailedListShowsNoVehicles()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Captures by copy, because the backend keeps the handler until `cleanup()`, after the
        // locals of this test are gone.
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).handle([=](const FakeRequest &) {
            return FakeResponse::raw(status, body);
        });
        const auto state = loadedList(QJsonObject{{u"username"_s, u"demo-driver"_s}});
        QCOMPARE(backend->requests().size(), 1);
        QVERIFY(state->_vehicles.isEmpty());
        QVERIFY(!state->_isLoading);
    }

    void makingPrimaryReloadsAndTellsThePage()
    {
        int listed = 0;
        // The second answer has the flags swapped, as a server would after the change. The vehicle
        // handed to the page must therefore come from the reload; the first answer would still
        // name vehicle 1.
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).handle([&listed](const FakeRequest &) {
            ++listed;
            return FakeResponse::json(200, listed == 1 ? listAnswer({vehicleEntry(1, true), vehicleEntry(2, false)})
                                                       : listAnswer({vehicleEntry(1, false), vehicleEntry(2, true)}));
        });
        backend->on("PUT", u"/api/rovento/vehicle/:id/set-primary"_s).reply(200, QJsonObject{{u"success"_s, true}});
        const auto state = loadedList(QJsonObject{{u"username"_s, u"demo-driver"_s}});
        QSignalSpy banners(state.get(), &VehicleManagementModalState::notice);
        // The argument is a position in the list, not an id: index 1 is the second row, whose id
        // is 2, hence the PUT to `/vehicle/2/set-primary`.
        finish(state->_setMainVehicle(1));
        QCOMPARE(backend->requests("PUT", u"/api/rovento/vehicle/2/set-primary"_s).size(), 1);
        // Once for the first load and once after the change.
        QCOMPARE(listed, 2);
        QCOMPARE(handedToPage.size(), 1);
        QCOMPARE(handedToPage.first().value("id"_L1).toInt(), 2);
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().text, u"Primary vehicle set ⭐"_s);
    }

    void aRefusedPrimaryNamesTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("500") << 500 << QByteArray("{}") << u"Error setting primary vehicle: Exception: Status 500"_s;
        // A 200 with `success` false shows no banner at all, unlike a bad status or an unreadable
        // body. The empty string stands for that in the banner column.
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})") << QString();
        QTest::newRow("malformed") << 200 << QByteArray(R"({"success":tr)")
                                   << u"Error setting primary vehicle: FormatException: Unexpected answer"_s;
    }
    void aRefusedPrimaryNamesTheStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(1, true), vehicleEntry(2, false)}));
        backend->on("PUT", u"/api/rovento/vehicle/:id/set-primary"_s).handle([=](const FakeRequest &) {
            return FakeResponse::raw(status, body);
        });
        const auto state = loadedList(QJsonObject{{u"username"_s, u"demo-driver"_s}});
        QSignalSpy banners(state.get(), &VehicleManagementModalState::notice);
        finish(state->_setMainVehicle(1));
        QCOMPARE(banners.size(), banner.isEmpty() ? 0 : 1);
        if (!banner.isEmpty())
            QCOMPARE(bannersOf(banners).first().text, banner);
        // A refusal leaves everything as it was: the page is not told and the two rows stay.
        QVERIFY(handedToPage.isEmpty());
        QCOMPARE(state->_vehicles.size(), 2);
    }

    // Both deletions use index 0. The first removes id 1 and moves id 2 to the front, which goes
    // to the page; the second removes id 2 and leaves nothing to hand over.
    void deletingTheFirstHandsOverTheNext()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(1, true), vehicleEntry(2, false)}));
        backend->on("DELETE", u"/api/rovento/vehicle/:id"_s).reply(200, QJsonObject{{u"success"_s, true}});
        const auto state = loadedList(QJsonObject{{u"username"_s, u"demo-driver"_s}});
        QSignalSpy banners(state.get(), &VehicleManagementModalState::notice);
        finish(state->_deleteVehicleFromDatabase(0));
        QCOMPARE(backend->requests("DELETE", u"/api/rovento/vehicle/1"_s).size(), 1);
        // The fake list would still answer with both vehicles, so a size of 1 shows that the row
        // was removed locally and not by a reload.
        QCOMPARE(state->_vehicles.size(), 1);
        QCOMPARE(handedToPage.first().value("id"_L1).toInt(), 2);
        QCOMPARE(bannersOf(banners).first().text, u"Vehicle deleted successfully!"_s);
        // The last one: the page keeps what it had.
        finish(state->_deleteVehicleFromDatabase(0));
        QVERIFY(state->_vehicles.isEmpty());
        QCOMPARE(handedToPage.size(), 1);
    }

    void aFailedDeleteKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("404") << 404 << QByteArray("{}") << u"Error deleting vehicle: Exception: Failed to delete vehicle: 404"_s;
        // A 200 is not enough for a delete: `success` is read too, and the server's own message
        // ends up in the banner in place of the status.
        QTest::newRow("200 saying no") << 200 << QByteArray(R"({"success":false,"message":"Vehicle in use"})")
                                       << u"Error deleting vehicle: Exception: Vehicle in use"_s;
    }
    void aFailedDeleteKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(1, true)}));
        backend->on("DELETE", u"/api/rovento/vehicle/:id"_s).handle([=](const FakeRequest &) {
            return FakeResponse::raw(status, body);
        });
        const auto state = loadedList(QJsonObject{{u"username"_s, u"demo-driver"_s}});
        QSignalSpy banners(state.get(), &VehicleManagementModalState::notice);
        finish(state->_deleteVehicleFromDatabase(0));
        QCOMPARE(state->_vehicles.size(), 1);
        QCOMPARE(bannersOf(banners).first().text, banner);
    }

    void aVehicleWithoutAnIdIsNotDeleted()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s)
            .reply(200, listAnswer({QJsonObject{{u"vehicle_make"_s, u"Volvo"_s}}}));
        const auto state = loadedList(QJsonObject{{u"username"_s, u"demo-driver"_s}});
        QSignalSpy banners(state.get(), &VehicleManagementModalState::notice);
        finish(state->_deleteVehicleFromDatabase(0));
        finish(state->_setMainVehicle(0));
        // The one request is the list itself; neither call reaches the backend without an id. The
        // two differ in what they show: the delete reports an error, while setting the primary
        // ends silently, so one banner is expected.
        QCOMPARE(backend->requests().size(), 1);
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().text, u"Error deleting vehicle: Exception: No vehicle ID found for deletion"_s);
    }

    void theFirstVehicleIsSavedAsPrimary()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(5, true)}));
        backend->on("POST", u"/api/rovento/vehicle"_s).reply(200, QJsonObject{{u"success"_s, true}});
        VehicleManagementModalState::SaveContext context;
        context.userData = QJsonObject{{u"username"_s, u"demo-driver"_s}};
        // An empty list makes the new vehicle the primary, sent as 1. In the wizard test the list
        // held a vehicle, and 0 was sent.
        context.listEmpty = true;
        context.onVehicleUpdated = [this](const QJsonObject &vehicle) { handedToPage << vehicle; };
        // The stray `id` in the form data must not reach the server, since a create has no id yet;
        // the check further down looks for its absence.
        const auto banner = save(QJsonObject{{u"vehicleMake"_s, u"Krone"_s}, {u"id"_s, u"ignored"_s}}, context);
        QCOMPARE(banner.type, NotificationType::success);
        QCOMPARE(banner.message, u"Vehicle added successfully!"_s);
        const QList<FakeRequest> posts = backend->requests("POST", u"/api/rovento/vehicle"_s);
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("user_id"_L1).toString(), u"demo-driver"_s);
        QCOMPARE(body.value("is_primary_vehicle"_L1), QJsonValue(1));
        // Read from the keys in the order they were sent. `body` could not show this, as
        // QJsonObject keeps its keys sorted.
        QCOMPARE(posts.first().jsonKeys().first(), u"user_id"_s);
        QVERIFY(!body.contains("id"_L1));
        // After a save the list is asked again and the page keeps its primary vehicle.
        QCOMPARE(backend->requests("GET", u"/api/rovento/vehicles/demo-driver"_s).size(), 1);
        QCOMPARE(handedToPage.size(), 1);
        QCOMPARE(handedToPage.first().value("id"_L1).toInt(), 5);
    }

    void anUpdateKeepsTheStoredPrimaryFlag()
    {
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(7, true)}));
        backend->on("PUT", u"/api/rovento/vehicle/:id"_s).reply(200, QJsonObject{{u"success"_s, true}});
        VehicleManagementModalState::SaveContext context;
        context.userData = QJsonObject{{u"username"_s, u"demo-driver"_s}};
        context.listEmpty = false;
        // A set `edited` record turns the save into a PUT to that record's id. Its flag is carried
        // over, so 1 is sent although the form data has no flag and `listEmpty` is false.
        context.edited = VehicleRecord(vehicleEntry(7, true));
        const auto banner = save(QJsonObject{{u"vehicleMake"_s, u"Krone"_s}}, context);
        QCOMPARE(banner.message, u"Vehicle updated successfully!"_s);
        const QList<FakeRequest> puts = backend->requests("PUT", u"/api/rovento/vehicle/7"_s);
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject().value("is_primary_vehicle"_L1), QJsonValue(1));
    }

    void aFailedSaveNamesItsReason_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("500") << 500 << QByteArray("{}")
                             << u"Error saving vehicle: Exception: Failed to save vehicle: 500"_s;
        // The server's message is used when it gives one, here `Plate taken`; the row above has
        // only the status to show.
        QTest::newRow("refused") << 200 << QByteArray(R"({"success":false,"message":"Plate taken"})")
                                 << u"Error saving vehicle: Exception: API returned error: Plate taken"_s;
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\":") << u"Error saving vehicle: FormatException: Unexpected answer"_s;
    }
    void aFailedSaveNamesItsReason()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        backend->on("POST", u"/api/rovento/vehicle"_s).handle([=](const FakeRequest &) {
            return FakeResponse::raw(status, body);
        });
        VehicleManagementModalState::SaveContext context;
        context.userData = QJsonObject{{u"username"_s, u"demo-driver"_s}};
        context.onVehicleUpdated = [this](const QJsonObject &vehicle) { handedToPage << vehicle; };
        const auto shown = save(QJsonObject{{u"vehicleMake"_s, u"Krone"_s}}, context);
        QCOMPARE(shown.type, NotificationType::error);
        QCOMPARE(shown.message, banner);
        // After a failed save the list is not asked again, so the page has nothing new to take
        // over.
        QVERIFY(backend->requests("GET", u"/api/rovento/vehicles/demo-driver"_s).isEmpty());
        QVERIFY(handedToPage.isEmpty());
    }

    void aSaveWithoutAUserSendsNothing()
    {
        VehicleManagementModalState::SaveContext context;
        // Neither value will do as an id: one is a display name with a space, the other the
        // placeholder. No preference is set yet, so the save stops before any request.
        context.userData = QJsonObject{{u"username"_s, u"Demo Driver"_s}, {u"userId"_s, u"temp-user"_s}};
        const auto shown = save(QJsonObject{{u"vehicleMake"_s, u"Krone"_s}}, context);
        QCOMPARE(shown.message, u"Error saving vehicle: Exception: No user ID found"_s);
        QVERIFY(backend->requests().isEmpty());
        // The preference `username` comes after the user data.
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        backend->on("POST", u"/api/rovento/vehicle"_s).reply(200, QJsonObject{{u"success"_s, true}});
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({}));
        // The same `context` now succeeds, which shows that the preference is read at the time of
        // the save and not stored in the context.
        QCOMPARE(save(QJsonObject{{u"vehicleMake"_s, u"Krone"_s}}, context).type, NotificationType::success);
        QCOMPARE(backend->requests("POST", u"/api/rovento/vehicle"_s).first().jsonObject().value("user_id"_L1).toString(),
                 u"demo-driver"_s);
    }

    // A backend that takes a request and never answers: each of the five requests gives up,
    // the sheet or the save ends with what a failure shows, and nothing is left waiting.
    void aRequestThatNeverAnswersEnds_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("banner");   // empty: none
        QTest::newRow("list") << u"list"_s << QString();
        QTest::newRow("create") << u"create"_s << u"Error saving vehicle: Timeout"_s;
        QTest::newRow("update") << u"update"_s << u"Error saving vehicle: Timeout"_s;
        QTest::newRow("the list after a save") << u"reload"_s << u"Vehicle added successfully!"_s;
        QTest::newRow("set primary") << u"primary"_s << u"Error setting primary vehicle: Timeout"_s;
        QTest::newRow("delete") << u"delete"_s << u"Error deleting vehicle: Timeout"_s;
    }
    void aRequestThatNeverAnswersEnds()
    {
        QFETCH(QString, operation);
        QFETCH(QString, banner);
        const QJsonObject driver{{u"username"_s, u"demo-driver"_s}};
        // The 30 s limit passes in 300 ms; it is shortened only once what must answer has.
        const auto shortenLimits = [this] { fakes.clock->scale = 0.01; };
        if (operation == u"list") {
            shortenLimits();
            backend->on("GET", u"/api/rovento/vehicles/:id"_s).noAnswer();
            VehicleManagementModal modal(true, driver, {});
            // The loading view is there as soon as the constructor returns, before the event loop
            // has run.
            QVERIFY(modal.findChild<QWidget *>(u"vehicleListLoading"_s));
            QVERIFY(waitUntil([&] { return !modal.state()->_isLoading; }));
            QVERIFY(modal.state()->_vehicles.isEmpty());
            // The widgets are rebuilt after the state changes, so the empty view is waited for and
            // not read right after `_isLoading` falls.
            QVERIFY(waitUntil([&] { return modal.findChild<QWidget *>(u"vehicleListEmpty"_s) != nullptr; }));
            QVERIFY(!modal.findChild<QWidget *>(u"vehicleListLoading"_s));
            return;
        }
        if (operation == u"create" || operation == u"update" || operation == u"reload") {
            if (operation == u"reload") {
                // The limit is shortened from inside the POST handler, so the POST runs under the
                // full limit and only the list request after it runs into the short one.
                backend->on("POST", u"/api/rovento/vehicle"_s).handle([shortenLimits](const FakeRequest &) {
                    shortenLimits();
                    return FakeResponse::json(200, QJsonObject{{u"success"_s, true}});
                });
                backend->on("GET", u"/api/rovento/vehicles/:id"_s).noAnswer();
            } else {
                shortenLimits();
                backend->on(operation == u"create" ? "POST" : "PUT", u"/api/rovento/vehicle/*"_s).noAnswer();
            }
            VehicleManagementModalState::SaveContext context;
            context.userData = driver;
            if (operation == u"update")
                context.edited = VehicleRecord(vehicleEntry(7, true));
            context.onVehicleUpdated = [this](const QJsonObject &vehicle) { handedToPage << vehicle; };
            const auto shown = save(QJsonObject{{u"vehicleMake"_s, u"Krone"_s}}, context);
            QCOMPARE(shown.message, banner);
            // A reload that times out does not turn the save into a failure: the vehicle was
            // already accepted by the server.
            QCOMPARE(shown.type, operation == u"reload" ? NotificationType::success : NotificationType::error);
            QCOMPARE(VehicleManagementModalState::savesInFlight(), 0);
            // Without a list answer the page keeps the vehicle it had.
            QVERIFY(handedToPage.isEmpty());
            return;
        }
        backend->on("GET", u"/api/rovento/vehicles/:id"_s).reply(200, listAnswer({vehicleEntry(1, true), vehicleEntry(2, false)}));
        backend->on("PUT", u"/api/rovento/vehicle/:id/set-primary"_s).noAnswer();
        backend->on("DELETE", u"/api/rovento/vehicle/:id"_s).noAnswer();
        const auto state = loadedList(driver);
        QCOMPARE(state->_vehicles.size(), 2);
        // The list had to load under the normal limit first, as both operations need rows to work
        // on.
        shortenLimits();
        QSignalSpy banners(state.get(), &VehicleManagementModalState::notice);
        if (operation == u"primary")
            finish(state->_setMainVehicle(1));
        else
            finish(state->_deleteVehicleFromDatabase(0));
        QCOMPARE(bannersOf(banners).size(), 1);
        QCOMPARE(bannersOf(banners).first().type, NotificationType::error);
        QCOMPARE(bannersOf(banners).first().text, banner);
        // A timeout counts as a refusal: the row is not removed or marked ahead of the answer.
        QCOMPARE(state->_vehicles.size(), 2);
        QVERIFY(!state->_isLoading);
        QVERIFY(handedToPage.isEmpty());
        // The list was not asked again.
        QCOMPARE(backend->requests("GET", u"/api/rovento/vehicles/demo-driver"_s).size(), 1);
    }

    void theSheetShowsTheCards()
    {
        // The first row lacks make, model and plate and has its flag as the string `"1"`, so it
        // tests the fallback texts and the reading of the flag at once. The second row is an
        // ordinary one.
        backend->on("GET", u"/api/rovento/vehicles/:id"_s)
            .reply(200, listAnswer({QJsonObject{{u"id"_s, 1}, {u"is_primary_vehicle"_s, u"1"_s}}, vehicleEntry(2, false)}));
        VehicleManagementModal modal(true, QJsonObject{{u"username"_s, u"demo-driver"_s}}, {});
        QVERIFY(modal.findChild<QWidget *>(u"vehicleListLoading"_s));
        QVERIFY(waitUntil([&] { return !modal.state()->_isLoading; }));
        // Cards appear some time after loading ends. Waiting for the second card means the first
        // should be in place too.
        QVERIFY(waitUntil([&] { return modal.findChild<QWidget *>(u"vehicleCard_1"_s) != nullptr; }));
        QWidget *first = modal.findChild<QWidget *>(u"vehicleCard_0"_s);
        QVERIFY(first);
        QCOMPARE(first->findChild<VelkaroText *>(u"vehicleDetails"_s)->text(),
                 u"⭐ Active today · License Plate: N/A"_s);
        QCOMPARE(first->findChild<VelkaroText *>(u"vehicleTitle"_s)->text(), u"N/A Unknown Vehicle"_s);
        // The star carries its state as a dynamic property, which the test can read without
        // looking at pixels.
        QVERIFY(first->findChild<QWidget *>(u"vehicleStar"_s)->property("primary").toBool());
    }
};

// The test class is declared in this source file and uses Q_OBJECT, so its moc output has to be
// included after it; without that the signal and slot tables would be missing at link time.
QTEST_MAIN(TestDriverVehicleList)
#include "tst_driver_vehicle_list.moc"
