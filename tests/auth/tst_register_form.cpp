// The registration form's rules: countries, phone grouping, the address line, dates of birth
// and the field filters.
#include "auth/pages/register_form.h"

#include <QTest>

using namespace RegisterForm;

// Checks the free functions of the registration form as plain input and output, with no server,
// page state or event loop. Most tests are tables whose rows each pin one rule or edge case, and
// the function under test is called once per row. The registration page relies on the same rules
// when it filters typed text and builds its request, so a changed result here also changes what is
// shown or sent there.
class TestRegisterForm : public QObject {
    Q_OBJECT

private slots:
    void countryListStartsWithTheDefault()
    {
        // The std::size_t matches the container's size type, since QCOMPARE wants both sides
        // alike.
        QCOMPARE(countries().size(), std::size_t(31));
        QCOMPARE(defaultCountry().name, QStringLiteral("United States"));
        QCOMPARE(defaultCountry().flag, QStringLiteral("🇺🇸"));
        QCOMPARE(countries().back().name, QStringLiteral("Russia"));
        QCOMPARE(countries().back().dialCode, QStringLiteral("+7"));
        QVERIFY(countryNamed(QStringLiteral("Canada")));
        QCOMPARE(countryNamed(QStringLiteral("Canada"))->dialCode, QStringLiteral("+1"));
        QCOMPARE(countryNamed(QStringLiteral("Germany"))->flag, QStringLiteral("🇩🇪"));
        // An unknown name gives a null result, so callers may dereference only for names they know
        // are in the list.
        QVERIFY(!countryNamed(QStringLiteral("Atlantis")));
        QCOMPARE(businessSizes().first(), QStringLiteral("1-10 employees"));
        QCOMPARE(businessSizes().size(), 5);
    }

    void phoneIsGroupedByDialCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("shown");
        // Dial code +1 groups the digits 3, 3, 4 and stops at ten, so the next row loses its 11
        // and 12.
        QTest::newRow("US, 10") << "1234567890" << "+1" << "(123) 456 7890";
        QTest::newRow("US, 12: cut") << "123456789012" << "+1" << "(123) 456 7890";
        QTest::newRow("Canada, 4") << "1234" << "+1" << "(123) 4";
        // +52 groups 2, 4, 4: 12, 3456, 7890.
        QTest::newRow("Mexico, 10") << "1234567890" << "+52" << "(12) 3456 7890";
        QTest::newRow("Russia, 10") << "1234567890" << "+7" << "(123) 456 78 90";
        // +49 groups 3, 3 and then pairs, and has room for twelve digits where +1 stops at ten.
        QTest::newRow("Germany, 12") << "123456789012" << "+49" << "(123) 456 78 90 12";
        // The parentheses close around the first group even while it is incomplete.
        QTest::newRow("one digit") << "5" << "+33" << "(5)";
        QTest::newRow("none") << "" << "+1" << "";
        // The old grouping is stripped first: "(123) 45" becomes 12345, which +52 splits into 12
        // and 345.
        QTest::newRow("regrouped from grouped") << "(123) 45" << "+52" << "(12) 345";
        QTest::newRow("other characters ignored") << "1a2-3" << "+1" << "(123)";
    }
    void phoneIsGroupedByDialCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, dialCode);
        QFETCH(QString, shown);
        QCOMPARE(formatPhone(typed, dialCode), shown);
    }

    void fullPhoneHasTheDialCode()
    {
        // Without a number there is no trailing blank after the dial code.
        QCOMPARE(fullPhoneWithCountry(QString(), QStringLiteral("+1")), QStringLiteral("(+1)"));
        QCOMPARE(fullPhoneWithCountry(QStringLiteral(" (123) 4 "), QStringLiteral("+49")), QStringLiteral("(+49) (123) 4"));
    }

    void addressJoinsTheFilledParts_data()
    {
        QTest::addColumn<QStringList>("parts");   // street, number, zip, city, region, country
        QTest::addColumn<QString>("address");
        QTest::newRow("city only") << QStringList{"", "", "", "Springfield", "", "United States"} << "Springfield, United States";
        QTest::newRow("street and number") << QStringList{"Main St", "5", "", "Springfield", "", "United States"}
                                           << "Main St 5, Springfield, United States";
        // Street and number are joined by a blank, as are zip and city; commas separate the
        // groups. The outer blanks of the street are dropped.
        QTest::newRow("all") << QStringList{" Main St ", "5", "62701", "Springfield", "IL", "United States"}
                             << "Main St 5, 62701 Springfield, IL, United States";
        // A missing partner leaves no stray blank or comma behind.
        QTest::newRow("number alone") << QStringList{"", "5", "", "", "", ""} << "5";
        // A part made of blanks counts as empty.
        QTest::newRow("nothing") << QStringList{"", " ", "", "", "", ""} << "";
    }
    void addressJoinsTheFilledParts()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, address);
        QCOMPARE(buildRavevidiAddress(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]), address);
    }

    void birthdatePickerStartsTwentyFiveYearsAgo_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("initial");
        QTest::newRow("default") << "" << QDate(2024, 5, 2) << QDate(1999, 5, 2);
        // 2024 minus 25 is 1999, which has no 29 February, so the result moves on to 1 March.
        // QDate::addYears() would give 28 February instead.
        QTest::newRow("29 February rolls over") << "" << QDate(2024, 2, 29) << QDate(1999, 3, 1);
        QTest::newRow("typed date") << " 1990-04-01 " << QDate(2024, 5, 2) << QDate(1990, 4, 1);
        // Text that is not a date falls back to the default instead of giving an invalid date.
        QTest::newRow("unreadable") << "yesterday" << QDate(2024, 5, 2) << QDate(1999, 5, 2);
    }
    void birthdatePickerStartsTwentyFiveYearsAgo()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, today);
        QFETCH(QDate, initial);
        QCOMPARE(initialBirthdate(typed, today), initial);
    }

    void datesArePadded()
    {
        // The year is padded to four digits as well: 987 becomes 0987.
        QCOMPARE(formatDateYmd(QDate(987, 3, 4)), QStringLiteral("0987-03-04"));
        QCOMPARE(formatDateYmd(QDate(1990, 12, 31)), QStringLiteral("1990-12-31"));
    }

    void fieldFilters_data()
    {
        QTest::addColumn<int>("filter");   // 0 user name, 1 phone, 2 code
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("capitals become lower case") << 0 << "Ab" << "ab";
        // Letters, digits, dot and underscore stay; the blank, the signs and the non-ASCII letter
        // go.
        QTest::newRow("user name characters") << 0 << "mara.demo_1 -+@Ä" << "mara.demo_1";
        QTest::newRow("phone keeps digits, blanks, parentheses") << 1 << "(123) 45-6a" << "(123) 456";
        QTest::newRow("code digits") << 2 << "12a34" << "1234";
        // Digits after the eighth are cut off; the text is not refused as a whole.
        QTest::newRow("code at most eight") << 2 << "1234567890" << "12345678";
    }
    void fieldFilters()
    {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        const QString result = filter == 0 ? filterUsername(typed) : filter == 1 ? filterPhone(typed) : filterCode(typed);
        QCOMPARE(result, kept);
    }
};

// Nothing here needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestRegisterForm)
#include "tst_register_form.moc"
