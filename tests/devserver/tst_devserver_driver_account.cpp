// The development server's driver account, as the account page reads it: demo-driver's profile
// with its address and figures, the earnings, five reviews from today back to 45 days, the
// user data after a photo change; demo-driver-2fa's empty states; the account data store seen by
// the profile and the user data alike; and what it refuses (another driver's id or name, no
// token, file names of any other form).
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/records/driver_review_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"

#include "routes/driver_account_store.h"

#include <QJsonArray>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Checks the account from two sides: pageOf() loads the real page state against the server, while
// the other tests send requests themselves or write to DriverAccountStore. Page loads run
// asynchronously and are counted for the whole class, so both pageOf() and cleanup() wait for that
// count to reach zero.
class TestDevServerDriverAccount : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    QString driverToken;

    // The page's state signed in as `user` (id `id`), once its start has ended.
    std::unique_ptr<RoventoAccountPageState> pageOf(const QString &user, const QString &id)
    {
        // The sign-in and the preferences come before the state is created, because creating it
        // starts the load and nothing here triggers another one. The id is stored under both
        // spellings of its key.
        dev.signIn(user);
        dev.fakes().preferences->setString(u"username"_s, user);
        dev.fakes().preferences->setString(u"user_id"_s, id);
        dev.fakes().preferences->setString(u"userId"_s, id);
        auto state = std::make_unique<RoventoAccountPageState>();
        // QVERIFY leaves its function with a plain return, which would not compile in a function
        // that returns a pointer. Inside the lambda it compiles, but a failed wait ends only the
        // lambda: the failure is recorded and the state is still returned.
        [&] {
            // The page can be shown while its reviews are still loading, so both conditions are
            // needed before a test reads _reviews or _averageRating.
            QVERIFY(waitUntil([&] { return state->view() == RoventoAccountPageState::View::shown && !state->_isLoadingReviews; }));
            QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        }();
        return state;
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        // The signals are reached through the class and not through an object of the test, so they
        // would outlive it. Resetting them keeps one test's notifications out of the next.
        DriverSignals::resetForTesting();
        driverToken = dev.tokenOf(u"demo-driver"_s);
    }
    void cleanup()
    {
        dev.stop();
        // Loads still under way when the server stops have to end here; otherwise they would
        // finish during the next test and disturb its count of loads in flight.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    void demoDriverIsComplete()
    {
        auto state = pageOf(u"demo-driver"_s, u"2"_s);
        // Dereferencing is possible only because pageOf() has waited until the page is shown. The
        // reference stays bound to this record, so it suits a test that triggers no reload.
        const DriverAccountDataRecord &data = *state->_userData;
        QCOMPARE(data.textOr(u"id"), u"2"_s);
        QCOMPARE(data.displayName(), u"Dario Demo"_s);
        QCOMPARE(data.addressText(u"street"), std::optional<QString>(u"Torstraße 118"_s));
        QCOMPARE(data.addressText(u"city"), std::optional<QString>(u"Berlin"_s));
        QVERIFY(data.avatarReference().startsWith(u"data:image/png"_s));
        QCOMPARE(data.number(u"totalDeliveries"), 351.0);
        QCOMPARE(data.number(u"totalAccepted"), 402.0);
        QCOMPARE(data.number(u"pendingPayout"), 412.8);
        // The key itself must be absent; an empty password value would fail as well.
        QVERIFY(!data.json().contains("password"_L1));
        // Key styles differ inside the record: the vehicle keeps the server's snake_case names,
        // while bankDetails uses camelCase ones such as swiftBic.
        QCOMPARE(data.map(u"vehicle").value("license_plate"_L1).toString(), u"B-RV 4211"_s);
        QCOMPARE(data.map(u"stats").value("rating"_L1).toDouble(), 4.6);
        const QJsonObject bank = data.map(u"bankDetails");
        // The key is passed as the failure message, so a failed run names the bank field that came
        // back empty.
        for (const char *key : {"iban", "swiftBic", "accountHolder", "routingNumber", "accountNumber", "accountType", "bankType"})
            QVERIFY2(!bank.value(QLatin1String(key)).toString().isEmpty(), key);
        QCOMPARE(state->_reviews.size(), 5);
        QCOMPARE(state->_averageRating, 4.6);
        // Written between today and 45 days ago, so every kind of date label shows.
        QList<qint64> ages;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Integer division cuts the age to whole days: a review written 30 hours ago is 108000
        // seconds old and counts as 1.
        for (const QJsonObject &review : state->_reviews)
            ages << DriverReviewRecord::createdAt(review).value_or(QDateTime()).secsTo(now) / 86400;
        // The lists are compared element by element, so the order is checked too: newest review
        // first.
        QCOMPARE(ages, (QList<qint64>{0, 1, 4, 10, 45}));
    }

    // The account map reads these keys of the profile; the demo gives each a value, so the page
    // shows demo-driver without any of its defaults.
    void demoProfileHasEveryKeyTheAccountMapReads()
    {
        const QJsonObject user = dev.json(dev.get(u"/api/rovento/profile/demo-driver"_s, driverToken)).value("user"_L1).toObject();
        for (const char *key : {"id", "username", "email", "first_name", "last_name", "phone", "date_of_birth", "profile_image",
                                "street", "street_number", "city", "zip_code", "country", "vehicle", "iban", "swift_bic",
                                "account_holder_name", "routing_number", "account_number", "account_type", "bank_type",
                                "verification_status", "stats", "pending_payout", "total_earnings", "total_distance",
                                "total_deliveries", "total_accepted", "created_at"}) {
            const QJsonValue value = user.value(QLatin1String(key));
            // A missing key gives undefined, a key without content may hold null or an empty
            // string, and each of these would bring up a default on the page. A number of 0 would
            // pass.
            QVERIFY2(!value.isUndefined() && !value.isNull() && value != QJsonValue(QString()), key);
        }
    }

    void newDriverIsEmpty()
    {
        auto state = pageOf(u"demo-driver-2fa"_s, u"6"_s);
        const DriverAccountDataRecord &data = *state->_userData;
        QCOMPARE(data.displayName(), u"Dana Demo"_s);
        QCOMPARE(data.avatarReference(), QString());
        QCOMPARE(state->_reviews.size(), 0);
        // With no reviews the average has to be a plain 0, not the result of a division by zero.
        QCOMPARE(state->_averageRating, 0.0);
        QCOMPARE(data.number(u"pendingPayout"), 0.0);
    }

    void storedChangesShowEverywhere()
    {
        // value() throws if the seed has no such account, so a missing demo account ends the test
        // here and not in a later comparison.
        const QJsonObject account = dev.seed().findAccount(u"demo-driver"_s).value();
        DriverAccountStore::setProfileImage(dev.seed(), account, u"/uploads/driver-files/2-photo-9.png"_s);
        // Only the city is passed. The street number checked further down must still be 118, which
        // shows that an update merges into the stored fields and does not replace the address.
        DriverAccountStore::updateProfileFields(dev.seed(), account, {{u"city"_s, u"Potsdam"_s}});
        const QJsonObject profile = dev.json(dev.get(u"/api/rovento/profile/demo-driver"_s, driverToken));
        QCOMPARE(profile.value("user"_L1)["profile_image"_L1].toString(), u"/uploads/driver-files/2-photo-9.png"_s);
        QCOMPARE(profile.value("user"_L1)["city"_L1].toString(), u"Potsdam"_s);
        // The same account in another shape: the profile is flat with snake_case keys, while the
        // user data uses camelCase and nests the address. Both must show the stored change.
        const QJsonObject own = dev.json(dev.get(u"/api/driver/user-data/demo-driver"_s, driverToken));
        const QJsonObject data = own.value("data"_L1).toObject();
        QCOMPARE(data.value("profileImage"_L1).toString(), u"/uploads/driver-files/2-photo-9.png"_s);
        QCOMPARE(data.value("address"_L1)["city"_L1].toString(), u"Potsdam"_s);
        QCOMPARE(data.value("address"_L1)["streetNumber"_L1].toString(), u"118"_s);
        QCOMPARE(data.value("phone"_L1).toString(), u"+4915112345678"_s);
    }

    void photoChangeReloadsFromTheServer()
    {
        auto state = pageOf(u"demo-driver"_s, u"2"_s);
        // Kept to recognise the moment the page replaces its data. The wait below ends on that
        // change, and the next one lets the remaining loads finish before fields are read.
        const DriverAccountData before = state->_userData;
        state->_onProfileImageUpdated(u"/uploads/driver-files/2-front-id-seed.png"_s);
        QVERIFY(waitUntil([&] { return state->_userData != before; }));
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        // The signal brought only a photo reference. Name, street number and earnings are checked
        // because the reload has to leave a whole account behind, not a record with just the new
        // picture.
        QCOMPARE(state->_userData->textOr(u"fullName"), u"Dario Demo"_s);
        QCOMPARE(state->_userData->addressText(u"streetNumber"), std::optional<QString>(u"118"_s));
        QVERIFY(state->_userData->number(u"totalEarnings") > 0);
    }

    // All rows use the token of demo-driver, whose id is 2. Own data may be asked for by id or by
    // name, and DEMO-DRIVER shows that the name's case does not matter. "%2F" is an encoded slash,
    // so that row asks for a path outside the file folder and has to get 404, the same answer as a
    // well-formed name with no file.
    void othersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("another driver's earnings") << u"/api/rovento/driver/6/earnings"_s << 403;
        QTest::newRow("another driver's reviews") << u"/api/reviews/driver/demo-driver-2fa"_s << 403;
        QTest::newRow("own earnings by name") << u"/api/rovento/driver/DEMO-DRIVER/earnings"_s << 200;
        QTest::newRow("own reviews by id") << u"/api/reviews/driver/2"_s << 200;
        QTest::newRow("file of another form") << u"/uploads/driver-files/..%2Fauth.json"_s << 404;
        QTest::newRow("unknown file") << u"/uploads/driver-files/2-photo-99.png"_s << 404;
        QTest::newRow("seeded document") << u"/uploads/driver-files/2-front-id-seed.png"_s << 200;
    }
    void othersAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QCOMPARE(dev.get(path, driverToken).status, status);
    }

    // The paths are ones demo-driver may read with a token, so the missing token is the only
    // reason for the 401.
    void noTokenNoData()
    {
        QCOMPARE(dev.get(u"/api/rovento/driver/2/earnings"_s).status, 401);
        QCOMPARE(dev.get(u"/api/reviews/driver/2"_s).status, 401);
    }

    // Another driver's user data is answered, not refused, but in a reduced form. The contact
    // fields must be absent altogether, which is why contains() is used and not a comparison with
    // an empty value.
    void othersUserDataIsOnlyWhatAChatShows()
    {
        const QJsonObject other = dev.json(dev.get(u"/api/driver/user-data/demo-driver-2fa"_s, driverToken));
        const QJsonObject data = other.value("data"_L1).toObject();
        QCOMPARE(data.value("username"_L1).toString(), u"demo-driver-2fa"_s);
        QVERIFY(!data.contains("email"_L1));
        QVERIFY(!data.contains("phone"_L1));
        QVERIFY(!data.contains("address"_L1));
    }

    // The kind follows from the content's leading bytes. "GIF89a.png" carries a file ending in its
    // text and is still expected to have no kind; an empty string stands for any content not
    // recognised. The explicit length of 8 fixes how many bytes the binary rows hold.
    void fileKinds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0rest", 8) << "jpeg";
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n", 8) << "png";
        QTest::newRow("pdf") << QByteArray("%PDF-1.7") << "pdf";
        QTest::newRow("svg") << QByteArray("<svg/>") << "";
        QTest::newRow("named png") << QByteArray("GIF89a.png") << "";
    }
    void fileKinds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QCOMPARE(DriverAccountStore::contentKindOf(bytes), kind);
    }
};

QTEST_MAIN(TestDevServerDriverAccount)
#include "tst_devserver_driver_account.moc"
