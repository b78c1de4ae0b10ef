// The profile editor and the photo sheet as the account page opens them: the editor hides the
// page's header (and leaves the shell's flag alone) until it closes however it closes, opens
// with the page's data, stops on a step whose fields fail, saves through the page and closes
// only when the backend took the change; the photo sheet leaves the header alone and offers
// the removal only when there is a photo.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/profile_edit_state.h"
#include "modules/rovento/account/profile_image_state.h"
#include "modules/rovento/pages/profile_edit_modal.h"
#include "modules/rovento/pages/profile_image_upload_modal.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The driver the fake backend hands to the page. The phone has to split into the prefix "+49" and
// "15112345678", the date follows the dd.MM.yyyy format chosen in init(), and the filled
// profile_image makes the photo sheet offer the removal. There is a street but no house number, so
// a "5" seen later can only come from the editor.
const QJsonObject sheetDriver{{"id", 2},           {"username", "dario"},   {"email", "d@demo.test"},
                              {"first_name", "Dario"}, {"last_name", "Demo"}, {"phone", "+4915112345678"},
                              {"street", "Torstraße"}, {"city", "Berlin"},  {"zip_code", "10119"},
                              {"country", "Germany"}, {"date_of_birth", "15.05.1990"}, {"profile_image", "/u/p.png"}};

// A null widget fails here, but QVERIFY returns from this helper only: the calling test runs on
// with the failure recorded.
void press(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

class TestDriverProfileSheets : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;

    // Builds a fresh window with the account page on a navigator and returns once the page has its
    // data. The page is returned even when that wait fails, so callers get a pointer either way.
    RoventoAccountPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        auto *page = new RoventoAccountPage;
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        // QVERIFY expands to a plain return, which a function that returns a pointer can't
        // contain; the void lambda gives it a place to return from.
        [&] {
            QVERIFY(waitUntil([&] {
                // The shown view alone isn't enough: loads may still be running and sections may
                // be missing, and the sheets open with the data the page holds at that moment.
                return page->state()->view() == RoventoAccountPageState::View::shown && RoventoAccountPageState::loadsInFlight() == 0
                    && page->hasAllSections();
            }));
        }();
        return page;
    }

    // Finds a sheet below the window by object name. The default null name matches any object
    // name, so the first T found is returned; without a window the result is null.
    template<typename T>
    T *inWindow(const QString &name = QString()) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

