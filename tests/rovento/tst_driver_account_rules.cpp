// The driver account page's records and rules as tables: the profile turned into the account
// data (aliases, an integer id, the street joined), the fallback's names, the figures merged
// from the earnings and statistics answers (only what an answer holds), the avatar's keys, the
// sections' entrance, the stars, and the review dates on a fixed clock in a zone east of UTC.
#include "modules/rovento/account/account_rules.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/records/driver_account_data_record.h"
#include "modules/rovento/records/driver_review_record.h"
#include "shared/appearance/staggered_entrance.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"

#include <QJsonDocument>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Text that doesn't parse, or whose root is an array, comes back as an empty object without an
// error, so a typo in a literal shows up as a failed comparison rather than a parse failure.
QJsonObject jsonOf(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot named without that ending, which then runs once per row and reads its cells with
// QFETCH. The column names and types declared in the one must match the fetches in the other, or
// the run aborts.
class TestDriverAccountRules : public QObject {
    Q_OBJECT

private:
    // A member rather than a local in init, so that what is installed there lasts through the test
    // that follows.
    FakePlatform fakes;

private slots:
    // Runs once, before any table is filled or any test reads a local time.
    void initTestCase()
    {
        // The review date tests build their clock in local time, so the zone has to be fixed or
        // their results would depend on the machine.
        qputenv("TZ", "Pacific/Auckland");
        // Makes the C library take up the changed TZ, as a zone it had already loaded could
        // otherwise stay in use.
        tzset();
    }
    // Runs before every test function and again before every row, so no row sees settings left by
    // the one before.
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // Set after the reset so that the reset can't undo it. The review date row that expects
        // 29.01.2025 depends on this pattern.
        AppSettings::instance().selectedDateFormat = u"dd.MM.yyyy"_s;
    }

    // --- the profile as account data ---

    void profileToMap_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");
        // The expected value is a JSON string. A JSON value compares by type as well, so a number
        // 42 left in the record would fail here.
        QTest::newRow("integer id as text") << QByteArray(R"({"id":42,"username":"dario"})") << "id" << QJsonValue("42");
        // This row and the next two take one source away at a time and so fix the order for
        // userId: user name, then e-mail, then id.
        QTest::newRow("userId is the user name") << QByteArray(R"({"id":42,"username":"dario","email":"d@x"})") << "userId"
                                                 << QJsonValue("dario");
        QTest::newRow("userId falls to the e-mail") << QByteArray(R"({"id":42,"email":"d@x"})") << "userId" << QJsonValue("d@x");
        QTest::newRow("userId falls to the id") << QByteArray(R"({"id":42})") << "userId" << QJsonValue("42");
        // Undefined is what a lookup gives for an absent key and differs from null, so the key
        // must not be in the record at all.
        QTest::newRow("no identity leaves no id") << QByteArray(R"({})") << "id" << QJsonValue(QJsonValue::Undefined);
        // An id that is present but null counts as no id, and userId is then left out as well.
        QTest::newRow("no identity leaves no userId") << QByteArray(R"({"id":null})") << "userId"
                                                      << QJsonValue(QJsonValue::Undefined);
        // The profile holds no user name, so the name handed to fromProfile, "asked", takes its
        // place.
        QTest::newRow("username from the request") << QByteArray(R"({"email":"d@x"})") << "username" << QJsonValue("asked");
        QTest::newRow("firstName from first_name") << QByteArray(R"({"first_name":"Ana","username":"dario"})") << "firstName"
                                                   << QJsonValue("Ana");
        QTest::newRow("firstName falls to username") << QByteArray(R"({"username":"dario"})") << "firstName"
                                                     << QJsonValue("dario");
        // The record's username becomes "asked" here, yet firstName doesn't follow it: the
        // fallback looks at the profile's own username and then goes straight to "Driver".
        QTest::newRow("firstName Driver without both") << QByteArray(R"({"first_name":null})") << "firstName"
                                                       << QJsonValue("Driver");
        QTest::newRow("lastName empty when missing") << QByteArray(R"({})") << "lastName" << QJsonValue("");
        QTest::newRow("verification from approval_status") << QByteArray(R"({"approval_status":"approved"})")
                                                            << "verification" << QJsonValue(QJsonObject{{"status", "approved"}, {"score", 0}});
        // The status is the last argument of fromProfile, used when the profile has no
        // approval_status.
        QTest::newRow("verification pending") << QByteArray(R"({})") << "verification"
                                              << QJsonValue(QJsonObject{{"status", "Pending"}, {"score", 0}});
        // Figures may arrive as text; "12.5" has to end up as the number 12.5.
        QTest::newRow("figures from text") << QByteArray(R"({"pending_payout":"12.5"})") << "pendingPayout" << QJsonValue(12.5);
        QTest::newRow("count rounded") << QByteArray(R"({"total_deliveries":7.0})") << "totalDeliveries" << QJsonValue(7);
        // A vehicle that isn't an object is replaced by an empty one, so readers of that key can
        // count on an object.
        QTest::newRow("vehicle of another type") << QByteArray(R"({"vehicle":"van"})") << "vehicle" << QJsonValue(QJsonObject());
        QTest::newRow("stats default zeros") << QByteArray(R"({})") << "stats"
                                             << QJsonValue(QJsonObject{{"totalDeliveries", 0}, {"rating", 0.0}, {"totalEarnings", 0.0}});
        QTest::newRow("both image keys") << QByteArray(R"({"profile_image":"/p.png"})") << "profileImage" << QJsonValue("/p.png");
        // The whole object is compared, so fields the profile lacks must be present as empty
        // strings, and any further key would fail the row.
        QTest::newRow("bank details from snake case")
            << QByteArray(R"({"iban":"DE89","account_holder_name":"D"})") << "bankDetails"
            << QJsonValue(QJsonObject{{"iban", "DE89"}, {"swiftBic", ""}, {"accountHolder", "D"}, {"routingNumber", ""},
                                      {"accountNumber", ""}, {"accountType", ""}, {"bankType", ""}});
    }
    void profileToMap()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, key);
        QFETCH(QJsonValue, expected);
        const DriverAccountDataRecord map =
            DriverAccountDataRecord::fromProfile(QJsonDocument::fromJson(profile).object(), u"asked"_s, u"Pending"_s);
        QCOMPARE(map.value(key), expected);
    }

    void streetJoin_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("street");
        // The two parts are joined by one space: "Torstraße" and "118" give "Torstraße 118".
        QTest::newRow("both") << QByteArray(R"({"street":"Torstraße","street_number":"118"})") << "Torstraße 118";
        QTest::newRow("street alone") << QByteArray(R"({"street":"Torstraße"})") << "Torstraße";
        // A numeric house number is turned into text, and no leading space is left where the
        // street would be.
        QTest::newRow("number alone") << QByteArray(R"({"street_number":12})") << "12";
        // A part made only of spaces counts as missing, so the result is empty rather than a lone
        // space.
        QTest::newRow("blank parts") << QByteArray(R"({"street":" ","street_number":""})") << "";
        QTest::newRow("neither") << QByteArray(R"({})") << "";
    }
    void streetJoin()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, street);
        const DriverAccountDataRecord map =
            DriverAccountDataRecord::fromProfile(QJsonDocument::fromJson(profile).object(), u"d"_s, u"Pending"_s);
        // Compared as an optional, so an address without a street must still hold an empty string;
        // an absent value would fail.
        QCOMPARE(map.addressText(u"street"), std::optional<QString>(street));
        QCOMPARE(map.addressText(u"zipCode"), std::optional<QString>(QString()));
    }

    // An invalid QVariant stands for a session without a name, which differs from the row whose
    // name is only spaces.
    void fallbackNames_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("lastName");
        // The first and last words become the two names. The middle word survives only in
        // username, which keeps the full text.
        QTest::newRow("three words") << QVariant(u"Ana Maria Lopez"_s) << "Ana Maria Lopez" << "Ana" << "Lopez";
        QTest::newRow("one word") << QVariant(u"Ana"_s) << "Ana" << "Ana" << "";
        QTest::newRow("no name") << QVariant() << "Driver" << "Driver" << "";
        QTest::newRow("blank name") << QVariant(u"  "_s) << "Driver" << "Driver" << "";
    }
    void fallbackNames()
    {
        QFETCH(QVariant, name);
        QFETCH(QString, username);
        QFETCH(QString, firstName);
        QFETCH(QString, lastName);
        const std::optional<QString> sessionName = name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt;
        const DriverAccountDataRecord map = DriverAccountDataRecord::fallback(sessionName, std::nullopt, u"Driver"_s, u"Pending"_s);
        QCOMPARE(map.textOr(u"username"), username);
        QCOMPARE(map.textOr(u"firstName"), firstName);
        QCOMPARE(map.textOr(u"lastName"), lastName);
        QCOMPARE(map.textOr(u"email"), QString());
        // Nothing may ever go out for a placeholder.
        QVERIFY(!map.has(u"id"));
        QVERIFY(!map.has(u"userId"));
        QVERIFY(!map.has(u"user_id"));
    }

    // --- merges keep what an answer does not hold ---

    void earningsMerge_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<double>>("figures");   // pendingPayout, totalEarnings, totalDeliveries, totalAccepted, totalDistance
        // These are the figures earningsMerge puts in the record before each merge, in the same
        // order. Change both together, or the rows that expect nothing to change will fail.
        const QList<double> before{10, 20, 3, 4, 50};
        // available becomes pendingPayout and total_earned becomes totalEarnings. The distance
        // arrives as text and is stored as 81.5, while totalAccepted stays 4 because the answer
        // has no total_accepted.
        QTest::newRow("full answer") << QByteArray(R"({"summary":{"total_deliveries":7,"total_distance_km":"81.5"},
                                                      "balance":{"available":1.5,"total_earned":99}})")
                                     << true << QList<double>{1.5, 99, 7, 4, 81.5};
        QTest::newRow("balance missing keeps the money") << QByteArray(R"({"summary":{"total_deliveries":7}})") << true
                                                         << QList<double>{10, 20, 7, 4, 50};
        // Together with the row above this shows that totalAccepted isn't derived from the
        // deliveries: 7 deliveries leave it at 4, and only total_accepted moves it to 9.
        QTest::newRow("accepted only from its own key") << QByteArray(R"({"summary":{"total_deliveries":7,"total_accepted":9}})")
                                                        << true << QList<double>{10, 20, 7, 9, 50};
        // An answer without either part is still accepted; it just changes nothing.
        QTest::newRow("empty answer") << QByteArray(R"({})") << true << before;
        // The balance is well formed, yet pendingPayout stays 10 and not 5. One part of the wrong
        // type rejects the whole answer, so nothing may be written before both are checked.
        QTest::newRow("summary no map") << QByteArray(R"({"summary":[1],"balance":{"available":5}})") << false << before;
        QTest::newRow("balance no map") << QByteArray(R"({"balance":"5"})") << false << before;
        // Unlike a part of the wrong type, an unreadable figure doesn't reject the answer. It is
        // passed over and the old amount of 10 stays.
        QTest::newRow("words are no figures") << QByteArray(R"({"balance":{"available":"lots"}})") << true << before;
    }
    void earningsMerge()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        QFETCH(QList<double>, figures);
        DriverAccountDataRecord map(QJsonObject{{"pendingPayout", 10.0}, {"totalEarnings", 20.0}, {"totalDeliveries", 3},
                                                {"totalAccepted", 4}, {"totalDistance", 50.0}});
        QCOMPARE(map.mergeEarnings(QJsonDocument::fromJson(answer).object()), accepted);
        // Same order as the figures column, since the loop pairs the two lists by position.
        const QStringList keys{"pendingPayout", "totalEarnings", "totalDeliveries", "totalAccepted", "totalDistance"};
        for (qsizetype i = 0; i < keys.size(); ++i)
            QCOMPARE(map.number(keys[i]), figures[i]);
    }

    void statsMerge()
    {
        // The nested stats start with a rating that the answer will replace and a key it doesn't
        // know, so that both replacing and keeping can be seen.
        DriverAccountDataRecord map(QJsonObject{{"pendingPayout", 7.0}, {"totalDeliveries", 2},
                                                {"stats", QJsonObject{{"rating", 1.0}, {"extra", 1}}}});
        QVERIFY(map.mergeDeliveryStats(jsonOf(R"({"success":true,"data":{"totalEarnings":120.5,"totalAccepted":9,"averageRating":4.8},
                                                  "groupAggregation":{"isInGroup":true},"redirectedToHost":false})")));
        QCOMPARE(map.number(u"totalEarnings"), 120.5);
        // What is waiting to be paid out is its own figure, never the total earned.
        QCOMPARE(map.number(u"pendingPayout"), 7.0);
        // The answer holds no totalDeliveries, so the earlier 2 stays.
        QCOMPARE(map.number(u"totalDeliveries"), 2.0);
        QCOMPARE(map.number(u"totalAccepted"), 9.0);
        QCOMPARE(map.number(u"averageRating"), 4.8);
        // The merge also reaches the nested stats: averageRating replaces rating (1.0 becomes
        // 4.8), the unknown extra stays, and only the totals the answer holds are added, so there
        // is no totalDeliveries here.
        QCOMPARE(map.map(u"stats"), (QJsonObject{{"rating", 4.8}, {"extra", 1}, {"totalAccepted", 9}, {"totalEarnings", 120.5}}));
        QCOMPARE(map.map(u"groupAggregation"), (QJsonObject{{"isInGroup", true}}));
        // A false from the answer has to be stored as false, not dropped as if it were missing.
        QCOMPARE(map.value(u"redirectedToHost"), QJsonValue(false));
        // A data part that is a list is refused, as the earnings merge refuses a summary that is
        // one.
        QVERIFY(!map.mergeDeliveryStats(jsonOf(R"({"data":[1,2]})")));
    }

    // --- what the summary reads ---

    void displayName_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("name");
        QTest::newRow("full name wins") << QByteArray(R"({"fullName":"Dana X","firstName":"Ana","lastName":"B"})") << "Dana X";
        QTest::newRow("first alone") << QByteArray(R"({"firstName":"Ana"})") << "Ana";
        QTest::newRow("both") << QByteArray(R"({"firstName":"Ana","lastName":"B"})") << "Ana B";
        // "Driver" stands in for the missing first name only, so the last name is still shown.
        QTest::newRow("last alone") << QByteArray(R"({"lastName":"B"})") << "Driver B";
        QTest::newRow("none") << QByteArray(R"({})") << "Driver";
    }
    void displayName()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, name);
        QCOMPARE(DriverAccountDataRecord(QJsonDocument::fromJson(data).object()).displayName(), name);
    }

    void avatarReference_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reference");
        QTest::newRow("profileImage first") << QByteArray(R"({"profileImage":"/a.png","profile_image":"/b.png"})") << "/a.png";
        // An empty string doesn't end the search; the next key is tried.
        QTest::newRow("blank falls through") << QByteArray(R"({"profileImage":"","profile_image":"/b.png"})") << "/b.png";
        QTest::newRow("profilePicture") << QByteArray(R"({"profilePicture":"/c.png"})") << "/c.png";
        QTest::newRow("profilePic") << QByteArray(R"({"profileImage":null,"profilePic":"/d.png"})") << "/d.png";
        // A value that isn't text is passed over like a missing one, leaving an empty reference.
        QTest::newRow("none") << QByteArray(R"({"profileImage":5})") << "";
    }
    void avatarReference()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, reference);
        QCOMPARE(DriverAccountDataRecord(QJsonDocument::fromJson(data).object()).avatarReference(), reference);
    }

    // --- the entrance: section 0 at once, section 11 in the last 12 % ---

    void entrance_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("run");
        QTest::addColumn<double>("opacity");
        QTest::newRow("first at start") << 0 << 0.0 << 0.0;
        // Half of a section's own time gives 1 - 0.5³ = 0.875, a curve that starts fast and slows
        // towards the end.
        QTest::newRow("first half way") << 0 << 0.5 << 0.875;
        // Section 11 starts at 11 × 0.08 = 0.88 of the run and is still fully transparent at that
        // point.
        QTest::newRow("last before its turn") << 11 << 0.88 << 0.0;
        // Its time lasts from 0.88 to 1, so 0.94 is (0.94 - 0.88) / 0.12 = 0.5 of the way, with
        // the same opacity as the first section at half way.
        QTest::newRow("last half way") << 11 << 0.94 << 0.875;
        QTest::newRow("last at the end") << 11 << 1.0 << 1.0;
        // Section 1 starts at 0.08 and also ends at 1, so 0.54 is 0.46 / 0.92 = 0.5 of its time.
        // Later sections thus have less time, not a later end.
        QTest::newRow("earnings card") << 1 << 0.54 << 0.875;
    }
    void entrance()
    {
        QFETCH(int, index);
        QFETCH(double, run);
        QFETCH(double, opacity);
        const SectionEntrance look = staggeredEntrance(run, index, true, AccountRules::sectionStagger);
        // Compared with a tolerance because the divisions aren't exact in binary; the message
        // shows the value that was reached.
        QVERIFY2(qAbs(look.opacity - opacity) < 1e-9, qPrintable(QString::number(look.opacity)));
        // The offset shrinks as the opacity grows: 30 at the start, 3.75 at an opacity of 0.875
        // and 0 at the end.
        QVERIFY(qAbs(look.offsetY - 30 * (1 - opacity)) < 1e-9);
    }

    void layoutOrder()
    {
        QList<int> indices;
        for (const DriverAccountSectionPlacement &placement : driverAccountSectionLayout())
            indices << placement.staggerIndex;
        // Index 7 is left out on purpose of this list, so a section's index isn't its position:
        // eleven placements run up to index 11, the last one in the entrance table.
        QCOMPARE(indices, (QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11}));
        QCOMPARE(driverAccountSectionLayout().back().gapAbove, 24);
    }

    // --- stars ---

    void averageStars_data()
    {
        QTest::addColumn<double>("average");
        QTest::addColumn<int>("filled");
        QTest::newRow("3.5 rounds up") << 3.5 << 4;
        QTest::newRow("3.4 rounds down") << 3.4 << 3;
        QTest::newRow("0") << 0.0 << 0;
        // Averages outside the scale are held to 0 and 5, here and in the next row.
        QTest::newRow("above five") << 7.0 << 5;
        QTest::newRow("negative") << -2.0 << 0;
    }
    void averageStars()
    {
        QFETCH(double, average);
        QFETCH(int, filled);
        QCOMPARE(AccountRules::filledStarsOfAverage(average), filled);
    }

    void reviewFields_data()
    {
        QTest::addColumn<QByteArray>("review");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("ratingText");
        QTest::newRow("3.5 fills four") << QByteArray(R"({"rating":3.5})") << 4 << "3.5";
        QTest::newRow("integer") << QByteArray(R"({"rating":4})") << 4 << "4";
        // A whole rating is written without decimals, while 3.5 keeps its own.
        QTest::newRow("whole decimal") << QByteArray(R"({"rating":4.0})") << 4 << "4";
        // Without a rating the text is "0", not empty, and no star is filled.
        QTest::newRow("missing") << QByteArray(R"({})") << 0 << "0";
        QTest::newRow("text") << QByteArray(R"({"rating":"2"})") << 2 << "2";
    }
    void reviewFields()
    {
        QFETCH(QByteArray, review);
        QFETCH(int, filled);
        QFETCH(QString, ratingText);
        const QJsonObject entry = QJsonDocument::fromJson(review).object();
        int count = 0;
        // Asks about each of the five star positions, counted from 0, and adds up the filled ones;
        // a rating of 3.5 must give four.
        for (int i = 0; i < 5; ++i)
            count += AccountRules::reviewStarFilled(i, DriverReviewRecord::rating(entry)) ? 1 : 0;
        QCOMPARE(count, filled);
        QCOMPARE(DriverReviewRecord::ratingText(entry), ratingText);
    }

    void reviewsAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<int>("reviews");
        QTest::addColumn<double>("average");
        QTest::newRow("number") << QByteArray(R"({"success":true,"data":[{},{}],"averageRating":4.5})") << true << 2 << 4.5;
        QTest::newRow("text") << QByteArray(R"({"success":true,"data":[{}],"averageRating":"3.25"})") << true << 1 << 3.25;
        // An unreadable average becomes 0 and a missing list becomes an empty one; neither makes
        // the answer invalid.
        QTest::newRow("word") << QByteArray(R"({"success":true,"averageRating":"great"})") << true << 0 << 0.0;
        // Only the one object among the three entries is kept, so later code can read each review
        // as an object.
        QTest::newRow("entries that are no map") << QByteArray(R"({"success":true,"data":[1,{},"x"]})") << true << 1 << 0.0;
        // success has to be the boolean true. The text "true" doesn't count, and the whole answer
        // is then dropped.
        QTest::newRow("not success") << QByteArray(R"({"success":"true","data":[{}]})") << false << 0 << 0.0;
    }
    void reviewsAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, counts);
        QFETCH(int, reviews);
        QFETCH(double, average);
        const std::optional<DriverReviewsAnswer> read = DriverReviewRecord::fromAnswer(QJsonDocument::fromJson(answer).object());
        QCOMPARE(read.has_value(), counts);
        // An empty optional must not be dereferenced, and the remaining cells of such a row have
        // no meaning.
        if (!read)
            return;
        QCOMPARE(read->reviews.size(), reviews);
        QCOMPARE(read->averageRating, average);
    }

    // --- review dates: now is 15 March 2025, 09:00 in Auckland (20:00 the day before in UTC) ---

    void reviewDates_data()
    {
        QTest::addColumn<QJsonValue>("createdAt");
        QTest::addColumn<QString>("label");
        QTest::newRow("an hour ago") << QJsonValue("2025-03-14T19:00:00.000Z") << "Today";
        // Age is counted in whole periods of 24 hours: 36 hours make one full day.
        QTest::newRow("36 hours ago") << QJsonValue("2025-03-13T08:00:00Z") << "Yesterday";
        // One second short of 48 hours is still one full day, which fixes the upper edge of
        // "Yesterday".
        QTest::newRow("just under two days") << QJsonValue("2025-03-12T20:00:01Z") << "Yesterday";
        QTest::newRow("3 days") << QJsonValue("2025-03-11T20:00:00Z") << "3 days ago";
        // Weeks are full weeks, 10 / 7 = 1, and the label uses the plural even for one.
        QTest::newRow("10 days") << QJsonValue("2025-03-04T20:00:00Z") << "1 weeks ago";
        // 29 / 7 gives 4 full weeks; the 44 day row already shows a date.
        QTest::newRow("29 days") << QJsonValue("2025-02-13T20:00:00Z") << "4 weeks ago";
        // The date as it was written, in its own zone's fields.
        QTest::newRow("44 days") << QJsonValue("2025-01-29T20:00:00Z") << "29.01.2025";
        QTest::newRow("local text") << QJsonValue("2025-03-15T08:00:00") << "Today";
        // A time after now gives a negative age, which is treated as today.
        QTest::newRow("in the future") << QJsonValue("2025-03-20T10:00:00Z") << "Today";
        // A missing date and a null one both give an empty label, whereas a value that is there
        // but can't be read gives "Unknown date".
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("no date") << QJsonValue("last tuesday") << "Unknown date";
        // A number isn't taken as a timestamp, even where it could be one.
        QTest::newRow("a number") << QJsonValue(1700000000) << "Unknown date";
    }
    void reviewDates()
    {
        QFETCH(QJsonValue, createdAt);
        QFETCH(QString, label);
        const QDateTime now(QDate(2025, 3, 15), QTime(9, 0), Qt::LocalTime);
        // Checks that the zone set in initTestCase is in force. Otherwise now would be another
        // instant and the ages in the table would be wrong.
        QCOMPARE(now.toUTC(), QDateTime(QDate(2025, 3, 14), QTime(20, 0), Qt::UTC));
        QJsonObject review;
        // Keeps the missing row apart from the null row: here the key is left out, there it is
        // stored with a null.
        if (!createdAt.isUndefined())
            review.insert(u"created_at"_s, createdAt);
        // The clock is passed in, which keeps the labels the same on whatever day the tests run.
        QCOMPARE(AccountRules::reviewDateLabelOf(review, now, AppSettings::instance()), label);
    }

    void reviewCountText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Zero has a wording of its own, and only a count of one takes the singular.
        QTest::newRow("none") << 0 << "No reviews yet";
        QTest::newRow("one") << 1 << "1 review";
        QTest::newRow("two") << 2 << "2 reviews";
    }
    void reviewCountText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(AccountRules::reviewCountText(count), text);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file included below it
// is required because the Q_OBJECT class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestDriverAccountRules)
#include "tst_driver_account_rules.moc"
