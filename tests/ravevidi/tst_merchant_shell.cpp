// The merchant window's rules: sidebar widths and snapping, the side panel's width, every tab
// and split operation, and the profile load that fills the user card.
#include "config/api_config.h"
#include "modules/ravevidi/records/ravevidi_profile_record.h"
#include "modules/ravevidi/shell/desktop_tab_model.h"
#include "modules/ravevidi/shell/main_navigation_state.h"
#include "shared/navigation/sidebar_model.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QImage>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a three-part, dot-separated token in which only the middle part varies with the payload.
// The first and last parts are constants, so nothing is signed here: a test that uses it depends
// only on what the load reads from the payload.
QString tokenFor(const QJsonObject &payload)
{
    // The payload part uses the URL-safe base64 alphabet without trailing '=' signs, the form such
    // tokens use. Standard base64 could put '+', '/' or '=' into the token.
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    return u"eyJhbGciOiJIUzI1NiJ9."_s
        + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + u".c2ln"_s;
}

// Applies one step of a script to the sidebar: "drag <dx>", "end", "tap".
void applySidebarStep(SidebarModel &model, const QString &step)
{
    // The words are indexed directly, so "drag" must be followed by a number. QFAIL marks the
    // running row as failed but returns from this helper only; the caller's loop still goes on to
    // the next step.
    const QStringList words = step.split(u' ');
    if (words[0] == "drag"_L1)
        model.dragBy(words[1].toDouble());
    else if (words[0] == "end"_L1)
        model.endDrag();
    else if (words[0] == "tap"_L1)
        model.tapHandle();
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}

// Applies one step of a script to the tab model: "add", "select p", "open i", "close i",
// "drop dragged target", "left i", "right i", "exit", "recorded i page", "divider dx width".
void applyTabStep(DesktopTabModel &model, const QString &step)
{
    const QStringList w = step.split(u' ');
    // A missing word reads as an empty string and converts to 0, so a bare "close" would act like
    // "close 0". The divider step indexes its words directly instead and needs both numbers.
    const auto arg = [&w](int i) { return w.value(i).toInt(); };
    if (w[0] == "add"_L1)
        model.addTab();
    else if (w[0] == "select"_L1)
        model.select(arg(1));
    else if (w[0] == "open"_L1)
        model.openTab(arg(1));
    else if (w[0] == "close"_L1)
        model.closeTab(arg(1));
    else if (w[0] == "drop"_L1)
        model.startSplit(arg(1), arg(2));
    else if (w[0] == "left"_L1)
        model.splitWithTabOnLeft(arg(1));
    else if (w[0] == "right"_L1)
        model.splitWithTabOnRight(arg(1));
    else if (w[0] == "exit"_L1)
        model.exitSplit();
    else if (w[0] == "recorded"_L1)
        model.openRecordedTab(arg(1), arg(2));
    else if (w[0] == "divider"_L1)
        model.dragDivider(w[1].toDouble(), w[2].toDouble());
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}

