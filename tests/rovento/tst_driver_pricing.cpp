// Request prices against a fake backend: the load (once, again only when forced, never two at
// a time; the answers that change nothing or fail), the save (body, refusal with and without a
// message, time-out), and the "Request Settings" sheet: its texts per distance unit, money
// typed from the right in the real field, the checks before saving, an untouched field that
// saves the stored value, and a sheet closed while its save runs.
#include "driver_orders_fixture.h"

#include "config/api_config.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/orders/request_sheets_state.h"
#include "modules/rovento/pages/request_pricing_sheet.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The id is part of the path the fake server records, while the routes are registered with the
// pattern `:id`. The 42 has to match the driver id the page puts into its requests; otherwise
// `requests()` finds nothing and `started()` waits in vain.
const QString pricingPath = u"/api/rovento/driver/42/pricing-settings"_s;

} // namespace

// `QTest` runs the private slots in the order they stand, with `init` and `cleanup` around each
// test and each data row; a slot ending in `_data` fills the rows for the slot of the same name.
// `QObject` must stay the first base class, as moc requires. The fixture supplies `backend`,
// `fakes` and the start of the page.
class TestDriverPricing : public QObject, private DriverOrdersFixture {
    Q_OBJECT

private:
    // Takes the arrival of the pricing GET as the sign that the page has started. That first load
    // uses the route in force at the time, so a test that wants another first answer has to
    // replace the route before this call.
    std::unique_ptr<RoventoOrdersPageState> started(Refresh refresh = Refresh::runs)
    {
        return startedWhen([this](const RoventoOrdersPageState &) { return !backend->requests("GET", pricingPath).isEmpty(); },
                           refresh);
    }

    // Collects the second argument of each recorded `notice`, which is the text; the first is its
    // type. `std::as_const` keeps the range loop from detaching the spy's list.
    static QStringList textsOf(QSignalSpy &spy)
    {
        QStringList texts;
        for (const QList<QVariant> &args : std::as_const(spy))
            texts << args.at(1).toString();
        return texts;
    }

private slots:
    // `QSignalSpy` keeps signal arguments as `QVariant`, so the type of the first `notice`
    // argument is registered before any spy is created.
    void initTestCase() { qRegisterMetaType<NotificationType>(); }

    void init()
    {
        // The backend has to exist before the routes below can be set on it.
        startBackend();
        // `AppSettings` is one object for the whole process. Setting the unit here keeps a row
        // that chose miles from changing what the next test sees.
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        // These are the starting prices, 1.2 and 25, that later checks compare with. A test that
        // calls `on` again for the same method and path replaces the answer.
        backend->on("GET", "/api/rovento/driver/:id/pricing-settings")
            .reply(200, QJsonObject{{"success", true}, {"price_per_km", 1.2}, {"cleaning_certificate_price", 25.0}});
        backend->on("PUT", "/api/rovento/driver/:id/pricing-settings").reply(200, QJsonObject{{"success", true}});
    }
    void cleanup()
    {
        stopBackend();
    }

    // --- loading ---

