// The merchant account page as a view: the loading, error and content states, the sections in
// their order with their entrance, the profile summary, the business information and its
// editor, the logo sheet, the verification card and centre, the session-expired sheet, and the
// image view that walks its candidate addresses.
#include "config/api_config.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/personal_editor_sheet.h"
#include "modules/ravevidi/account/personal_editor_state.h"
#include "shared/widgets/profile_image_view.h"
#include "modules/ravevidi/pages/merchant_pages.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/appearance/staggered_entrance.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_switch.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The account page's sections enter 0.08 of the run after one another.
constexpr double entranceStagger = 0.08;

// Has no ravevidiWebsite and no logo, so the website row has to fall back to "-" and the logo
// sheet has nothing to remove. The birth date carries a time part, which the page has to cut off.
const QJsonObject merchant{{"username", "demo-merchant"},
                           {"firstname", "Mara"},
                           {"lastname", "Demo"},
                           {"email", "merchant@demo.test"},
                           {"phone", "+49 30 5550100"},
                           {"ravevidiName", "Demo Bakery"},
                           {"ravevidiAddress", "Hauptstraße 5, 10115 Berlin, Germany"},
                           {"birthdate", "1990-05-17T00:00:00.000Z"},
                           {"ravevidi_country", "Germany"}};

// Wraps a user in the envelope the profile route answers with. Tests pass a changed copy of the
// merchant to vary one aspect of the profile.
QJsonObject profileReply(const QJsonObject &user = merchant)
{
    return {{"success", true}, {"user", user}};
}

// The QVERIFY here leaves only this helper. A null widget records a failure and skips the click,
// but the calling test runs on to its next line.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Gives an empty string while no banner is up, since qobject_cast passes a null through. Callers
// can therefore poll it inside waitUntil.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

// A missing row, a row that is no list tile and a tile without a subtitle all give an empty
// string. A comparison with "-" thus still fails when the row itself is absent.
QString subtitleOf(QWidget *row)
{
    auto *tile = qobject_cast<VelkaroListTile *>(row);
    return tile && tile->subtitleView() ? tile->subtitleView()->text() : QString();
}

} // namespace

class TestAccountPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // Belongs to the window as its child, so it dangles once cleanup has reset the window and
    // until openPage sets it again.
    Navigator *navigator = nullptr;

    // The page as the first route of a window's navigator, without the loaders of other parts.
    RavevidiAccountPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        // Whatever name the page navigates to becomes a plain label carrying that name. A test can
        // then check the destination, such as /login, without building the real page.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            auto *page = new QLabel(settings.name);
            page->setObjectName(settings.name);
            return std::make_unique<PageRoute>(page, settings);
        });
        // Building the state already starts the profile load. Replies that a test wants for that
        // first load have to be registered before openPage is called.
        auto *page = new RavevidiAccountPage(new RavevidiAccountPageState({}, nullptr));
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
        window->show();
        return page;
    }

    // A failed load also ends the running flag, but leaves no profile. Tests of failures therefore
    // wait for the flag alone, because this would stay false until the wait times out.
    static bool loaded(RavevidiAccountPage *page)
    {
        return !page->state()->isProfileLoadRunning() && page->state()->_userData;
    }

    // An empty name matches the first descendant of type T. Sheets are found this way too, as they
    // live in the window and not inside the page.
    template<typename T>
    T *findInWindow(const QString &name = QString()) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }

    // The entrance effect, the visibility and the place in the layout belong to the section's
    // parent widget, not to the section. The result is null while the section has not been built.
    QWidget *holderOf(RavevidiAccountPage *page, AccountSection section)
    {
        QWidget *built = page->section(section);
        return built ? built->parentWidget() : nullptr;
    }

