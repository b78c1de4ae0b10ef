// The development server's merchant account, driven by the account page's own state as the
// application uses it: the seeded merchants with their verification, profile changes, the
// logo, the token refresh; and what it refuses (no token, another merchant's identity in the
// body, fields that are not the merchant's to change, pictures that are none or too large).
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "dev_session.h"
#include "modules/ravevidi/account/personal_editor_state.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "support/dev_server_fixture.h"
#include "support/fake_image_picker.h"
#include "support/test_images.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks that a merchant's account is changed through its own token alone, and that the server
// keeps the changes. A test changes something through the page's state or a direct request, then
// builds a second state or asks again, so that it reads the server's copy and not what the first
// state remembers. The tests share the seeded merchants and count on init bringing the seed back:
// the editor test sets a website whose seeded value a later test expects. The small picture drawn
// here is the valid logo for the upload tests.
QByteArray jpeg()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return imageFileBytes(image, "JPEG");
}

} // namespace

class TestDevServerMerchantAccount : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

    // Reads the profile of whoever signed in last, so a test that switches merchants must call
    // signIn before this. The check sits in a lambda because QVERIFY returns without a value;
    // after a timeout the caller still gets a state, one that may hold no profile.
    std::unique_ptr<RavevidiAccountPageState> loadedState()
    {
        auto state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); })); }();
        return state;
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        dev.signIn(u"demo-merchant"_s);
    }
    void cleanup() { dev.stop(); }

    void seededMerchantsAndTheirVerification_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("score");
        QTest::newRow("fully verified") << "demo-merchant" << 100;
        QTest::newRow("profile without payment") << "demo-static" << 50;
        QTest::newRow("nothing yet") << "demo-mail" << 0;
    }
    void seededMerchantsAndTheirVerification()
    {
        QFETCH(QString, user);
        QFETCH(int, score);
        dev.signIn(user);
        auto state = loadedState();
        QVERIFY(state->_userData);
        QCOMPARE(state->_userData->text(u"username"), user);
        QVERIFY(!state->_userData->contains(u"twofa"));
        const RavevidiVerification::Status status = RavevidiVerification::statusOf(state->userMap(), state->_hasPaymentSetup);
        QCOMPARE(status.score(), score);
        // The products gate, asking by itself, comes to the same.
        const auto gate = QCoro::waitFor(RavevidiVerification::check(state->_userData->json(), dev.tokenOf(user)));
        QCOMPARE(gate.score(), score);
    }

    void secondFactorShowsAsAFlagOnly()
    {
        dev.signIn(u"demo-static"_s);
        const HttpResponse reply = dev.send("GET", u"/api/users/profile"_s, dev.tokenOf(u"demo-static"_s));
        QCOMPARE(reply.status, 200);
        const QJsonObject user = reply.jsonObject()->value("user"_L1).toObject();
        QCOMPARE(user.value("has_2fa_enabled"), QJsonValue(1));
        QVERIFY(!user.contains("twoFactor"));
        QVERIFY(!user.contains("password"));
        QCOMPARE(dev.send("GET", u"/api/users/profile"_s, {}).status, 401);
    }

    void theProfileSwitchesTheSecondFactorOffToo()
    {
        // The profile's off (flag 0, code none) and the second-factor settings agree afterwards.
        const QString token = dev.tokenOf(u"demo-static"_s);
        // Asks the server anew on each call, so the same lambda serves before and after the
        // change. This side answers with a boolean where the profile has 0 or 1, and a missing
        // field would equal neither true nor false.
        const auto twoFactorSetting = [&] {
            return dev.send("GET", u"/api/user-settings"_s, token).jsonObject()->value("data"_L1).toObject().value("twoFactorEnabled"_L1);
        };
        QCOMPARE(twoFactorSetting(), QJsonValue(true));
        const HttpResponse off =
            dev.sendBytes("PUT", u"/api/ravevidi/profile"_s, token, R"({"userId":"3","has_2fa_enabled":0,"twofa":null})");
        QCOMPARE(off.status, 200);
        QCOMPARE(twoFactorSetting(), QJsonValue(false));
        const HttpResponse profile = dev.send("GET", u"/api/users/profile"_s, token);
        QCOMPARE(profile.jsonObject()->value("user"_L1).toObject().value("has_2fa_enabled"), QJsonValue(0));
    }

    void editorChangesStick()
    {
        auto state = loadedState();
        // The editor gets a plain pointer while the state keeps its owner above, so the editor has
        // to be declared second in order to be destroyed first.
        PersonalEditorState editor(state.get());
        editor.values.ravevidiWebsite = u"bakery.example"_s;
        // Only the postcode is edited, yet the stored address is a single text: the check below
        // expects it put together again as street, postcode and city, country, with the parts not
        // set here still in place.
        editor.values.address.zipCode = u"10117"_s;
        editor.values.showRavevidiSize = true;
        editor.setStep(2);
        QVERIFY(QCoro::waitFor(editor.save()));
        auto again = loadedState();
        QCOMPARE(again->_userData->text(u"ravevidiWebsite"), u"bakery.example"_s);
        QCOMPARE(again->_userData->text(u"ravevidiAddress"), u"Hauptstraße 5, 10117 Berlin, Germany"_s);
        QCOMPARE(again->_userData->value(u"showRavevidiSize"), QJsonValue(1));
        // Untouched values are as stored.
        QCOMPARE(again->_userData->text(u"phone"), u"+49 30 5550100"_s);
    }

    // The body names merchant 1, which is demo-merchant, under the token of demo-static. The
    // answer is 200 and not a refusal, because the server takes the merchant from the token and
    // passes over the userId.
    void changesAreTheTokensMerchants()
    {
        const QString token = dev.tokenOf(u"demo-static"_s);
        const HttpResponse changed =
            dev.sendBytes("PUT", u"/api/ravevidi/profile"_s, token, R"({"userId":"1","ravevidiWebsite":"static.example"})");
        QCOMPARE(changed.status, 200);
        // demo-merchant is untouched; demo-static has the change.
        auto merchant = loadedState();
        QCOMPARE(merchant->_userData->text(u"ravevidiWebsite"), u"demo-bakery.penvira.test"_s);
        dev.signIn(u"demo-static"_s);
        auto statik = loadedState();
        QCOMPARE(statik->_userData->text(u"ravevidiWebsite"), u"static.example"_s);
    }

    // The second factor can be switched off through the profile, as a test above does with flag 0
    // and a null code, but switching it on or sending a code by itself is refused. The showPhone
    // flag is a number like the others, and 2 is out of its range.
    void refusedChanges_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not the merchant's") << QByteArray(R"({"iban":"DE00"})") << 400;
        QTest::newRow("second factor on") << QByteArray(R"({"has_2fa_enabled":1,"twofa":"12345678"})") << 400;
        QTest::newRow("a code without the flag") << QByteArray(R"({"twofa":"12345678"})") << 400;
        QTest::newRow("flag out of range") << QByteArray(R"({"showPhone":2})") << 400;
        QTest::newRow("text as number") << QByteArray(R"({"firstname":5})") << 400;
        QTest::newRow("not an object") << QByteArray("[1]") << 400;
    }
    void refusedChanges()
    {
        QFETCH(QByteArray, body);
        const HttpResponse reply = dev.sendBytes("PUT", u"/api/ravevidi/profile"_s, dev.tokenOf(u"demo-merchant"_s), body);
        QTEST(reply.status, "status");
        QCOMPARE(reply.jsonObject()->value("success"_L1), QJsonValue(false));
        QCOMPARE(dev.sendBytes("PUT", u"/api/ravevidi/profile"_s, {}, R"({"firstname":"x"})").status, 401);
    }

    void logoUploadAndRemoval()
    {
        FakeImagePicker::install()->answers << PickedImage{false, jpeg(), {}};
        auto state = loadedState();
        QCoro::waitFor(state->_uploadProfilePicture(ImageSource::photoLibrary));
        const QString logo = state->_userData->textOr(u"profilePic");
        QVERIFY(logo.startsWith(u"/uploads/merchant-logos/1-"_s));
        const HttpResponse picture = QCoro::waitFor(Http::get(QUrl(ApiConfig::getImageUrl(logo))));
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.header("Content-Type"), QByteArray("image/jpeg"));
        // Drawn and encoded a second time, the same picture must give the same bytes, so this
        // shows that the server hands the upload back unaltered.
        QCOMPARE(picture.body, jpeg());

        QCoro::waitFor(state->_removeProfilePicture());
        QCOMPARE(state->_userData->value(u"profilePic"), QJsonValue(QJsonValue::Null));
    }

    void refusedPictures()
    {
        const QString token = dev.tokenOf(u"demo-merchant"_s);
        // Every attempt claims to be a PNG and has a file name that climbs out of its folder. The
        // JPEG passes under that claim and the SVG text does not, so the bytes decide and not the
        // declared type.
        auto upload = [&](QByteArray data, QString field = u"ravevidiLogo"_s) {
            HttpRequest request;
            request.method = "POST";
            request.url = QUrl(dev.origin() + u"/api/ravevidi/upload-logo"_s);
            request.bearerToken = token;
            request.parts = {HttpPart{field, std::move(data), u"../../etc/passwd.png"_s, "image/png"}};
            return QCoro::waitFor(Http::send(request));
        };
        QCOMPARE(upload("<svg/>").status, 400);
        QCOMPARE(upload(jpeg(), u"other"_s).status, 400);
        // A valid picture followed by 5 x 1048576 = 5242880 zero bytes, so the total is just above
        // 5 MiB and the answer is 413 for the size, not 400 for the content.
        QCOMPARE(upload(jpeg() + QByteArray(5 * 1048576, '\0')).status, 413);
        // A name that looks like a path changes nothing about where the logo goes.
        const HttpResponse stored = upload(jpeg());
        QCOMPARE(stored.status, 200);
        QVERIFY(stored.jsonObject()->value("imageUrl"_L1).toString().startsWith(u"/uploads/merchant-logos/1-"_s));
        QCOMPARE(dev.send("GET", u"/uploads/merchant-logos/nothing.png"_s, {}).status, 404);
    }

    void tokenRefreshNeedsTheSession()
    {
        auto state = loadedState();
        const std::optional<QString> fresh = QCoro::waitFor(state->_refreshToken());
        QVERIFY(fresh);
        // The new token has to lead the server's own lookup back to the same merchant, and the
        // line after checks that it is also the one now kept in secure storage.
        QCOMPARE(DevSession::accountForToken(dev.seed(), *fresh)->value("username"_L1), QJsonValue("demo-merchant"));
        QCOMPARE(dev.fakes().secureStore->secrets.value(u"auth_token"_s), *fresh);
        // The body's identity is not read, and without a token nothing is issued.
        const HttpResponse anonymous =
            dev.sendBytes("POST", u"/api/auth/refresh-token"_s, {}, R"({"userId":"1","email":"merchant@demo.penvira.test"})");
        QCOMPARE(anonymous.status, 401);
        const HttpResponse forged = dev.sendBytes("POST", u"/api/auth/refresh-token"_s, u"not.a.token"_s, R"({"userId":"1"})");
        QCOMPARE(forged.status, 401);
    }
};

QTEST_MAIN(TestDevServerMerchantAccount)
#include "tst_devserver_merchant_account.moc"
