// The merchant account's rules apart from any request: the profile map built from profile
// records with their aliases, the verification checks and score, the phone and address splits
// and joins of the editor, the editor's start values and change map, and the logo's checks.
#include "modules/ravevidi/account/personal_editor_state.h"
#include "modules/ravevidi/account/personal_info_rules.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/account/ravevidi_verification.h"
#include "modules/ravevidi/records/ravevidi_account_data_record.h"
#include "platform/image_picker.h"
#include "shared/navigation/navigation_visibility.h"
#include "config/api_config.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace PersonalInfo;

namespace {

// Going through fromProfile means a test's raw JSON passes the same alias lookup, defaults and
// withholding as a real profile, instead of filling the record by hand.
RavevidiAccountDataRecord recordOf(const QJsonObject &user)
{
    return RavevidiAccountDataRecord::fromProfile(user);
}

// A page state whose own profile load has already failed (nothing listens there), holding
// `profile`.
std::unique_ptr<RavevidiAccountPageState> pageWith(const QJsonObject &profile)
{
    // Constructing the page starts its own load, so the wait has to come before _userData is set.
    // Otherwise the end of that load could fall after the assignment.
    auto page = std::make_unique<RavevidiAccountPageState>(QList<AccountLoader>{}, nullptr);
    // QVERIFY leaves the enclosing function with a bare return, which this function cannot do as
    // it returns a pointer, so it sits in a void lambda. A failed wait is recorded as a test
    // failure but leaves only the lambda.
    [&] { QVERIFY(waitUntil([&] { return !page->_isLoading; })); }();
    page->_userData = recordOf(profile);
    return page;
}

// Encodes a picture of one flat colour in memory, so the tests need no image files on disk. With
// `alpha` the fill is partly transparent (100 of 255), so the transparency is in the pixels and
// not just in the format.
QByteArray imageFile(QSize size, const char *format, bool alpha = false)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(10, 20, 30, 100) : QColor(10, 20, 30));
    return imageFileBytes(image, format);
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a twin named `_data` runs once for each
// row of that table, and init() runs again before each of those runs.
class TestAccountRules : public QObject {
    Q_OBJECT

private slots:
    // The editor tests make page states, whose profile load must reach nothing.
    void init()
    {
        FakePlatform::install();
        ApiConfig::resetForTesting();
        // Nothing listens on a closed port, so a page's load ends in a refused connection and
        // needs neither a server nor a real address. The URL is set after the reset so that it is
        // what the tests run with.
        ApiConfig::setBaseUrlForTesting(u"http://127.0.0.1:"_s + QString::number(FakeServer::closedPort()));
    }

    // Covers the two ways the twofa code could enter a record: with the incoming profile, and
    // through a later merge or insert.
    void recordKeepsTheKeysInOrderAndWithholdsTheCode()
    {
        const RavevidiAccountDataRecord record = recordOf(QJsonObject{{"username", "mara"}, {"twofa", "13572468"}});
        QCOMPARE(record.keys(), RavevidiAccountDataRecord::recordKeys());
        // Pins the size of the key list: adding or removing a record key has to change this number
        // too.
        QCOMPARE(record.keys().size(), 53);
        // One entry in the map per key: the keys are distinct, and none of them is withheld.
        QCOMPARE(record.json().size(), record.keys().size());
        // The profile gave only a username and a code, yet each record key must be present. A key
        // without a source is stored with null or a default and not left out.
        for (const QString &key : record.keys())
            QVERIFY2(!RavevidiAccountDataRecord::isWithheld(key) && record.contains(key), qPrintable(key));
        QCOMPARE(record.keys().first(), u"username"_s);
        QCOMPARE(record.keys().last(), u"remember_expires"_s);
        // Checked both through the record's own lookup and in the JSON it hands out, as a value
        // hidden from one could still leak through the other.
        QVERIFY(!record.contains(u"twofa"));
        QVERIFY(!record.json().contains("twofa"_L1));

        // Nothing that writes to the map can put the code back.
        RavevidiAccountDataRecord merged = record.merged({{u"twofa"_s, u"99999999"_s}, {u"extra"_s, 1}});
        QVERIFY(!merged.contains(u"twofa"));
        // A key that is not yet in the record is appended after the existing ones, so `extra`
        // follows `remember_expires`.
        QCOMPARE(merged.keys().last(), u"extra"_s);
        merged.insert(u"twofa"_s, u"1"_s);
        QVERIFY(!merged.contains(u"twofa"));
    }

