// The merchant settings as views on the account page: the three sections, the sign-out sheet,
// the app settings sheet with its pickers and the language switching live, the security sheet
// during a biometric test, the sessions and history sheets, and the password and deletion
// sheets down to where the window goes afterwards.
#include "config/api_config.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/navigation/start_route.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_device_auth.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The starting profile for every test. init copies it into the member profile, and tests change
// that copy. The three flags are the integers 1 and 0 while the newsletter field is a boolean, a
// difference flagsReadOnlyTheInteger1 depends on.
const QJsonObject merchant{{"username", "demo-merchant"},
                           {"email", "merchant@demo.test"},
                           {"has_2fa_enabled", 1},
                           {"biometric_enabled", 0},
                           {"notifications_login", 0},
                           {"supportsNewsletterPrefs", true}};

// Presses and releases in the middle of the widget. On a null widget QVERIFY records the failure
// and leaves this helper only; the calling test runs on.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Gives an empty text for a null row, for a widget that is not a tile and for a tile without a
// subtitle. A comparison then fails with both texts printed instead of the test crashing.
QString subtitleOf(QWidget *row)
{
    auto *tile = qobject_cast<VelkaroListTile *>(row);
    return tile && tile->subtitleView() ? tile->subtitleView()->text() : QString();
}

// Returns an empty text while no banner is up, so it can be polled in waitUntil before the message
// has appeared.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

// Sets the text directly rather than key by key. The field is looked up inside the given sheet,
// not in the whole window.
void type(QWidget *sheet, const QString &field, const QString &text)
{
    auto *entry = sheet->findChild<VelkaroTextField *>(field);
    QVERIFY(entry);
    entry->setText(text);
}

} // namespace

