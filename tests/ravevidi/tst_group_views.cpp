// The business group and the community on the account page, as the merchant sees them: the
// group section by role, the settings and members sheets, leaving, deleting and handing over
// the group from its sheets, joining and creating (with the leave-first question and the new
// group's code), and the followers with the removal of one by swiping its row.
#include "config/api_config.h"
#include "modules/ravevidi/account/account_formats.h"
#include "modules/ravevidi/account/account_page_loaders.h"
#include "modules/ravevidi/account/group_actions.h"
#include "modules/ravevidi/account/group_sheets.h"
#include "modules/ravevidi/account/group_views.h"
#include "shared/widgets/profile_image_view.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The role is written as a server might send it, with blanks and a capital. The page has to
// normalise " Owner " to admin before it shows the badge or the admin's rows.
const QJsonObject adminGroup{{"id", 31}, {"name", "Spree Valley Bakers"}, {"code", "48213579"}, {"role", " Owner "},
                             {"memberCount", 5}, {"description", "Bakeries along the Spree"},
                             {"createdAt", "2023-09-14T10:00:00.000Z"}};
// Each odd value here drives a check: one member for the singular, a creation time that does not
// parse, and no description, so that the settings sheet leaves that row out.
const QJsonObject memberGroup{{"id", 32}, {"name", "Kreuzberg Market Traders"}, {"code", "30581246"}, {"role", "member"},
                              {"memberCount", 1}, {"createdAt", "not a date"}};

// The merchant (user id 1, "demo-merchant") and four others, one of them an operator.
const QJsonArray fiveMembers{
    QJsonObject{{"userId", 1}, {"username", "demo-merchant"}, {"role", "owner"}},
    QJsonObject{{"userId", 3}, {"username", "@stella"}, {"role", "Operator"}},
    QJsonObject{{"userId", 5}, {"username", "bruno"}, {"firstname", "Bruno"}},
    QJsonObject{{"userId", 901}, {"username", "ofen.otto"}, {"email", " otto@ofen.test "}},
    QJsonObject{{"userId", 902}, {"name", "Lena's Bakes"}},
};

// Being in no group is sent as an explicit null under currentGroup, with success still true; the
// key itself is always there.
QJsonObject currentReply(const std::optional<QJsonObject> &group)
{
    return {{"success", true}, {"currentGroup", group ? QJsonValue(*group) : QJsonValue()}};
}

// Sends a real mouse click to the middle of the widget. On null, QVERIFY records the failure and
// returns from this helper alone, so the calling test carries on with its next line.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Empty when no banner is up or the current one is of another type, so it can be polled until the
// expected text appears.
QString bannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

// The text of the first view with that name. An absent root or view reads as empty, so an expected
// empty text does not prove that the view exists.
QString textOf(const QWidget *root, const QString &name)
{
    const auto *view = root ? root->findChild<VelkaroText *>(name) : nullptr;
    return view ? view->text() : QString();
}

// Texts come in the order in which findChildren walks the tree, which the tests compare with the
// order on screen. A null name matches every text view below the root.
QStringList textsOf(const QWidget *root, const QString &name)
{
    QStringList texts;
    for (const VelkaroText *view : root->findChildren<VelkaroText *>(name))
        texts << view->text();
    return texts;
}

// Moves in steps of about 10 pixels with pauses, since a swipe is recognised from movement and not
// from a single jump. For dx = -140 there are 14 moves, each 10 pixels further left.
void drag(QWidget *widget, int dx)
{
    const QPoint from = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // At least one step, so a drag shorter than 10 pixels does not divide by zero below.
    const int steps = qMax(1, qAbs(dx) / 10);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, from + QPoint(dx * i / steps, 0), 10);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + QPoint(dx, 0), 10);
}

// The named field is a wrapper, and the editor is searched for inside it: a single-line one first,
// otherwise a multi-line one. The text replaces what was there and no key events are sent.
void typeInto(QWidget *field, const QString &text)
{
    QVERIFY(field);
    if (auto *line = field->findChild<QLineEdit *>())
        line->setText(text);
    else
        field->findChild<QPlainTextEdit *>()->setPlainText(text);
}

} // namespace

