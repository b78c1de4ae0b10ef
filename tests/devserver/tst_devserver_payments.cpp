// The development server's IBAN validation service and second-factor settings, driven over HTTP
// the way the payment forms and the two-factor set-up sheet speak to them.
#include "core/net/http_client.h"
#include "dev_routes.h"
#include "shared/services/two_factor_service.h"
#include "shared/widgets/iban_lookup.h"
#include "support/dev_server_fixture.h"

#include <QtTest>

class TestDevServerPayments : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

private slots:
    // The machine as it is: the one test that needs its fakes installs them itself.
    void init() { QVERIFY2(dev.start({.fakePlatform = false}), qPrintable(dev.errorString())); }
    void cleanup() { dev.stop(); }

    void ibanServiceAnswersFromTheSeed_data()
    {
        QTest::addColumn<QString>("iban");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bic");
        QTest::addColumn<bool>("valid");
        QTest::newRow("known bank") << "AT611904300234573201" << "Demo Alpenbank" << "DALPATW1XXX" << true;
        QTest::newRow("swiss bank") << "CH9300762011623852957" << "Demo Kantonalbank" << "DKTBCH22XXX" << true;
        QTest::newRow("unknown bank") << "DE89370400440532013000" << "" << "" << true;
        QTest::newRow("wrong check digits") << "AT621904300234573201" << "Demo Alpenbank" << "DALPATW1XXX" << false;
    }
    void ibanServiceAnswersFromTheSeed()
    {
        QFETCH(QString, iban);
        QFETCH(QString, name);
        QFETCH(QString, bic);
        QFETCH(bool, valid);
        const HttpResponse response = dev.get("/validate/" + iban + "?getBIC=true&validateBankCode=true");
        QCOMPARE(response.status, 200);
        // Read the way the application reads it.
        QCOMPARE(readIbanServiceAnswer(response.body), std::optional(IbanBankData{name, bic}));
        QCOMPARE(response.jsonObject()->value("valid").toBool(), valid);
    }

    void ibanNeverPrintedInRequestLines()
    {
        QCOMPARE(Dev::printablePath("/validate/AT611904300234573201"), QString("/validate/****"));
        QCOMPARE(Dev::printablePath("/api/health"), QString("/api/health"));
    }

    // The set-up sheet's save turns the static second factor on: the next sign-in asks for it.
    void savedCodeTurnsTheSecondFactorOn()
    {
        FakePlatform fakes = FakePlatform::install();
        fakes.clock->scale = 1;   // the save's 15 s time-out as it is: hashing takes a while here
        fakes.preferences->setString("user_id", "2");
        fakes.secureStore->secrets.insert("auth_token", dev.tokenOf("demo-driver"));
        const std::optional<TwoFactorStatus> before = QCoro::waitFor(TwoFactorService::getTwoFactorStatus());
        QVERIFY(before && !before->twoFactorEnabled);

        QVERIFY(QCoro::waitFor(TwoFactorService::saveTwoFactorCode("20242025")));
        const std::optional<TwoFactorStatus> after = QCoro::waitFor(TwoFactorService::getTwoFactorStatus());
        QVERIFY(after && after->twoFactorEnabled);
        const QJsonObject stored = dev.seed().findAccount("demo-driver")->value("twoFactor").toObject().value("staticCode").toObject();
        QVERIFY(DevSeed::hashMatches(stored, "20242025"));
        QVERIFY(!QJsonDocument(stored).toJson().contains("20242025"));   // only its hash is kept
    }

    void settingsNeedASignedInCallerAndAnEightDigitCode()
    {
        const QUrl url(dev.origin() + "/api/user-settings?userId=1");
        const auto put = [&](const QJsonObject &body, const QString &token) {
            return QCoro::waitFor(Http::sendJson("PUT", url, body, token)).status;
        };
        const QJsonObject good{{"twoFactorEnabled", true}, {"twoFactorCode", "12345678"}};
        QCOMPARE(put(good, {}), 401);
        QCOMPARE(put({{"twoFactorEnabled", true}, {"twoFactorCode", "1234"}}, dev.tokenOf("demo-driver")), 400);
        QCOMPARE(put({{"twoFactorCode", "12345678"}}, dev.tokenOf("demo-driver")), 400);
        // The query names the merchant, the token the driver: the driver's account changes.
        QCOMPARE(put(good, dev.tokenOf("demo-driver")), 200);
        QVERIFY(dev.seed().findAccount("demo-driver")->value("twoFactor").toObject().contains("staticCode"));
        QVERIFY(!dev.seed().findAccount("demo-merchant")->value("twoFactor").toObject().contains("staticCode"));
    }
};

QTEST_MAIN(TestDevServerPayments)
#include "tst_devserver_payments.moc"
