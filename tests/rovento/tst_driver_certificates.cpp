// Cleaning certificates: the states an order's keys give, the file name an id makes, the flow
// from the scope question to the source sheet, and the upload against a fake backend: the form's
// parts in order, an accepted upload that writes the order's keys, refusals, malformed JSON, an
// answer without an address and a time-out that leave the order as it was with an error banner,
// a cancelled pick that sends nothing, and a page that goes away while the upload runs.
#include "config/api_config.h"
#include "modules/rovento/orders/order_details_rules.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "shared/services/app_settings.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Qt Test calls init() before and cleanup() after every test, and once per data row, so each row
// gets its own server and fakes. Orders are held through shared references: the test keeps one and
// can read what the upload did or did not write into the record.
class TestDriverCertificates : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakeImagePicker *picker = nullptr;
    std::unique_ptr<FakeServer> backend;

    std::unique_ptr<RoventoOrdersPageState> pageState()
    {
        return std::make_unique<RoventoOrdersPageState>();
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Set for every test, because the time-out row of failedUploadKeepsOrder shrinks the scale
        // to 0.001 and no later test may run on that.
        fakes.clock->scale = 1.0;
        picker = FakeImagePicker::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // The order matters: the server must exist to give its origin, and the reset must come
        // before the address is set or it would wipe it.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // acceptedUpload expects this token back in the upload's header as "Bearer tok-drv".
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"driver_id"_s, u"42"_s);
        // An empty list of acceptances: the orders used in the tests are built by hand, not
        // loaded.
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, QJsonObject{{"success", true}, {"acceptances", QJsonArray{}}});
    }
    void cleanup()
    {
        // Page states are locals of the tests, so they are gone by now, but their loads may still
        // run. The counter is static and covers all page states; waiting for zero keeps a leftover
        // load from running into the next test.
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    // The expected state travels as an int, which needs no metatype or printing support for the
    // enum class.
    void states_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<int>("state");
        using S = OrderDetailsRules::CertificateState;
        QTest::newRow("required as 1") << QJsonObject{{"requires_cleaning_certificate", 1}} << int(S::required);
        QTest::newRow("required as \"1\"") << QJsonObject{{"requires_cleaning_certificate", "1"}} << int(S::required);
        QTest::newRow("required as true") << QJsonObject{{"requires_cleaning_certificate", true}} << int(S::required);
        // Only the number 1, the text "1" and the boolean true are expected to demand a
        // certificate; the text "true" is not the same as the boolean.
        QTest::newRow("\"true\" is optional") << QJsonObject{{"requires_cleaning_certificate", "true"}} << int(S::optional);
        // A stored address outranks the demand: with both keys present the state is uploaded, not
        // required.
        QTest::newRow("uploaded wins") << QJsonObject{{"requires_cleaning_certificate", 1}, {"cleaning_certificate_url", "/c.jpg"}}
                                       << int(S::uploaded);
        // An address key that is there but empty counts as no address, so the state falls through
        // to optional.
        QTest::newRow("empty address") << QJsonObject{{"cleaning_certificate_url", ""}} << int(S::optional);
    }
    void states()
    {
        QFETCH(QJsonObject, fields);
        QTEST(int(OrderDetailsRules::certificateStateOf(DriverOrderRecord(fields))), "state");
    }

    // Letters, digits, underscore and hyphen survive in the name; the other characters in these
    // rows are dropped, not replaced.
    void fileName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("number") << "7104" << "cleaning_cert_7104.jpg";
        // Dots and slashes go, which leaves "etcpasswd": an id cannot lead the file name into
        // another folder.
        QTest::newRow("path in the id") << "../../etc/passwd" << "cleaning_cert_etcpasswd.jpg";
        QTest::newRow("kept marks") << "A_b-9 x" << "cleaning_cert_A_b-9x.jpg";
    }
    void fileName()
    {
        QFETCH(QString, id);
        QTEST(OrderDetailsRules::certificateFileName(id), "name");
    }

    // An order without a section skips the scope question and means the full truck. With a
    // section, the sheet's answer decides and not the section itself: "Front" answered with
    // "full_truck" sends "full_truck".
    void scopeThenSource_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("choice");   // empty: the scope sheet is dismissed
        QTest::addColumn<QString>("scope");    // empty: no source sheet
        QTest::newRow("no section") << "" << "" << "full_truck";
        QTest::newRow("section chosen") << "Front" << "Front" << "Front";
        QTest::newRow("whole truck chosen") << "Front" << "full_truck" << "full_truck";
        QTest::newRow("dismissed") << "Front" << "" << "";
    }
    void scopeThenSource()
    {
        QFETCH(QString, section);
        QFETCH(QString, choice);
        QFETCH(QString, scope);
        backend->on("POST", "/api/rovento/cleaning-certificate/upload").reply(200, QJsonObject{{"success", true}});
        const auto state = pageState();
        QStringList asked;
        state->hooks.showCleaningScopeDialog = [&](DriverOrderRef, bool, QString name, std::function<void(QString)> chosen) {
            asked << name;
            // Not calling back is how the fake sheet is dismissed; the flow has to end there
            // without a source sheet.
            if (!choice.isEmpty())
                chosen(choice);
        };
        bool sourceShown = false;
        // Answers true, which has to reach the picker as the camera; acceptedUpload passes false
        // and expects the photo library.
        state->hooks.showCertificateImagePicker = [&](DriverOrderRef, bool, std::function<void(bool)> chosen) {
            sourceShown = true;
            chosen(true);
        };
        picker->answers << PickedImage{false, pngBytes(), {}};
        const DriverOrderRef order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 8}, {"section_name", section}});
        state->_uploadCleaningCertificate(order, true);
        // These two checks do not wait, so both sheets must have been asked for by the time the
        // call above returns. The scope sheet is given the section's name, once, or is not shown
        // for an order without one.
        QCOMPARE(asked, section.isEmpty() ? QStringList{} : QStringList{section});
        QCOMPARE(sourceShown, !scope.isEmpty());
        // A dismissed row picks no picture, so the wait below would run out.
        if (scope.isEmpty())
            return;
        // The call is not waited for, only the arrival of its request is; from then on the form
        // can be read.
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/rovento/cleaning-certificate/upload"_s).size() == 1; }));
        const QList<FakePart> parts = backend->requests().last().parts();
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[2].name, u"cleaningScope"_s);
        QCOMPARE(parts[2].data, scope.toUtf8());
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::camera});
        QCOMPARE(picker->sizes, QList<QSize>{QSize(1920, 1920)});
    }

    void acceptedUpload()
    {
        backend->on("POST", "/api/rovento/cleaning-certificate/upload").reply(
            200, QJsonObject{{"success", true}, {"certificateUrl", "/uploads/c-8.png"}, {"cleaningScope", "Front"}});
        const auto state = pageState();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        const QByteArray picture = pngBytes(8);
        picker->answers << PickedImage{false, picture, {}};
        // The slash in the id separates two rules: the orderId field carries the id unchanged as
        // "x/8", while the file name is cleaned to "cleaning_cert_x8.jpg".
        const DriverOrderRef order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", "x/8"}});
        finish(state->_pickAndUploadCertificate(order, u"Front"_s, false));

        const QList<FakeRequest> sent = backend->requests("POST", u"/api/rovento/cleaning-certificate/upload"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok-drv"));
        QVERIFY(sent.first().header("content-type").startsWith("multipart/form-data"));
        const QList<FakePart> parts = sent.first().parts();
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].name, u"orderId"_s);
        QCOMPARE(parts[0].data, QByteArray("x/8"));
        QCOMPARE(parts[1].name, u"driverId"_s);
        QCOMPARE(parts[1].data, RoventoOrdersPageState::_getDriverIdForSettings().toUtf8());
        QCOMPARE(parts[2].data, QByteArray("Front"));
        QCOMPARE(parts[3].name, u"certificate"_s);
        QCOMPARE(parts[3].fileName, u"cleaning_cert_x8.jpg"_s);
        // Neither this type nor the .jpg ending follows the content, which is a PNG here; the
        // bytes themselves must arrive unchanged.
        QCOMPARE(parts[3].contentType, QByteArray("application/octet-stream"));
        QCOMPARE(parts[3].data, picture);
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::photoLibrary});

        // Address and scope come from the server's answer and are written into the same record the
        // test holds, which turns its state to uploaded.
        QCOMPARE(order->textOf(u"cleaning_certificate_url"), u"/uploads/c-8.png"_s);
        QCOMPARE(order->cleanedSection(), std::optional<QString>(u"Front"_s));
        QCOMPARE(OrderDetailsRules::certificateStateOf(*order), OrderDetailsRules::CertificateState::uploaded);
        // Two notices in all, and the last one must be the success.
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.last().at(0).value<NotificationType>(), NotificationType::success);
    }

    // Status 0 is no HTTP status but the table's mark for a server that never answers. A status of
    // 200 is not enough for success: three rows have it and still fail, through success false,
    // cut-off JSON or a missing address.
    void failedUploadKeepsOrder_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused with a message") << 400 << QByteArray(R"({"success":false,"message":"Too blurry"})")
                                                << "Exception: Too blurry";
        QTest::newRow("success false, no message") << 200 << QByteArray(R"({"success":false})") << "Exception: Upload failed";
        QTest::newRow("malformed") << 200 << QByteArray("{\"success\"") << "not JSON";
        QTest::newRow("no address") << 200 << QByteArray(R"({"success":true})") << "no stored picture";
        QTest::newRow("time-out") << 0 << QByteArray() << "Timeout";
    }
    void failedUploadKeepsOrder()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        if (status == 0) {
            // Shrinks waiting times a thousandfold, so that the upload's time limit passes at once
            // instead of in real time.
            fakes.clock->scale = 0.001;
            backend->on("POST", "/api/rovento/cleaning-certificate/upload").noAnswer();
        } else {
            backend->on("POST", "/api/rovento/cleaning-certificate/upload").replyRaw(status, body);
        }
        const auto state = pageState();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        picker->answers << PickedImage{false, pngBytes(), {}};
        const DriverOrderRef order = std::make_shared<DriverOrderRecord>(
            QJsonObject{{"order_id", 3}, {"requires_cleaning_certificate", 1}});
        finish(state->_pickAndUploadCertificate(order, u"full_truck"_s, true));
        // The order starts with the demand set and no address. Had the failed upload written an
        // address, the state would read uploaded; the scope key is checked on its own, as it does
        // not show in the state.
        QCOMPARE(OrderDetailsRules::certificateStateOf(*order), OrderDetailsRules::CertificateState::required);
        QVERIFY(!order->has(u"cleaning_scope"));
        QVERIFY(!notices.isEmpty());
        QCOMPARE(notices.last().at(0).value<NotificationType>(), NotificationType::error);
        const QString banner = notices.last().at(1).toString();
        // The banner needs the fixed beginning and, somewhere in it, the row's reason, so rows for
        // parser or time-out errors need not spell out the full text.
        QVERIFY2(banner.startsWith(u"Failed To Upload Certificate: "_s) && banner.contains(reason), qPrintable(banner));
    }

    // An empty answer queue makes the picker cancel, which must stay silent. Bytes that are no
    // picture are refused before the network: one error notice, and no POST from either call.
    void cancelledOrNotAPictureSendsNothing()
    {
        const auto state = pageState();
        QSignalSpy notices(state.get(), &RoventoOrdersPageState::notice);
        const DriverOrderRef order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 3}});
        finish(state->_pickAndUploadCertificate(order, u"full_truck"_s, true));   // no answer: cancelled
        QVERIFY(notices.isEmpty());
        picker->answers << PickedImage{false, QByteArray("#!/bin/sh\n"), {}};
        finish(state->_pickAndUploadCertificate(order, u"full_truck"_s, true));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.last().at(0).value<NotificationType>(), NotificationType::error);
        QVERIFY(backend->requests("POST", u"/api/rovento/cleaning-certificate/upload"_s).isEmpty());
    }

    void pageGoneMidUpload()
    {
        // The delay keeps the answer back long enough for the page to be destroyed between the
        // request's arrival and the reply.
        backend->on("POST", "/api/rovento/cleaning-certificate/upload")
            .delay(100ms)
            .reply(200, QJsonObject{{"success", true}, {"certificateUrl", "/late.png"}});
        auto state = pageState();
        picker->answers << PickedImage{false, pngBytes(), {}};
        const DriverOrderRef order = std::make_shared<DriverOrderRecord>(QJsonObject{{"order_id", 3}});
        state->_pickAndUploadCertificate(order, u"full_truck"_s, true);
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/rovento/cleaning-certificate/upload"_s).size() == 1; }));
        // The upload is under way here. The order outlives the page because the test shares it, so
        // once the counter is back at zero the record shows whether the late answer was written:
        // "/late.png" must not be in it.
        state.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        QVERIFY(!order->has(u"cleaning_certificate_url"));
    }
};

QTEST_MAIN(TestDriverCertificates)
#include "tst_driver_certificates.moc"
