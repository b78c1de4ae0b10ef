// The development server's business groups and followers, driven by the account page's own
// group actions as the application uses them: the seeded groups by merchant (admin of one,
// member of another, in none), members, leaving, joining by code, creating, handing over and
// deleting; and what it refuses (an admin leaving, a wrong code, a second group, managing a
// group one does not manage, no token).
#include "core/net/http_client.h"
#include "modules/ravevidi/account/community_actions.h"
#include "modules/ravevidi/account/group_actions.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/records/follower_record.h"
#include "shared/services/app_settings.h"
#include "support/dev_server_fixture.h"
#include "support/test_images.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestDevServerMerchantGroups : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    std::unique_ptr<RavevidiAccountPageState> state;

    // The page state of `user`, signed in, with its current group loaded.
    RavevidiGroupActions &as(const QString &user, const QString &id)
    {
        state.reset();
        dev.signIn(user);
        AppSettings::instance().userId = id;
        state = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
        [&] { QVERIFY(waitUntil([&] { return !state->isProfileLoadRunning(); })); }();
        RavevidiGroupActions &groups = RavevidiGroupActions::of(*state);
        QCoro::waitFor(groups._loadCurrentGroup());
        return groups;
    }
    QString groupName() const { return state->_currentGroup ? state->_currentGroup->value("name"_L1).toString() : QString(); }
    QString role() const { return state->_currentGroup ? state->_currentGroup->value("role"_L1).toString() : QString(); }

private slots:
    void init() { QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString())); }
    void cleanup()
    {
        state.reset();
        dev.stop();
    }

    void seededGroups_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("role");
        QTest::newRow("admin") << "demo-merchant" << "1" << "Spree Valley Bakers" << "admin";
        QTest::newRow("operator") << "demo-static" << "3" << "Spree Valley Bakers" << "operator";
        QTest::newRow("member elsewhere") << "demo-mail" << "4" << "Kreuzberg Market Traders" << "member";
        QTest::newRow("in no group") << "demo-unverified" << "7" << "" << "";
    }
    void seededGroups()
    {
        QFETCH(QString, user);
        QFETCH(QString, id);
        as(user, id);
        QTEST(groupName(), "group");
        QTEST(role(), "role");
    }

    void membersOfTheAdminsGroup()
    {
        RavevidiGroupActions &groups = as(u"demo-merchant"_s, u"1"_s);
        const QList<QJsonObject> members = QCoro::waitFor(groups._loadGroupMembers(u"31"_s));
        QCOMPARE(members.size(), 5);
        QCOMPARE(members[0].value("username"_L1).toString(), u"demo-merchant"_s);
        QCOMPARE(members[0].value("role"_L1).toString(), u"admin"_s);
        // Ownership can go to the four others, never to the merchant.
        QCOMPARE(RavevidiGroups::transferCandidates(members, groups.identity()).size(), 4);
        // Another group's members are not the merchant's to see.
        QVERIFY(QCoro::waitFor(groups._loadGroupMembers(u"32"_s)).isEmpty());
    }

    void adminCannotLeaveButHandsOver()
    {
        RavevidiGroupActions &groups = as(u"demo-merchant"_s, u"1"_s);
        QVERIFY(!QCoro::waitFor(groups._leaveGroup()));
        QVERIFY(QCoro::waitFor(groups._transferOwnership(u"3"_s)));
        QCOMPARE(role(), u"member"_s);
        QVERIFY(QCoro::waitFor(groups._leaveGroup()));
        QVERIFY(!state->_currentGroup);
        // The new admin sees the group as theirs.
        as(u"demo-static"_s, u"3"_s);
        QCOMPARE(role(), u"admin"_s);
    }

    void memberLeavesAndJoinsByCode()
    {
        RavevidiGroupActions &groups = as(u"demo-mail"_s, u"4"_s);
        // Already in a group and not asked to leave: nothing is sent.
        QVERIFY(!QCoro::waitFor(groups._joinGroup(u"73920184"_s, {})));
        QCOMPARE(groupName(), u"Kreuzberg Market Traders"_s);
        QVERIFY(QCoro::waitFor(groups._leaveGroup()));
        QVERIFY(!QCoro::waitFor(groups._joinGroup(u"00000000"_s, {})));
        QVERIFY(QCoro::waitFor(groups._joinGroup(u" 73920184 "_s, {})));
        QCOMPARE(groupName(), u"Prenzlauer Makers"_s);
        QCOMPARE(role(), u"member"_s);
    }

    void createPictureAndDelete()
    {
        RavevidiGroupActions &groups = as(u"demo-unverified"_s, u"7"_s);
        QSignalSpy created(&groups, &RavevidiGroupActions::groupCreated);
        QVERIFY(QCoro::waitFor(groups._createGroup(NewGroup{u"Moabit Cooks"_s, u"Kitchens"_s, {}, pngBytes()}, {})));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0][0].toString().size(), 8);
        QCOMPARE(groupName(), u"Moabit Cooks"_s);
        QCOMPARE(role(), u"admin"_s);
        QVERIFY(state->_currentGroup->value("profileImage"_L1).toString().startsWith(u"data:image/png;base64,"_s));
        QVERIFY(QCoro::waitFor(groups._uploadGroupProfileImage(pngBytes(8, Qt::blue))));
        // A second group is refused while in one.
        QVERIFY(!QCoro::waitFor(groups._createGroup(NewGroup{u"Another"_s, {}, {}, std::nullopt}, {})));
        QVERIFY(QCoro::waitFor(groups._deleteGroup()));
        QVERIFY(!state->_currentGroup);
    }

    void onlyTheAdminManages()
    {
        RavevidiGroupActions &groups = as(u"demo-mail"_s, u"4"_s);
        // The member's own group, by id: refused by the server, whatever the client thinks.
        QJsonObject pretending = *state->_currentGroup;
        pretending.insert(u"role"_s, u"admin"_s);
        state->_currentGroup = pretending;
        QVERIFY(!QCoro::waitFor(groups._uploadGroupProfileImage(pngBytes())));
        QVERIFY(!QCoro::waitFor(groups._transferOwnership(u"903"_s)));
        QVERIFY(!QCoro::waitFor(groups._deleteGroup()));
        QCoro::waitFor(groups._loadCurrentGroup());
        QCOMPARE(groupName(), u"Kreuzberg Market Traders"_s);
        QCOMPARE(role(), u"member"_s);
    }

    void withoutTokenNothing()
    {
        HttpRequest request;
        request.method = "GET";
        request.url = QUrl(dev.origin() + u"/ravevidi_groups/current"_s);
        QCOMPARE(QCoro::waitFor(Http::send(request)).status, 401);
    }

    void followerRemovedForGood()
    {
        as(u"demo-merchant"_s, u"1"_s);
        QCoro::waitFor(CommunityActions::_loadFollowers(*state));
        const qsizetype before = state->_followers.size();
        QVERIFY(before > 0);
        const QString id = FollowerRecord::followerId(state->_followers.first()).value_or(QString());
        QVERIFY(QCoro::waitFor(CommunityActions::_removeFollower(*state, id)));
        QCoro::waitFor(CommunityActions::_loadFollowers(*state));
        QCOMPARE(state->_followers.size(), before - 1);
        QVERIFY(!QCoro::waitFor(CommunityActions::_removeFollower(*state, id)));
    }
};

QTEST_MAIN(TestDevServerMerchantGroups)
#include "tst_devserver_merchant_groups.moc"