private slots:
    // Runs before each test and each data row. The backend has to exist before its origin can
    // become the base URL, and the routes and the token have to be there before openPage() makes
    // the page load.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.01;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        AppSettings::instance().selectedDateFormat = u"dd.MM.yyyy"_s;
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend->on("GET", "/api/rovento/profile/:username").reply(200, QJsonObject{{"success", true}, {"user", sheetDriver}});
        backend->on("GET", "/api/reviews/driver/:id").reply(200, QJsonObject{{"success", true}});
    }
    void cleanup()
    {
        // The window goes while the backend still stands. Deletions queued by deleteLater() are
        // then sent by hand, because processEvents() doesn't deliver DeferredDelete events without
        // a running event loop.
        window.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        // The counter is static and shared by all page states, so a load left running here would
        // hold up the next openPage().
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    void theEditorHidesTheHeaderUntilItCloses()
    {
        RoventoAccountPage *page = openPage();
        QVERIFY(page->openSheet(DriverAccountSheets::profileEditor));
        auto *editor = inWindow<ProfileEditModal>(u"profileEditor"_s);
        QVERIFY(editor);
        // Two separate flags: the page's own header flag is set while the shell-wide notifier
        // stays false.
        QVERIFY(page->state()->_isHeaderHidden);
        QVERIFY(!DriverSignals::bottomSheetOpenNotifier().value());
        QCOMPARE(editor->field(u"firstName"_s)->text(), u"Dario"_s);
        // "+4915112345678" is cut into "+49" for the prefix choice and "15112345678" for the
        // field.
        QCOMPARE(editor->state()->_selectedPhonePrefix, u"+49"_s);
        QCOMPARE(editor->field(u"phone"_s)->text(), u"15112345678"_s);
        // A step whose field is empty stays, with the message under the field.
        editor->field(u"lastName"_s)->setText(QString());
        // The state keeps its own copy of the text, so both are emptied before the step is
        // checked.
        editor->state()->lastName.clear();
        press(editor->primaryButton());
        QCOMPARE(editor->state()->_currentStep, 1);
        auto *error = editor->findChild<VelkaroText *>(u"lastNameError"_s);
        QVERIFY(error && error->isVisible());
        QCOMPARE(error->text(), u"Last Name is required"_s);
        // Dismissed: nothing sent, the header back.
        QVERIFY(VelkaroBottomSheet::close(editor));
        // The flag is polled, since the header may come back only after close() has returned.
        QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
        QVERIFY(backend->requests("PATCH", u"/api/driver/update-profile"_s).isEmpty());
    }

    void aSaveThroughTheSheet_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");
        QTest::newRow("taken") << 200 << true;
        QTest::newRow("refused") << 403 << false;
    }
    void aSaveThroughTheSheet()
    {
        QFETCH(int, status);
        QFETCH(bool, closes);
        // Both rows answer with the last name "Neu", the refused one too, so the 403 row also
        // shows that data in a refused answer is not taken over.
        backend->on("PATCH", "/api/driver/update-profile")
            .reply(status, QJsonObject{{"success", status == 200}, {"message", "Forbidden"},
                                       {"data", QJsonObject{{"lastName", "Neu"}}}});
        RoventoAccountPage *page = openPage();
        QVERIFY(page->openSheet(DriverAccountSheets::profileEditor));
        // A taken save closes the sheet and may delete the editor, so the test holds a QPointer
        // that turns null instead of dangling.
        QPointer<ProfileEditModal> editor = inWindow<ProfileEditModal>(u"profileEditor"_s);
        QVERIFY(editor);
        ProfileEditModalState *values = editor->state();
        press(editor->primaryButton());
        QCOMPARE(values->_currentStep, 2);
        values->streetNumber = u"5"_s;
        press(editor->primaryButton());
        QCOMPARE(values->_currentStep, 3);
        QCOMPARE(editor->primaryButton()->label(), u"Save Profile"_s);
        press(editor->primaryButton());
        // On failure the message lists the fields with errors, which tells a step that refused to
        // send from a request that got lost.
        QVERIFY2(waitUntil([&] { return backend->requests("PATCH", u"/api/driver/update-profile"_s).size() == 1; }),
                 qPrintable(QStringList(values->fieldErrors().keys()).join(u',')));
        // Saving is over when the editor is gone (taken) or reports that it is no longer saving
        // (refused).
        QVERIFY(waitUntil([&] { return !editor || !editor->state()->isSaving(); }));
        // Counted again after the save has ended, so that a second request sent in the meantime
        // would show.
        QCOMPARE(backend->requests("PATCH", u"/api/driver/update-profile"_s).size(), 1);
        const QJsonObject body = backend->requests("PATCH", u"/api/driver/update-profile"_s).first().jsonObject();
        // The userId sent is the username, not the profile's numeric id 2.
        QCOMPARE(body.value("userId"_L1).toString(), u"dario"_s);
        QCOMPARE(body.value("address"_L1).toObject().value("streetNumber"_L1).toString(), u"5"_s);
        if (closes) {
            QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
            // The page merges two sources: "Neu" comes from the backend's answer, while the street
            // number, which the answer lacks, comes from what the editor sent.
            QCOMPARE(page->state()->_userData->textOr(u"lastName"), u"Neu"_s);
            QCOMPARE(page->state()->_userData->map(u"address").value("streetNumber"_L1).toString(), u"5"_s);
        } else {
            // After a refusal the sheet stays open with the typed value, the header stays hidden
            // and the page keeps its old data, so the driver can try again.
            QVERIFY(editor);
            QCOMPARE(editor->state()->saveError(), u"Failed to update profile: Forbidden"_s);
            QCOMPARE(editor->state()->streetNumber, u"5"_s);
            QVERIFY(page->state()->_isHeaderHidden);
            QCOMPARE(page->state()->_userData->textOr(u"lastName"), u"Demo"_s);
            QVERIFY(VelkaroBottomSheet::close(editor));
        }
    }

    void thePhotoSheetLeavesTheHeaderAlone()
    {
        RoventoAccountPage *page = openPage();
        QVERIFY(page->openSheet(DriverAccountSheets::profilePhoto));
        auto *sheet = inWindow<ProfileImageUploadModal>(u"profilePhotoSheet"_s);
        QVERIFY(sheet);
        QVERIFY(!page->state()->_isHeaderHidden);
        QVERIFY(!DriverSignals::bottomSheetOpenNotifier().value());
        QVERIFY(sheet->findChild<QWidget *>(u"removePhoto"_s));
        QVERIFY(!sheet->findChild<QWidget *>(u"uploadProgress"_s)->isVisible());
        QVERIFY(VelkaroBottomSheet::close(sheet));

        // The photo may sit under either spelling of the key, so both are emptied; an empty text
        // counts as no photo.
        page->state()->_userData->insert(u"profileImage"_s, QString());
        page->state()->_userData->insert(u"profile_image"_s, QString());
        QVERIFY(page->openSheet(DriverAccountSheets::profilePhoto));
        QPointer<ProfileImageUploadModal> bare = inWindow<ProfileImageUploadModal>(u"profilePhotoSheet"_s);
        // The sheet closed above may still be among the window's children and has the same object
        // name, so a lookup by name could return it. The loop looks for the one without a removal
        // button instead.
        QVERIFY(waitUntil([&] {
            bare = nullptr;
            for (auto *candidate : window->findChildren<ProfileImageUploadModal *>())
                if (!candidate->findChild<QWidget *>(u"removePhoto"_s))
                    bare = candidate;
            return bare != nullptr;
        }));
        QVERIFY(VelkaroBottomSheet::close(bare));
    }
};

QTEST_MAIN(TestDriverProfileSheets)
#include "tst_driver_profile_sheets.moc"
