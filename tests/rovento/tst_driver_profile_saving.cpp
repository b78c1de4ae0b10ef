// The account page's save of the profile editor against a fake backend: the request (path,
// headers, whose identity, a body without null document addresses), what a success writes
// into the page's data (only what the reply holds replaces an entry), the failures that write
// nothing and say why (refused, not taken, malformed, timed out, no identity), and an editor
// closed before the reply comes.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/profile_edit_saving.h"
#include "modules/rovento/account/profile_edit_state.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Of the document addresses only the front of the id is given, so the tests can check that the
// others are left out of the request and that stored ones survive.
QJsonObject editedResult()
{
    return {{"firstName", "Ana"},
            {"lastName", "Lopez"},
            {"email", "ana@demo.test"},
            {"phone", "+4930123"},
            {"dateOfBirth", "03.02.1991"},
            {"address", QJsonObject{{"street", "Ring"}, {"streetNumber", "7"}, {"city", "Berlin"}, {"zipCode", "10115"},
                                    {"country", "Germany"}}},
            {"front_id_image_url", "/uploads/f.jpg"}};
}

// Chosen to differ from editedResult(): another name shows whether a save wrote, and the old back
// image, which the edit does not mention, shows whether the save kept it. There is no e-mail, so
// one found later came from the edit.
QJsonObject storedData()
{
    return {{"id", "2"}, {"userId", "demo-driver"}, {"username", "demo-driver"}, {"firstName", "Dario"},
            {"lastName", "Demo"}, {"back_id_image_url", "/uploads/old-back.jpg"}};
}

} // namespace