// init() builds a fresh server and fresh fakes before each test row, openPage() then builds the
// window, and cleanup() takes both down. A test sets its own answers between these, or replaces
// them while the page is open.
class TestGroupViews : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Not owned here. It is set anew by install() in init(), and tests queue their pictures on it.
    FakeImagePicker *picker = nullptr;
    // Has to outlive the window, whose page may still have requests under way. It is declared
    // before the window so that destruction follows the same order as cleanup().
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    // Belongs to the route it was pushed with and goes when the window goes, so cleanup() only
    // clears the pointer.
    RavevidiAccountPage *page = nullptr;

    // The page with the group and follower loaders only, in `group` (none: in no group).
    void openPage(const std::optional<QJsonObject> &group)
    {
        // Must be set before the page is built, because the page asks for the current group as it
        // opens.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(group));
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        // Any named route becomes a plain label with that name, so that navigating away from the
        // page needs none of the app's other pages.
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            return std::make_unique<PageRoute>(new QLabel(settings.name), settings);
        });
        // Picks two of the registered loaders and leaves the others out, so the page sends no
        // requests that these tests would have to answer.
        QList<AccountLoader> loaders;
        for (const AccountLoader &loader : registeredAccountLoaders()) {
            if (loader.name == u"currentGroup"_s || loader.name == u"followers"_s)
                loaders << loader;
        }
        page = new RavevidiAccountPage(new RavevidiAccountPageState(loaders, nullptr));
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
        window->show();
        // Waits for the user data, the group section, the group state and the request together.
        // With no group expected, the state can already match before anything was loaded, so the
        // request count is what shows that the loader has run.
        QVERIFY(waitUntil([&] {
            return page->state()->_userData && page->section(AccountSection::groupOverview)
                && page->state()->_currentGroup.has_value() == group.has_value()
                && backend->requests("GET", u"/ravevidi_groups/current"_s).size() >= 1;
        }));
        // The entrance has to be finished before a test clicks, so that the widgets are no longer
        // moving into place.
        QVERIFY(waitUntil([&] { return page->entranceValue() == 1.0; }));
        // Drops the requests of the opening itself. Tests can then count only their own, or demand
        // that there are none at all.
        backend->clearRequests();
    }

    // Looked up at each use, so no test holds on to a section across a reload of the group.
    QWidget *section() const { return page->section(AccountSection::groupOverview); }

    // Searches the whole window and not just the page, because the sheets are found under it too.
    // Gives null before openPage() has run.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return window ? window->findChild<T *>(name) : nullptr;
    }
    // A sheet counts as open for as long as a widget of its name exists in the window, including
    // the time it takes to close. Waiting for it to go therefore means waiting for its deletion.
    bool sheetOpen(const QString &name) const { return find(name) != nullptr; }
    // The name goes into the failure message, since the line number would be that of this helper
    // and not of the test.
    void waitForSheet(const QString &name) const { QVERIFY2(waitUntil([&] { return sheetOpen(name); }), qPrintable(name)); }
    void waitGone(const QString &name) const { QVERIFY2(waitUntil([&] { return !sheetOpen(name); }), qPrintable(name)); }

    // The manage card exists only while the merchant is in a group, so the page must have been
    // opened with one.
    void openSettings()
    {
        click(section()->findChild<QWidget *>(u"manageCard"_s));
        waitForSheet(u"groupSettingsSheet"_s);
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        picker = FakeImagePicker::install();
        // The settings are a singleton shared by all tests, so they are reset before the values
        // below are set. One test clears the user id, and that must not carry over.
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        // The text "1" has to match the numeric user id 1 of the first member, which is how the
        // merchant's own row is recognised.
        AppSettings::instance().userId = u"1"_s;
        fakes.clock->scale = 1.0;
        backend = std::make_unique<FakeServer>();
        // The base URL can only be set once the server exists, because its origin is not known
        // before.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token reappears in the checks as "Bearer tok-123" in the Authorization header.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-123"_s);
        // This user name is the merchant's second identity: when the session has no user id, it
        // alone finds the merchant's row.
        backend->on("GET", "/api/users/profile")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"username", "demo-merchant"}, {"firstname", "Mara"}}}});
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, QJsonObject{{"success", true}, {"methods", QJsonArray{}}});
        // Default answers for what most tests do not care about. A test that needs something else
        // registers the same route again, and the later answer then applies.
        backend->on("GET", "/api/ravevidi/followers").reply(200, QJsonObject{{"success", true}, {"followers", QJsonArray{}}});
        backend->on("GET", "/ravevidi_groups/:id/members").reply(200, QJsonObject{{"success", true}, {"members", fiveMembers}});
        // Sheets hide the navigation while they are open, so it is shown again here in case an
        // earlier test ended with a sheet still up.
        NavigationVisibility::show();
    }
    void cleanup()
    {
        // The window goes first, while the server is still there for requests under way. The page
        // pointer is cleared right after, as its page was deleted with the window.
        window.reset();
        page = nullptr;
        QCoreApplication::processEvents();
        // processEvents() does not carry out pending deleteLater() calls at this level, so they
        // are sent explicitly. Otherwise objects of this test could live on into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    // --- the group section ---

    void sectionByRole_data()
    {
        // A JSON value and not an object, so that null can stand for "in no group" in the same
        // column.
        QTest::addColumn<QJsonValue>("group");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("badge");      // empty: the create button instead
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("cards");
        QTest::newRow("no group") << QJsonValue() << u"No Group"_s << u"Join or create a group to connect with others"_s
                                  << QString() << QString() << QStringList{u"JOIN"_s, u"EXPLORE"_s};
        QTest::newRow("owner with blanks") << QJsonValue(adminGroup) << u"Spree Valley Bakers"_s
                                           << u"Group Admin • Code: 48213579"_s << u"ADMIN"_s << u"5 members"_s
                                           << QStringList{u"MEMBERS"_s, u"MANAGE"_s};
        // The pill has one wording for all counts, "1 members" included, while the settings sheet
        // has a singular of its own.
        QTest::newRow("one member") << QJsonValue(memberGroup) << u"Kreuzberg Market Traders"_s
                                    << u"Group Member • Code: 30581246"_s << u"MEMBER"_s << u"1 members"_s
                                    << QStringList{u"MEMBERS"_s, u"MANAGE"_s};
        // Without a code the label "Code: " stays with nothing after it, and an absent member
        // count reads as 0.
        QTest::newRow("operator in capitals, no count") << QJsonValue(QJsonObject{{"id", 7}, {"name", "Ops"}, {"role", "OPERATOR"}})
                                                        << u"Ops"_s << u"Group Operator • Code: "_s << u"OPERATOR"_s
                                                        << u"0 members"_s << QStringList{u"MEMBERS"_s, u"MANAGE"_s};
        // The number 42 is no known role and reads as member. An absent name leaves the title
        // empty and is not replaced by a placeholder.
        QTest::newRow("no name, unknown role") << QJsonValue(QJsonObject{{"id", 8}, {"role", 42}}) << QString()
                                               << u"Group Member • Code: "_s << u"MEMBER"_s << u"0 members"_s
                                               << QStringList{u"MEMBERS"_s, u"MANAGE"_s};
    }
    void sectionByRole()
    {
        QFETCH(QJsonValue, group);
        QFETCH(QString, badge);
        openPage(group.isObject() ? std::optional<QJsonObject>(group.toObject()) : std::nullopt);
        QTEST(textOf(section(), u"groupTitle"_s), "title");
        QTEST(textOf(section(), u"groupSubtitle"_s), "subtitle");
        QWidget *badgeView = section()->findChild<QWidget *>(u"groupRoleBadge"_s);
        // An absent badge and an expected empty text compare as equal, which is how the row
        // without a group passes.
        QCOMPARE(badgeView ? textOf(badgeView, u"pillText"_s) : QString(), badge);
        // Creating and settings exclude each other: the first button belongs to a merchant in no
        // group, the second to one in a group, whatever the role.
        QCOMPARE(section()->findChild<VelkaroButton *>(u"createGroupButton"_s) != nullptr, badge.isEmpty());
        QCOMPARE(section()->findChild<VelkaroButton *>(u"groupSettingsButton"_s) != nullptr, !badge.isEmpty());
        QWidget *count = section()->findChild<QWidget *>(u"groupMemberCount"_s);
        QTEST(count ? textOf(count, u"pillText"_s) : QString(), "count");
        QTEST(textsOf(section(), u"actionTitle"_s), "cards");
        // A nameless group, and no group at all, show the initial tile with "G".
        if (textOf(section(), u"groupTitle"_s).isEmpty() || badge.isEmpty())
            QVERIFY(!section()->findChild<ProfileImageView *>());
    }

    // The initial is the first letter after trimming, in upper case, with "G" when nothing is
    // left.
    void avatars_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("initial");
        QTest::newRow("blank") << u"   "_s << u"G"_s;
        QTest::newRow("lower case") << u" bakers"_s << u"B"_s;
        QTest::newRow("empty") << QString() << u"G"_s;
        // Upper case has to work beyond ASCII: "ö" becomes "Ö".
        QTest::newRow("umlaut") << u"ökomarkt"_s << u"Ö"_s;
    }
    void avatars()
    {
        QFETCH(QString, label);
        QTEST(GroupViews::avatarInitial(label), "initial");
        // Markup is never drawn: the tile stands in; a picture reference gets the image view.
        std::unique_ptr<QWidget> svg(GroupViews::avatar(u"  <svg viewBox='0 0 1 1'/>"_s, label, 56, false));
        // The two blanks before "<svg" make sure that markup is recognised after leading spaces as
        // well.
        QVERIFY(!qobject_cast<ProfileImageView *>(svg.get()));
        QCOMPARE(svg->width(), 56);
        // Held in a unique_ptr because the widget has no parent that would delete it.
        std::unique_ptr<QWidget> picture(GroupViews::avatar(u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes().toBase64()),
                                                            label, 44, true));
        // Getting the image view is not enough: the data URL must also have been decoded into a
        // picture.
        QVERIFY(qobject_cast<ProfileImageView *>(picture.get())->showsPicture());
    }

    // --- settings and members ---

    void settingsByRole_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("codeLine");
        // The admin is offered the picture, the handover and the deletion, but not leaving. The
        // description row appears because this group has a description.
        QTest::newRow("admin") << adminGroup
                               << QStringList{u"groupDescription"_s, u"groupCreated"_s, u"viewAllMembers"_s,
                                              u"updateGroupImage"_s, u"transferOwnership"_s, u"deleteGroup"_s}
                               << u"Code: 48213579 • 5 Members"_s;
        // An ordinary member can only look and leave. The code line uses the singular for a count
        // of 1.
        QTest::newRow("member, one of one") << memberGroup
                                            << QStringList{u"groupCreated"_s, u"viewAllMembers"_s, u"leaveGroup"_s}
                                            << u"Code: 30581246 • 1 Member"_s;
    }
    void settingsByRole()
    {
        QFETCH(QJsonObject, group);
        QFETCH(QStringList, rows);
        openPage(group);
        openSettings();
        QWidget *sheet = find(u"groupSettingsSheet"_s);
        QStringList shown;
        // Tappable rows are told apart by their object names, and taps without one are passed
        // over. The whole list is then compared, so an extra row or a changed order fails as much
        // as an absent one.
        for (const VelkaroTap *row : sheet->findChildren<VelkaroTap *>()) {
            if (!row->objectName().isEmpty())
                shown << row->objectName();
        }
        QCOMPARE(shown, rows);
        QTEST(textOf(sheet, u"groupSettingsCodeLine"_s), "codeLine");
        // A creation time that does not parse reads "Unknown".
        const QString created = AccountFormats::formatDate(group.value("createdAt"_L1).toString()).value_or(u"Unknown"_s);
        // For the member group, formatDate finds no date in "not a date" and gives no value, which
        // makes the expected text "Unknown".
        QCOMPARE(textOf(sheet->findChild<QWidget *>(u"groupCreated"_s), u"optionSubtitle"_s), created);
        // The members row names the first three and counts the rest.
        QWidget *members = sheet->findChild<QWidget *>(u"viewAllMembers"_s);
        // The sheet opens before its members have arrived and shows this placeholder until then.
        QVERIFY(waitUntil([&] { return textOf(members, u"optionSubtitle"_s) != u"Loading members..."_s; }));
        // The handles come from the user names, so it says "@bruno" although his first name is
        // Bruno, and "@stella" keeps its single @. The rest is 5 - 3 = 2.
        QCOMPARE(textOf(members, u"optionSubtitle"_s), u"@demo-merchant, @stella, @bruno and 2 more"_s);
        // The list is asked for once per opened sheet. It comes from this answer, while the count
        // in the code line comes from the group: the member group says 1 there although five are
        // listed.
        const QList<FakeRequest> sent = backend->requests("GET", u"/ravevidi_groups/%1/members"_s.arg(group.value("id"_L1).toInt()));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer tok-123"));
        // The navigation hides as long as the sheet is open. It comes back only after the sheet
        // has closed, hence the wait at the end.
        QVERIFY(!NavigationVisibility::isVisible());
        click(sheet->findChild<VelkaroButton *>(u"closeGroupSettings"_s));
        waitGone(u"groupSettingsSheet"_s);
        QVERIFY(waitUntil([] { return NavigationVisibility::isVisible(); }));
    }

    // The body claims success and lists five members, yet the status 500 decides. The row then
    // leaves its loading text for "No members found" and does not hang.
    void failedMembersLoadReadsNoMembers()
    {
        backend->on("GET", "/ravevidi_groups/:id/members").reply(500, QJsonObject{{"success", true}, {"members", fiveMembers}});
        openPage(memberGroup);
        openSettings();
        QWidget *members = find(u"viewAllMembers"_s);
        QVERIFY(waitUntil([&] { return textOf(members, u"optionSubtitle"_s) == u"No members found"_s; }));
    }

    // Both roles must see the same list, because an admin gets no extra button on the rows.
    void membersSheet_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::newRow("as admin") << adminGroup;
        QTest::newRow("as member") << memberGroup;
    }
    void membersSheet()
    {
        QFETCH(QJsonObject, group);
        openPage(group);
        click(section()->findChild<QWidget *>(u"membersCard"_s));
        waitForSheet(u"groupMembersSheet"_s);
        QWidget *sheet = find(u"groupMembersSheet"_s);
        // The sheet appears before its rows do, so the pointers to them are collected only after
        // all five are there.
        QVERIFY(waitUntil([&] { return sheet->findChildren<QWidget *>(u"memberRow"_s).size() == 5; }));
        const QList<QWidget *> rows = sheet->findChildren<QWidget *>(u"memberRow"_s);
        // Each row tests one source of the name: the user name when nothing else is sent, the
        // first name for Bruno, and the received name for Lena's Bakes.
        QCOMPARE(textsOf(sheet, u"memberName"_s),
                 (QStringList{u"demo-merchant"_s, u"@stella"_s, u"Bruno"_s, u"ofen.otto"_s, u"Lena's Bakes"_s}));
        // Only the merchant's own row says "(You)", and it can never be managed.
        QCOMPARE(sheet->findChildren<VelkaroText *>(u"memberYou"_s).size(), 1);
        QVERIFY(rows[0]->findChild<VelkaroText *>(u"memberYou"_s));
        // The backend cannot remove a member, so not even an admin is offered a removal.
        QVERIFY(sheet->findChildren<VelkaroButton *>(u"memberMoreButton"_s).isEmpty());
        // Searched from the window and not from the sheet, because a sheet of actions would be its
        // sibling and not its child.
        QVERIFY(!window->findChild<QWidget *>(u"memberActionsSheet"_s));
        QCOMPARE(textOf(rows[1], u"memberDetails"_s), u"@stella • Group Operator"_s);
        // The details are handle, role and email, joined by dots. The email is trimmed and appears
        // only for the member who has one, so the other rows end with the role.
        QCOMPARE(textOf(rows[3], u"memberDetails"_s), u"@ofen.otto • Group Member • otto@ofen.test"_s);
        // This member has no user name, and the user id 902 stands in for it in the handle.
        QCOMPARE(textOf(rows[4], u"memberDetails"_s), u"@902 • Group Member"_s);
    }

    void selfIsFoundByUserNameToo()
    {
        // The session knows no user id: the merchant's row is found by the user name alone, and
        // a user id that happens to read like the user name is not taken for it.
        AppSettings::instance().userId.reset();
        // The first member's id reads like the merchant's user name and must not match. The second
        // has the name in other capitals and with an @, and must match.
        backend->on("GET", "/ravevidi_groups/:id/members")
            .reply(200, QJsonObject{{"success", true},
                                    {"members", QJsonArray{QJsonObject{{"userId", "demo-merchant"}, {"username", "someone-else"}},
                                                           QJsonObject{{"userId", 1}, {"username", "@Demo-Merchant"}}}}});
        // The user name compared here is the "demo-merchant" of the profile answer, as the session
        // no longer has an id.
        openPage(adminGroup);
        click(section()->findChild<QWidget *>(u"membersCard"_s));
        QVERIFY(waitUntil([&] { return window->findChildren<QWidget *>(u"memberRow"_s).size() == 2; }));
        const QList<QWidget *> rows = window->findChildren<QWidget *>(u"memberRow"_s);
        QVERIFY(!rows[0]->findChild<VelkaroText *>(u"memberYou"_s));
        QVERIFY(rows[1]->findChild<VelkaroText *>(u"memberYou"_s));
    }

    // Two sheets each ask for the members and are gone before the answers come. A late answer must
    // not touch the deleted widgets, nor disturb a sheet that is opened afterwards.
    void lateMembersAnswerTouchesOnlyItsSheet()
    {
        openPage(adminGroup);
        backend->on("GET", "/ravevidi_groups/:id/members").delay(300ms).reply(200, QJsonObject{{"success", true}, {"members", fiveMembers}});
        // The settings sheet closes, and the members sheet opens in its place, before either answer.
        openSettings();
        // Opens the members sheet from the settings, so now a second request is under way beside
        // that of the settings sheet.
        click(find(u"viewAllMembers"_s));
        waitForSheet(u"groupMembersSheet"_s);
        waitGone(u"groupSettingsSheet"_s);
        // Closed from code and before its answer is due, so that answer will find no sheet to
        // fill.
        VelkaroBottomSheet::close(find(u"groupMembersSheet"_s));
        waitGone(u"groupMembersSheet"_s);
        // Two requests, one for each sheet: the second sheet does not take over the answer the
        // first one is waiting for.
        QVERIFY(waitUntil([&] { return backend->requests("GET", u"/ravevidi_groups/31/members"_s).size() == 2; }));
        // Longer than the 300 ms delay, so both answers arrive while no sheet is open. Code that
        // wrote into a deleted sheet would fail here.
        QTest::qWait(400);
        // A new members sheet gets its own answer.
        click(section()->findChild<QWidget *>(u"membersCard"_s));
        QVERIFY(waitUntil([&] { return window->findChildren<QWidget *>(u"memberRow"_s).size() == 5; }));
    }

    // --- leaving, deleting, handing over ---

    void leavingClosesTheGroupsSheets()
    {
        openPage(memberGroup);
        openSettings();
        backend->on("POST", "/ravevidi_groups/leave").reply(200, QJsonObject{{"success", true}});
        // Replaced before the confirmation, because the page asks for the current group again
        // after leaving and must then hear that there is none.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(std::nullopt));
        click(find(u"leaveGroup"_s));
        waitForSheet(u"leaveGroupSheet"_s);
        // The confirmation names the group in quotes, so the merchant can see which one is about
        // to be left.
        QCOMPARE(textOf(find(u"leaveGroupSheet"_s), u"leaveGroupName"_s), u"\"Kreuzberg Market Traders\""_s);
        click(find<VelkaroButton>(u"confirmLeaveGroup"_s));
        // A group already left offers nothing more: its settings sheet closes too.
        waitGone(u"groupSettingsSheet"_s);
        waitGone(u"leaveGroupSheet"_s);
        // Exactly one request: closing two sheets together must not send the leave twice.
        QCOMPARE(backend->requests("POST", u"/ravevidi_groups/leave"_s).size(), 1);
        // Read without a wait, so the section must already show the new state by the time both
        // sheets are gone.
        QCOMPARE(textOf(section(), u"groupTitle"_s), u"No Group"_s);
        QVERIFY(section()->findChild<QWidget *>(u"joinCard"_s));
        QCOMPARE(bannerText(), u"Successfully left the group"_s);
    }

    void refusedLeaveKeepsTheSheet()
    {
        openPage(memberGroup);
        openSettings();
        // The refusal carries only a message and no error, which the banner rule reads as its
        // second choice.
        backend->on("POST", "/ravevidi_groups/leave").reply(403, QJsonObject{{"message", "Not allowed"}});
        click(find(u"leaveGroup"_s));
        waitForSheet(u"leaveGroupSheet"_s);
        click(find<VelkaroButton>(u"confirmLeaveGroup"_s));
        QVERIFY(waitUntil([] { return bannerText() == u"Not allowed"_s; }));
        // Nothing has changed on the server, so the settings sheet stays and the section still
        // shows the group.
        QVERIFY(sheetOpen(u"groupSettingsSheet"_s));
        QCOMPARE(textOf(section(), u"groupTitle"_s), u"Kreuzberg Market Traders"_s);
    }

    void deleteFromTheSettings()
    {
        openPage(adminGroup);
        openSettings();
        backend->on("POST", "/ravevidi_groups/:id/delete").reply(200, QJsonObject{{"success", true}});
        click(find(u"deleteGroup"_s));
        // The confirmation takes the settings sheet's place.
        waitForSheet(u"deleteGroupSheet"_s);
        waitGone(u"groupSettingsSheet"_s);
        // Changed only now, before the confirming click: the reload that follows the deletion is
        // meant to find no group.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(std::nullopt));
        click(find<VelkaroButton>(u"confirmDeleteGroup"_s));
        // Waits on the page's own state and not on a widget, so the group is known to be dropped
        // before the requests are counted.
        QVERIFY(waitUntil([&] { return !page->state()->_currentGroup; }));
        // The group's id is part of the path: 31 from the admin group.
        QCOMPARE(backend->requests("POST", u"/ravevidi_groups/31/delete"_s).size(), 1);
        QVERIFY(waitUntil([] { return bannerText() == u"Group deleted successfully"_s; }));
    }

    // Handing over takes one tap on a candidate, with no further question. Afterwards the merchant
    // stays in the group as an ordinary member.
    void transferListsEveryoneButTheMerchant()
    {
        openPage(adminGroup);
        openSettings();
        backend->on("POST", "/ravevidi_groups/:id/transfer-admin").reply(200, QJsonObject{{"success", true}});
        click(find(u"transferOwnership"_s));
        waitForSheet(u"transferOwnershipSheet"_s);
        // By the time the list of candidates is up, the settings sheet must already be gone; there
        // is no wait for it here.
        QVERIFY(!sheetOpen(u"groupSettingsSheet"_s));
        QWidget *sheet = find(u"transferOwnershipSheet"_s);
        const QList<VelkaroTap *> candidates = sheet->findChildren<VelkaroTap *>(u"transferCandidate"_s);
        QCOMPARE(candidates.size(), 4);   // the operator too
        QCOMPARE(textOf(candidates[0], u"optionTitle"_s), u"@stella"_s);
        // A member without a user name is handled by its user id.
        QCOMPARE(textOf(candidates[3], u"optionSubtitle"_s), u"@902"_s);
        // The next answer for the current group has the role member, which stands for the server's
        // view once the handover is done.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(memberGroup));
        // Without the merchant the order is stella, bruno, ofen.otto, Lena's Bakes, so index 2 is
        // user 901.
        click(candidates[2]);
        waitGone(u"transferOwnershipSheet"_s);
        QVERIFY(waitUntil([&] { return !backend->requests("POST", u"/ravevidi_groups/31/transfer-admin"_s).isEmpty(); }));
        const FakeRequest sent = backend->requests("POST", u"/ravevidi_groups/31/transfer-admin"_s).first();
        // The id is sent as the text "901" although the members list has it as a number.
        QCOMPARE(sent.jsonObject(), (QJsonObject{{"targetUserId", "901"}}));
        // The new role comes from the reloaded group, so this also shows that a reload followed
        // the handover.
        QVERIFY(waitUntil([&] { return textOf(section(), u"groupSubtitle"_s).startsWith(u"Group Member"_s); }));
    }

    void noTransferSheetWithoutCandidates_data()
    {
        QTest::addColumn<QJsonArray>("members");
        QTest::addColumn<QString>("banner");
        // The two banners tell an empty list apart from one whose only member is the merchant,
        // where the group has members but nobody who could take over.
        QTest::newRow("only the merchant") << QJsonArray{fiveMembers[0]} << u"No eligible members to transfer ownership to"_s;
        QTest::newRow("nobody") << QJsonArray{} << u"No members found to transfer ownership to"_s;
    }
    void noTransferSheetWithoutCandidates()
    {
        QFETCH(QJsonArray, members);
        QFETCH(QString, banner);
        backend->on("GET", "/ravevidi_groups/:id/members").reply(200, QJsonObject{{"success", true}, {"members", members}});
        openPage(adminGroup);
        openSettings();
        click(find(u"transferOwnership"_s));
        QVERIFY(waitUntil([&] { return bannerText() == banner; }));
        // Checked after the banner has appeared, when the decision has been made: neither a sheet
        // nor a request may follow.
        QVERIFY(!sheetOpen(u"transferOwnershipSheet"_s));
        QVERIFY(backend->requests("POST", u"/ravevidi_groups/31/transfer-admin"_s).isEmpty());
    }

    void newGroupPicture()
    {
        openPage(adminGroup);
        openSettings();
        // A 200 without a body is enough for success, as for the other actions of the group.
        backend->on("POST", "/ravevidi_groups/:id/profile-image").reply(200);
        // Queued before the tap, because the fake picker answers as soon as it is asked.
        picker->answers = {PickedImage{false, pngBytes(), {}}};
        click(find(u"updateGroupImage"_s));
        waitForSheet(u"groupImageSheet"_s);
        click(find(u"groupImageGallery"_s));
        QVERIFY(waitUntil([&] { return !backend->requests("POST", u"/ravevidi_groups/31/profile-image"_s).isEmpty(); }));
        // The gallery row must ask the picker for the photo library and not for the camera, and
        // ask it once.
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::photoLibrary});
        const QList<FakePart> parts = backend->requests("POST", u"/ravevidi_groups/31/profile-image"_s).first().parts();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].name, u"profileImage"_s);
        // The picked bytes are uploaded unchanged, as the single part of the form.
        QCOMPARE(parts[0].data, pngBytes());
        QVERIFY(waitUntil([] { return bannerText() == u"Group image updated successfully"_s; }));
        // The reload brought the same group: its settings sheet stays.
        QVERIFY(sheetOpen(u"groupSettingsSheet"_s));
    }

    // --- joining, creating, exploring ---

    void joinByCode()
    {
        openPage(std::nullopt);
        // The name in this answer differs on purpose from that of the group loaded afterwards, so
        // the last check can tell the two apart.
        backend->on("POST", "/ravevidi_groups/join").reply(200, QJsonObject{{"success", true}, {"groupName", "Prenzlauer Makers"}});
        click(section()->findChild<QWidget *>(u"joinCard"_s));
        waitForSheet(u"joinGroupSheet"_s);
        // The blanks around the code must be gone in the request below.
        typeInto(find(u"groupCodeField"_s), u"  73920184 "_s);
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(memberGroup));
        click(find<VelkaroButton>(u"joinGroupConfirm"_s));
        waitGone(u"joinGroupSheet"_s);
        QVERIFY(waitUntil([&] { return !backend->requests("POST", u"/ravevidi_groups/join"_s).isEmpty(); }));
        // Being in no group, the merchant is not asked about leaving, and forceLeave is sent as
        // false.
        QCOMPARE(backend->requests("POST", u"/ravevidi_groups/join"_s).first().jsonObject(),
                 (QJsonObject{{"code", "73920184"}, {"forceLeave", false}}));
        // The title comes from the reloaded group and not from the "Prenzlauer Makers" in the join
        // answer.
        QVERIFY(waitUntil([&] { return textOf(section(), u"groupTitle"_s) == u"Kreuzberg Market Traders"_s; }));
    }

    // The same path up to the question, then one row for each of its two answers.
    void joinWhileInAGroupAsksFirst_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("cancelled") << false;
        QTest::newRow("leave and join") << true;
    }
    void joinWhileInAGroupAsksFirst()
    {
        QFETCH(bool, leave);
        openPage(memberGroup);
        backend->on("POST", "/ravevidi_groups/leave").reply(200, QJsonObject{{"success", true}});
        backend->on("POST", "/ravevidi_groups/join").reply(200, QJsonObject{{"success", true}, {"groupName", "Makers"}});
        // The group section offers no join while in a group; the sheet is reached by its name.
        GroupSheets::showJoin(*page);
        waitForSheet(u"joinGroupSheet"_s);
        typeInto(find(u"groupCodeField"_s), u"73920184"_s);
        click(find<VelkaroButton>(u"joinGroupConfirm"_s));
        // The question comes up after the code was confirmed and before anything is sent, so
        // cancelling still costs nothing.
        waitForSheet(u"leaveFirstSheet"_s);
        QCOMPARE(find<VelkaroButton>(u"leaveFirstConfirm"_s)->label(), u"Leave & Join"_s);
        click(find<VelkaroButton>(leave ? u"leaveFirstConfirm"_s : u"leaveFirstCancel"_s));
        waitGone(u"leaveFirstSheet"_s);
        if (!leave) {
            // A request sent by mistake needs a moment to reach the server; without this wait the
            // empty list would prove little.
            QTest::qWait(50);
            QVERIFY(backend->requests().isEmpty());
            return;
        }
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(std::nullopt));
        QVERIFY(waitUntil([&] { return !backend->requests("POST", u"/ravevidi_groups/join"_s).isEmpty(); }));
        // Leaving has to come before joining. The first request on record is the leave, since
        // openPage() cleared the earlier ones.
        QCOMPARE(backend->requests().first().rawPath, QByteArray("/ravevidi_groups/leave"));
    }

    // Walks through the whole creation on one sheet: the refused attempt without a name, the
    // picture, the filled form, and the sheet with the new code. Later steps rely on the sheet
    // staying open after the earlier ones.
    void createGroup()
    {
        openPage(std::nullopt);
        // A 201 counts as success just like a 200. The code shown at the end is taken from this
        // answer, as the group loaded later has none.
        backend->on("POST", "/ravevidi_groups/create")
            .reply(201, QJsonObject{{"success", true}, {"group", QJsonObject{{"id", 40}, {"code", "11223344"}}}});
        click(section()->findChild<QWidget *>(u"createGroupButton"_s));
        waitForSheet(u"createGroupSheet"_s);

        // Without a name the sheet stays, its field marked.
        click(find<VelkaroButton>(u"createGroupConfirm"_s));
        // Read without a wait: the name is checked on the spot, before any request is made.
        QCOMPARE(bannerText(), u"Please enter a group name"_s);
        QVERIFY(find<GroupViews::LabelledField>(u"groupNameField"_s)->hasError());
        QVERIFY(sheetOpen(u"createGroupSheet"_s));

        // A picture from the gallery marks the image row.
        picker->answers = {PickedImage{false, pngBytes(), {}}};
        // The picture sheet opens on top of the form, which has to keep its state until the pick
        // is back.
        click(find(u"groupImageRow"_s));
        waitForSheet(u"groupImageSheet"_s);
        click(find(u"groupImageGallery"_s));
        QVERIFY(waitUntil([&] { return textOf(find(u"groupImageRow"_s), u"optionSubtitle"_s) == u"Selected"_s; }));
        // Asks about visibility relative to the row, so the result does not depend on whether the
        // windows above it are shown.
        QVERIFY(find(u"groupImagePicked"_s)->isVisibleTo(find(u"groupImageRow"_s)));

        typeInto(find(u"groupNameField"_s), u" Makers "_s);
        typeInto(find(u"groupWebsiteField"_s), u"makers.test"_s);
        // The page reloads the current group after creating one, so the answer must be in place
        // before the click.
        backend->on("GET", "/ravevidi_groups/current").reply(200, currentReply(QJsonObject{{"id", 40}, {"name", "Makers"}, {"role", "owner"}}));
        click(find<VelkaroButton>(u"createGroupConfirm"_s));
        waitGone(u"createGroupSheet"_s);
        waitForSheet(u"groupCreatedSheet"_s);
        // The code must come from the create answer, because the group in the reload was given
        // none.
        QCOMPARE(textOf(find(u"groupCreatedSheet"_s), u"createdGroupCode"_s), u"11223344"_s);
        QStringList names;
        for (const FakePart &part : backend->requests("POST", u"/ravevidi_groups/create"_s).first().parts())
            names << part.name;
        // The form has the two typed fields and the picture as its parts, in this order. Nothing
        // is sent for what was not filled in.
        QCOMPARE(names, (QStringList{u"groupName"_s, u"website"_s, u"profileImage"_s}));
        QVERIFY(waitUntil([&] { return textOf(section(), u"groupTitle"_s) == u"Makers"_s; }));

        // Only "Got it!" closes the code's sheet.
        QTest::keyClick(find(u"groupCreatedSheet"_s), Qt::Key_Escape);
        // Closing would not be instant, so the sheet gets time to disappear before it is checked
        // to be still there.
        QTest::qWait(50);
        QVERIFY(sheetOpen(u"groupCreatedSheet"_s));
        click(find<VelkaroButton>(u"groupCreatedDone"_s));
        waitGone(u"groupCreatedSheet"_s);
    }

    void explorePlaceholder()
    {
        openPage(std::nullopt);
        click(section()->findChild<QWidget *>(u"exploreCard"_s));
        waitForSheet(u"exploreGroupsSheet"_s);
        // The null name collects all texts of the sheet, as this one is not looked up by an object
        // name.
        QVERIFY(textsOf(find(u"exploreGroupsSheet"_s), QString()).contains(u"Coming Soon!"_s));
        click(find<VelkaroButton>(u"closeExplore"_s));
        waitGone(u"exploreGroupsSheet"_s);
        // The sheet is a placeholder, so opening and closing it must not ask the server for
        // anything.
        QVERIFY(backend->requests().isEmpty());
    }

    // --- community ---

    void followersAndRemoval()
    {
        // Eight followers with the ids 200 to 207, and a ninth that has neither id nor name.
        QJsonArray eight;
        for (int i = 0; i < 8; ++i)
            eight.append(QJsonObject{{"id", 200 + i}, {"name", u"Follower %1 Berlin"_s.arg(i)}, {"username", u"f%1"_s.arg(i)}});
        eight.append(QJsonObject{{"name", "   "}});   // no id, no name: "U", "Unknown User", not removable
        // The stats say 10 while the list holds 9. The two numbers differ so that the checks can
        // tell which one a view uses.
        backend->on("GET", "/api/ravevidi/followers")
            .reply(200, QJsonObject{{"success", true}, {"followers", eight},
                                    {"stats", QJsonObject{{"followers_count", 10}, {"following_count", 3}}}});
        backend->on("DELETE", "/ravevidi/followers/:id").reply(200, QJsonObject{{"success", true}});
        // The merchant is in no group here; the community section is there all the same.
        openPage(std::nullopt);
        QWidget *community = page->section(AccountSection::community);
        QVERIFY(community);
        auto subtitle = [&](const QString &name) {
            return community->findChild<VelkaroListTile *>(name)->subtitleView()->text();
        };
        // The tiles use the stats, so this is 10 and not the length of the list.
        QCOMPARE(subtitle(u"followersCount"_s), u"10"_s);
        QCOMPARE(subtitle(u"followingCount"_s), u"3"_s);
        // The section shows the first five of the nine, each with the first word of the name:
        // "Follower 0 Berlin" becomes "Follower".
        QCOMPARE(textsOf(community, u"recentFollowerName"_s),
                 (QStringList{u"Follower"_s, u"Follower"_s, u"Follower"_s, u"Follower"_s, u"Follower"_s}));

        click(community->findChild<VelkaroButton *>(u"viewAllFollowers"_s));
        waitForSheet(u"followersSheet"_s);
        QWidget *sheet = find(u"followersSheet"_s);
        QCOMPARE(sheet->findChildren<VelkaroSwipeAction *>().size(), 9);
        // The sheet counts the rows it lists, hence 9 beside the 10 on the tile.
        QCOMPARE(textOf(sheet, u"followersSheetCount"_s), u"9"_s);
        QVERIFY(textsOf(sheet, u"followerName"_s).contains(u"Unknown User"_s));
        // The follower without an id cannot be named to the backend: its row does not swipe away.
        auto *idless = sheet->findChild<VelkaroSwipeAction *>(u"follower_8"_s);
        // Without an id the row is named after its position, 8, while the others carry their
        // follower id. Tests and code must not take this number for an id.
        QVERIFY(idless);
        // The same 140 pixels to the left that remove a row further down, so only the absent id
        // can explain why this one stays.
        drag(idless->row(), -140);
        QTest::qWait(50);
        QCOMPARE(sheet->findChildren<VelkaroSwipeAction *>().size(), 9);

        // The third follower, index 2, whose id is 200 + 2.
        auto *row = sheet->findChild<VelkaroSwipeAction *>(u"follower_202"_s);
        drag(row->row(), -140);
        QVERIFY(waitUntil([&] { return !sheet->findChild<VelkaroSwipeAction *>(u"follower_202"_s); }));
        // Both counts drop by one together with the row: 9 to 8 in the sheet, and 10 to 9 on the
        // tile of the page behind it. Neither is waited for.
        QCOMPARE(textOf(sheet, u"followersSheetCount"_s), u"8"_s);
        QCOMPARE(subtitle(u"followersCount"_s), u"9"_s);
        QVERIFY(waitUntil([&] { return !backend->requests("DELETE", u"/ravevidi/followers/202"_s).isEmpty(); }));
        // One swipe sends one removal, even though the row is already gone from the sheet.
        QCOMPARE(backend->requests("DELETE", u"/ravevidi/followers/202"_s).size(), 1);
        QVERIFY(waitUntil([] { return bannerText() == u"Follower removed"_s; }));
        // The position in the name of the row without an id must not have reached the server as if
        // it were an id.
        QCOMPARE(backend->requests("DELETE", u"/ravevidi/followers/8"_s).size(), 0);
    }

    void viewAllHiddenWhileAppSettingsOpen()
    {
        openPage(std::nullopt);
        QWidget *community = page->section(AccountSection::community);
        auto *viewAll = community->findChild<VelkaroButton *>(u"viewAllFollowers"_s);
        QVERIFY(viewAll->isVisibleTo(community));
        // Only the state is told that the app settings are open; no such sheet is shown. The
        // button has to follow this flag at once, as there is no wait before the check.
        page->state()->setSheetOpen(RavevidiAccountPageState::Sheet::appSettings, true);
        QVERIFY(!viewAll->isVisibleTo(community));
        page->state()->setSheetOpen(RavevidiAccountPageState::Sheet::appSettings, false);
        // The button works again once the flag is cleared. With the default empty list, the sheet
        // shows its note about having no followers, and that note is what is waited for.
        click(viewAll);
        waitForSheet(u"noFollowers"_s);
    }
};

// These tests create widgets and need a QApplication, which this macro starts. The moc file
// follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestGroupViews)
#include "tst_group_views.moc"