// "tabs=0,2 active=1 split=0/1 selected=0" (split=- when the split view is not shown).
QString describe(const DesktopTabModel &model)
{
    // Tabs are listed by the page they show, while active and split are positions in that list. In
    // "tabs=0,2 active=1" the active tab therefore shows page 2. The selected value is a page
    // again and is stored separately, so a row can pin it even where it differs from the active
    // tab's page.
    QStringList tabs;
    for (int page : model._desktopTabs)
        tabs << QString::number(page);
    // The pane positions are printed only while the split is shown, so values left in the two
    // fields after a split has ended cannot make a row fail. The divider's ratio is left out and
    // has its own test.
    const QString split = model.showsSplit() ? QString::number(model._desktopSplitLeft) + u'/'
            + QString::number(model._desktopSplitRight)
                                             : u"-"_s;
    return u"tabs="_s + tabs.join(u',') + u" active="_s + QString::number(model._activeDesktopTab) + u" split="_s
        + split + u" selected="_s + QString::number(model._selectedIndex);
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// "_data". Since init and cleanup surround every row, rows share no server and no application
// settings and can run in any order.
class TestMerchantShell : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Held by pointer so that each row can get a new server: the recorded requests start empty,
    // which lets tests take the first one as the profile request.
    std::unique_ptr<FakeServer> backend;

    // A window state whose profile load has ended.
    std::unique_ptr<MainNavigationPageState> loadedState()
    {
        // Constructing the state already starts the profile load. Tokens, preferences, settings
        // and server replies must therefore be in place before this helper is called.
        auto state = std::make_unique<MainNavigationPageState>();
        // QVERIFY expands to a plain return on failure, which would not compile in a function that
        // returns a pointer, hence the void lambda. After a timeout the row is marked failed, but
        // the state is still returned and the caller continues.
        [&] { QVERIFY(waitUntil([&] { return state->userDataLoadEnded(); })); }();
        return state;
    }

private slots:
    void init()
    {
        // Order matters below: the server must exist before its origin can be read, and the
        // configuration is reset before the base URL is set, so that the reset cannot undo it.
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
    }
    // Runs after a failed row too. The states held as locals in a test are destroyed by then, so
    // the server outlives them.
    void cleanup() { backend.reset(); }

    // Every row starts from a new model at 260, so "drag -120" ends at 140. The limits are tested
    // in pairs one pixel apart: 140 and 141 for the expanded look, 82 and 83 for collapsed, 109
    // and 110 for snapping when a drag ends.
    void sidebarFollowsTapsAndDrags_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("expandedLook");
        QTest::newRow("start") << QStringList() << 260.0 << false << true;
        QTest::newRow("140 is compact") << QStringList{"drag -120"} << 140.0 << false << false;
        QTest::newRow("141 is expanded") << QStringList{"drag -119"} << 141.0 << false << true;
        QTest::newRow("82 counts as collapsed") << QStringList{"drag -178"} << 82.0 << true << false;
        QTest::newRow("83 does not") << QStringList{"drag -177"} << 83.0 << false << false;
        QTest::newRow("ending at 109 snaps shut") << QStringList{"drag -151", "end"} << 72.0 << true << false;
        QTest::newRow("ending at 110 stays") << QStringList{"drag -150", "end"} << 110.0 << false << false;
        QTest::newRow("never below 72") << QStringList{"drag -5000"} << 72.0 << true << false;
        QTest::newRow("never above 360") << QStringList{"drag 5000"} << 360.0 << false << true;
        // The drag makes the width 300, and the tap remembers it before collapsing to 72. The next
        // row taps once more to get that 300 back.
        QTest::newRow("tap at 300 collapses") << QStringList{"drag 40", "tap"} << 72.0 << true << false;
        QTest::newRow("second tap restores 300") << QStringList{"drag 40", "tap", "tap"} << 300.0 << false << true;
        // 260 - 180 gives 80, which already counts as collapsed without an "end" step, so the tap
        // opens the sidebar. No earlier tap has remembered a width, so it returns to the initial
        // 260.
        QTest::newRow("tap after a drag shut restores 260") << QStringList{"drag -180", "tap"} << 260.0 << false << true;
        // The width goes 300, 72, 300, then 80 by dragging and 72 by snapping. The last tap
        // returns to 300, which shows that dragging shut does not replace the width remembered by
        // a tap.
        QTest::newRow("tap after a drag restores the last tap's width")
            << QStringList{"drag 40", "tap", "tap", "drag -220", "end", "tap"} << 300.0 << false << true;
        // The drag counts from the collapsed width: 72 + 100 = 172, which is above 140 and so has
        // the expanded look.
        QTest::newRow("drag from collapsed opens") << QStringList{"tap", "drag 100"} << 172.0 << false << true;
    }
    void sidebarFollowsTapsAndDrags()
    {
        QFETCH(QStringList, steps);
        SidebarModel model;
        for (const QString &step : steps)
            applySidebarStep(model, step);
        // QTEST compares with the row's column of that name and needs the same type on both sides.
        // Doubles are compared with Qt's fuzzy comparison, so rounding in the drag sums does not
        // fail a row.
        QTEST(model._sidebarWidth, "width");
        QTEST(model._isSidebarCollapsed, "collapsed");
        QTEST(model.isExpandedLook(), "expandedLook");
    }

    // The panel takes 40 percent of the window, kept between 520 and 680. A window of 1500 gives
    // 600; 2560 would give 1024 and is cut to 680; 1200 would give 480 and is raised to 520.
    void sidePanelWidthFollowsTheWindow_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("panel");
        QTest::newRow("minimum window") << 1400.0 << 560.0;
        QTest::newRow("1500") << 1500.0 << 600.0;
        QTest::newRow("1700") << 1700.0 << 680.0;
        QTest::newRow("wider") << 2560.0 << 680.0;
        QTest::newRow("below 1300") << 1200.0 << 520.0;
    }
    void sidePanelWidthFollowsTheWindow()
    {
        QFETCH(double, window);
        QTEST(desktopRightPanelWidth(window), "panel");
    }

    // The whole description is compared, so each row also pins the fields its steps should leave
    // alone. A new tab copies the selected page, which is why scripts use "add" followed by
    // "select" to build a list of different pages.
    void tabOperations_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << QStringList() << "tabs=0 active=0 split=- selected=0";
        QTest::newRow("sidebar writes into the active tab") << QStringList{"select 2"}
                                                            << "tabs=2 active=0 split=- selected=2";
        QTest::newRow("sidebar clamps") << QStringList{"select 9"} << "tabs=4 active=0 split=- selected=4";
        QTest::newRow("plus adds the selected page") << QStringList{"select 2", "add"}
                                                     << "tabs=2,2 active=1 split=- selected=2";
        QTest::newRow("last tab cannot close") << QStringList{"close 0"} << "tabs=0 active=0 split=- selected=0";
        QTest::newRow("open a tab") << QStringList{"add", "select 1", "open 0"} << "tabs=0,1 active=0 split=- selected=0";
        // The steps build pages 0,1,2 with position 2 active. Removing position 0 moves everything
        // down by one, so the active position becomes 1 and still shows page 2.
        QTest::newRow("closing before the active keeps it")
            << QStringList{"add", "select 1", "add", "select 2", "close 0"} << "tabs=1,2 active=1 split=- selected=2";
        QTest::newRow("closing the active last activates the one before")
            << QStringList{"add", "select 1", "add", "select 2", "close 2"} << "tabs=0,1 active=1 split=- selected=1";
        // With pages 0,1,2 and position 1 active, closing it moves page 2 into position 1. The
        // active position keeps its number, and the selected page follows to 2.
        QTest::newRow("closing the active takes its successor")
            << QStringList{"add", "select 1", "add", "select 2", "open 1", "close 1"}
            << "tabs=0,2 active=1 split=- selected=2";
        // The step names the dragged tab first and the target second: tab 1 lands on tab 0, giving
        // 0 on the left and 1 on the right. The active position moves to the dragged tab while the
        // selected page stays 0.
        QTest::newRow("drop: target left, dragged right and active")
            << QStringList{"add", "select 2", "open 0", "drop 1 0"} << "tabs=0,2 active=1 split=0/1 selected=0";
        // Target and dragged are both tab 1, which cannot fill two panes. Tab 1 stays on the left
        // as the target and tab 0 takes the right pane and becomes active.
        QTest::newRow("drop onto itself takes the first other tab")
            << QStringList{"add", "select 2", "drop 1 1"} << "tabs=0,2 active=0 split=1/0 selected=2";
        QTest::newRow("drop with one tab does nothing") << QStringList{"drop 0 0"} << "tabs=0 active=0 split=- selected=0";
        // The drop gives panes 1/2 out of three tabs. Closing tab 0 lowers both pane positions and
        // the active one, so the panes still show pages 1 and 2.
        QTest::newRow("closing a tab before the split shifts it")
            << QStringList{"add", "select 1", "add", "select 2", "drop 2 1", "close 0"}
            << "tabs=1,2 active=1 split=0/1 selected=2";
        QTest::newRow("closing a split tab ends the split")
            << QStringList{"add", "select 1", "add", "select 2", "drop 2 1", "close 1"}
            << "tabs=0,2 active=1 split=- selected=2";
        // The named tab goes to the named side and the other tab fills the remaining pane. Unlike
        // a drop, this leaves the active position unchanged, here 1 in the left pane.
        QTest::newRow("split left keeps the active tab")
            << QStringList{"add", "select 3", "left 1"} << "tabs=0,3 active=1 split=1/0 selected=3";
        QTest::newRow("split right") << QStringList{"add", "select 3", "right 1"} << "tabs=0,3 active=1 split=0/1 selected=3";
        QTest::newRow("split with one tab does nothing") << QStringList{"left 0", "right 0"}
                                                        << "tabs=0 active=0 split=- selected=0";
        QTest::newRow("split of two tabs of one page") << QStringList{"add", "left 0"} << "tabs=0,0 active=1 split=0/1 selected=0";
        QTest::newRow("exit split") << QStringList{"add", "left 0", "exit"} << "tabs=0,0 active=1 split=- selected=0";
        QTest::newRow("a new split replaces the old")
            << QStringList{"add", "add", "left 0", "right 2"} << "tabs=0,0,0 active=2 split=0/2 selected=0";
        // The added tab becomes active at position 2, outside both panes, and the split is still
        // shown as 0/1. The active tab therefore need not be one of the panes.
        QTest::newRow("plus during the split keeps the panes")
            << QStringList{"add", "select 2", "left 0", "add"} << "tabs=0,2,2 active=2 split=0/1 selected=2";
        // A recorded open gives a tab position and the page. Here position 0 still exists and
        // shows page 0, so it is activated. In the next row the closed tab leaves one entry,
        // position 1 is out of range and nothing changes.
        QTest::newRow("recorded open") << QStringList{"add", "select 3", "recorded 0 0"}
                                       << "tabs=0,3 active=0 split=- selected=0";
        QTest::newRow("recorded open of a closed tab does nothing")
            << QStringList{"add", "select 3", "close 0", "recorded 1 0"} << "tabs=3 active=0 split=- selected=3";
        // The drop leaves tab 1 active in the right pane, so selecting page 4 overwrites that
        // tab's page and keeps the split at 0/1.
        QTest::newRow("sidebar during the split changes the active pane")
            << QStringList{"add", "select 2", "open 0", "drop 1 0", "select 4"} << "tabs=0,4 active=1 split=0/1 selected=4";
    }
    void tabOperations()
    {
        QFETCH(QStringList, steps);
        DesktopTabModel model;
        for (const QString &step : steps)
            applyTabStep(model, step);
        QTEST(describe(model), "expected");
    }

    // A divider step gives the movement and the full width, and the ratio starts at a half: 0.5 +
    // 100/1000 = 0.6. The ratio stays between 0.25 and 0.75; the second drag of "far left" checks
    // that it also holds when already at the limit.
    void splitDividerStopsAtAQuarter_data()
    {
        QTest::addColumn<QStringList>("drags");
        QTest::addColumn<double>("ratio");
        QTest::newRow("step is a share of the whole width") << QStringList{"divider 100 1000"} << 0.6;
        QTest::newRow("far right") << QStringList{"divider 5000 1000"} << 0.75;
        QTest::newRow("far left") << QStringList{"divider -5000 1000", "divider -10 1000"} << 0.25;
        QTest::newRow("a new split restarts at a half") << QStringList{"divider 200 1000", "left 0"} << 0.5;
    }
    void splitDividerStopsAtAQuarter()
    {
        QFETCH(QStringList, drags);
        DesktopTabModel model;
        // A split needs a second tab; with only one, the call below would do nothing.
        model.addTab();
        model.splitWithTabOnLeft(0);
        for (const QString &step : drags)
            applyTabStep(model, step);
        QFETCH(double, ratio);
        // The ratio is a sum of fractions, so exact equality would be too strict. The fuzzy
        // comparison is relative and unsuited to values near zero, which the lower limit of 0.25
        // rules out.
        QVERIFY2(qFuzzyCompare(model._desktopSplitRatio, ratio), qPrintable(QString::number(model._desktopSplitRatio)));
    }

    void profileRecordReadsItsKeys()
    {
        // The keys differ in how they treat odd values: a number becomes text for userName, empty
        // text counts as absent for ravevidiName, and the number 1 counts as true for isRavevidi.
        const auto record = RavevidiProfileRecord::fromJson(QJsonObject{
            {"userName", 42}, {"ravevidiName", ""}, {"profilePic", "/a.png"}, {"isRavevidi", 1}, {"firstName", "Mara"}});
        QCOMPARE(record.userName, u"42"_s);
        QVERIFY(!record.ravevidiName);   // empty text: the fallback
        QCOMPARE(record.profilePic, u"/a.png"_s);
        QVERIFY(record.isRavevidi);
        QCOMPARE(record.firstName, u"Mara"_s);
        // The number 7 leaves ravevidiName without a value, although userName accepts a number. A
        // JSON null counts as absent, like a missing key.
        const auto empty = RavevidiProfileRecord::fromJson(QJsonObject{{"userName", QJsonValue::Null}, {"ravevidiName", 7}});
        QVERIFY(!empty.userName);
        QVERIFY(!empty.ravevidiName);
        QVERIFY(!empty.isRavevidi);
        QVERIFY(empty.profilePic.isEmpty());
    }

    // BASE stands for the server's origin. Qt Test calls this function before init has created the
    // row's server, so the real origin can only be filled in by the test itself.
    void imageUrls_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("absolute") << "https://cdn.example/a.png" << "https://cdn.example/a.png";
        QTest::newRow("path without slash") << "uploads/a.png" << "BASEuploads/a.png";
        QTest::newRow("path") << "/uploads/a.png" << "BASE/uploads/a.png";
        QTest::newRow("development host") << "http://localhost:3006/uploads/a.png" << "http://127.0.0.1:3006/uploads/a.png";
    }
    void imageUrls()
    {
        QFETCH(QString, reference);
        QFETCH(QString, url);
        QCOMPARE(MainNavigationPageState::_getImageUrl(reference), url.replace(u"BASE"_s, backend->origin()));
    }

    void profileLoadUsesTheTokensName()
    {
        // The '&' is there to test the encoding: put into the query as it is, "mara&co" would end
        // the value at "mara" and begin a second item.
        const QString token = tokenFor({{"username", "mara&co"}, {"userId", 1}});
        fakes.secureStore->secrets.insert(u"auth_token"_s, token);
        backend->on("GET", "/api/ravevidi/profile")
            .reply(200, QJsonObject{{"userName", "mara&co"}, {"ravevidiName", "Demo Bakery"}, {"phone", "+49 30 555"}});

        // The capture must exist before the state is built, because the load starts in the
        // constructor and its first messages would otherwise be missed.
        ConsoleCapture console;
        auto state = loadedState();
        const FakeRequest request = backend->requests().first();
        QCOMPARE(request.path, u"/api/ravevidi/profile"_s);
        // Encoded: the name cannot add a query item of its own.
        QCOMPARE(request.query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{u"username"_s, u"mara&co"_s}}));
        QCOMPARE(request.header("Authorization"), "Bearer " + token.toLatin1());
        QCOMPARE(request.header("Content-Type"), "application/json");
        // The test never stores this preference, so the value shows that the load saves the name
        // it found in the token.
        QCOMPARE(fakes.preferences->string(u"username"_s), u"mara&co"_s);
        QVERIFY(state->_userData);
        QCOMPARE(state->userCardHandle(), u"@mara&co"_s);
        QCOMPARE(state->userCardBusinessName(), u"Demo Bakery"_s);
        QVERIFY(!console.all().contains(token));
        QVERIFY(!console.all().contains(u"+49 30 555"_s));   // the profile's data is never printed
    }

    // The sources are tried in order: token, preference, settings name, settings id. Spaces around
    // a name are trimmed, but a name with a space inside is skipped, so "a b" and "Ana Lopez" both
    // give way to the id 7.
    void profileLoadFallsBackThroughTheNameChain_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("settingsName");
        QTest::addColumn<QString>("settingsId");
        QTest::addColumn<QString>("sent");
        QTest::newRow("preference") << "  ana  " << "Ana Lopez" << "7" << "ana";
        QTest::newRow("settings name") << "" << "ana_l" << "7" << "ana_l";
        QTest::newRow("name with a space skipped") << "a b" << "Ana Lopez" << "7" << "7";
        QTest::newRow("nothing usable") << "" << "" << "" << "";
    }
    void profileLoadFallsBackThroughTheNameChain()
    {
        QFETCH(QString, preference);
        QFETCH(QString, settingsName);
        QFETCH(QString, settingsId);
        QFETCH(QString, sent);
        // A token whose payload names nobody.
        fakes.secureStore->secrets.insert(u"auth_token"_s, tokenFor({{"userId", 7}}));
        // An empty column means the value is not set at all, which keeps the stores as init left
        // them instead of storing empty text.
        if (!preference.isEmpty())
            fakes.preferences->setString(u"username"_s, preference);
        if (!settingsName.isEmpty())
            AppSettings::instance().userName = settingsName;
        if (!settingsId.isEmpty())
            AppSettings::instance().userId = settingsId;
        backend->on("GET", "/api/ravevidi/profile").reply(200, QJsonObject{});

        ConsoleCapture console;
        auto state = loadedState();
        // With no usable name the load ends without contacting the server. This case has to return
        // early, because the last line takes the first request of a list that would be empty.
        if (sent.isEmpty()) {
            QVERIFY(backend->requests().isEmpty());
            QVERIFY(console.all().contains(u"No username available"_s));
            return;
        }
        QCOMPARE(backend->requests().first().query.queryItemValue(u"username"_s), sent);
    }

    // Each reply fails at a different stage: the status, the JSON syntax, or the type of the
    // top-level value. The 500 body carries a marker text so that the test can check that error
    // bodies are not printed.
    void profileFailuresKeepTheFallbacks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"secret":"do-not-print"})");
        QTest::newRow("not found") << 404 << QByteArray("{}");
        QTest::newRow("malformed") << 200 << QByteArray("{\"userName\":");
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]");
    }
    void profileFailuresKeepTheFallbacks()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Without a name the load would end before sending anything, and the failing reply would
        // never be exercised.
        fakes.preferences->setString(u"username"_s, u"ana"_s);
        backend->on("GET", "/api/ravevidi/profile").replyRaw(status, body);
        ConsoleCapture console;
        auto state = loadedState();
        QVERIFY(!state->_userData);
        QCOMPARE(state->userCardHandle(), u"@Ravevidi"_s);
        QCOMPARE(state->avatarInitial(), u"B"_s);
        QVERIFY(!backend->requests().first().hasHeader("Authorization"));   // no token stored
        QVERIFY(!console.all().contains(u"do-not-print"_s));
    }

    // The settings name is a QVariant so that a row can tell "not set" from "set but empty". The
    // handle makes that difference, giving "@Ravevidi" or "@", while the initial falls back to "B"
    // in both cases.
    void userCardFallbacks_data()
    {
        QTest::addColumn<QJsonValue>("profile");   // undefined: no profile loaded
        QTest::addColumn<QVariant>("settingsName");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("initial");
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("nothing") << none << QVariant() << "@Ravevidi" << "Ravevidi" << "B";
        QTest::newRow("empty settings name") << none << QVariant(u""_s) << "@" << "Ravevidi" << "B";
        QTest::newRow("settings name") << none << QVariant(u"mara"_s) << "@mara" << "Ravevidi" << "M";
        // The profile replaces the handle and the business name, but the initial still comes from
        // the settings name: "M" for mara, not "D" for demo.
        QTest::newRow("profile") << QJsonValue(QJsonObject{{"userName", "demo"}, {"ravevidiName", "Bakery"}})
                                 << QVariant(u"mara"_s) << "@demo" << "Bakery" << "M";
        // An empty userName in the profile still counts as present, so the handle is a bare "@"
        // and does not fall back to mara.
        QTest::newRow("profile with empty name") << QJsonValue(QJsonObject{{"userName", ""}}) << QVariant(u"mara"_s)
                                                 << "@" << "Ravevidi" << "M";
    }
    void userCardFallbacks()
    {
        QFETCH(QJsonValue, profile);
        QFETCH(QVariant, settingsName);
        if (settingsName.isValid())
            AppSettings::instance().userName = settingsName.toString();
        // Built directly instead of through loadedState, so that the profile can be set and the
        // three values checked before the event loop runs and a reply could change them.
        MainNavigationPageState state;
        if (profile.isObject())
            state._userData = RavevidiProfileRecord::fromJson(profile.toObject());
        QTEST(state.userCardHandle(), "handle");
        QTEST(state.userCardBusinessName(), "business");
        QTEST(state.avatarInitial(), "initial");
        // A name in the settings sends the profile request: its load ends before the row does,
        // or the suspended load outlives the test and the leak check reports it at exit.
        QTRY_VERIFY(state.userDataLoadEnded());
    }

    // An avatar can arrive inside the profile as a data URI or be fetched from the server by its
    // path. Every form that gives no readable picture must leave the image null.
    void avatarForms_data()
    {
        QTest::addColumn<QString>("profilePic");
        QTest::addColumn<bool>("drawn");
        const QString png = QString::fromLatin1(pngBytes().toBase64());
        QTest::newRow("data URI") << u"data:image/png;base64,"_s + png << true;
        QTest::newRow("data URI with bad base64") << u"data:image/png;base64,@@@"_s << false;
        QTest::newRow("svg") << u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s << false;
        QTest::newRow("backend path") << u"/uploads/me.png"_s << true;
        QTest::newRow("backend path that is no image") << u"/uploads/broken.png"_s << false;
        QTest::newRow("missing on the backend") << u"/uploads/none.png"_s << false;
    }
    void avatarForms()
    {
        QFETCH(QString, profilePic);
        fakes.preferences->setString(u"username"_s, u"ana"_s);
        backend->on("GET", "/api/ravevidi/profile").reply(200, QJsonObject{{"profilePic", profilePic}});
        backend->on("GET", "/uploads/me.png").replyRaw(200, pngBytes(), "image/png");
        // The content type claims a PNG although the bytes are none, so the row depends on
        // decoding and not on the header. No reply is registered for none.png.
        backend->on("GET", "/uploads/broken.png").replyRaw(200, "not an image", "image/png");
        auto state = loadedState();
        QFETCH(bool, drawn);
        // Checked without further waiting: the load counts as ended only after the avatar has been
        // handled too.
        QCOMPARE(!state->avatarImage.isNull(), drawn);
    }

    void avatarComesOnlyFromTheBackendAtTheSizeItIsDrawn()
    {
        // A second server has an origin of its own, which makes its picture address foreign to the
        // configured backend.
        FakeServer elsewhere;
        elsewhere.on("GET", "/me.png").replyRaw(200, pngBytes(), "image/png");
        fakes.preferences->setString(u"username"_s, u"ana"_s);
        backend->on("GET", "/api/ravevidi/profile").reply(200, QJsonObject{{"profilePic", elsewhere.origin() + u"/me.png"_s}});
        QVERIFY(loadedState()->avatarImage.isNull());
        // It is not enough that the picture is missing: the foreign server must not have been
        // contacted at all.
        QVERIFY(elsewhere.requests().isEmpty());

        // The sidebar draws it 34 px wide: a large picture is not kept at its own size.
        backend->on("GET", "/api/ravevidi/profile").reply(200, QJsonObject{{"profilePic", "/uploads/large.png"}});
        backend->on("GET", "/uploads/large.png").replyRaw(200, pngBytes(400), "image/png");
        const QSize drawn = loadedState()->avatarImage.size();
        QVERIFY(drawn.isValid());
        // A range leaves room for a picture kept somewhat larger than drawn. A null image has
        // width 0, so the lower bound also fails the test when nothing was loaded.
        QVERIFY(drawn.width() < 400 && drawn.width() >= 34);
    }

    void windowGoneBeforeTheReplyDropsIt()
    {
        fakes.preferences->setString(u"username"_s, u"ana"_s);
        // The delay keeps the reply outstanding long enough for the state to be destroyed between
        // the request and its answer.
        backend->on("GET", "/api/ravevidi/profile").delay(std::chrono::milliseconds(50)).reply(200, QJsonObject{});
        auto state = std::make_unique<MainNavigationPageState>();
        // Waits until the request has reached the server. Destroying the state earlier would test
        // a load that had sent nothing yet.
        QVERIFY(backend->waitForRequests(1));
        state.reset();
        // The wait is twice the reply's delay and runs the event loop, so the late reply is really
        // delivered. There is no check afterwards: the test passes if nothing crashes.
        QTest::qWait(100);   // the reply arrives for nobody; ASan reports any touch of the state
    }
};

// The test class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be
// included below, where the class is fully known.
QTEST_MAIN(TestMerchantShell)
#include "tst_merchant_shell.moc"