class TestDriverProfileSaving : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // The page under test. It uses the backend's address, so cleanup() destroys it before the
    // server.
    std::unique_ptr<RoventoAccountPageState> page;

    QList<FakeRequest> updates() const { return backend->requests("PATCH", u"/api/driver/update-profile"_s); }

    // Saves with the page itself as requester and waits for the outcome. The page outlives the
    // call, so the reply is applied; anEditorClosedBeforeTheReply() covers a requester that does
    // not.
    ProfileSaveOutcome save(QJsonObject result = editedResult())
    {
        return resultOf(page->part<ProfileEditSaving>().save(std::move(result), page.get()));
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.01;   // the save's 30 s are 300 ms
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // Without preferences the page loads nothing and shows the fallback data.
        page = std::make_unique<RoventoAccountPageState>();
        QVERIFY(waitUntil([&] { return page->view() != RoventoAccountPageState::View::loading; }));
        // Any load has to be finished before the record is swapped in, or a late result could
        // replace it.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        page->_userData = std::make_shared<DriverAccountDataRecord>(storedData());
        // The request counts of the tests start from zero, whatever the page sent while it was set
        // up.
        backend->clearRequests();
    }
    void cleanup()
    {
        page.reset();
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    void theRequestSent()
    {
        backend->on("PATCH", "/api/driver/update-profile").reply(200, QJsonObject{{"success", true}});
        QVERIFY(save().ok);
        QCOMPARE(updates().size(), 1);
        const FakeRequest sent = updates().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-drv"));
        QVERIFY(sent.header("Content-Type").startsWith("application/json"));
        const QJsonObject body = sent.jsonObject();
        // The stored data also has the `id` "2"; the user name goes first, as the rows of
        // whoTheRequestNames() spell out.
        QCOMPARE(body.value("userId"_L1).toString(), u"demo-driver"_s);
        QCOMPARE(body.value("phone"_L1).toString(), u"+4930123"_s);
        QCOMPARE(body.value("address"_L1).toObject().value("streetNumber"_L1).toString(), u"7"_s);
        QCOMPARE(body.value("front_id_image_url"_L1).toString(), u"/uploads/f.jpg"_s);
        // Addresses without a value stay out of the body.
        QVERIFY(!body.contains("back_id_image_url"_L1));
        QVERIFY(!body.contains("license_front_image_url"_L1));
    }

    void whoTheRequestNames_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QJsonValue>("userId");
        QTest::newRow("user name first") << QJsonObject{{"username", "dd"}, {"email", "e@x"}, {"id", 2}} << QJsonValue("dd");
        // A null user name counts as missing, so the search moves on to the e-mail.
        QTest::newRow("then the e-mail") << QJsonObject{{"username", QJsonValue()}, {"email", "e@x"}} << QJsonValue("e@x");
        // The number must not turn into the text "42": QJsonValue's comparison tells the two
        // apart.
        QTest::newRow("an integer id as it stands") << QJsonObject{{"user_id", 42}} << QJsonValue(42);
        QTest::newRow("the id last") << QJsonObject{{"id", "7"}} << QJsonValue("7");
    }
    void whoTheRequestNames()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QJsonValue, userId);
        // No identity becomes a JSON null here, which equals none of the rows' values and so fails
        // the comparison without reading an empty optional.
        QCOMPARE(ProfileEditSaving::identityOf(data).value_or(QJsonValue()), userId);
    }

    void onlyWhatTheReplyHoldsReplacesAnEntry()
    {
        // One entry for each case: a name that differs from the edited one, an address that
        // neither the edit nor the stored data has, and a null.
        const QJsonObject data{{"lastName", "López"}, {"license_back_image_url", "/uploads/lb.jpg"}, {"email", QJsonValue()}};
        backend->on("PATCH", "/api/driver/update-profile").reply(200, QJsonObject{{"success", true}, {"data", data}});
        QSignalSpy notices(page.get(), &RoventoAccountPageState::notice);
        QVERIFY(save().ok);
        // Taken after the save, so it refers to the record the page holds by then.
        const DriverAccountDataRecord &stored = *page->_userData;
        QCOMPARE(stored.textOr(u"firstName"), u"Ana"_s);
        // Three layers meet here: the stored "Demo", the edited "Lopez" and the reply's "López".
        // The reply wins over the edit, and the edit over what was stored, as the first name above
        // shows with "Ana" over "Dario".
        QCOMPARE(stored.textOr(u"lastName"), u"López"_s);
        // A null in the reply is no value: the saved e-mail stays.
        QCOMPARE(stored.textOr(u"email"), u"ana@demo.test"_s);
        QCOMPARE(stored.textOr(u"license_back_image_url"), u"/uploads/lb.jpg"_s);
        // Neither the edit nor the reply names this entry, so the save must merge into the record
        // and not replace it.
        QCOMPARE(stored.textOr(u"back_id_image_url"), u"/uploads/old-back.jpg"_s);
        QCOMPARE(stored.map(u"address").value("city"_L1).toString(), u"Berlin"_s);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), u"Profile updated successfully!"_s);
    }

    void failuresWriteNothingAndSayWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // An empty body gives no reason, so the text stands alone; the next row's `message` is
        // added after a colon.
        QTest::newRow("refused") << 500 << QByteArray() << "Failed to update profile";
        QTest::newRow("refused with a reason") << 400 << QByteArray(R"({"message":"Invalid value for phone"})")
                                               << "Failed to update profile: Invalid value for phone";
        QTest::newRow("not taken") << 200 << QByteArray(R"({"success":false,"message":"Locked"})") << "Failed to update profile: Locked";
        // A reply that cannot be used begins with "Error updating profile", whereas one that
        // refuses the save begins with "Failed to update profile".
        QTest::newRow("malformed") << 200 << QByteArray("{oops") << "Error updating profile: the reply is not a JSON object";
        // `success` is true, yet data of the wrong type makes the whole save fail. The edit must
        // not be written before the reply's data has been checked.
        QTest::newRow("data as text") << 200 << QByteArray(R"({"success":true,"data":"x"})")
                                      << "Error updating profile: its data is not an object";
    }
    void failuresWriteNothingAndSayWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        backend->on("PATCH", "/api/driver/update-profile").replyRaw(status, body);
        QSignalSpy notices(page.get(), &RoventoAccountPageState::notice);
        const ProfileSaveOutcome outcome = save();
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        // Comparing the whole object also catches a partly written save, such as a new first name
        // beside the old last name.
        QCOMPARE(page->_userData->json(), storedData());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), message);
    }

    void aSaveThatTimesOut()
    {
        backend->on("PATCH", "/api/driver/update-profile").noAnswer();
        const ProfileSaveOutcome outcome = save();
        QCOMPARE(outcome.message, u"Error updating profile: Timeout"_s);
        QCOMPARE(page->_userData->json(), storedData());
    }

    void noIdentityNoRequest()
    {
        // Has none of the keys an identity is taken from: no `username`, `email`, `user_id` or
        // `id`.
        page->_userData = std::make_shared<DriverAccountDataRecord>(QJsonObject{{"firstName", "Driver"}});
        const ProfileSaveOutcome outcome = save();
        QCOMPARE(outcome.message, u"Error: No user ID found"_s);
        QVERIFY(updates().isEmpty());
    }

    void theEditorStaysOpenWhenTheSaveFails()
    {
        backend->on("PATCH", "/api/driver/update-profile").reply(403, QJsonObject{{"success", false}, {"message", "Forbidden"}});
        ProfileEditModalState editor(storedData());
        // The fields are filled and the step is set by hand, so that the next press of _nextStep()
        // goes straight to the save.
        editor.phoneNumber = u"301"_s;
        editor.email = u"x@y"_s;
        editor.dateOfBirthText = u"01.01.1990"_s;
        editor.street = u"Ring"_s;
        editor.streetNumber = u"7"_s;
        editor.zipCode = u"1"_s;
        editor.city = u"B"_s;
        editor._currentStep = 3;
        RoventoAccountPageState *target = page.get();
        // Joins the editor to the page's real save, so the 403 passes through both. The requester
        // is a QPointer, which turns null when its object is destroyed; that is how the save can
        // notice a closed editor.
        editor.setSaveAction([target](QJsonObject result, QPointer<QObject> requester) {
            return target->part<ProfileEditSaving>().save(std::move(result), std::move(requester));
        });
        QSignalSpy done(&editor, &ProfileEditModalState::done);
        editor._nextStep();
        // Saving has to be marked before _nextStep() returns; the second press relies on that to
        // be ignored.
        QVERIFY(editor.isSaving());
        // A second press while it runs sends nothing more.
        editor._nextStep();
        QVERIFY(waitUntil([&] { return !editor.isSaving(); }));
        QCOMPARE(updates().size(), 1);
        // `done` would close the editor, so it must stay silent; the input and the step are kept
        // for another try.
        QCOMPARE(done.size(), 0);
        QCOMPARE(editor.saveError(), u"Failed to update profile: Forbidden"_s);
        QCOMPARE(editor.phoneNumber, u"301"_s);
        QCOMPARE(editor._currentStep, 3);
    }

    void anEditorClosedBeforeTheReply()
    {
        // The delay leaves time to destroy the requester before the reply, and stays under the 300
        // ms after which the save would time out.
        backend->on("PATCH", "/api/driver/update-profile").delay(150ms).reply(200, QJsonObject{{"success", true}});
        // A plain QObject is enough in the editor's place, as the save is given only a pointer to
        // watch.
        auto requester = std::make_unique<QObject>();
        QSignalSpy notices(page.get(), &RoventoAccountPageState::notice);
        std::optional<ProfileSaveOutcome> outcome;
        page->part<ProfileEditSaving>().save(editedResult(), requester.get()).then([&outcome](ProfileSaveOutcome o) { outcome = o; });
        // Makes sure that the request is already out when the requester goes.
        QVERIFY(backend->waitForRequests(1));
        requester.reset();
        // The outcome is still delivered without a requester. Waiting for it means the reply has
        // been dealt with, so unchanged data and no notice show that a successful reply was
        // dropped, not that it was still on its way.
        QVERIFY(waitUntil([&] { return outcome.has_value(); }));
        QCOMPARE(page->_userData->json(), storedData());
        QCOMPARE(notices.size(), 0);
    }
};

QTEST_MAIN(TestDriverProfileSaving)
#include "tst_driver_profile_saving.moc"