    void loadsOnceThenOnlyWhenForced()
    {
        // The certificate price comes as a whole number in the JSON and must still be read as
        // 30.0.
        backend->on("GET", "/api/rovento/driver/:id/pricing-settings")
            .reply(200, QJsonObject{{"success", true}, {"price_per_km", 1.5}, {"cleaning_certificate_price", 30}});
        const auto state = started();
        QCOMPARE(state->_pricePerKm, 1.5);
        QCOMPARE(state->_cleaningCertificatePrice, 30.0);
        QVERIFY(state->_pricingLoaded);
        const QList<FakeRequest> sent = backend->requests("GET", pricingPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        // `_pricingLoaded` is set by now, so the plain call ends without a request and the count
        // stays at 1. The forced call below ignores the flag and raises it to 2.
        finish(state->_loadDriverPricingSettings());
        QCOMPARE(backend->requests("GET", pricingPath).size(), 1);
        finish(state->_loadDriverPricingSettings(true));
        QCOMPARE(backend->requests("GET", pricingPath).size(), 2);
    }

    void neverTwoLoadsAtATime()
    {
        const auto state = started();
        // The slow answer is set after the start, so the first load is already sent and the next
        // one stays open for 200 ms, long enough for another call to meet it.
        backend->on("GET", "/api/rovento/driver/:id/pricing-settings")
            .reply(200, QJsonObject{{"success", true}, {"price_per_km", 2.0}})
            .delay(200ms);
        bool done = false;
        // Not waited for here: the flag tells later when this load has ended, while the test goes
        // on to call the same method during its run.
        state->_loadDriverPricingSettings(true).then([&done] { done = true; });
        QVERIFY(state->_isLoadingPricing);
        // Even a forced call gives way to a running load. The two requests counted below are the
        // one from the start and the delayed one; this call adds none.
        finish(state->_loadDriverPricingSettings(true));
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(backend->requests("GET", pricingPath).size(), 2);
        QVERIFY(!state->_isLoadingPricing);
        QCOMPARE(state->_pricePerKm, 2.0);
    }

    // Apart from the broken body, each row carries a price other than 1.2, so an answer taken by
    // mistake would show in `_pricePerKm`. The "refused" row proves that the status counts even
    // when the body holds a usable number.
    void answersThatChangeNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        QTest::newRow("refused") << 500 << QByteArray(R"({"price_per_km":9})") << false;
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"price_per_km":9})") << false;
        QTest::newRow("price as text") << 200 << QByteArray(R"({"success":true,"price_per_km":"1.5"})") << false;
        QTest::newRow("malformed") << 200 << QByteArray("{oops") << false;
        QTest::newRow("time-out") << 200 << QByteArray(R"({"success":true,"price_per_km":9})") << true;
    }
    void answersThatChangeNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        FakeRoute &route = backend->on("GET", "/api/rovento/driver/:id/pricing-settings").replyRaw(status, body);
        if (hang) {
            // The time-out in 15 ms; the refresh, then every 30 ms, would keep loads going.
            route.noAnswer();
            fakes.clock->scale = 0.001;
        }
        const auto state = started(hang ? Refresh::stopped : Refresh::runs);
        // The route was replaced before the page started, so no answer has delivered these
        // numbers: 1.2 and 25 are the page's own values before a load succeeds.
        QCOMPARE(state->_pricePerKm, 1.2);
        QCOMPARE(state->_cleaningCertificatePrice, 25.0);
        QVERIFY(!state->_pricingLoaded);
        QVERIFY(!state->_isLoadingPricing);
    }

    void noIdentityLoadsNothing()
    {
        // The identity has to be gone before the page is built, because the page starts its loads
        // by itself.
        fakes.preferences->remove(u"user_id"_s);
        auto state = std::make_unique<RoventoOrdersPageState>();
        // Gives the page time to begin its loads. Without the pause the wait below could pass at
        // once, with nothing started yet.
        QTest::qWait(50);
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // Without an id there is no exact path to ask for, so all recorded requests are searched
        // for the last part of the path.
        for (const FakeRequest &request : backend->requests())
            QVERIFY(!request.path.contains("pricing-settings"_L1));
        QVERIFY(!state->_isLoadingPricing);
        const std::optional<QString> failure = resultOf(state->_saveDriverPricingSettings(1, 2));
        QCOMPARE(failure.value_or(QString()), u"Missing driver identity for pricing settings"_s);
    }

    // --- saving ---

    void savesBothPrices()
    {
        const auto state = started();
        // An empty optional means the save succeeded, and a text is the reason it failed. Zero is
        // a valid price and is sent as a number, not left out.
        const std::optional<QString> failure = resultOf(state->_saveDriverPricingSettings(1.75, 0));
        QVERIFY(!failure);
        const QList<FakeRequest> sent = backend->requests("PUT", pricingPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject(), (QJsonObject{{"price_per_km", 1.75}, {"cleaning_certificate_price", 0.0}}));
        QCOMPARE(sent.first().header("content-type"), QByteArray("application/json"));
        // The PUT reply holds only `success`, so these values come from the arguments of the save
        // and not from the backend.
        QCOMPARE(state->_pricePerKm, 1.75);
        QCOMPARE(state->_cleaningCertificatePrice, 0.0);
    }

    // The server's `message` is the failure text when there is one. An empty object and a body
    // that is not JSON both lead to the general text.
    void refusedSave_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("message") << 500 << QByteArray(R"({"message":"Database down"})") << "Database down";
        QTest::newRow("no message") << 400 << QByteArray(R"({})") << "Failed to save settings";
        QTest::newRow("not json") << 502 << QByteArray("<html>") << "Failed to save settings";
    }
    void refusedSave()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        backend->on("PUT", "/api/rovento/driver/:id/pricing-settings").replyRaw(status, body);
        const auto state = started();
        // `value_or` turns a missing failure into an empty string, which matches no row, so a save
        // that wrongly succeeds fails here. The page keeps its old price below.
        QCOMPARE(resultOf(state->_saveDriverPricingSettings(3, 4)).value_or(QString()), failure);
        QCOMPARE(state->_pricePerKm, 1.2);
    }

    // --- the sheet ---

    void sheetTextsPerUnit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("line");
        QTest::newRow("kilometres") << "Kilometers" << "1.20" << "Price per kilometer ($)" << "Shown & Stored: 1.20 $/km";
        // The stored price is per kilometre: 1.2 × 1.609344 = 1.9312, shown as 1.93. The line
        // still names the stored 1.20.
        QTest::newRow("miles") << "Miles" << "1.93" << "Price per mile ($)" << "Shown: 1.93 $/mi  •  Stored: 1.20 $/km";
    }
    void sheetTextsPerUnit()
    {
        QFETCH(QString, unit);
        QFETCH(QString, field);
        QFETCH(QString, hint);
        QFETCH(QString, line);
        AppSettings::instance().setRoventoDistanceUnit(unit);
        const auto state = started();
        RequestPricingSheetState sheet(state.get());
        QCOMPARE(sheet.priceText(), field);
        QCOMPARE(sheet.priceHint(), hint);
        QCOMPARE(sheet.cleaningHint(), u"Cleaning certificate price ($)"_s);
        QCOMPARE(sheet.cleaningText(), u"25.00"_s);
        QCOMPARE(sheet.conversionLine(), line);
    }

    // In miles the field opens with the rounded 1.93. Converting that back would give about
    // 1.1992, so an untouched field has to send the stored 1.2 itself. An edited field is
    // converted: 1.61 per mile becomes about 1.0004 per kilometre.
    void unitsRoundTripWhenSaved_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("typed");      // empty: left as it opened
        QTest::addColumn<double>("sentPerKm");
        QTest::newRow("km untouched") << "Kilometers" << "" << 1.2;
        QTest::newRow("miles untouched keeps the stored value") << "Miles" << "" << 1.2;
        QTest::newRow("km edited") << "Kilometers" << "2.50" << 2.5;
        QTest::newRow("miles edited") << "Miles" << "1.61" << 1.61 / 1.609344;
    }
    void unitsRoundTripWhenSaved()
    {
        QFETCH(QString, unit);
        QFETCH(QString, typed);
        QFETCH(double, sentPerKm);
        AppSettings::instance().setRoventoDistanceUnit(unit);
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        RequestPricingSheetState sheet(state.get());
        QSignalSpy closed(&sheet, &RequestPricingSheetState::closeRequested);
        // Even setting the same text would count as a call to the setter, so the untouched rows
        // skip it altogether.
        if (!typed.isEmpty())
            sheet.setPriceText(typed);
        finish(sheet.save());
        const QList<FakeRequest> sent = backend->requests("PUT", pricingPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject().value("price_per_km").toDouble(), sentPerKm);
        // The certificate price has no distance in it and stays 25 in both units.
        QCOMPARE(sent.first().jsonObject().value("cleaning_certificate_price").toDouble(), 25.0);
        QCOMPARE(state->_pricePerKm, sentPerKm);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(textsOf(banners), QStringList{u"Settings saved"_s});
        QVERIFY(!sheet.isSaving());
    }

    void checksBeforeSaving()
    {
        // The negative price comes from the backend, so the sheet opens with it and the first save
        // meets it with no edit.
        backend->on("GET", "/api/rovento/driver/:id/pricing-settings")
            .reply(200, QJsonObject{{"success", true}, {"price_per_km", 1.2}, {"cleaning_certificate_price", -5}});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        RequestPricingSheetState sheet(state.get());
        QCOMPARE(sheet.cleaningText(), u"-5.00"_s);
        finish(sheet.save());
        sheet.setCleaningText(u"abc"_s);
        finish(sheet.save());
        // One banner for each save, in the order of the calls. Both checks end the save before a
        // request is made, as the empty PUT list shows.
        QCOMPARE(textsOf(banners), (QStringList{u"Values cannot be negative"_s, u"Please enter valid numbers"_s}));
        QVERIFY(backend->requests("PUT", pricingPath).isEmpty());
    }

    void refusedSaveKeepsTheSheet()
    {
        // The banner must drop the leading "Exception: " and show only the rest.
        backend->on("PUT", "/api/rovento/driver/:id/pricing-settings").reply(500, QJsonObject{{"message", "Exception: Database down"}});
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        RequestPricingSheetState sheet(state.get());
        QSignalSpy closed(&sheet, &RequestPricingSheetState::closeRequested);
        sheet.setPriceText(u"3.00"_s);
        finish(sheet.save());
        // A refused save leaves the sheet open with the typed 3.00, ready for another try, while
        // the page keeps the stored 1.2.
        QCOMPARE(closed.count(), 0);
        QCOMPARE(textsOf(banners), QStringList{u"Database down"_s});
        QCOMPARE(sheet.priceText(), u"3.00"_s);
        QVERIFY(!sheet.isSaving());
        QCOMPARE(state->_pricePerKm, 1.2);
    }

    void sheetClosedWhileSaving()
    {
        backend->on("PUT", "/api/rovento/driver/:id/pricing-settings").reply(200, QJsonObject{{"success", true}}).delay(200ms);
        const auto state = started();
        QSignalSpy banners(state.get(), &RoventoOrdersPageState::notice);
        auto sheet = std::make_unique<RequestPricingSheetState>(state.get());
        sheet->setPriceText(u"2.00"_s);
        // The result is not waited for, because the sheet has to be destroyed while this save is
        // still open.
        sheet->save();
        QVERIFY(sheet->isSaving());
        // The start has already sent requests, so the wait counts on from those. The sheet goes
        // only afterwards, while the answer is held back for 200 ms.
        QVERIFY(backend->waitForRequests(backend->requests().size() + 1));
        sheet.reset();
        // The page finishes the save without the sheet. It has to stay alive until then, since the
        // sheet only holds a pointer to it.
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        // The backend took it, so the page holds it; the gone sheet shows nothing.
        QCOMPARE(state->_pricePerKm, 2.0);
        QVERIFY(banners.isEmpty());
    }

    void typingInTheRealField()
    {
        const auto state = started();
        RequestPricingSheet sheet(state.get(), true);
        QLineEdit *field = sheet.priceField()->lineEdit();
        QVERIFY(field);
        // Clearing the whole field gives 0.00 and not an empty text, so the digits that follow
        // have an amount to shift.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), u"0.00"_s);
        QTest::keyClicks(field, u"5"_s);
        QCOMPARE(field->text(), u"0.05"_s);
        // The letter, the minus and the comma are ignored. The digits push in from the right: 0.05
        // becomes 0.51, then 5.12, then 51.23.
        QTest::keyClicks(field, u"a1-2,3"_s);
        QCOMPARE(field->text(), u"51.23"_s);
        // Keystrokes in the widget have to reach the state and the conversion line as well, not
        // just the field.
        QCOMPARE(sheet.state()->priceText(), u"51.23"_s);
        QCOMPARE(sheet.conversionLine()->text(), u"Shown & Stored: 51.23 $/km"_s);
    }
};

// The class with `Q_OBJECT` stands in this .cpp file, so its moc output is included at the end,
// after the class it refers to.
QTEST_MAIN(TestDriverPricing)
#include "tst_driver_pricing.moc"