// The real account page runs in a real Navigator, while the server, device prompt, storage and
// clock are fakes. A test first sets the replies and profile it needs, then calls openPage, clicks
// its way through rows and sheets found by object name, and checks settings, requests, banners and
// routes. Much of this happens after a reply or an event, so such checks poll with waitUntil.
class TestSettingsSheets : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    FakeDeviceOwnerAuth *deviceAuth = nullptr;
    std::unique_ptr<FakeServer> backend;
    // Owns the widget tree: the navigator is its child and the page lives in a route pushed there,
    // so resetting this pointer takes them down.
    std::unique_ptr<QWidget> window;
    // A plain pointer into the window's tree, valid from openPage until cleanup resets the window.
    Navigator *navigator = nullptr;
    // What the profile request answers. The fake server reads it when the request arrives, so a
    // change counts if it is made before openPage.
    QJsonObject profile;
    // Kept so that cleanup can cut the connection; the settings it listens to outlive every test.
    QMetaObject::Connection reapply;

    // Builds the window, pushes the page and comes back once the profile has loaded, so that tests
    // find rows with their final values. Replies for the loading must be in place before the call.
    RavevidiAccountPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        // Stands in for the app's other screens. A route opened by name becomes a label that
        // carries the name as its object name and shows name and argument as text, which lets the
        // deletion test find the start screen and read how it was opened.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            auto *page = new QLabel(settings.name + u' ' + settings.arguments.toString());
            page->setObjectName(settings.name);
            return std::make_unique<PageRoute>(page, settings);
        });
        auto *page = new RavevidiAccountPage(new RavevidiAccountPageState({}, nullptr));
        // The page is pushed as a finished route and so does not pass through the factory above.
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
        window->show();
        // QVERIFY contains a plain return, which would not compile in a function that returns a
        // pointer, so it sits in a lambda. A failed wait is recorded, but the page is returned all
        // the same.
        [&] { QVERIFY(waitUntil([&] { return !page->state()->isProfileLoadRunning() && page->state()->_userData; })); }();
        return page;
    }

    // Searches the whole window at any depth, so sheets lying over the page are found as well.
    // Before openPage there is no window and the result is null.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }
    // findChild also finds hidden widgets, so this waits until the widget has left the window's
    // tree, not just until it is out of sight. Pointers to a sheet must not be used after it.
    bool gone(const QString &name) const
    {
        return waitUntil([&] { return !find(name); });
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Real speed; the biometric test lowers the scale to make a long wait short.
        fakes.clock->scale = 1.0;
        deviceAuth = FakeDeviceOwnerAuth::install();
        AppSettings::instance().resetForTesting();
        // A fixed theme instead of "System", so that no test starts from whatever the device's
        // appearance would give.
        AppSettings::instance().selectedTheme = u"Light"_s;
        AppSettings::instance().userId = u"demo-merchant"_s;
        AppearanceController::instance().apply();
        // The root view's part: every change of the settings re-applies.
        reapply = connect(&AppSettings::instance(), &AppSettings::changed, this,
                          [] { AppearanceController::instance().scheduleApply(); });
        backend = std::make_unique<FakeServer>();
        // Clears the address first and then points the app at this test's own server, which exists
        // only since the line above.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // Token and user id make the app look signed in. The sign-out and deletion tests later
        // check that both stores are empty.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        fakes.preferences->setString(u"user_id"_s, u"demo-merchant"_s);
        profile = merchant;
        // A handler rather than a fixed reply: it reads the profile member on every request, so a
        // test can still change it after init has run.
        backend->on("GET", "/api/users/profile").handle([this](const FakeRequest &) {
            return FakeResponse::json(200, QJsonObject{{"success", true}, {"user", profile}});
        });
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        // The default lets every save succeed; tests that need a refusal register the same path
        // again with another reply.
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        // Visibility of the navigation is global state, and a test that stops with a sheet open
        // would leave it hidden for the next one.
        NavigationVisibility::show();
    }
    void cleanup()
    {
        // Comes first, so that the reset of the settings below cannot schedule another appearance
        // update through this connection.
        disconnect(reapply);
        // The page goes before the server it talks to, so no view is left that could still send a
        // request when the backend is destroyed.
        window.reset();
        QCoreApplication::processEvents();
        // processEvents does not carry out deleteLater at this point, so those deletions are
        // delivered explicitly. Otherwise widgets of this test could live on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
        AppSettings::instance().resetForTesting();
        // Applied directly, because the connection that would have done it is already cut. Theme,
        // text size and language thus start fresh.
        AppearanceController::instance().apply();
    }

    void sectionsInTheirSlots()
    {
        RavevidiAccountPage *page = openPage();
        QCOMPARE(page->section(AccountSection::accountSettings)->objectName(), u"accountSettingsSection"_s);
        QCOMPARE(page->section(AccountSection::securityPrivacy)->objectName(), u"securityPrivacySection"_s);
        QCOMPARE(page->section(AccountSection::accountManagement)->objectName(), u"accountManagementSection"_s);
        QCOMPARE(subtitleOf(find(u"changePasswordRow"_s)), u"Update your account password"_s);
        // The same kind of flag is worded differently per row: On and Off for the second factor,
        // Enabled and Disabled for biometrics.
        QCOMPARE(subtitleOf(find(u"twoFactorInfoRow"_s)), u"On"_s);
        QCOMPARE(subtitleOf(find(u"biometricInfoRow"_s)), u"Disabled"_s);
        // isVisibleTo asks whether the tile would show if the page did, so the answer does not
        // depend on the state of the window.
        QVERIFY(find<VelkaroListTile>(u"newsletterToggle"_s)->isVisibleTo(page));
    }

    // A value is put into all three flags and the newsletter field at once. The integer 1 turns
    // the flags on and hides the newsletter; the boolean true does the reverse; the remaining rows
    // switch everything off.
    void flagsReadOnlyTheInteger1_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("true") << QJsonValue(true) << false;
        QTest::newRow("text 1") << QJsonValue("1") << false;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void flagsReadOnlyTheInteger1()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, on);
        for (const char *key : {"has_2fa_enabled", "biometric_enabled", "notifications_login"}) {
            // Removing the key first is what makes the "missing" row work, since the copied
            // profile already holds a value for it.
            profile.remove(QLatin1StringView(key));
            if (!value.isUndefined())
                profile.insert(QLatin1StringView(key), value);
        }
        // Only the boolean true offers the newsletter.
        if (!value.isUndefined())
            profile.insert(u"supportsNewsletterPrefs"_s, value);
        else
            profile.remove(u"supportsNewsletterPrefs"_s);
        RavevidiAccountPage *page = openPage();
        QCOMPARE(subtitleOf(find(u"twoFactorInfoRow"_s)), on ? u"On"_s : u"Off"_s);
        QCOMPARE(subtitleOf(find(u"biometricInfoRow"_s)), on ? u"Enabled"_s : u"Disabled"_s);
        QCOMPARE(find<VelkaroListTile>(u"loginNotificationsToggle"_s)->switchView()->value(), on);
        QCOMPARE(find<VelkaroListTile>(u"newsletterToggle"_s)->isVisibleTo(page), value == QJsonValue(true));
    }

    // The switch shows what the server has stored, not what was clicked: a refused save leaves it
    // where it was, and it moves only once a save succeeds.
    void privacySwitchMovesOnlyAfterTheSave()
    {
        backend->on("PUT", "/api/ravevidi/profile").reply(500, QJsonObject{});
        openPage();
        VelkaroSwitch *toggle = find<VelkaroListTile>(u"loginNotificationsToggle"_s)->switchView();
        click(toggle);
        // The count covers the whole test, so it includes the requests sent while the page was
        // loading.
        QVERIFY(backend->waitForRequests(3));
        QVERIFY(waitUntil([] { return bannerText() == u"Failed to sync login notifications to Google Cloud"_s; }));
        // Checked after the failure banner, when the reply has surely been handled. Asked earlier,
        // the switch could be off merely because nothing had come back yet.
        QVERIFY(!toggle->value());

        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        click(toggle);
        QVERIFY(waitUntil([&] { return toggle->value(); }));
        // Not polled: the banner has to be up by the time the switch has moved.
        QCOMPARE(bannerText(), u"Login notifications enabled and synced to Google Cloud!"_s);
    }

    void signOutFromItsSheet()
    {
        backend->on("POST", "/api/auth/logout").reply(200, QJsonObject{{"success", true}});
        openPage();
        click(find(u"signOutRow"_s));
        QWidget *sheet = find(u"signOutSheet"_s);
        QVERIFY(sheet);
        // The navigation is hidden as long as the sheet is open and comes back when it closes.
        QVERIFY(!NavigationVisibility::isVisible());
        click(sheet->findChild<VelkaroButton *>(u"cancelSignOut"_s));
        QVERIFY(gone(u"signOutSheet"_s));
        QVERIFY(NavigationVisibility::isVisible());
        // Cancelling must leave the session alone, on the server as well as here.
        QVERIFY(backend->requests("POST", u"/api/auth/logout"_s).isEmpty());

        click(find(u"signOutRow"_s));
        // The first sheet is destroyed by now, so the pointer has to be fetched again.
        sheet = find(u"signOutSheet"_s);
        click(sheet->findChild<VelkaroButton *>(u"confirmSignOut"_s));
        QVERIFY(waitUntil([&] { return navigator->currentName() == u"/login"_s; }));
        // A depth of 1 means the account page is no longer underneath, so there is no way back to
        // it from the login.
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(fakes.haptics->events.contains(u"heavy"_s));
        QCOMPARE(backend->requests("POST", u"/api/auth/logout"_s).size(), 1);
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        // The preferences are emptied completely, including the user id from init, not just the
        // token.
        QVERIFY(fakes.preferences->values.isEmpty());
    }

    void optionPickerStoresAndClosesBoth()
    {
        // Set before the page opens and different from the Light of init, so the row and the check
        // mark can be seen to follow the stored value and the later choice is a real change.
        AppSettings::instance().selectedTheme = u"Dark"_s;
        RavevidiAccountPage *page = openPage();
        click(find(u"appSettingsRow"_s));
        QWidget *sheet = find(u"appSettingsSheet"_s);
        QVERIFY(sheet);
        QVERIFY(page->state()->_isAppSettingsOpen);
        // While the settings sheet is open, the page's profile summary is not to be shown.
        QVERIFY(!page->section(AccountSection::profileSummary) || !page->state()->showsProfileSummary());
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"themeRow"_s)), u"Dark"_s);
        click(sheet->findChild<QWidget *>(u"themeRow"_s));
        QWidget *picker = find(u"optionPicker"_s);
        QVERIFY(picker);
        // The mark is looked for inside the option itself, so one beside another option would not
        // do.
        QVERIFY(picker->findChild<QWidget *>(u"option_Dark"_s)->findChild<QWidget *>(u"optionCheck"_s));
        click(picker->findChild<QWidget *>(u"option_Light"_s));
        // The value is stored and written to the preferences within the click, before either sheet
        // has closed.
        QCOMPARE(AppSettings::instance().selectedTheme, u"Light"_s);
        QCOMPARE(fakes.preferences->string(u"selected_theme"_s), std::optional(u"Light"_s));
        QVERIFY(gone(u"optionPicker"_s));
        QVERIFY(gone(u"appSettingsSheet"_s));
        // The flag is cleared separately from the sheet's removal, so it is polled rather than
        // read at once.
        QVERIFY(waitUntil([&] { return !page->state()->_isAppSettingsOpen; }));
        QVERIFY(NavigationVisibility::isVisible());
        // The theme is applied by way of scheduleApply, some time after the setting has changed.
        QVERIFY(waitUntil([] { return !AppearanceController::instance().isDark(); }));

        // A dismissed picker takes the settings sheet with it.
        click(find(u"appSettingsRow"_s));
        click(find(u"appSettingsSheet"_s)->findChild<QWidget *>(u"currencyRow"_s));
        QTest::keyClick(find(u"optionPicker"_s), Qt::Key_Escape);
        QVERIFY(gone(u"optionPicker"_s));
        QVERIFY(gone(u"appSettingsSheet"_s));
        // Escape chooses nothing, so the currency keeps its default even though both sheets have
        // closed.
        QCOMPARE(AppSettings::instance().roventoCurrency, u"System"_s);
    }

    void textSizeScalesTheScreens()
    {
        openPage();
        click(find(u"appSettingsRow"_s));
        click(find(u"appSettingsSheet"_s)->findChild<QWidget *>(u"textSizeRow"_s));
        click(find(u"optionPicker"_s)->findChild<QWidget *>(u"option_Large"_s));
        QCOMPARE(AppSettings::instance().selectedTextSize, u"Large"_s);
        // The choice travels from the setting through its changed signal to the connection made in
        // init, and from there to the scheduled update. "Large" ends up as a factor of 1.15.
        QVERIFY(waitUntil([] { return AppearanceController::instance().textScale() == 1.15; }));
    }

    void motionDockAndLegalPages()
    {
        openPage();
        click(find(u"appSettingsRow"_s));
        QWidget *sheet = find(u"appSettingsSheet"_s);
        // The same tile is used throughout. Its subtitle must change in place, without the sheet
        // being built again.
        auto *dock = sheet->findChild<VelkaroListTile *>(u"motionDockRow"_s);
        click(dock->switchView());
        QCOMPARE(AppSettings::instance().motionDockEnabled, false);
        // The preference is read as an optional, so "written as false" differs from "never
        // written".
        QCOMPARE(fakes.preferences->boolean(u"motion_dock_enabled"_s), std::optional(false));
        QCOMPARE(subtitleOf(dock), u"Disabled"_s);
        click(dock->switchView());
        QCOMPARE(AppSettings::instance().motionDockEnabled, true);
        QCOMPARE(subtitleOf(dock), u"Enabled"_s);

        click(sheet->findChild<QWidget *>(u"termsRow"_s));
        // The fake records the address instead of starting a browser. The single entry also shows
        // that one click opens one page.
        QCOMPARE(fakes.urlOpener->opened.size(), 1);
        QCOMPARE(fakes.urlOpener->opened[0].path(), u"/us/us_legal_app"_s);
        // The fragment picks the section within a shared legal page, so path and fragment are
        // checked apart.
        QCOMPARE(fakes.urlOpener->opened[0].fragment(), u"ravevidi_terms"_s);
        QCOMPARE(subtitleOf(sheet->findChild<QWidget *>(u"appVersionRow"_s)), u"1.0.0"_s);
        QVERIFY(find(u"appSettingsSheet"_s));   // nothing here closes the sheet
    }

    void languageSwitchesLive()
    {
        RavevidiAccountPage *page = openPage();
        click(find(u"appSettingsRow"_s));
        QCOMPARE(subtitleOf(find(u"languageRow"_s)), u"System (English (USA))"_s);
        click(find(u"languageRow"_s));
        QWidget *languages = find(u"languageSheet"_s);
        QVERIFY(languages);
        // As long as no language is chosen, the mark sits on the entry for the device's own
        // language.
        QVERIFY(languages->findChild<QWidget *>(u"language_System"_s)->findChild<QWidget *>(u"optionCheck"_s));
        // A dismissal leaves the settings sheet open.
        QTest::keyClick(languages, Qt::Key_Escape);
        QVERIFY(gone(u"languageSheet"_s));
        // A check that something stays open passes too easily if made at once. The 20 ms let the
        // event loop run, so a settings sheet about to close would have done so.
        QTest::qWait(20);
        QVERIFY(find(u"appSettingsSheet"_s));

        click(find(u"languageRow"_s));
        click(find(u"languageSheet"_s)->findChild<QWidget *>(u"language_de_DE"_s));
        // Picking a language, in contrast to dismissing the list, closes both sheets.
        QCOMPARE(AppSettings::instance().selectedLanguage, u"de_DE"_s);
        QVERIFY(gone(u"languageSheet"_s));
        QVERIFY(gone(u"appSettingsSheet"_s));
        // The page's sections speak German at once (headers in capitals).
        auto *header = page->section(AccountSection::accountSettings)->findChild<VelkaroSectionHeader *>();
        QVERIFY(waitUntil([&] { return header->titleView()->text() == u"EINSTELLUNGEN"_s; }));
        // Read without waiting: once the first header has changed, the other section must have
        // been translated in the same pass.
        QCOMPARE(page->section(AccountSection::accountManagement)->findChild<VelkaroSectionHeader *>()->titleView()->text(),
                 u"KONTO"_s);
    }

    void biometricTestPutsSpinnersInPlace()
    {
        // The device prompt never answers, so the attempt can end only by the app's own time
        // limit.
        deviceAuth->answer = FakeDeviceOwnerAuth::Answer::Never;
        RavevidiAccountPage *page = openPage();
        click(find(u"securitySettingsRow"_s));
        QWidget *sheet = find(u"securitySettingsSheet"_s);
        QVERIFY(sheet);
        QVERIFY(page->state()->_isSecuritySettingsOpen);
        // The spinner exists in a row even when it is not in use, so its visibility and not its
        // presence tells whether the row is busy.
        auto spinnerShows = [&](const char *row) {
            QWidget *spinner = sheet->findChild<QWidget *>(QLatin1StringView(row))->findChild<QWidget *>(u"spinner"_s);
            return spinner->isVisibleTo(sheet);
        };
        // Without this starting point, the wait for the spinner to vanish would prove little.
        QVERIFY(!spinnerShows("biometricToggle"));
        fakes.clock->scale = 0.01;   // 12 s pass in 120 ms
        click(sheet->findChild<QWidget *>(u"biometricToggle"_s)->findChild<VelkaroSwitch *>(u"switch"_s));
        // Waits on a row that was not clicked: one running biometric test keeps the other two
        // switches busy as well.
        QVERIFY(waitUntil([&] { return spinnerShows("twoFactorToggle"); }));
        QVERIFY(spinnerShows("biometricToggle"));
        QVERIFY(spinnerShows("loginNoticeToggle"));
        // Three real seconds are ample for a limit that the scale has shortened to about 120 ms.
        QVERIFY(waitUntil([&] { return !spinnerShows("biometricToggle"); }, 3s));
        QCOMPARE(bannerText(), u"Biometric authentication failed. Please try again."_s);
        QVERIFY(!sheet->findChild<QWidget *>(u"biometricToggle"_s)->findChild<VelkaroSwitch *>(u"switch"_s)->value());
        // The second factor was on in the profile. Its switch must come back with that value after
        // the spinner, untouched by the failed test.
        QVERIFY(sheet->findChild<QWidget *>(u"twoFactorToggle"_s)->findChild<VelkaroSwitch *>(u"switch"_s)->value());
        // The prompt is still waiting although the app has given up on it. It is answered here so
        // that it does not stay pending when the test ends.
        deviceAuth->answerPending(FakeDeviceOwnerAuth::Answer::Refuse);
    }

    void secondFactorSetUpFromTheSheet()
    {
        // Changed before openPage, since the page takes the flag from the profile it loads.
        profile.insert(u"has_2fa_enabled"_s, 0);
        backend->on("POST", "/api/auth/verify-password").reply(200, QJsonObject{{"success", true}});
        backend->on("PUT", "/api/user-settings").reply(200, QJsonObject{{"success", true}});
        openPage();
        click(find(u"securitySettingsRow"_s));
        QWidget *sheet = find(u"securitySettingsSheet"_s);
        auto *toggle = sheet->findChild<QWidget *>(u"twoFactorToggle"_s)->findChild<VelkaroSwitch *>(u"switch"_s);
        click(toggle);
        QWidget *setup = find(u"twoFactorSetupSheet"_s);
        QVERIFY(setup);
        QVERIFY(!toggle->value());   // off until the set-up succeeds
        auto *code = setup->findChild<VelkaroTextField *>(u"twoFactorCodeField"_s);
        QVERIFY(code->text().isEmpty());
        QVERIFY(code->isObscured());
        // Eight digits, as secondFactorSetupError demands; anything else would be refused before
        // the set-up could succeed.
        type(setup, u"twoFactorCodeField"_s, u"13572468"_s);
        type(setup, u"twoFactorPasswordField"_s, u"pw"_s);
        click(setup->findChild<VelkaroButton *>(u"enable2FAButton"_s));
        QVERIFY(gone(u"twoFactorSetupSheet"_s));
        // The sheet closes only after the replies have come, so the switch and the banner can be
        // read at once.
        QVERIFY(toggle->value());
        QCOMPARE(bannerText(), u"2FA enabled successfully!"_s);
        QVERIFY(find(u"securitySettingsSheet"_s));
    }

    // Nothing in the reply marks a current session, so the first entry is taken for it. That row
    // can't be ended from here; the four others can.
    void sessionsSheetRowsAndEnding()
    {
        QJsonArray history;
        // Seven entries with the ids 10 to 16, two more than the sheet shows. Only the first comes
        // from a phone, so its texts tell it apart.
        for (int i = 0; i < 7; ++i)
            history << QJsonObject{{"id", 10 + i}, {"loginTime", "2026-03-10T11:00:00Z"},
                                   {"userAgent", i == 0 ? "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1) Mobile Safari/604.1" : "curl/8.4.0"}};
        backend->on("GET", "/api/auth/login-history").reply(200, QJsonObject{{"success", true}, {"loginHistory", history}});
        backend->on("DELETE", "/api/auth/active-sessions/:id").reply(200, QJsonObject{{"success", true}});
        openPage();
        click(find(u"securitySettingsRow"_s));
        click(find(u"securitySettingsSheet"_s)->findChild<QWidget *>(u"activeSessionsRow"_s));
        QWidget *sheet = find(u"activeSessionsSheet"_s);
        QVERIFY(sheet);
        // The sheet opens before the history has arrived, so its rows are waited for.
        QVERIFY(waitUntil([&] { return sheet->findChildren<QWidget *>(u"sessionRow"_s).size() == 5; }));
        const QList<QWidget *> rows = sheet->findChildren<QWidget *>(u"sessionRow"_s);
        QVERIFY(rows[0]->findChild<QWidget *>(u"sessionCurrent"_s));
        QVERIFY(!rows[0]->findChild<QWidget *>(u"endSession"_s));
        QCOMPARE(rows[0]->findChild<VelkaroText *>(u"sessionSystem"_s)->text(), u"iPhone - Safari • iOS"_s);
        for (int i = 1; i < 5; ++i) {
            QVERIFY(!rows[i]->findChild<QWidget *>(u"sessionCurrent"_s));
            QVERIFY(rows[i]->findChild<QWidget *>(u"endSession"_s));
        }
        QCOMPARE(rows[1]->findChild<VelkaroText *>(u"sessionDevice"_s)->text(), u"API Client - API Client"_s);
        // The third row is the entry with i equal to 2, whose id is 12. The path below must end in
        // that number, not in the row's position.
        click(rows[2]->findChild<QWidget *>(u"endSession"_s));
        QVERIFY(backend->waitForRequests(1));
        QVERIFY(waitUntil([&] { return backend->requests("DELETE", u"/api/auth/active-sessions/12"_s).size() == 1; }));
        QVERIFY(waitUntil([] { return bannerText() == u"Session terminated successfully"_s; }));
        // One request came from opening the sheet. The second shows that the list is fetched again
        // after a session has ended, rather than a row merely being taken out.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/api/auth/login-history"_s).size() == 2; }));
    }

    // An empty history and an unreadable one must not look alike: the first shows a notice that
    // there is nothing, the second an error.
    void sessionsAndHistoryWhenEmptyOrFailing()
    {
        backend->on("GET", "/api/auth/login-history").reply(200, QJsonObject{{"success", true}, {"loginHistory", QJsonArray{}}});
        openPage();
        click(find(u"securitySettingsRow"_s));
        QWidget *security = find(u"securitySettingsSheet"_s);
        // The security sheet stays open beneath the others, so this pointer serves for all three
        // visits.
        click(security->findChild<QWidget *>(u"activeSessionsRow"_s));
        QVERIFY(waitUntil([&] { return find(u"sessionsEmpty"_s) != nullptr; }));
        QCOMPARE(find(u"sessionsEmpty"_s)->findChild<VelkaroText *>(u"messageDetail"_s)->text(), u"You have no other active sessions"_s);
        QTest::keyClick(find(u"activeSessionsSheet"_s), Qt::Key_Escape);
        QVERIFY(gone(u"activeSessionsSheet"_s));

        click(security->findChild<QWidget *>(u"loginHistoryRow"_s));
        QVERIFY(waitUntil([&] { return find(u"historyEmpty"_s) != nullptr; }));
        QTest::keyClick(find(u"loginHistorySheet"_s), Qt::Key_Escape);
        QVERIFY(gone(u"loginHistorySheet"_s));

        // Status 200 with a body that breaks off in the middle. A failure to parse must show as an
        // error, not pass for an empty list.
        backend->on("GET", "/api/auth/login-history").replyRaw(200, "{\"success\":true,\"loginHistory\":[");
        // The same sheet showed the empty state before. That the error now appears means it asks
        // the server again on every opening.
        click(security->findChild<QWidget *>(u"activeSessionsRow"_s));
        QVERIFY(waitUntil([&] { return find(u"sessionsError"_s) != nullptr; }));
        QCOMPARE(find(u"sessionsError"_s)->findChild<VelkaroText *>(u"messageLine"_s)->text(), u"Failed to load sessions"_s);
    }

    void historySheetRows()
    {
        // The second entry has nothing but an id, to see how a row reads when both time and agent
        // are absent.
        QJsonArray history{QJsonObject{{"id", 1}, {"loginTime", "2026-03-10T21:15:00Z"}, {"userAgent", "curl/8.4.0"}},
                           QJsonObject{{"id", 2}}};
        backend->on("GET", "/api/auth/login-history").reply(200, QJsonObject{{"success", true}, {"loginHistory", history}});
        openPage();
        click(find(u"securitySettingsRow"_s));
        click(find(u"securitySettingsSheet"_s)->findChild<QWidget *>(u"loginHistoryRow"_s));
        QWidget *sheet = find(u"loginHistorySheet"_s);
        QVERIFY(waitUntil([&] { return sheet->findChildren<QWidget *>(u"historyRow"_s).size() == 2; }));
        const QList<QWidget *> rows = sheet->findChildren<QWidget *>(u"historyRow"_s);
        QCOMPARE(rows[0]->findChild<VelkaroText *>(u"historyDevice"_s)->text(), u"API Client"_s);
        // The reply carries no place, so the row falls back to the fixed text and joins it to the
        // outcome.
        QCOMPARE(rows[0]->findChild<VelkaroText *>(u"historyPlace"_s)->text(), u"Unknown Location • Successful"_s);
        QCOMPARE(rows[1]->findChild<VelkaroText *>(u"historyDevice"_s)->text(), u"Unknown Device"_s);
        // The two fallbacks for date and time are simply joined by a space.
        QCOMPARE(rows[1]->findChild<VelkaroText *>(u"historyWhen"_s)->text(), u"Unknown Date Unknown Time"_s);
    }

    void passwordSheet()
    {
        // The refusal comes with status 200, because only then is the server's own reason shown.
        backend->on("PUT", "/api/auth/change-password").reply(200, QJsonObject{{"success", false}, {"message", "Current password is incorrect"}});
        openPage();
        click(find(u"changePasswordRow"_s));
        QWidget *sheet = find(u"changePasswordSheet"_s);
        QVERIFY(sheet);
        // Checked on all three fields, as a single readable one would put a password on the
        // screen.
        for (const char *field : {"currentPasswordField", "newPasswordField", "confirmPasswordField"})
            QVERIFY(sheet->findChild<VelkaroTextField *>(QLatin1StringView(field))->isObscured());
        type(sheet, u"currentPasswordField"_s, u"old-pass"_s);
        type(sheet, u"newPasswordField"_s, u"new-pass-1"_s);
        type(sheet, u"confirmPasswordField"_s, u"new-pass-1"_s);
        click(sheet->findChild<VelkaroButton *>(u"changePasswordButton"_s));
        QVERIFY(waitUntil([] { return bannerText() == u"Current password is incorrect"_s; }));
        // Refused: the sheet stays with its entries.
        QVERIFY(find(u"changePasswordSheet"_s));
        QCOMPARE(sheet->findChild<VelkaroTextField *>(u"currentPasswordField"_s)->text(), u"old-pass"_s);

        backend->on("PUT", "/api/auth/change-password").reply(200, QJsonObject{{"success", true}});
        // Nothing is typed again: the second attempt goes out with the entries the sheet has kept.
        click(sheet->findChild<VelkaroButton *>(u"changePasswordButton"_s));
        QVERIFY(gone(u"changePasswordSheet"_s));
        QCOMPARE(bannerText(), u"Password changed successfully!"_s);
        // One request per click; the refused attempt is not repeated behind the scenes.
        QCOMPARE(backend->requests("PUT", u"/api/auth/change-password"_s).size(), 2);
    }

    void deletionFromTheSecuritySheet()
    {
        backend->on("POST", "/api/auth/account-delete").reply(401, QJsonObject{{"success", false}});
        openPage();
        click(find(u"securitySettingsRow"_s));
        click(find(u"securitySettingsSheet"_s)->findChild<QWidget *>(u"deleteAccountRow"_s));
        QWidget *sheet = find(u"deleteAccountSheet"_s);
        QVERIFY(sheet);
        // With the field still empty the sheet asks for the password and stays open.
        click(sheet->findChild<VelkaroButton *>(u"deleteAccountButton"_s));
        QVERIFY(waitUntil([] { return bannerText() == u"Enter your password"_s; }));
        QVERIFY(find(u"deleteAccountSheet"_s));

        type(sheet, u"deletePasswordField"_s, u"wrong"_s);
        click(sheet->findChild<VelkaroButton *>(u"deleteAccountButton"_s));
        // A wrong password closes this sheet, whereas a refused password change keeps its own
        // open. The reason appears in the banner, over the security sheet.
        QVERIFY(gone(u"deleteAccountSheet"_s));
        QVERIFY(waitUntil([] { return bannerText() == u"Incorrect password. Please try again."_s; }));
        QVERIFY(find(u"securitySettingsSheet"_s));
        // After a refused deletion the user must still be signed in, so the token has to be there.
        QCOMPARE(fakes.secureStore->secrets.value(u"auth_token"_s), u"tok-123"_s);

        backend->on("POST", "/api/auth/account-delete").reply(200, QJsonObject{{"success", true}});
        click(find(u"securitySettingsSheet"_s)->findChild<QWidget *>(u"deleteAccountRow"_s));
        // A new sheet with an empty field; the earlier one was destroyed when it closed.
        sheet = find(u"deleteAccountSheet"_s);
        type(sheet, u"deletePasswordField"_s, u"right"_s);
        click(sheet->findChild<VelkaroButton *>(u"deleteAccountButton"_s));
        // The window starts over at its first screen, chosen again.
        QVERIFY(waitUntil([&] { return navigator->currentName() == StartRoute::name; }));
        // Nothing of the deleted account's pages remains beneath the first screen.
        QCOMPARE(navigator->depth(), 1);
        // The label made by the route factory reads name, space, argument. The text therefore
        // shows that the start route was opened with the freshStart argument and not just by its
        // name.
        QCOMPARE(find<QLabel>(StartRoute::name)->text(), u"/ "_s + StartRoute::freshStart);
        QVERIFY(fakes.secureStore->secrets.isEmpty());
        QVERIFY(fakes.preferences->values.isEmpty());
    }
};

// Gives this file a main of its own, so it runs as a separate program from the rules' tests and
// shares no settings with them.
QTEST_MAIN(TestSettingsSheets)
#include "tst_settings_sheets.moc"
