// The display rules of the merchant messenger as tables: relative times on the cards, the age
// of a block, badges, bubble times in local time, the staggered entrance, and the avatar
// rules (picture addresses, logos, SVG text, initials).
#include "config/api_config.h"
#include "modules/ravevidi/messenger/conversation_avatars.h"
#include "modules/ravevidi/messenger/messenger_rules.h"
#include "shared/appearance/staggered_entrance.h"
#include "support/fake_platform.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

// Checks pure text and geometry rules against fixed inputs, so no window, server or real clock
// takes part. Qt Test runs the private slots: a slot ending in _data fills a table, and the slot
// of the same name then runs once per row, fetching its columns by name. Time rules receive the
// fixed instant now instead of reading the clock. The avatar checks build addresses from
// ApiConfig, whose state is shared by the whole run, so initTestCase sets it first and the one
// slot that changes it puts it back.
class TestMessengerRules : public QObject {
    Q_OBJECT

private:
    // Noon UTC held as local time, because the row without a zone prints this wall clock directly.
    // Left in UTC, that text would be off by the machine's offset when read back as local time.
    const QDateTime now = QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC).toLocalTime();
    static QString utc(const QDateTime &at) { return at.toUTC().toString(Qt::ISODate); }

private slots:
    void initTestCase()
    {
        // Qt Test calls this slot once, before the other tests. The base URL comes after the
        // reset, the same order the last test uses to restore it.
        FakePlatform::install();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(u"https://api.penvira.example"_s);
    }

    void relativeTimes_data()
    {
        QTest::addColumn<QString>("sentAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("59 s") << utc(now.addSecs(-59)) << u"now"_s;
        QTest::newRow("ahead of now") << utc(now.addSecs(300)) << u"now"_s;
        // Units are cut, not rounded: 330 seconds is 5.5 minutes and shows 5m. A time ahead of now
        // counts as under a minute instead of giving a negative number.
        QTest::newRow("5 min") << utc(now.addSecs(-5 * 60 - 30)) << u"5m"_s;
        QTest::newRow("61 min") << utc(now.addSecs(-61 * 60)) << u"1h"_s;
        QTest::newRow("25 h") << utc(now.addSecs(-25 * 3600)) << u"1d"_s;
        QTest::newRow("local, no zone") << now.addSecs(-2 * 3600).toString(u"yyyy-MM-ddTHH:mm:ss"_s) << u"2h"_s;
        // Text that is no date gives an empty string, as empty input does, so a card shows nothing
        // rather than a wrong age.
        QTest::newRow("unreadable") << u"last week"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void relativeTimes()
    {
        QFETCH(QString, sentAt);
        QFETCH(QString, shown);
        QCOMPARE(MessengerRules::relativeTime(sentAt, now), shown);
    }

    void blockAges_data()
    {
        QTest::addColumn<QString>("blockedAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("90 min") << utc(now.addSecs(-90 * 60)) << u"1h ago"_s;
        QTest::newRow("30 s") << utc(now.addSecs(-30)) << u"Just now"_s;
        QTest::newRow("future") << utc(now.addSecs(600)) << u"Just now"_s;
        // Almost three days, 255600 seconds, still reads 2d because only whole days count.
        QTest::newRow("2 d 23 h") << utc(now.addSecs(-(2 * 86400 + 23 * 3600))) << u"2d ago"_s;
        QTest::newRow("12 min") << utc(now.addSecs(-12 * 60)) << u"12m ago"_s;
        QTest::newRow("unreadable") << u"soon"_s << QString();
    }
    void blockAges()
    {
        QFETCH(QString, blockedAt);
        QFETCH(QString, shown);
        QCOMPARE(MessengerRules::blockedAge(blockedAt, now), shown);
    }

    void badgesAndBubbleTimes()
    {
        QCOMPARE(MessengerRules::unreadBadge(99), u"99"_s);
        QCOMPARE(MessengerRules::unreadBadge(150), u"99+"_s);
        // A zoned time shows in local time, one without a zone as written.
        const QDateTime zoned(QDate(2024, 5, 1), QTime(9, 5), Qt::UTC);
        // The expected text goes through toLocalTime as well, so the check holds in whatever time
        // zone the machine uses.
        QCOMPARE(MessengerRules::messageTime(u"2024-05-01T09:05:00Z"_s), zoned.toLocalTime().toString(u"HH:mm"_s));
        QCOMPARE(MessengerRules::messageTime(u"2024-05-01T09:05:00"_s), u"09:05"_s);
        QCOMPARE(MessengerRules::messageTime(u"no date"_s), QString());
    }

    void staggeredEntrance_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("opacity");
        QTest::newRow("header at once") << 0.0 << 0 << 0.0;
        QTest::newRow("header done") << 1.0 << 0 << 1.0;
        QTest::newRow("card 1 waits 0.15") << 0.15 << 1 << 0.0;
        // Card 1 starts at 0.15 and has 0.85 left, so 0.575 is halfway: (0.575 - 0.15) / 0.85 =
        // 0.5. The cubic ease-out gives 1 - 0.5^3 = 0.875.
        QTest::newRow("card 1 halfway") << 0.575 << 1 << 1.0 - 0.125;
        QTest::newRow("sixth section waits 0.9") << 0.9 << 6 << 0.0;
        // The delay stops growing at index 6. Ten steps of 0.15 would be 1.5, past the end of the
        // animation, and the section would never appear. With the delay held at 0.9, 0.95 is
        // halfway again.
        QTest::newRow("tenth enters with the sixth") << 0.95 << 10 << 1.0 - 0.125;
        QTest::newRow("every section ends in place") << 1.0 << 10 << 1.0;
    }
    void staggeredEntrance()
    {
        QFETCH(double, value);
        QFETCH(int, index);
        QFETCH(double, opacity);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        const SectionEntrance fromBelow = ::staggeredEntrance(value, index, true);
        QVERIFY(qAbs(fromBelow.opacity - opacity) < 1e-9);
        // Scale and offset follow from the eased opacity. At 0.875 the scale is 0.99375 and the
        // offset 3.75, or -3.75 when entering from above.
        QVERIFY(qAbs(fromBelow.scale - (0.95 + 0.05 * opacity)) < 1e-9);
        QVERIFY(qAbs(fromBelow.offsetY - 30 * (1 - opacity)) < 1e-9);
        QVERIFY(fromBelow.anchoredAtBottom);
        const SectionEntrance fromAbove = ::staggeredEntrance(value, index, false);
        QVERIFY(qAbs(fromAbove.offsetY + 30 * (1 - opacity)) < 1e-9);
    }

    void pictureAddresses_data()
    {
        const QString folder = u"https://storage.penvira.example/penvira-uploads/profile-images/"_s;
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("converted");
        QTest::newRow("path under profile-images") << u"/uploads/profile-images/p-1.jpg"_s << folder + u"p-1.jpg"_s;
        // Only the file name survives: the misc folder is dropped and x.png lands under
        // profile-images.
        QTest::newRow("other upload path") << u"/uploads/misc/x.png"_s << folder + u"x.png"_s;
        QTest::newRow("absolute address stays") << u"https://cdn.example/p.png"_s << u"https://cdn.example/p.png"_s;
        // A full address is rebuilt when its path runs through uploads/profile-images, unlike the
        // cdn address above, which is kept whole.
        QTest::newRow("address under profile-images")
            << u"http://old.example/uploads/profile-images/q.png"_s << folder + u"q.png"_s;
        QTest::newRow("bare file name") << u"p-2.jpg"_s << folder + u"p-2.jpg"_s;
        QTest::newRow("svg markup stays") << u"<svg><text>AB</text></svg>"_s << u"<svg><text>AB</text></svg>"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void pictureAddresses()
    {
        QFETCH(QString, reference);
        QFETCH(QString, converted);
        QCOMPARE(ConversationAvatars::_convertToGcsUrl(reference), converted);
    }

    void avatarChoiceAndTiles()
    {
        using ConversationAvatars::AvatarLook;
        RavevidiProfileRecord business;
        business.profilePic = u"pic.jpg"_s;
        business.ravevidiLogo = u"https://storage.penvira.example/penvira-uploads/logo.png"_s;
        ConversationProfile entry = ConversationProfile::fromRavevidi(business);
        QCOMPARE(ConversationAvatars::avatarSource(&entry),
                 u"https://storage.penvira.example/penvira-uploads/profile-images/pic.jpg"_s);
        // The ! test demands a missing role; an empty but present string would fail here.
        QVERIFY(!entry.role());
        business.isRavevidi = true;
        // The profile is built again after the flag changes, so the check does not depend on
        // whether it copied the record. The logo now wins over profilePic, which is still set.
        entry = ConversationProfile::fromRavevidi(business);
        QCOMPARE(ConversationAvatars::avatarSource(&entry), business.ravevidiLogo);
        QCOMPARE(entry.role(), u"ravevidi"_s);
        QVERIFY(!ConversationAvatars::avatarSource(nullptr));
        QCOMPARE(ConversationProfile::fromDriver({}).role(), u"driver"_s);

        const AvatarLook svg = ConversationAvatars::lookFor(u"<svg><text x=\"1\">JD</text></svg>"_s, u"john"_s);
        QCOMPARE(svg.kind, AvatarLook::Kind::SvgText);
        QCOMPARE(svg.text, u"JD"_s);
        // Markup without a text element falls back to the capitalised first letter of the name,
        // and with no name to U.
        QCOMPARE(ConversationAvatars::lookFor(u"<svg><circle/></svg>"_s, u"john"_s).text, u"J"_s);
        QCOMPARE(ConversationAvatars::lookFor(QString(), QString()).text, u"U"_s);
        QCOMPARE(ConversationAvatars::lookFor(QString(), u"zoe"_s).kind, AvatarLook::Kind::Fallback);
        const AvatarLook path = ConversationAvatars::lookFor(u"/media/face.png"_s, u"zoe"_s);
        QCOMPARE(path.url, u"https://storage.penvira.example/penvira-uploads/profile-images/face.png"_s);
        // The spinner depends on the reference as given, not on the resulting address: this path
        // also ends up as a full https address, yet shows none.
        QVERIFY(!path.spinnerWhileLoading);
        QVERIFY(ConversationAvatars::lookFor(u"https://cdn.example/a.png"_s, u"zoe"_s).spinnerWhileLoading);

        QCOMPARE(ConversationAvatars::_getInitials(u"bob"_s, u"ada"_s, u"lovelace"_s), u"AL"_s);
        QCOMPARE(ConversationAvatars::_getInitials(u"bob"_s, u"ada"_s, QString()), u"A"_s);
        // A last name alone is not used; the initial then comes from the first argument, bob.
        QCOMPARE(ConversationAvatars::_getInitials(u"bob"_s, QString(), u"lovelace"_s), u"B"_s);
        QCOMPARE(ConversationAvatars::_getInitials(QString(), QString(), QString()), u"U"_s);
    }

    void developmentOriginIsReplacedByTheBaseUrl()
    {
        ApiConfig::setDevelopmentBuildForTesting(true);
        ApiConfig::setCandidatesForTesting({u"https://api.penvira.example"_s}, {u"http://127.0.0.1:3006"_s});
        const ConversationAvatars::AvatarLook look =
            ConversationAvatars::lookFor(u"http://127.0.0.1:3006/uploads/logos/l.png?v=2"_s, u"zoe"_s);
        // Only the origin changes. The path stays under uploads/logos instead of moving to
        // profile-images, and the query v=2 is kept.
        QCOMPARE(look.url, u"https://api.penvira.example/uploads/logos/l.png?v=2"_s);
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(u"https://api.penvira.example"_s);
    }
};

// The guiless main creates only a QCoreApplication, so tests added here cannot use widgets or
// pixmaps. The moc include is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestMessengerRules)
#include "tst_messenger_rules.moc"
