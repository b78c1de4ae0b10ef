// The driver's profile photo sheet against a fake backend: the picture's type and file name by
// its content, the upload and removal requests, the replies that count (only 200 with
// `success` and an `imageUrl`), the failures that keep the sheet open and the photo as it was,
// the camera's notice, and a sheet closed while its pick or request runs. The page's side:
// a new address stored and the shell asked to reload.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/profile_image_state.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using PhotoState = ProfileImageUploadModalState;

namespace {

// Entries in `extra` win over the defaults, because QJsonObject's insert() replaces the value of a
// key that is already there.
DriverAccountData photoData(QJsonObject extra = {})
{
    // The two ids differ on purpose: `user_id` is the number 2 and `userId` is text. The removal
    // test expects the 2 in its request, while the page's reload test expects demo-driver in the
    // path, so making them equal would hide which one was used.
    QJsonObject map{{"user_id", 2}, {"userId", "demo-driver"}, {"username", "demo-driver"}, {"profileImage", "/u/old.png"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        map.insert(it.key(), it.value());
    return std::make_shared<DriverAccountDataRecord>(map);
}

} // namespace

// Qt Test runs init() and cleanup() around every test function, and around every row of those with
// a `_data` slot, so no test may count on what another one left behind.
class TestDriverProfilePhoto : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Set anew by init() and not deleted here; a test queues what the picker returns in `answers`
    // and reads back what was asked of it in `sizes` and `sources`.
    FakeImagePicker *picker = nullptr;
    std::unique_ptr<FakeServer> backend;
    // Collects what the sheet hands to its callback, in order. An empty string in it stands for a
    // removed photo, so "nothing reported" has to be checked as an empty list.
    QStringList reported;

    // The callback captures this test object and appends to `reported`. The default argument is
    // evaluated at each call, so sheets made without an argument do not share one record.
    std::unique_ptr<PhotoState> sheet(DriverAccountData data = photoData())
    {
        return std::make_unique<PhotoState>(std::move(data), [this](const QString &url) { reported << url; });
    }
    QList<FakeRequest> uploads() const { return backend->requests("POST", u"/api/rovento/profile-image"_s); }
    // Upload and removal use the same path and differ only in the method, so each helper filters
    // by it.
    QList<FakeRequest> removals() const { return backend->requests("DELETE", u"/api/rovento/profile-image"_s); }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Scaled time keeps the timeout test short: at 0.01 a limit of 30 s would pass in 300 ms.
        fakes.clock->scale = 0.01;
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        picker = FakeImagePicker::install();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Has to follow the creation of the server, since the origin comes from it.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token and the user name below are what an upload needs before it sends anything;
        // noUploadWithoutUserNameOrToken() takes them away one at a time.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        reported.clear();
    }
    void cleanup()
    {
        backend.reset();
        // The count of running loads is static, so it outlives a page. Waiting for zero keeps a
        // late load of one test from running into the fakes of the next.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    void pictureTypesByContent_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("PNG") << pngBytes() << QByteArray("image/png") << "png";
        // The hex escape ends at the `r` because that is no hex digit; text starting with a to f
        // or a digit would be swallowed into the last byte.
        QTest::newRow("JPEG") << QByteArray("\xFF\xD8\xFF\xE0rest") << QByteArray("image/jpeg") << "jpg";
        QTest::newRow("GIF") << QByteArray("GIF89a....") << QByteArray("image/gif") << "gif";
        // The length is needed because the literal holds zero bytes: without it QByteArray would
        // stop after "RIFF". Four letters, four zeros and the eight of "WEBPVP8 " make 16.
        QTest::newRow("WebP") << QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16) << QByteArray("image/webp") << "webp";
        // Starts with the same four bytes as the WebP row and differs from byte 8 on, so a check
        // of "RIFF" alone would fail here. It gets the JPEG fallback, as does the next row.
        QTest::newRow("a RIFF that is no WebP") << QByteArray("RIFF\0\0\0\0WAVE", 12) << QByteArray("image/jpeg") << "jpg";
        QTest::newRow("anything else") << QByteArray("heic?") << QByteArray("image/jpeg") << "jpg";
    }
    void pictureTypesByContent()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, extension);
        // The outer parentheses keep the comma inside the braces from being read as a further
        // macro argument.
        QCOMPARE(PhotoState::pictureTypeOf(picture), (PhotoState::PictureType{contentType, extension}));
    }

    void fileNamesAreOurs()
    {
        QCOMPARE(PhotoState::uploadFileName(u"demo-driver"_s, 1700000000123, u"png"_s), u"profile_demo-driver_1700000000123.png"_s);
        // Slashes, the space and the quote are dropped while dots stay: `../a b"/c` becomes
        // `..abc`. The name can then neither form a path nor end the quoted file name in the
        // multipart header.
        QCOMPARE(PhotoState::uploadFileName(u"../a b\"/c"_s, 5, u"jpg"_s), u"profile_..abc_5.jpg"_s);
    }

    void anUploadFromTheGallery()
    {
        backend->on("POST", "/api/rovento/profile-image").reply(200, QJsonObject{{"success", true}, {"imageUrl", "/u/new.png"}});
        picker->answers << PickedImage{false, pngBytes(), {}};
        auto state = sheet();
        // The spies must be attached before the upload starts, as they record only what is emitted
        // after that.
        QSignalSpy notices(state.get(), &PhotoState::notice);
        QSignalSpy closed(state.get(), &PhotoState::closeRequested);
        finish(state->_pickImageFromGallery());
        QCOMPARE(picker->sizes, QList<QSize>{QSize(512, 512)});
        QCOMPARE(uploads().size(), 1);
        // A copy, because uploads() returns a temporary list and a reference to its first element
        // would dangle.
        const FakeRequest sent = uploads().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-drv"));
        const QList<FakePart> parts = sent.parts();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).name, u"userId"_s);
        QCOMPARE(parts.at(0).data, QByteArray("demo-driver"));
        QCOMPARE(parts.at(1).name, u"profileImage"_s);
        QCOMPARE(parts.at(1).contentType, QByteArray("image/png"));
        // Only the start and the end are compared; the number between them is not known to the
        // test.
        QVERIFY(parts.at(1).fileName.startsWith(u"profile_demo-driver_"_s));
        QVERIFY(parts.at(1).fileName.endsWith(u".png"_s));
        QCOMPARE(parts.at(1).data, pngBytes());
        QCOMPARE(reported, QStringList{u"/u/new.png"_s});
        QCOMPARE(closed.size(), 1);
        // Argument 0 of a notice is its type and argument 1 its text. The last notice is read, so
        // earlier ones would not disturb this check.
        QCOMPARE(notices.last().at(1).toString(), u"Profile image updated successfully!"_s);
        QVERIFY(!state->_isUploading);
    }

    void refusedUploads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        // The body would be a full success under status 200, so the status alone makes this row
        // fail. With no `message` in the reply the text falls back to "Upload failed".
        QTest::newRow("201 is no success") << 201 << QByteArray(R"({"success":true,"imageUrl":"/u/x.png"})")
                                           << "Failed to upload image: Exception: Upload failed";
        QTest::newRow("success false with a message") << 200 << QByteArray(R"({"success":false,"message":"Too big"})")
                                                      << "Failed to upload image: Exception: Too big";
        QTest::newRow("no imageUrl") << 200 << QByteArray(R"({"success":true})") << "Failed to upload image: Exception: Upload failed";
        QTest::newRow("a number for imageUrl") << 200 << QByteArray(R"({"success":true,"imageUrl":5})")
                                               << "Failed to upload image: Exception: Upload failed";
        QTest::newRow("403 with a message") << 403 << QByteArray(R"({"message":"Forbidden"})") << "Failed to upload image: Exception: Forbidden";
        // A body that cannot be parsed is reported as a FormatException, unlike a parsed reply
        // that refuses the upload.
        QTest::newRow("malformed") << 200 << QByteArray("<html>") << "Failed to upload image: FormatException: the reply is not a JSON object";
    }
    void refusedUploads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        // The bytes go out as they stand, which lets a row send something that is not JSON.
        backend->on("POST", "/api/rovento/profile-image").replyRaw(status, body);
        auto state = sheet();
        QSignalSpy notices(state.get(), &PhotoState::notice);
        QSignalSpy closed(state.get(), &PhotoState::closeRequested);
        // Calls the upload directly, so no answer has to be queued in the picker.
        finish(state->_uploadImage(pngBytes()));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::error);
        QCOMPARE(notices.first().at(1).toString(), banner);
        QVERIFY(reported.isEmpty());
        QCOMPARE(closed.size(), 0);
        QVERIFY(!state->_isUploading);
    }

    void anUploadThatTimesOut()
    {
        // The request gets no reply, so the upload ends by its own time limit, and the notice
        // reads "Timeout" without the "Exception:" of a refusal.
        backend->on("POST", "/api/rovento/profile-image").noAnswer();
        auto state = sheet();
        QSignalSpy notices(state.get(), &PhotoState::notice);
        finish(state->_uploadImage(pngBytes()));
        QCOMPARE(notices.first().at(1).toString(), u"Failed to upload image: Timeout"_s);
    }

    void noUploadWithoutUserNameOrToken()
    {
        // The sheet's data still holds a `username`, so the failure shows that the upload takes
        // the name from the preferences and does not fall back to the data.
        fakes.preferences->remove(u"username"_s);
        picker->answers << PickedImage{false, pngBytes(), {}};
        auto state = sheet();
        QSignalSpy notices(state.get(), &PhotoState::notice);
        finish(state->_pickImageFromGallery());
        QCOMPARE(picker->sources.size(), 1);   // the picker still opens
        QCOMPARE(notices.first().at(1).toString(), u"Failed to upload image: Exception: Username not found. Please log in again."_s);
        // With the name back and the secrets gone, the missing token is the one cause left. Using
        // the same sheet also shows that a failed attempt does not block the next.
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        fakes.secureStore->secrets.clear();
        finish(state->_uploadImage(pngBytes()));
        QCOMPARE(notices.last().at(1).toString(), u"Failed to upload image: Exception: Authentication token not found"_s);
        QVERIFY(uploads().isEmpty());
    }

    void removalNamesTheIdAsItStands()
    {
        backend->on("DELETE", "/api/rovento/profile-image").reply(200);   // the body is not read
        auto state = sheet();
        QVERIFY(state->hasPhoto());
        QSignalSpy closed(state.get(), &PhotoState::closeRequested);
        finish(state->_removeProfileImage());
        QCOMPARE(removals().size(), 1);
        // The value comes from `user_id` and stays a number; QJsonValue compares types too, so the
        // text "2" would fail here.
        QCOMPARE(removals().first().jsonObject().value("userId"_L1), QJsonValue(2));
        QCOMPARE(removals().first().header("Authorization"), QByteArray("Bearer tok-drv"));
        // One call with an empty address is how the sheet says that the photo is gone; the page's
        // test below passes the same value on.
        QCOMPARE(reported, QStringList{QString()});
        QCOMPARE(closed.size(), 1);
    }

    void failedRemovals()
    {
        backend->on("DELETE", "/api/rovento/profile-image").reply(500, QJsonObject{{"success", false}});
        auto state = sheet();
        QSignalSpy notices(state.get(), &PhotoState::notice);
        finish(state->_removeProfileImage());
        QCOMPARE(notices.first().at(1).toString(), u"Failed to remove image: Exception: Remove failed"_s);
        // This record has a photo but no id, so the removal fails before a request is made. The
        // count of one further down is therefore still the first sheet's request.
        auto nobody = sheet(std::make_shared<DriverAccountDataRecord>(QJsonObject{{"profileImage", "/u/x.png"}}));
        QSignalSpy nobodysNotices(nobody.get(), &PhotoState::notice);
        finish(nobody->_removeProfileImage());
        QCOMPARE(nobodysNotices.first().at(1).toString(), u"Failed to remove image: Exception: User ID not found"_s);
        QCOMPARE(removals().size(), 1);
        QVERIFY(reported.isEmpty());
    }

    void whenThereIsAPhotoToRemove_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("has");
        QTest::newRow("profileImage") << QJsonObject{{"profileImage", "/u/a.png"}} << true;
        QTest::newRow("empty") << QJsonObject{{"profileImage", ""}} << false;
        // The second spelling of the key counts as well when `profileImage` is missing.
        QTest::newRow("only profile_image") << QJsonObject{{"profile_image", "/u/a.png"}} << true;
        QTest::newRow("none") << QJsonObject{} << false;
    }
    void whenThereIsAPhotoToRemove()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, has);
        QCOMPARE(sheet(std::make_shared<DriverAccountDataRecord>(data))->hasPhoto(), has);
        // A sheet without any record must answer too, not dereference the null pointer.
        QVERIFY(!sheet(nullptr)->hasPhoto());
    }

    void theCameraOnlySaysSo()
    {
        auto state = sheet();
        QSignalSpy notices(state.get(), &PhotoState::notice);
        // There is no task to wait for: the notice is out by the time the call returns.
        state->_pickImageFromCamera();
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::info);
        QCOMPARE(notices.first().at(1).toString(), u"Camera is not available on this computer. Please use Gallery."_s);
        QVERIFY(!state->_isUploading);
        QVERIFY(picker->sources.isEmpty());
    }

    void aSheetClosedMidRequestShowsNothing()
    {
        backend->on("POST", "/api/rovento/profile-image").delay(150ms).reply(200, QJsonObject{{"success", true}, {"imageUrl", "/u/n.png"}});
        auto state = sheet();
        QSignalSpy notices(state.get(), &PhotoState::notice);
        bool done = false;
        state->_uploadImage(pngBytes()).then([&done] { done = true; });
        // The sheet may close only once the request has arrived; otherwise the test would cover a
        // sheet closed before sending.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        // The task still finishes after its sheet is destroyed, so its continuation must not touch
        // the sheet. Only after this wait do the empty spy and list prove anything.
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(notices.size(), 0);
        QVERIFY(reported.isEmpty());
    }

    void thePageStoresTheAddressAndAsksTheShell()
    {
        RoventoAccountPageState page;
        QVERIFY(waitUntil([&] { return page.view() != RoventoAccountPageState::View::loading; }));
        // The page's first load must be over before `_userData` is replaced, or its result could
        // overwrite the test's record.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        page._userData = photoData();
        const int before = DriverSignals::refreshUserDataNotifier().value();
        // Both requests of the reload fail, so no fresh data comes in to replace what the test
        // looks at.
        backend->on("GET", "/api/driver/user-data/:id").reply(500);
        backend->on("GET", "/api/delivery-stats").reply(500);
        page._onProfileImageUpdated(QString());
        // The fallback "x" tells a stored empty string from a missing key. Both spellings must be
        // emptied, since hasPhoto() accepts either and an old address left under one would bring
        // the photo back.
        QCOMPARE(page._userData->textOr(u"profileImage", u"x"_s), QString());
        QCOMPARE(page._userData->textOr(u"profile_image", u"x"_s), QString());
        // Compared with the value read before, because the notifier is shared and need not start
        // at zero.
        QCOMPARE(DriverSignals::refreshUserDataNotifier().value(), before + 1);
        // The reload asks for the data's `userId`.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/api/driver/user-data/demo-driver"_s).size() == 1; }));
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in
// this .cpp and not in a header.
QTEST_MAIN(TestDriverProfilePhoto)
#include "tst_driver_profile_photo.moc"