private slots:
    // Runs before each test function and before each of its data rows, so no row sees the
    // settings, secrets or routes of the one before.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        fakes.clock->scale = 1.0;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        // Every run gets its own server, so the address has to be set again each time, and only
        // after the server has been created.
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        // These are the default answers. Registering the same route again in a test replaces the
        // answer from then on.
        backend->on("GET", "/api/users/profile").reply(200, profileReply());
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        // The visibility is shared by the whole process. A test that stopped with a sheet open
        // would otherwise leave the navigation hidden for the next one.
        NavigationVisibility::show();
    }
    void cleanup()
    {
        // The window goes first, so the page and its sheets are torn down while the server they
        // talk to still exists.
        window.reset();
        QCoreApplication::processEvents();
        // processEvents alone does not reliably destroy objects handed to deleteLater. Their
        // deletion events are sent here explicitly, before the backend is taken away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    void shellShowsTheAccountPage()
    {
        // Index 4 is the account page in the merchant shell. The page is built without a window,
        // so the unique_ptr is what destroys it.
        std::unique_ptr<QWidget> built(buildMerchantPage(4));
        QVERIFY(qobject_cast<RavevidiAccountPage *>(built.get()));
        QCOMPARE(built->objectName(), u"RavevidiAccountPage"_s);
        // Lets the load that began with the page end first, so that the page is not destroyed at
        // the end of the test with its request still under way.
        QVERIFY(waitUntil([&] { return !static_cast<RavevidiAccountPage *>(built.get())->state()->isProfileLoadRunning(); }));
    }

    void sectionsInOrderWithTheirEntrance()
    {
        // The delay keeps the answer back long enough for the loading view to be read below. An
        // immediate reply could leave nothing to see.
        backend->on("GET", "/api/users/profile").delay(100ms).reply(200, profileReply());
        RavevidiAccountPage *page = openPage();
        auto *stack = page->findChild<QStackedLayout *>();
        QCOMPARE(stack->currentWidget()->objectName(), u"accountLoading"_s);
        QVERIFY(waitUntil([&] { return loaded(page); }));
        // The content widget has no object name, so an empty name rules out both accountLoading
        // and accountError.
        QCOMPARE(stack->currentWidget()->objectName(), QString());   // the scroll area

        // The page's own sections stand in the layout's order.
        QList<QWidget *> holders;
        for (AccountSection section : {AccountSection::header, AccountSection::profileSummary,
                                       AccountSection::ravevidiInfo, AccountSection::verificationStatus}) {
            QVERIFY(page->section(section));
            holders << holderOf(page, section);
        }
        // The column may hold other widgets between these four. Only the relative order counts:
        // positions such as 0, 2, 3 and 7 would pass, while 0, 3, 2 and 7 would not.
        QWidget *column = page->findChild<QWidget *>(u"accountSections"_s);
        auto *layout = column->layout();
        QList<int> positions;
        for (QWidget *holder : holders)
            positions << layout->indexOf(holder);
        QVERIFY(std::is_sorted(positions.begin(), positions.end()));

        // The sections enter once, then draw without the effect. The entrance runs on its own
        // time from the page's opening, so on a slow machine it may be over before the answers
        // are in: the effect is looked for only while it runs.
        if (page->entranceValue() < 1.0)
            QVERIFY(holders[0]->graphicsEffect());
        // The comparison is with exactly 1.0, so the run has to land on its end value and not
        // merely come close to it.
        QVERIFY(waitUntil([&] { return page->entranceValue() == 1.0; }));
        for (QWidget *holder : holders)
            QVERIFY(!holder->graphicsEffect());
        QCOMPARE(page->findChild<VelkaroText *>(u"accountTitle"_s)->text(), u"Account"_s);
    }

    void entranceFrames_data()
    {
        // The expected progress is (value - index * 0.08) / (1 - index * 0.08), held between 0 and
        // 1. Index 4 starts at 0.32 and has 0.68 left, so at 0.5 it stands at 0.18 / 0.68, about
        // 0.26. Index 9 starts at 0.72, so at 0.5 it has not begun.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("progress");
        QTest::newRow("first at half") << 0.5 << 0 << 0.5;
        QTest::newRow("index 4 at half") << 0.5 << 4 << (0.5 - 0.32) / 0.68;
        QTest::newRow("index 9 at half") << 0.5 << 9 << 0.0;
        QTest::newRow("index 9 at the end") << 1.0 << 9 << 1.0;
        QTest::newRow("before the start") << 0.0 << 0 << 0.0;
    }
    void entranceFrames()
    {
        QFETCH(double, value);
        QFETCH(int, index);
        QFETCH(double, progress);
        // The third argument only picks the side a section comes from. Both calls use the same
        // value and index, so the offsets have to mirror each other.
        const SectionEntrance below = staggeredEntrance(value, index, true, entranceStagger);
        const SectionEntrance above = staggeredEntrance(value, index, false, entranceStagger);
        // For the first row, easeOutCubic(0.5) is 1 - 0.5³ = 0.875, and the scale checked below is
        // 0.95 + 0.05 * 0.875 = 0.99375.
        QVERIFY(qAbs(below.opacity - easeOutCubic(progress)) < 1e-9);
        // At the end of the run both offsets are zero. The check still holds there, because 0.0
        // and -0.0 compare equal.
        QCOMPARE(below.offsetY, -above.offsetY);
        QVERIFY(below.offsetY >= 0);
        QVERIFY(qAbs(below.scale - (0.95 + 0.05 * below.opacity)) < 1e-9);
        // Comparing with zero leaves QCOMPARE's relative tolerance no room, so the two ends have
        // to be hit exactly: fully transparent at the start and no leftover offset at the end.
        if (progress == 0.0)
            QCOMPARE(below.opacity, 0.0);
        if (progress == 1.0)
            QCOMPARE(below.offsetY, 0.0);
    }

    void summaryAndInformation()
    {
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        QCOMPARE(page->findChild<VelkaroText *>(u"profileSummaryBusinessName"_s)->text(), u"Demo Bakery"_s);
        // The full name is joined from the firstname and lastname fields, and the handle below is
        // the username with an @ in front.
        QCOMPARE(page->findChild<VelkaroText *>(u"profileSummaryFullName"_s)->text(), u"Mara Demo"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"profileSummaryHandle"_s)->text(), u"@demo-merchant"_s);
        // Only the date part of 1990-05-17T00:00:00.000Z is shown.
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"infoRow_birthdate"_s)), u"1990-05-17"_s);
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"infoRow_ravevidiWebsite"_s)), u"-"_s);
        // The row is called country, while the profile stores the value under ravevidi_country.
        QCOMPARE(subtitleOf(page->findChild<QWidget *>(u"infoRow_country"_s)), u"Germany"_s);
    }

    void failedLoadOffersRetry()
    {
        backend->on("GET", "/api/users/profile").reply(500, QJsonObject{});
        RavevidiAccountPage *page = openPage();
        // Waits for the end of the load only, since a failed load leaves no profile and loaded
        // would stay false.
        QVERIFY(waitUntil([&] { return !page->state()->isProfileLoadRunning(); }));
        auto *stack = page->findChild<QStackedLayout *>();
        QCOMPARE(stack->currentWidget()->objectName(), u"accountError"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"accountErrorTitle"_s)->text(), u"Unable to load account data"_s);
        QCOMPARE(page->findChild<VelkaroText *>(u"accountErrorDetail"_s)->text(), u"Server error. Please try again later."_s);
        // Without a profile the section does not exist at all. It is not merely hidden behind the
        // error view.
        QVERIFY(!page->section(AccountSection::ravevidiInfo));

        // The good answer has to be in place before the click, because the retry sends its request
        // straight away.
        backend->on("GET", "/api/users/profile").reply(200, profileReply());
        click(page->findChild<VelkaroButton *>(u"accountRetry"_s));
        QVERIFY(waitUntil([&] { return loaded(page); }));
        QVERIFY(page->section(AccountSection::ravevidiInfo));
    }

    void editorSavesAndCloses()
    {
        backend->on("PUT", "/api/ravevidi/profile").reply(200, QJsonObject{{"success", true}});
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        // The summary's holder is kept here because its visibility is the sign to watch: it
        // disappears while the editor is open and returns after the save.
        QWidget *summary = holderOf(page, AccountSection::profileSummary);
        QVERIFY(summary->isVisibleTo(page));

        click(page->findChild<VelkaroButton *>(u"editPersonalInfoButton"_s));
        auto *editor = findInWindow<PersonalEditorSheet>();
        QVERIFY(editor);
        QVERIFY(page->state()->_isPersonalEditOpen);
        QVERIFY(!NavigationVisibility::isVisible());
        QVERIFY(!summary->isVisibleTo(page));
        // A second press opens no second editor.
        page->showPersonalEditor();
        QCOMPARE(window->findChildren<PersonalEditorSheet *>().size(), 1);

        auto *firstName = editor->findChild<VelkaroTextField *>(u"firstNameField"_s);
        QCOMPARE(firstName->text(), u"Mara"_s);
        QCOMPARE(editor->findChild<VelkaroTextField *>(u"birthdateField"_s)->text(), u"1990-05-17"_s);
        // The birth date cannot be typed in. The line edit only displays the chosen value.
        QVERIFY(editor->findChild<VelkaroTextField *>(u"birthdateField"_s)->lineEdit()->isReadOnly());
        // Selecting everything first makes the typed keys replace "Mara" instead of being added to
        // it.
        firstName->lineEdit()->selectAll();
        QTest::keyClicks(firstName->lineEdit(), u"Marta"_s);
        // Each edit reaches the editor's values at once, without a step that confirms the field.
        QCOMPARE(editor->editor()->values.firstName, u"Marta"_s);

        // The editor has three steps, 0 to 2, and one main button. Step 0 has no way back, steps 0
        // and 1 say "Next", and on step 2 the same button turns into the save.
        QVERIFY(!editor->backButton()->isVisibleTo(editor));
        QCOMPARE(editor->mainButton()->label(), u"Next"_s);
        click(editor->mainButton());
        QCOMPARE(editor->editor()->step(), 1);
        QVERIFY(editor->backButton()->isVisibleTo(editor));
        click(editor->mainButton());
        QCOMPARE(editor->mainButton()->label(), u"Save Changes"_s);
        click(editor->mainButton());

        // The save runs asynchronously, and the flag falls only after the backend has accepted it.
        // The PUT is therefore sure to be recorded when it is read below.
        QVERIFY(waitUntil([&] { return !page->state()->_isPersonalEditOpen; }));
        const QJsonObject sent = backend->requests("PUT", u"/api/ravevidi/profile"_s).value(0).jsonObject();
        QCOMPARE(sent.value("firstname"), QJsonValue("Marta"));
        QCOMPARE(sent.value("phone"), QJsonValue("+49 30 5550100"));   // unchanged, as stored
        QVERIFY(waitUntil([] { return bannerText() == u"Personal information updated!"_s; }));
        QVERIFY(NavigationVisibility::isVisible());
        QVERIFY(summary->isVisibleTo(page));
    }

    void dismissedEditorSendsNothing()
    {
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        // A copy by value, so that a change the editor made to the state's record would show up in
        // the comparison at the end.
        const RavevidiAccountDataRecord before = *page->state()->_userData;
        page->showPersonalEditor();
        auto *editor = findInWindow<PersonalEditorSheet>();
        // Written straight into the editor's values. Closing the sheet has to drop this draft
        // without touching the profile behind it.
        editor->editor()->values.firstName = u"Changed"_s;
        QVERIFY(VelkaroBottomSheet::close(editor));
        QVERIFY(waitUntil([&] { return !page->state()->_isPersonalEditOpen; }));
        QVERIFY(NavigationVisibility::isVisible());
        QVERIFY(backend->requests("PUT", u"/api/ravevidi/profile"_s).isEmpty());
        QCOMPARE(*page->state()->_userData, before);
        // The next editor starts from the profile again.
        QPointer<PersonalEditorSheet> closed(editor);
        page->showPersonalEditor();
        PersonalEditorSheet *again = nullptr;
        // The closed sheet may still be a child of the window until it is deleted, and findChild
        // could return that one. The loop picks the sheet that is not the closed one. If that is
        // already gone, the QPointer is null and every sheet found counts as new.
        for (PersonalEditorSheet *sheet : window->findChildren<PersonalEditorSheet *>()) {
            if (sheet != closed)
                again = sheet;
        }
        QVERIFY(again);
        QCOMPARE(again->editor()->values.firstName, u"Mara"_s);
    }

    void failedSaveKeepsTheEditor()
    {
        backend->on("PUT", "/api/ravevidi/profile").reply(500, QJsonObject{});
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        page->showPersonalEditor();
        auto *editor = findInWindow<PersonalEditorSheet>();
        // Jumps to the last step, where the main button saves instead of moving on.
        editor->editor()->setStep(2);
        click(editor->mainButton());
        QVERIFY(waitUntil([&] { return !editor->editor()->saveError().isEmpty(); }));
        QVERIFY(page->state()->_isPersonalEditOpen);
        auto *error = editor->findChild<VelkaroText *>(u"editorError"_s);
        QVERIFY(error->isVisibleTo(editor));
        QCOMPARE(error->text(), u"Update failed. Please try again."_s);
        // The failure is reported twice with the same text: inside the sheet, which stays open,
        // and as a banner.
        QVERIFY(waitUntil([] { return bannerText() == u"Update failed. Please try again."_s; }));
    }

    void visibilityPageFollowsTheProfile()
    {
        QJsonObject withPrefs = merchant;
        // The shared merchant lacks this key, so the test adds it to a copy.
        withPrefs.insert(u"supportsVisibilityPrefs"_s, true);
        // The setting arrives as the number 1 and not as a boolean. The switch still has to show
        // it as on.
        withPrefs.insert(u"showPhone"_s, 1);
        backend->on("GET", "/api/users/profile").reply(200, profileReply(withPrefs));
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        page->showPersonalEditor();
        auto *editor = findInWindow<PersonalEditorSheet>();
        QWidget *visibility = editor->stepPage(2);
        QCOMPARE(visibility->findChildren<VelkaroSwitch *>().size(), 5);
        QCOMPARE(visibility->findChild<QWidget *>(u"showPhoneToggle"_s)->findChild<VelkaroSwitch *>()->value(), true);
    }

    void logoSheetActions()
    {
        // Installed before the gallery button is pressed, so that the request reaches the fake,
        // which records the source it was asked for.
        FakeImagePicker *picker = FakeImagePicker::install();
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        click(page->findChild<VelkaroTap *>(u"profileSummaryLogoTap"_s));
        QWidget *sheet = findInWindow<QWidget>(u"logoSheet"_s);
        QVERIFY(sheet);
        // No logo yet: nothing to remove.
        QVERIFY(!sheet->findChild<VelkaroButton *>(u"removeLogo"_s));
        QVERIFY(!NavigationVisibility::isVisible());
        click(sheet->findChild<VelkaroButton *>(u"chooseFromGallery"_s));
        QVERIFY(waitUntil([&] { return !findInWindow<QWidget>(u"logoSheet"_s); }));
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::photoLibrary});
        QVERIFY(NavigationVisibility::isVisible());

        // Puts the picture into the state's map as a data address. It needs no request, which is
        // why showsPicture can be checked below without waiting.
        page->state()->_userData->insert(u"profilePic"_s, u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes().toBase64()));
        page->showProfilePictureSheet();
        sheet = findInWindow<QWidget>(u"logoSheet"_s);
        QVERIFY(sheet->findChild<VelkaroButton *>(u"removeLogo"_s));
        QVERIFY(sheet->findChild<ProfileImageView *>(u"logoPreview"_s)->showsPicture());
    }

    void refusedSessionLeadsToTheSignIn()
    {
        backend->on("GET", "/api/users/profile").reply(401, QJsonObject{});
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"sessionExpiredSheet"_s) != nullptr; }));
        // The stored token is already gone by the time the sheet appears, so the refused one
        // cannot be used again.
        QVERIFY(!fakes.secureStore->secrets.contains(u"auth_token"_s));
        QCOMPARE(page->findChild<QStackedLayout *>()->currentWidget()->objectName(), u"accountError"_s);
        QWidget *sheet = findInWindow<QWidget>(u"sessionExpiredSheet"_s);
        // Esc leaves it open.
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Runs the pending events, so that a sheet wrongly closed by Esc would have had the chance
        // to go before it is looked for.
        QCoreApplication::processEvents();
        QVERIFY(findInWindow<QWidget>(u"sessionExpiredSheet"_s));
        auto *again = sheet->findChild<VelkaroButton *>(u"logInAgain"_s);
        click(again);
        click(again);   // a second press changes nothing
        QVERIFY(waitUntil([&] { return navigator->currentName() == u"/login"_s; }));
        // A depth of 1 means the sign-in replaced the whole stack. There is no route left that
        // leads back to the account page.
        QCOMPARE(navigator->depth(), 1);
    }

    void verificationCardAndCentre_data()
    {
        // Two parts count, the profile and the payment setup, each worth half. The merchant's data
        // fills the first, which gives 1/2 and 50%. One saved card adds the second for 100%. A
        // profile holding only a user name, with no card, gives 0/2 and 0%.
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QJsonArray>("methods");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("score");
        QJsonObject complete = merchant;
        QTest::newRow("profile only") << complete << QJsonArray{} << "1/2 complete" << "50% Verified";
        QTest::newRow("saved card") << complete << QJsonArray{QJsonObject{{"id", 1}, {"type", "card"}}} << "Fully Verified"
                                    << "100% Verified";
        QJsonObject nothing{{"username", "x"}};
        QTest::newRow("nothing") << nothing << QJsonArray{} << "0/2 complete" << "0% Verified";
    }
    void verificationCardAndCentre()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QJsonArray, methods);
        backend->on("GET", "/api/users/profile").reply(200, profileReply(profile));
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", methods}});
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        // The card words the result as a count of parts, while the centre opened below gives the
        // same status as a percentage.
        QTEST(page->findChild<VelkaroText *>(u"verificationPillText"_s)->text(), "pill");
        click(page->findChild<VelkaroCard *>(u"verificationCard"_s));
        QVERIFY(waitUntil([&] { return findInWindow<QWidget>(u"verificationCenter"_s) != nullptr; }));
        QTEST(findInWindow<VelkaroText>(u"verificationScore"_s)->text(), "score");
    }

    void imageWalksItsCandidates()
    {
        const QByteArray picture = pngBytes();
        backend->on("GET", "/img/missing").reply(404);
        // The status and content type claim a picture, but the bytes cannot be decoded. The view
        // has to move on after a failed decode just as it does after a failed request.
        backend->on("GET", "/img/broken").replyRaw(200, "not a picture", "image/png");
        backend->on("GET", "/img/logo.png").replyRaw(200, picture, "image/png");
        const QString base = backend->origin();
        ProfileImageView::Look look;
        ProfileImageView walking({base + u"/img/missing"_s, base + u"/img/broken"_s, base + u"/img/logo.png"_s}, look);
        QVERIFY(walking.isLoading());
        QVERIFY(waitUntil([&] { return walking.showsPicture(); }));
        // Index 0 answers 404, index 1 cannot be decoded and index 2 is shown, so the walk ends at
        // 2.
        QCOMPARE(walking.currentIndex(), 2);

        ProfileImageView failing({base + u"/img/missing"_s, base + u"/img/broken"_s}, look);
        // With no candidate left, the index stays on the last one tried and the loading ends.
        QVERIFY(waitUntil([&] { return failing.currentIndex() == 1 && !failing.isLoading(); }));
        QVERIFY(!failing.showsPicture());

        // A follower's or group's address elsewhere is passed over without a request.
        FakeServer elsewhere;
        // This server would deliver a good picture. Only a skipped address explains both the index
        // of 1 and the empty request list checked below.
        elsewhere.on("GET", "/a.png").replyRaw(200, picture, "image/png");
        ProfileImageView foreign({elsewhere.origin() + u"/a.png"_s, base + u"/img/logo.png"_s}, look);
        QVERIFY(waitUntil([&] { return foreign.showsPicture(); }));
        QCOMPARE(foreign.currentIndex(), 1);
        QVERIFY(elsewhere.requests().isEmpty());

        // An empty list is settled in the constructor: the view neither loads nor shows a picture.
        ProfileImageView empty(QStringList{}, look);
        QVERIFY(!empty.isLoading());
        QVERIFY(!empty.showsPicture());
        // SVG markup and blank references draw the person icon without asking anyone.
        const qsizetype asked = backend->requests().size();
        ProfileImageView svg(u"<svg></svg>"_s, look);
        ProfileImageView blank(u"  "_s, look);
        QVERIFY(!svg.isLoading() && !blank.isLoading());
        QCOMPARE(backend->requests().size(), asked);
    }

    void registeredSheetsOpenByName()
    {
        RavevidiAccountPage *page = openPage();
        QVERIFY(waitUntil([&] { return loaded(page); }));
        // An unknown name is answered with false, so the caller can tell that no sheet was opened.
        QVERIFY(!page->openSheet(u"noSuchSheet"_s));
    }
};

// The test class is declared in this source file with Q_OBJECT, so its generated moc code has to
// be included after it, as the next line does.
QTEST_MAIN(TestAccountPage)
#include "tst_account_page.moc"