    void recordReadsAliases_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("expected");
        // Spaces alone count as missing, so the lookup moves on from firstName to first_name.
        QTest::newRow("blank alias skipped") << QJsonObject{{"firstName", "  "}, {"first_name", "Mara"}} << "firstname"
                                             << QJsonValue("Mara");
        // Trimming only decides whether a text is blank. The value itself keeps its outer spaces.
        QTest::newRow("text kept untrimmed") << QJsonObject{{"firstname", " Mara "}} << "firstname"
                                             << QJsonValue(" Mara ");
        // The id stands in for a missing username and stays a JSON number; only text() turns it
        // into a string.
        QTest::newRow("numeric id") << QJsonObject{{"id", 42}} << "username" << QJsonValue(42);
        QTest::newRow("username before id") << QJsonObject{{"id", 42}, {"username", "mara"}} << "username"
                                            << QJsonValue("mara");
        QTest::newRow("false kept") << QJsonObject{{"ravevidiInfoCompleted", false}} << "ravevidiInfoCompleted"
                                    << QJsonValue(false);
        // A missing value reads as JSON null, not as undefined; QJsonValue treats the two as
        // different.
        QTest::newRow("missing is null") << QJsonObject{} << "ravevidiInfoCompleted" << QJsonValue(QJsonValue::Null);
        // Zero is a real answer and stops the lookup. If it were taken for missing, the alias
        // would turn an account with 0 into one with 1.
        QTest::newRow("zero kept") << QJsonObject{{"has_2fa_enabled", 0}, {"has2faEnabled", 1}} << "has_2fa_enabled"
                                   << QJsonValue(0);
        // Unlike 0 or false, null passes the lookup on to the next alias, which gives 1 here.
        QTest::newRow("null skipped") << QJsonObject{{"has_2fa_enabled", QJsonValue::Null}, {"has2faEnabled", 1}}
                                      << "has_2fa_enabled" << QJsonValue(1);
        QTest::newRow("three name words, first") << QJsonObject{{"name", "Mara Anna Demo"}} << "firstname"
                                                 << QJsonValue("Mara");
        // The first word is the first name and the remaining words are the last name. The double
        // space is not kept: "Mara  Anna Demo" gives "Anna Demo" without a leading space.
        QTest::newRow("three name words, last") << QJsonObject{{"name", "Mara  Anna Demo"}} << "lastname"
                                                << QJsonValue("Anna Demo");
        // A single word fills only the first name; the last name stays null and does not become an
        // empty text.
        QTest::newRow("one name word") << QJsonObject{{"fullName", "Mara"}} << "lastname"
                                       << QJsonValue(QJsonValue::Null);
        // Splitting "A B" would give "B", but a last name field of its own goes before the split
        // name.
        QTest::newRow("name only when names miss") << QJsonObject{{"name", "A B"}, {"lastName", "Demo"}} << "lastname"
                                                   << QJsonValue("Demo");
        QTest::newRow("followers default") << QJsonObject{} << "followers_count" << QJsonValue(0);
        // An account counts as active unless the profile says otherwise, whereas
        // ravevidiInfoCompleted stays null when it is missing.
        QTest::newRow("active default") << QJsonObject{} << "isActive" << QJsonValue(true);
        QTest::newRow("is_active") << QJsonObject{{"is_active", false}} << "isActive" << QJsonValue(false);
        QTest::newRow("logo alias") << QJsonObject{{"ravevidiLogo", "/uploads/x.png"}} << "profilePic"
                                    << QJsonValue("/uploads/x.png");
        QTest::newRow("address from street") << QJsonObject{{"street", "Main 5"}} << "ravevidiAddress"
                                             << QJsonValue("Main 5");
        QTest::newRow("company name") << QJsonObject{{"companyName", "Bakery"}} << "ravevidiName"
                                      << QJsonValue("Bakery");
        // The personal e-mail fills in for a missing business e-mail, so a filled ravevidiEmail
        // does not prove that one was entered separately.
        QTest::newRow("business e-mail falls back") << QJsonObject{{"email", "a@b.test"}} << "ravevidiEmail"
                                                    << QJsonValue("a@b.test");
        QTest::newRow("swift") << QJsonObject{{"swift", "DEUTDEFF"}} << "bic" << QJsonValue("DEUTDEFF");
        // Arrays are passed through unchanged, with the order of their entries.
        QTest::newRow("list as it arrives") << QJsonObject{{"paymentMethodsOrder", QJsonArray{"card", "bank"}}}
                                            << "paymentMethodsOrder" << QJsonValue(QJsonArray{"card", "bank"});
    }
    void recordReadsAliases()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, key);
        QTEST(recordOf(user).value(key), "expected");
    }

    // The two flag readers are strict in opposite ways: flagOn accepts the number 1 and isTrue the
    // boolean true. Swapping one for the other changes the answer for the same profile.
    void recordFlagsAndTexts()
    {
        const RavevidiAccountDataRecord record =
            recordOf({{"showPhone", true}, {"showRavevidiSize", 1}, {"supportsVisibilityPrefs", 1}, {"id", 7}});
        QVERIFY(!record.flagOn(u"showPhone"));   // true is not the number 1
        QVERIFY(record.flagOn(u"showRavevidiSize"));
        QVERIFY(!record.isTrue(u"supportsVisibilityPrefs"));   // 1 is not the boolean true
        // The username comes from the numeric id 7, and text() gives it as a string.
        QCOMPARE(record.text(u"username"), u"7"_s);
        // A missing text is nullopt, which callers can tell apart from an empty string.
        QCOMPARE(record.text(u"email"), std::nullopt);
    }

    // QJsonObject sorts its keys, so the fields are kept as a list and written out by
    // profileFieldsJson in list order.
    void profileFieldsKeepTheirOrder()
    {
        // "b" stands before "a" on purpose: sorted output would swap them. The last key holds a
        // quote and its value a non-ASCII letter, to test escaping and UTF-8.
        const ProfileFields fields{{u"userId"_s, u"7"_s}, {u"b"_s, 1}, {u"a"_s, QJsonValue::Null}, {u"c\"q"_s, u"ü"_s}};
        const QByteArray json = profileFieldsJson(fields);
        QCOMPARE(json, QByteArray("{\"userId\":\"7\",\"b\":1,\"a\":null,\"c\\\"q\":\"ü\"}"));
        // Reading the text back shows that the hand-built JSON is valid and that no field was
        // lost.
        QCOMPARE(QJsonDocument::fromJson(json).object().size(), 4);
        QCOMPARE(profileFieldsJson({}), QByteArray("{}"));
    }

    // The score has two halves of 50 points each, one for the complete profile and one for
    // payment. There is no partial credit: a profile with three of its four fields scores 0 for
    // its half.
    void verification_data()
    {
        QTest::addColumn<QJsonObject>("map");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("payment");
        QTest::addColumn<int>("score");
        const QJsonObject complete{{"ravevidiName", "Bakery"}, {"ravevidiEmail", "b@x.test"},
                                   {"ravevidiPhone", "+49 30 1"}, {"ravevidiAddress", "Main 5"}};
        // Takes the map by value, so each row changes its own copy and `complete` stays whole for
        // the rows after it.
        auto with = [](QJsonObject map, const QString &key, const QJsonValue &value) {
            map.insert(key, value);
            return map;
        };
        auto without = [](QJsonObject map, const QString &key) {
            map.remove(key);
            return map;
        };
        QTest::newRow("nothing") << QJsonObject{} << false << false << false << 0;
        QTest::newRow("complete profile") << complete << false << true << false << 50;
        // An empty name that is present blocks the fallback to companyName, so the profile is
        // incomplete. Only an absent or null field gives way to its alias, as the next rows show.
        QTest::newRow("empty name is not replaced") << with(with(complete, u"ravevidiName"_s, u""_s), u"companyName"_s, u"Co"_s)
                                                    << false << false << false << 0;
        QTest::newRow("absent name takes the company")
            << with(without(complete, u"ravevidiName"_s), u"companyName"_s, u"Co"_s) << false << true << false << 50;
        QTest::newRow("null e-mail takes the e-mail")
            << with(with(complete, u"ravevidiEmail"_s, QJsonValue::Null), u"email"_s, u"m@x.test"_s) << false << true
            << false << 50;
        // A text of spaces is no phone number, and one missing field costs the whole profile half.
        QTest::newRow("blank phone") << with(complete, u"ravevidiPhone"_s, u"   "_s) << false << false << false << 0;
        // The check works on the raw map and knows no `street` alias, although
        // RavevidiAccountDataRecord does fill ravevidiAddress from it. The same JSON can therefore
        // have an address in the record and none here.
        QTest::newRow("street is no address") << with(without(complete, u"ravevidiAddress"_s), u"street"_s, u"Main 5"_s)
                                              << false << false << false << 0;
        QTest::newRow("iban alone") << QJsonObject{{"iban", "DE89"}} << false << false << true << 50;
        // A payment detail need not be text: a JSON number counts as filled in.
        QTest::newRow("account number as a number") << QJsonObject{{"account_number", 12345}} << false << false
                                                    << true << 50;
        QTest::newRow("stripe customer alias") << QJsonObject{{"stripe_customer_id", "cus_1"}} << false << false << true
                                               << 50;
        // The same rule as for the name: an empty stripeAccountId is found first and ends the
        // lookup, so the filled alias is not read.
        QTest::newRow("empty stripe account is not replaced")
            << QJsonObject{{"stripeAccountId", ""}, {"stripe_account_id", "acct_1"}} << false << false << false << 0;
        QTest::newRow("both") << with(complete, u"iban"_s, u"DE89"_s) << false << true << true << 100;
        // The map holds no payment detail here; the saved method alone earns the second half, 50 +
        // 50 = 100.
        QTest::newRow("saved method") << complete << true << true << true << 100;
    }
    void verification()
    {
        QFETCH(QJsonObject, map);
        QFETCH(bool, saved);
        QFETCH(int, score);
        // The map is passed by pointer so that null can mean that there is no map at all, which
        // verificationWithoutMap covers.
        const RavevidiVerification::Status status = RavevidiVerification::statusOf(&map, saved);
        QTEST(status.profileComplete, "profile");
        QTEST(status.paymentConnected, "payment");
        QCOMPARE(status.score(), score);
        // The shortcut functions are compared with the status for each row, so the separate ways
        // to ask the same question cannot drift apart.
        QCOMPARE(RavevidiVerification::calculateVerificationScore(&map, saved), score);
        QCOMPARE(RavevidiVerification::isFullyVerified(&map, saved), score == 100);
        QCOMPARE(RavevidiVerification::hasCompleteRavevidiProfile(&map), status.profileComplete);
        // hasConnectedPaymentSetup looks only at the map and is not told about saved methods, so
        // it can be compared with the status only when `saved` is false.
        if (!saved)
            QCOMPARE(RavevidiVerification::hasConnectedPaymentSetup(&map), status.paymentConnected);
    }

    void verificationWithoutMap()
    {
        // Without a map a saved payment method earns nothing: the score is 0 and not 50.
        QCOMPARE(RavevidiVerification::calculateVerificationScore(nullptr, true), 0);
        QVERIFY(!RavevidiVerification::isFullyVerified(nullptr, true));
        QVERIFY(!RavevidiVerification::hasCompleteRavevidiProfile(nullptr));
        QVERIFY(!RavevidiVerification::hasConnectedPaymentSetup(nullptr));
    }

    void phoneSplit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("number");
        QTest::newRow("German") << "+49 170 1234567" << "+49" << "170 1234567";
        // The parentheses are dropped from the number but the hyphen stays.
        QTest::newRow("parentheses") << "+1 (555) 123-4567" << "+1" << "555 123-4567";
        // The whole of +351 has to be matched before any shorter code that is also a prefix, or
        // the code's last digits would end up in the number.
        QTest::newRow("longest code wins") << "+351912345678" << "+351" << "912345678";
        // Without a plus there is no code to read, so +49 is the default and the number keeps its
        // leading zero.
        QTest::newRow("no plus") << "0301234567" << "+49" << "0301234567";
        // For a code that is not in the list, the space shows where it ends.
        QTest::newRow("unknown code keeps its place") << "+99 123" << "+99" << "123";
        // With neither a listed code nor a space the end of the code is unknown, so the whole text
        // stays in the number field beside the default code.
        QTest::newRow("unknown code without space") << "+99123" << "+49" << "+99123";
        QTest::newRow("code alone") << "+49" << "+49" << "";
        QTest::newRow("empty") << "" << "+49" << "";
        QTest::newRow("Russia") << "+7 495 1234567" << "+7" << "495 1234567";
        // Parentheses around the code itself are removed before the code is looked up.
        QTest::newRow("seed's format") << "(+49) 301 555 01 03" << "+49" << "301 555 01 03";
    }
    // The join gets the stored text as well as the parts, as the parts alone cannot rebuild it:
    // "+1 (555) 123-4567" must come back with the parentheses that the split dropped.
    void phoneSplit()
    {
        QFETCH(QString, stored);
        const PhoneParts parts = splitPhoneNumber(stored);
        QTEST(parts.dialCode, "dialCode");
        QTEST(parts.number, "number");
        // Saving without edits changes nothing.
        QCOMPARE(joinPhoneNumber(stored, parts), stored);
    }

    void phoneJoin_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("saved");
        QTest::newRow("spaces removed") << "" << "+49" << "170 123 4567" << "+491701234567";
        // Once a part differs from the stored number, the number is written anew without spaces,
        // not patched in its old format.
        QTest::newRow("new code") << "+49 170 1234567" << "+43" << "170 1234567" << "+431701234567";
        // A blank number saves an empty text. The dial code alone is not a phone number.
        QTest::newRow("number cleared") << "+49 170 1234567" << "+49" << "  " << "";
        QTest::newRow("empty stays empty") << "" << "+49" << "" << "";
        QTest::newRow("unknown code kept") << "+99 123" << "+99" << "124" << "+99124";
        // A number starting with a plus carries its own code, so the selected +49 is not put in
        // front of it. This is the counterpart of the split that leaves "+99123" whole in the
        // number field.
        QTest::newRow("number with its own code") << "+99123" << "+49" << "+99 124" << "+99124";
    }
    void phoneJoin()
    {
        QFETCH(QString, stored);
        QFETCH(QString, dialCode);
        QFETCH(QString, number);
        QTEST(joinPhoneNumber(stored, PhoneParts{dialCode, number}), "saved");
    }

    void dialCodeFlags()
    {
        QCOMPARE(dialCodes().size(), 31u);
        QCOMPARE(flagForDialCode(u"+1"), u"🇺🇸"_s);
        QCOMPARE(flagForDialCode(u"+49"), u"🇩🇪"_s);
        // An unknown code gives an empty flag, so callers need no check of their own before
        // asking.
        QCOMPARE(flagForDialCode(u"+99"), QString());
        QCOMPARE(flagOf(u"x1"), QString());
        QCOMPARE(countries().size(), 31u);
        // The list order matters: "United States" has to come first.
        QCOMPARE(countries().front().name, "United States"_L1);
        QCOMPARE(businessSizes().size(), 5u);
    }

    void addressSplit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("parts");   // street, number, zip, city, state, country
        QTest::newRow("German") << "Hauptstraße 5, 10115 Berlin, Germany"
                                << QStringList{"Hauptstraße", "5", "10115", "Berlin", "", "Germany"};
        // The house number may stand before the street and the zip after the city. Once the zip is
        // taken out, the last of several remaining words becomes the state, so "Springfield IL"
        // splits into Springfield and IL.
        QTest::newRow("US") << "12 Main Street, Springfield IL 62704, USA"
                            << QStringList{"Main Street", "12", "62704", "Springfield", "IL", "USA"};
        // The number is lifted out of the middle and the words around it are joined. The last part
        // holds a zip, so it is city text and not a country.
        QTest::newRow("number inside") << "Main 5 Street, 1010 Vienna"
                                       << QStringList{"Main Street", "5", "1010", "Vienna", "", ""};
        QTest::newRow("letter in the number") << "Rue de Rivoli 10b, 75001 Paris, France"
                                              << QStringList{"Rue de Rivoli", "10b", "75001", "Paris", "", "France"};
        QTest::newRow("street alone") << "Main Street" << QStringList{"Main Street", "", "", "", "", ""};
        // The first part is read as the street even when it is a city; the digitless part after it
        // is the country.
        QTest::newRow("city and country") << "Berlin, Germany" << QStringList{"Berlin", "", "", "", "", "Germany"};
        // Only a one-word last part is read as a country. "United States" joins the city text,
        // "New York United States", whose last word becomes the state. The stored text still
        // survives, see addressRoundTrips.
        QTest::newRow("two-word country") << "1 Example Road, 10004 New York, United States"
                                          << QStringList{"Example Road", "1", "10004", "New York United", "States", ""};
        // Five digits within a longer number are no zip, so 1234567 stays an ordinary word. It
        // becomes the city and the last word, Town, the state.
        QTest::newRow("zip inside a number is none") << "Road 1, 1234567 Town"
                                                     << QStringList{"Road", "1", "", "1234567", "Town", ""};
        // 1011500 begins with the same digits as the zip. Removing the first occurrence of "10115"
        // would leave "00 Town 10115", so the match has to be cut out at its own position.
        QTest::newRow("zip taken where it stands") << "Road 1, 1011500 Town 10115"
                                                   << QStringList{"Road", "1", "10115", "1011500", "Town", ""};
        QTest::newRow("empty") << "" << QStringList{"", "", "", "", "", ""};
        QTest::newRow("commas only") << " , ," << QStringList{"", "", "", "", "", ""};
    }
    void addressSplit()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, parts);
        const AddressParts split = splitRavevidiAddress(stored);
        // The extra parentheses are needed: the preprocessor would otherwise split the braced list
        // at its commas into several macro arguments.
        QCOMPARE((QStringList{split.street, split.houseNumber, split.zipCode, split.city, split.state, split.country}),
                 parts);
    }

    void addressJoin_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("initialCountry");
        QTest::addColumn<QStringList>("edited");   // street, number, zip, city, state
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("saved");
        // Empty parts leave no stray comma or space behind, and a new address puts the number
        // after the street.
        QTest::newRow("Part's example") << "" << "Germany" << QStringList{"Main Street", "5", "", "", ""} << "Germany"
                                        << "Main Street 5, Germany";
        // A country without any other part is no address, even if the country was changed.
        QTest::newRow("nothing but a country") << "" << "United States" << QStringList{"", "", "", "", ""}
                                               << "Germany" << "";
        QTest::newRow("empty stays empty") << "" << "United States" << QStringList{"", "", "", "", ""}
                                           << "United States" << "";
        // The street part is unchanged and keeps "12 Main Street". The part with the zip is
        // rewritten in the standard order, zip before city, with the state after its own comma.
        QTest::newRow("number first kept when the zip changes")
            << "12 Main Street, Springfield IL 62704, USA" << "USA"
            << QStringList{"Main Street", "12", "62705", "Springfield", "IL"} << "USA"
            << "12 Main Street, 62705 Springfield, IL, USA";
        // The other way round: the new street keeps the number in front as stored, and the
        // untouched "Springfield IL 62704" is not reordered.
        QTest::newRow("number first kept when the street changes")
            << "12 Main Street, Springfield IL 62704, USA" << "USA"
            << QStringList{"Main Road", "12", "62704", "Springfield", "IL"} << "USA"
            << "12 Main Road, Springfield IL 62704, USA";
        // The stored text names no country, so the change shows only against initialCountry, the
        // one the editor started with. The new country is then appended.
        QTest::newRow("country changed") << "Hauptstraße 5, 10115 Berlin" << "Germany"
                                         << QStringList{"Hauptstraße", "5", "10115", "Berlin", ""} << "Austria"
                                         << "Hauptstraße 5, 10115 Berlin, Austria";
        QTest::newRow("edited parts trimmed") << "" << "Germany" << QStringList{" Ring ", " 2 ", " 1010 ", " Wien ", " "}
                                              << "Austria" << "Ring 2, 1010 Wien, Austria";
    }
    void addressJoin()
    {
        QFETCH(QString, stored);
        QFETCH(QString, initialCountry);
        QFETCH(QStringList, edited);
        QFETCH(QString, country);
        // The country in the parts stays empty because the join takes the chosen country as a
        // separate argument.
        const AddressParts parts{edited[0], edited[1], edited[2], edited[3], edited[4], QString()};
        QTEST(joinRavevidiAddress(stored, initialCountry, parts, country), "saved");
    }

    void addressRoundTrips_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("German") << "Hauptstraße 5, 10115 Berlin, Germany";
        QTest::newRow("number first") << "12 Main Street, Springfield IL 62704, USA";
        QTest::newRow("number inside") << "Main 5 Street, 1010 Vienna";
        // Splitting and rebuilding would tidy this spacing. An unedited address has to come back
        // character for character instead.
        QTest::newRow("odd spacing") << " Ring 2 ,1010   Wien ";
        // The split puts "United" into the city and "States" into the state, so only returning the
        // stored text keeps this address intact.
        QTest::newRow("two-word country") << "1 Example Road, 10004 New York, United States";
        QTest::newRow("empty") << "";
    }
    void addressRoundTrips()
    {
        QFETCH(QString, stored);
        const RavevidiAccountDataRecord profile =
            recordOf({{"username", "m"}, {"ravevidiAddress", stored}, {"ravevidi_country", "Germany"}});
        PersonalEditorValues values = PersonalEditorValues::from(profile);
        // The same country is passed as the initial and the chosen one, which stands for an editor
        // saved without any change.
        QCOMPARE(joinRavevidiAddress(stored, values.country, values.address, values.country), stored);
    }

    void editorStartValues()
    {
        const RavevidiAccountDataRecord profile =
            recordOf({{"username", "m"},
                      {"firstName", "Mara"},
                      {"birthdate", "1990-05-17T00:00:00.000Z"},
                      {"ravevidi_company", "Co"},
                      {"ravevidiAddress", "Main 5, 10115 Berlin, Germany"},
                      {"phone", "+1 (555) 123-4567"},
                      {"showPhone", true},
                      {"showRavevidiEmail", 1}});
        const PersonalEditorValues values = PersonalEditorValues::from(profile);
        QCOMPARE(values.firstName, u"Mara"_s);
        // Only the date part of the timestamp is kept, the form that the birthdate field and its
        // picker use.
        QCOMPARE(values.birthdate, u"1990-05-17"_s);
        QCOMPARE(values.ravevidiName, u"Co"_s);
        QCOMPARE(values.country, u"Germany"_s);   // found at the end of the address
        QCOMPARE(values.size, u"1-10 employees"_s);
        QCOMPARE(values.phone, (PhoneParts{u"+1"_s, u"555 123-4567"_s}));
        // showPhone is the boolean true and not the number 1, so the switch starts off, by the
        // same strict rule as flagOn.
        QVERIFY(!values.showPhone);
        QVERIFY(values.showRavevidiEmail);

        const PersonalEditorValues plain = PersonalEditorValues::from(recordOf({{"username", "m"}}));
        // With neither a country nor an address to take one from, the editor starts with this
        // default.
        QCOMPARE(plain.country, u"United States"_s);
        QCOMPARE(plain.phone, PhoneParts{});
    }

    void editorChangeMap()
    {
        auto page = pageWith({{"username", "m"},
                              {"phone", "+99 123"},
                              {"ravevidiAddress", "12 Main Street, Springfield IL 62704, USA"},
                              {"supportsVisibilityPrefs", true},
                              {"showPhone", 1},
                              {"twofa", "13572468"}});
        // The editor gets a plain pointer, so the page has to outlive it; here `page` is declared
        // first and destroyed last.
        PersonalEditorState editor(page.get());
        QVERIFY(editor.supportsVisibilityPrefs());
        const ProfileFields fields = editor.changeFields();
        QStringList keys;
        for (const auto &[key, value] : fields)
            keys << key;
        // Pins both the set and the order of the fields sent on saving. The code from the profile
        // is not among them, and the visibility switches come last.
        QCOMPARE(keys, (QStringList{"firstname", "lastname", "email", "phone", "birthdate", "ravevidiName",
                                    "ravevidiDescription", "ravevidiWebsite", "ravevidiAddress", "ravevidi_country",
                                    "ravevidi_size", "showPhone", "showRavevidiEmail", "showRavevidiCompany",
                                    "showRavevidiSize", "showRavevidiCountry"}));
        // A key that is not found gives null, which none of the checks below expects, so a missing
        // field fails the test.
        auto valueOf = [&fields](const QString &key) {
            for (const auto &[k, v] : fields) {
                if (k == key)
                    return v;
            }
            return QJsonValue();
        };
        // Phone and address were not edited and go out exactly as stored, though the editor shows
        // them split into parts.
        QCOMPARE(valueOf(u"phone"_s), QJsonValue("+99 123"));
        QCOMPARE(valueOf(u"ravevidiAddress"_s), QJsonValue("12 Main Street, Springfield IL 62704, USA"));
        QCOMPARE(valueOf(u"ravevidi_country"_s), QJsonValue("USA"));
        // The switches are sent as the numbers 1 and 0, not as booleans, which is the form flagOn
        // reads. A switch missing from the profile is sent as 0.
        QCOMPARE(valueOf(u"showPhone"_s), QJsonValue(1));
        QCOMPARE(valueOf(u"showRavevidiSize"_s), QJsonValue(0));

        // The number 1 is not the boolean true, so this profile does not support the switches.
        // Their five fields are left out: 16 - 5 = 11.
        page->_userData = recordOf({{"username", "m"}, {"supportsVisibilityPrefs", 1}});
        PersonalEditorState noSwitches(page.get());
        QVERIFY(!noSwitches.supportsVisibilityPrefs());
        QCOMPARE(noSwitches.changeFields().size(), 11);
    }

    void editorSteps()
    {
        auto page = pageWith({{"username", "m"}});
        PersonalEditorState editor(page.get());
        QCOMPARE(editor.step(), 0);
        QVERIFY(!editor.canSave());
        // Going back from the first step stays there and does not reach -1.
        editor.back();
        QCOMPARE(editor.step(), 0);
        // Three calls from step 0 would give 3; the last step, 2, is the limit.
        editor.next();
        editor.next();
        editor.next();
        QCOMPARE(editor.step(), 2);
        QVERIFY(editor.canSave());
        editor.setStep(7);
        QCOMPARE(editor.step(), 2);
        // No profile on the page: nothing can be saved.
        page->_userData.reset();
        // The same editor could save a moment ago, so canSave asks the page for its current
        // profile and not just for the step.
        QVERIFY(!editor.canSave());
        // An editor must also be constructible on a page without a profile, and reaching the last
        // step does not make it savable.
        PersonalEditorState empty(page.get());
        empty.setStep(2);
        QVERIFY(!empty.canSave());
    }

    void birthdatePicker_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDate>("start");
        QTest::newRow("ISO date") << "1990-05-17" << QDate(1990, 5, 17);
        QTest::newRow("spaces") << " 1990-05-17 " << QDate(1990, 5, 17);
        // Only the ISO form is read. Other text falls back to the same start date as an empty
        // field, so the picker still opens on a valid day.
        QTest::newRow("German date") << "17.05.1990" << QDate(1999, 1, 1);
        QTest::newRow("empty") << "" << QDate(1999, 1, 1);
    }
    void birthdatePicker()
    {
        QFETCH(QString, field);
        // Today's date is passed in, so the expected start does not depend on the day the test
        // runs.
        QTEST(birthdatePickerStart(field, QDate(2024, 6, 30)), "start");
        QCOMPARE(birthdateText(QDate(1999, 3, 7)), u"1999-03-07"_s);
        // The year is padded to four digits, as the ISO form requires: 987 becomes "0987".
        QCOMPARE(birthdateText(QDate(987, 12, 31)), u"0987-12-31"_s);
    }

    void logoChecks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("subtype");
        QTest::newRow("png") << imageFile(QSize(4, 4), "png") << QByteArray("png");
        QTest::newRow("jpeg") << imageFile(QSize(4, 4), "jpeg") << QByteArray("jpeg");
        // The length is given because the data ends in a zero byte, at which a plain C string
        // would stop.
        QTest::newRow("gif header") << QByteArray("GIF89a\x01\x00", 8) << QByteArray("gif");
        QTest::newRow("webp header") << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16) << QByteArray("webp");
        // RIFF is a container for other formats as well, so the type name after the size field has
        // to be checked too; WAVE is audio.
        QTest::newRow("riff without webp") << QByteArray("RIFF\x10\x00\x00\x00WAVE", 12) << QByteArray();
        // The function sees only the bytes, so a file name cannot make text pass as a picture.
        QTest::newRow("text named .png") << QByteArray("<svg></svg>") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void logoChecks()
    {
        QFETCH(QByteArray, bytes);
        QTEST(RavevidiAccountPageState::imageSubtype(bytes), "subtype");
    }

    void pictureFitting()
    {
        // A picture that fits is sent as it is.
        const QByteArray small = imageFile(QSize(300, 200), "png");
        // Comparing the bytes and not just the size shows that a fitting picture is not encoded
        // again, which could cost quality.
        QCOMPARE(fitPicture(small, QSize(800, 800)).data, small);
        // A large one is scaled down, its aspect kept.
        const PickedImage large = fitPicture(imageFile(QSize(1600, 1000), "jpeg"), QSize(800, 800));
        QVERIFY(large.hasImage());
        // The tighter side sets the scale: min(800/1600, 800/1000) = 0.5, so 1600x1000 becomes
        // 800x500.
        QCOMPARE(QImage::fromData(large.data).size(), QSize(800, 500));
        QCOMPARE(RavevidiAccountPageState::imageSubtype(large.data), QByteArray("jpeg"));
        // Transparency stays PNG.
        const PickedImage clear = fitPicture(imageFile(QSize(1000, 1000), "png", true), QSize(800, 800));
        // JPEG has no alpha channel, so writing this picture as JPEG would lose its transparency.
        QCOMPARE(RavevidiAccountPageState::imageSubtype(clear.data), QByteArray("png"));
        // A format the upload does not take is written anew.
        const PickedImage bitmap = fitPicture(imageFile(QSize(10, 10), "bmp"), QSize(800, 800));
        // At 10x10 the size is no reason to touch it; the format alone forces the rewrite, and an
        // opaque picture becomes JPEG.
        QCOMPARE(RavevidiAccountPageState::imageSubtype(bitmap.data), QByteArray("jpeg"));
        // Bytes that are no picture are reported through the error text of the result.
        QVERIFY(!fitPicture("not a picture", QSize(800, 800)).error.isEmpty());
    }

    void navigationVisibility()
    {
        // The visibility is shared by the whole program, so the test first sets a known state and
        // ends with it visible again.
        NavigationVisibility::show();
        QVERIFY(!NavigationVisibility::hide());
        QVERIFY(!NavigationVisibility::isVisible());
        QVERIFY(NavigationVisibility::show());
        // The return value is the state after the call and not whether it changed: a second show()
        // still gives true.
        QVERIFY(NavigationVisibility::show());
        QVERIFY(NavigationVisibility::isVisible());
    }
};

// QTEST_MAIN supplies main() and the application object. The generated moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAccountRules)
#include "tst_account_rules.moc"
