// Display formats, units and locales under an injected device locale.
#include "shared/services/app_locales.h"
#include "shared/services/app_settings.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"

#include <QTest>
#include <cmath>
#include <limits>

// Qt Test runs a slot once per row of the slot with the same name plus _data, and calls init
// before each of those runs. A typical run reports a country to the fake device, stores a choice
// in the settings and compares the text that comes back. Expected strings are written out in full,
// so a change of rate, rounding or separator shows up here.
class TstFormats : public QObject {
    Q_OBJECT

private:
    // The settings are one process-wide object, so a choice stored by one row would still be there
    // for the next if init did not reset it.
    AppSettings &settings() { return AppSettings::instance(); }
    // Call this only after init has assigned m_fakes, and before the settings are asked for
    // anything that depends on the country.
    void device(const QString &language, const QString &country) { m_fakes.deviceLocale->report(language, country); }
    // Dereferences the optional, so it is valid only once initTestCase has filled it.
    ConsoleCapture &console() { return *m_capture; }

private slots:
    // Qt Test calls this once, before the first init, and init already uses the capture.
    void initTestCase() { m_capture.emplace(); }

    // Gives each row a fresh device and fresh settings, so rows can run alone or in any order.
    void init()
    {
        // The new fakes are in place before the reset, so nothing the reset might read comes from
        // the device of the previous row.
        m_fakes = FakePlatform::install();
        settings().resetForTesting();
        // Clearing comes last, so that anything printed during the two steps above is not counted
        // by the tests that compare the whole console output.
        console().clear();
    }

    void formatNumber_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        const QString de = QStringLiteral("1.234,56");
        const QString us = QStringLiteral("1,234.56");
        // Groups of three are counted leftwards from the decimal point and the fraction is never
        // grouped: 1234567.891 first becomes 1234567.89, then 1.234.567,89.
        QTest::newRow("grouped, German") << de << 2 << 1234567.891 << "1.234.567,89";
        QTest::newRow("grouped, US") << us << 2 << 1234567.891 << "1,234,567.89";
        QTest::newRow("padded decimals") << de << 2 << 1234.5 << "1.234,50";
        QTest::newRow("negative, no decimals") << us << 0 << -123456.0 << "-123,456";
        // The minus sign must not count as a digit when grouping. This row needs a separator after
        // the 1, while -100, also four characters long, must not turn into "-,100".
        QTest::newRow("-1000") << us << 0 << -1000.0 << "-1,000";
        QTest::newRow("-100") << us << 0 << -100.0 << "-100";
        QTest::newRow("no decimals, no separator") << de << 0 << 123.456 << "123";
        QTest::newRow("999") << us << 0 << 999.0 << "999";
        QTest::newRow("zero") << us << 0 << 0.0 << "0";
        // Halves are rounded away from zero, but only true halves of the binary value.
        QTest::newRow("exact tie 0.125") << us << 2 << 0.125 << "0.13";
        QTest::newRow("exact tie -0.125") << us << 2 << -0.125 << "-0.13";
        // Rounding half to even would give 2 here and 0 for 0.5. The expected 3 and 1, and -3 for
        // -2.5, rule that out.
        QTest::newRow("exact tie 2.5") << us << 0 << 2.5 << "3";
        QTest::newRow("exact tie 0.5") << us << 0 << 0.5 << "1";
        QTest::newRow("exact tie -2.5") << us << 0 << -2.5 << "-3";
        // 1.0625 is 1 + 1/16 and so exact in binary. The digit before the tie is even, so this row
        // too separates away-from-zero from half-to-even.
        QTest::newRow("exact tie 1.0625") << us << 3 << 1.0625 << "1.063";
        // The nearest double to 2.675 is about 2.67499999999999982, so it rounds down. Multiplying
        // by 100 first would land on exactly 267.5 and give 2.68, so rounding has to work on the
        // exact value rather than on a scaled one.
        QTest::newRow("2.675 lies below") << us << 2 << 2.675 << "2.67";
        QTest::newRow("1.005 lies below") << us << 2 << 1.005 << "1.00";
        // Here the nearest double is about 2.3450000000000002, above the half, so the same rule
        // rounds up.
        QTest::newRow("2.345 lies above") << us << 2 << 2.345 << "2.35";
        QTest::newRow("1.135 lies just above") << us << 2 << 1.135 << "1.14";
        // The sum is 0.30000000000000004, and the stray digits must vanish at two decimals.
        QTest::newRow("0.1 + 0.2") << us << 2 << 0.1 + 0.2 << "0.30";
        // Rounding gives 1000000, one digit more than the input had. Grouping must therefore run
        // on the rounded digits, not on the original integer part.
        QTest::newRow("carry into a new group") << de << 0 << 999999.5 << "1.000.000";
        QTest::newRow("carry through decimals") << us << 2 << 9.999 << "10.00";
        // A value below zero keeps its minus even when all its digits round away. Negative zero in
        // the next row is not less than zero and is shown without one.
        QTest::newRow("negative rounds to zero") << us << 2 << -0.004 << "-0.00";
        QTest::newRow("negative zero") << us << 2 << -0.0 << "0.00";
        QTest::newRow("smallest double") << us << 2 << 5e-324 << "0.00";
        // 1e21 is exactly representable as a double, so all 22 digits are known and must be
        // written out with seven separators.
        QTest::newRow("beyond exponent notation") << us << 0 << 1e21 << "1,000,000,000,000,000,000,000";
        // Above 2^53 doubles are two apart. This one is exact, so its last digits must survive
        // unchanged.
        QTest::newRow("2^53 + 2") << us << 0 << 9007199254740994.0 << "9,007,199,254,740,994";
        // NaN skips decimals and grouping altogether.
        QTest::newRow("not a number") << us << 2 << std::numeric_limits<double>::quiet_NaN() << "NaN";
    }
    void formatNumber()
    {
        QFETCH(QString, format);
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(QString, expected);
        settings().setRoventoNumberFormat(format);
        // The member takes the decimals first, the free function below takes the value first.
        // Swapped arguments would still compile, because int and double convert to each other.
        QCOMPARE(settings().formatNumber(decimals, value), expected);
        // The free function knows nothing of the settings and gets the grouping style as a flag.
        // Running it on the same rows shows that both paths give the same digits.
        QCOMPARE(formatGroupedNumber(value, decimals, format == u"1.234,56"), expected);
    }

    // Amounts go in as US dollars and are multiplied by a fixed rate, for example 10 * 0.92 = 9.20
    // euros or 100 * 1.36 = 136.00 Canadian dollars. Changing a rate means changing the rows that
    // use it.
    void formatCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("country");
        QTest::addColumn<double>("usd");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("US") << "System" << "US" << 1234.5 << "$1,234.50" << "$";
        QTest::newRow("Germany") << "System" << "DE" << 10.0 << "€9,20" << "€";
        // Currency and digit style are looked up separately from the country, so Ireland has the
        // euro but a decimal point. Switzerland and Liechtenstein below share the franc and differ
        // in the separator in the same way.
        QTest::newRow("Ireland, euro with US digits") << "System" << "IE" << 10.0 << "€9.20" << "€";
        QTest::newRow("Canada") << "System" << "CA" << 100.0 << "CA$136.00" << "CA$";
        QTest::newRow("Mexico") << "System" << "MX" << 10.0 << "MX$171.50" << "MX$";
        QTest::newRow("United Kingdom") << "System" << "GB" << 100.0 << "£79.00" << "£";
        QTest::newRow("Russia") << "System" << "RU" << 10.0 << "₽900.00" << "₽";
        // The złoty, like the koruna, forint, lev and leu, follows the number after a space. The
        // kr of the Nordic rows follows without one, and the remaining symbols stand in front.
        QTest::newRow("Poland, spaced suffix") << "System" << "PL" << 100.0 << "405,00 zł" << "zł";
        QTest::newRow("Czechia") << "System" << "CZ" << 1.0 << "23,20 Kč" << "Kč";
        QTest::newRow("Hungary") << "System" << "HU" << 1000.0 << "360.000,00 Ft" << "Ft";
        QTest::newRow("Sweden, tight suffix") << "System" << "SE" << 100.0 << "1.050,00kr" << "kr";
        QTest::newRow("Denmark") << "System" << "DK" << 100.0 << "690,00kr" << "kr";
        QTest::newRow("Norway") << "System" << "NO" << 100.0 << "1.080,00kr" << "kr";
        QTest::newRow("Switzerland") << "System" << "CH" << 100.0 << "Fr.91,00" << "Fr.";
        QTest::newRow("Liechtenstein") << "System" << "LI" << 100.0 << "Fr.91.00" << "Fr.";
        QTest::newRow("Bulgaria") << "System" << "BG" << 10.0 << "18,00 лв" << "лв";
        QTest::newRow("Romania") << "System" << "RO" << 10.0 << "45,80 lei" << "lei";
        // A country without a currency of its own in the settings falls back to the dollar, with
        // the amount not converted.
        QTest::newRow("Japan, dollar") << "System" << "JP" << 10.0 << "$10.00" << "$";
        QTest::newRow("no country, dollar") << "System" << "" << 10.0 << "$10.00" << "$";
        QTest::newRow("deprecated DD") << "System" << "DD" << 10.0 << "€9,20" << "€";
        QTest::newRow("deprecated FX") << "System" << "FX" << 10.0 << "€9,20" << "€";
        // Choosing a currency changes the rate and the symbol but not the digits, which still
        // follow the device's country.
        QTest::newRow("chosen euro in the US") << "Euro" << "US" << 10.0 << "€9.20" << "€";
        QTest::newRow("chosen pound in Germany") << "Pound" << "DE" << 10.0 << "£7,90" << "£";
        QTest::newRow("chosen franc") << "Franc" << "US" << 1.0 << "Fr.0.91" << "Fr.";
        QTest::newRow("chosen dollar") << "Dollar" << "DE" << 1.0 << "$1,00" << "$";
        QTest::newRow("unknown name") << "Yen" << "JP" << 10.0 << "$10.00" << "$";
        // The symbol is put before the finished number, so the minus ends up between the two:
        // -1000 * 0.92 gives €-920,00.
        QTest::newRow("negative") << "System" << "DE" << -1000.0 << "€-920,00" << "€";
    }
    void formatCurrency()
    {
        QFETCH(QString, currency);
        QFETCH(QString, country);
        QFETCH(double, usd);
        QFETCH(QString, expected);
        QFETCH(QString, symbol);
        // The language stays "en" for all rows, so the German digits in the DE rows can only come
        // from the country.
        device(QStringLiteral("en"), country);
        settings().setRoventoCurrency(currency);
        QCOMPARE(settings().formatCurrency(usd), expected);
        QCOMPARE(settings().currencySymbol(), symbol);
    }

    void convertCurrencyPrintsItsSteps()
    {
        device(QStringLiteral("de"), QStringLiteral("DE"));
        // QCOMPARE compares doubles with a tolerance, so the printed result below is the stricter
        // check: it shows 9.200000000000001, the exact product in binary floating point.
        QCOMPARE(settings().convertCurrency(10), 10 * 0.92);
        // The whole list is compared, so an extra, missing or reordered line fails. The first line
        // names the resolved currency, Euro, and not the stored "System", and a whole input is
        // printed with ".0".
        QCOMPARE(console().lines(), (QStringList{QStringLiteral("💰 convertCurrency called: input=10.0, currency=Euro"),
                                              QStringLiteral("💰 convertCurrency result: 9.200000000000001")}));

        console().clear();
        settings().setRoventoCurrency(QStringLiteral("Yen"));
        // An unknown name acts as a rate of 1, and the warning appears between the usual two
        // lines.
        QCOMPARE(settings().convertCurrency(12.5), 12.5);
        QCOMPARE(console().lines(),
                 (QStringList{QStringLiteral("💰 convertCurrency called: input=12.5, currency=Yen"),
                              QStringLiteral("⚠️ Unknown currency: Yen, using dollar amount as-is"),
                              QStringLiteral("💰 convertCurrency result: 12.5")}));
    }

    // The "System" choice of every setting, by the device's country.
    void systemChoicesByCountry_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("distance");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("date");
        // QTest turns a streamed C string into a QString, so plain pointers fit the QString
        // columns.
        const char *de = "1.234,56";
        const char *us = "1,234.56";
        QTest::newRow("US") << "US" << "Dollar" << us << "Miles" << "Pounds" << "Fahrenheit" << "MM/dd/yyyy";
        QTest::newRow("GB") << "GB" << "Pound" << us << "Miles" << "Pounds" << "Celsius" << "dd/MM/yyyy";
        QTest::newRow("DE") << "DE" << "Euro" << de << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        // Each column has its own country rule. Liberia shares miles, pounds and Fahrenheit with
        // the US but gets the dotted date, which is the default outside the listed countries.
        QTest::newRow("LR") << "LR" << "Dollar" << us << "Miles" << "Pounds" << "Fahrenheit" << "dd.MM.yyyy";
        // Miles do not imply Fahrenheit: Myanmar pairs them with Celsius, and the three rows that
        // follow pair kilometres with Fahrenheit.
        QTest::newRow("MM") << "MM" << "Dollar" << us << "Miles" << "Pounds" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("BS") << "BS" << "Dollar" << us << "Kilometers" << "Kilograms" << "Fahrenheit" << "dd.MM.yyyy";
        QTest::newRow("KY") << "KY" << "Dollar" << us << "Kilometers" << "Kilograms" << "Fahrenheit" << "dd.MM.yyyy";
        QTest::newRow("PW") << "PW" << "Dollar" << us << "Kilometers" << "Kilograms" << "Fahrenheit" << "dd.MM.yyyy";
        QTest::newRow("JP") << "JP" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "yyyy-MM-dd";
        QTest::newRow("CN") << "CN" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "yyyy-MM-dd";
        QTest::newRow("KR") << "KR" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "yyyy-MM-dd";
        QTest::newRow("AU") << "AU" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd/MM/yyyy";
        QTest::newRow("NZ") << "NZ" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd/MM/yyyy";
        // Digit style does not depend on the currency: Turkey and Brazil fall back to the dollar
        // but still use a decimal comma.
        QTest::newRow("TR") << "TR" << "Dollar" << de << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("BR") << "BR" << "Dollar" << de << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("IE") << "IE" << "Euro" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("CH") << "CH" << "Franc" << de << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("CA") << "CA" << "CanadianDollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("deprecated DD is DE") << "DD" << "Euro" << de << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("deprecated FX is FR") << "FX" << "Euro" << de << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        // Miles and pounds prove that BU was mapped to MM, since an unmapped code would get the
        // metric defaults of the last row.
        QTest::newRow("deprecated BU is MM") << "BU" << "Dollar" << us << "Miles" << "Pounds" << "Celsius" << "dd.MM.yyyy";
        // This row and the next two expect the same values as a device without a country, so the
        // mapping itself is checked directly in canonicalCodes.
        QTest::newRow("deprecated TP is TL") << "TP" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("deprecated YD is YE") << "YD" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("deprecated ZR is CD") << "ZR" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
        QTest::newRow("lower case gb") << "gb" << "Pound" << us << "Miles" << "Pounds" << "Celsius" << "dd/MM/yyyy";
        QTest::newRow("no country") << "" << "Dollar" << us << "Kilometers" << "Kilograms" << "Celsius" << "dd.MM.yyyy";
    }
    void systemChoicesByCountry()
    {
        QFETCH(QString, country);
        device(QStringLiteral("en"), country);
        const AppSettings &s = settings();
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(s.effectiveCurrency(), "currency");
        QTEST(s.effectiveNumberFormat(), "numbers");
        QTEST(s.effectiveDistanceUnit(), "distance");
        QTEST(s.effectiveWeightUnit(), "weight");
        QTEST(s.effectiveTemperatureUnit(), "temperature");
        QTEST(s.effectiveDateFormat(), "date");

        // The global flag is compared only after a call to the setter. A report from the device
        // alone is not relied on to bring it up to date.
        settings().setRoventoNumberFormat(QStringLiteral("System"));
        QFETCH(QString, numbers);
        QCOMPARE(useGermanNumberFormat, numbers == u"1.234,56");
    }

    void storedChoicesOverrideTheDevice()
    {
        // The US default differs from the stored choice in all five settings below, so a getter
        // that ignored its stored value would fail.
        device(QStringLiteral("en"), QStringLiteral("US"));
        AppSettings &s = settings();
        s.setRoventoDistanceUnit(QStringLiteral("Kilometers"));
        s.setRoventoWeightUnit(QStringLiteral("Kilograms"));
        s.setRoventoTemperatureUnit(QStringLiteral("Celsius"));
        s.setRoventoNumberFormat(QStringLiteral("1.234,56"));
        s.setSelectedDateFormat(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(s.effectiveDistanceUnit(), QStringLiteral("Kilometers"));
        QCOMPARE(s.effectiveWeightUnit(), QStringLiteral("Kilograms"));
        QCOMPARE(s.effectiveTemperatureUnit(), QStringLiteral("Celsius"));
        QCOMPARE(s.effectiveNumberFormat(), QStringLiteral("1.234,56"));
        QCOMPARE(s.effectiveDateFormat(), QStringLiteral("yyyy-MM-dd"));
        // The global flag must follow a stored format as well as one derived from the country.
        QCOMPARE(useGermanNumberFormat, true);
        // Any text is stored and passed through as it is.
        s.setRoventoWeightUnit(QStringLiteral("Stone"));
        QCOMPARE(s.effectiveWeightUnit(), QStringLiteral("Stone"));
    }

    // Distances below one whole mile or kilometre switch to feet or metres without decimals; from
    // there on one decimal is shown. The digits follow the number format, not the unit.
    void formatDistance_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("country");
        QTest::addColumn<double>("km");
        QTest::addColumn<QString>("expected");
        QTest::newRow("miles") << "System" << "US" << 2.0 << "1.2 mi";
        QTest::newRow("feet") << "System" << "US" << 0.1 << "328 ft";
        // A mile is 1.609344 km, so 1.609 km is still below it and comes out as about 5278.9 feet,
        // rounded to 5,279.
        QTest::newRow("just under a mile") << "System" << "US" << 1.609 << "5,279 ft";
        QTest::newRow("many miles") << "Miles" << "DE" << 2000.0 << "1.242,7 mi";
        QTest::newRow("metres") << "System" << "DE" << 0.5 << "500 m";
        QTest::newRow("kilometres") << "System" << "DE" << 1.0 << "1,0 km";
        // 1.25 is exact in binary, so this is a true tie and follows the away-from-zero rule of
        // formatNumber.
        QTest::newRow("kilometre tie rounds up") << "System" << "DE" << 1.25 << "1,3 km";
        // The unit is picked before rounding: 0.9996 is below 1, so it is shown in metres, and
        // 999.6 then rounds to 1.000 m instead of becoming 1,0 km.
        QTest::newRow("almost a kilometre") << "System" << "DE" << 0.9996 << "1.000 m";
        QTest::newRow("chosen kilometres in the US") << "Kilometers" << "US" << 3.0 << "3.0 km";
        // Only "Miles" selects the imperial branch, so an unknown text gives kilometres even on a
        // US device.
        QTest::newRow("any other unit is kilometres") << "Leagues" << "US" << 12.34 << "12.3 km";
        QTest::newRow("zero") << "System" << "US" << 0.0 << "0 ft";
    }
    void formatDistance()
    {
        QFETCH(QString, unit);
        QFETCH(QString, country);
        QFETCH(double, km);
        QFETCH(QString, expected);
        device(QStringLiteral("en"), country);
        settings().setRoventoDistanceUnit(unit);
        QCOMPARE(settings().formatDistance(km), expected);
    }

    void formatDate_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        const QDateTime march3(QDate(2025, 3, 3), QTime(12, 0));
        QTest::newRow("System, Germany") << "System" << "DE" << march3 << "03.03.2025";
        QTest::newRow("System, US") << "System" << "US" << march3 << "03/03/2025";
        QTest::newRow("System, Japan") << "System" << "JP" << march3 << "2025-03-03";
        QTest::newRow("System, UK") << "System" << "GB" << march3 << "03/03/2025";
        QTest::newRow("System, no country") << "System" << "" << march3 << "03.03.2025";
        const QDateTime dec(QDate(2024, 12, 9), QTime(8, 0));
        QTest::newRow("MM/dd/yyyy") << "MM/dd/yyyy" << "DE" << dec << "12/09/2024";
        QTest::newRow("dd/MM/yyyy") << "dd/MM/yyyy" << "US" << dec << "09/12/2024";
        QTest::newRow("yyyy-MM-dd") << "yyyy-MM-dd" << "US" << dec << "2024-12-09";
        QTest::newRow("dd.MM.yyyy") << "dd.MM.yyyy" << "US" << dec << "09.12.2024";
        // The stored text is matched against the known formats and is not used as a pattern,
        // otherwise "d MMM" would print a day and a month name.
        QTest::newRow("unknown format is dotted") << "d MMM" << "US" << dec << "09.12.2024";
        // Day and month are padded to two digits, but the year is written as it is, so 987 does
        // not become 0987.
        QTest::newRow("short year unpadded") << "yyyy-MM-dd" << "US" << QDateTime(QDate(987, 1, 2), QTime(0, 0))
                                             << "987-01-02";
        // The date's own fields: a late UTC time is not moved into the local day.
        QTest::newRow("UTC as given") << "dd.MM.yyyy" << "US"
                                      << QDateTime(QDate(2025, 3, 3), QTime(23, 59), Qt::UTC) << "03.03.2025";
        // 00:30 at 14 hours ahead of UTC is 10:30 on 3 March in UTC. Expecting the 4th shows that
        // the date is not converted to UTC either.
        QTest::newRow("offset as given") << "dd.MM.yyyy" << "US"
                                         << QDateTime(QDate(2025, 3, 4), QTime(0, 30), Qt::OffsetFromUTC, 14 * 3600)
                                         << "04.03.2025";
    }
    void formatDate()
    {
        QFETCH(QString, format);
        QFETCH(QString, country);
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        device(QStringLiteral("en"), country);
        settings().setSelectedDateFormat(format);
        QCOMPARE(settings().formatDate(when), expected);
    }

    // The effective label resolves "System" to an offered language, while the display name keeps
    // the word "System" and puts the flag before a chosen language.
    void languageLabels_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("effective");
        QTest::addColumn<QString>("display");
        QTest::newRow("System, German (Germany)") << "System" << "de" << "DE" << "Deutsch (Deutschland)" << "System";
        QTest::newRow("System, German (Austria)") << "System" << "de" << "AT" << "Deutsch (Österreich)" << "System";
        // No entry exists for German in Switzerland, so the first entry with the same language is
        // taken, which is de_DE.
        QTest::newRow("System, German (Switzerland)") << "System" << "de" << "CH" << "Deutsch (Deutschland)" << "System";
        QTest::newRow("System, Portuguese (Brazil)") << "System" << "pt" << "BR" << "Português (Portugal)" << "System";
        // Without a country the first French entry wins. That is fr_CA, because it stands before
        // fr_FR in the list checked by offeredLocales.
        QTest::newRow("System, French without country") << "System" << "fr" << "" << "Français (Canada)" << "System";
        QTest::newRow("System, Greek (Cyprus)") << "System" << "el" << "CY" << "Ελληνικά (Κύπρος)" << "System";
        QTest::newRow("System, deprecated DD") << "System" << "de" << "DD" << "Deutsch (Deutschland)" << "System";
        QTest::newRow("System, deprecated mo") << "System" << "mo" << "RO" << "Română (România)" << "System";
        QTest::newRow("System, upper-case code") << "System" << "NL" << "BE" << "Nederlands (België)" << "System";
        // If no entry shares the language, the result is the US English one.
        QTest::newRow("System, not offered") << "System" << "ja" << "JP" << "English (USA)" << "System";
        QTest::newRow("chosen") << "fr_BE" << "en" << "US" << "Français (Belgique)" << "🇧🇪 Français (Belgique)";
        QTest::newRow("chosen Russian") << "ru_RU" << "de" << "DE" << "Русский (Россия)" << "🇷🇺 Русский (Россия)";
        // A stored code that is not in the list is returned as raw text by both getters, without a
        // flag or a fallback.
        QTest::newRow("not offered") << "pt_BR" << "en" << "US" << "pt_BR" << "pt_BR";
        QTest::newRow("codes are case-sensitive") << "DE_de" << "en" << "US" << "DE_de" << "DE_de";
    }
    void languageLabels()
    {
        QFETCH(QString, selected);
        QFETCH(QString, language);
        QFETCH(QString, country);
        device(language, country);
        settings().setSelectedLanguage(selected);
        QTEST(settings().effectiveLanguage(), "effective");
        QTEST(settings().selectedLanguageDisplayName(), "display");
    }

    void appLocale_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");   // empty: follow the device
        QTest::newRow("System") << "System" << "";
        QTest::newRow("offered") << "de_AT" << "de_AT";
        QTest::newRow("offered, Greek (Cyprus)") << "el_CY" << "el_CY";
        // Being offered is not required here: a code of exactly two parts is used as it stands.
        // One part, three parts or an empty text give en_US.
        QTest::newRow("not offered, two parts") << "pt_BR" << "pt_BR";
        QTest::newRow("three parts") << "sr_Latn_RS" << "en_US";
        QTest::newRow("one part") << "de" << "en_US";
        QTest::newRow("empty") << "" << "en_US";
    }
    void appLocale()
    {
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        settings().setSelectedLanguage(selected);
        const std::optional<QLocale> locale = settings().appLocale();
        QCOMPARE(locale.has_value(), !expected.isEmpty());
        // For "System" the optional is empty and must not be dereferenced.
        if (locale)
            QCOMPARE(locale->name(), expected);
    }

    void offeredLocales()
    {
        // The order is part of the contract, since the fallback for a language without a matching
        // country takes the first entry.
        const QStringList expected{
            "en_US", "en_CA", "fr_CA", "es_MX", "de_DE", "de_AT", "fr_FR", "es_ES", "it_IT", "pt_PT", "nl_NL",
            "nl_BE", "fr_BE", "de_LU", "pl_PL", "ro_RO", "cs_CZ", "el_GR", "hu_HU", "sv_SE", "bg_BG", "da_DK",
            "fi_FI", "sk_SK", "hr_HR", "lt_LT", "sl_SI", "lv_LV", "et_EE", "en_IE", "el_CY", "en_MT", "ru_RU"};
        QStringList codes;
        for (const SupportedLocale &entry : AppLocales::entries())
            codes << entry.code();
        QCOMPARE(codes, expected);

        const QList<QLocale> locales = AppLocales::supportedLocales();
        // Checking the size first keeps expected[i] in range in the loop that follows.
        QCOMPARE(locales.size(), 33);
        for (int i = 0; i < locales.size(); ++i)
            QCOMPARE(locales[i].name(), expected[i]);

        // These positions match the code list above: 0 is en_US, 17 is el_GR, 22 is fi_FI and 32
        // is ru_RU. Inserting an entry shifts the ones after it.
        QCOMPARE(AppLocales::entries()[0].flag, QStringLiteral("🇺🇸"));
        QCOMPARE(AppLocales::entries()[17].flag, QStringLiteral("🇬🇷"));
        QCOMPARE(AppLocales::entries()[32].flag, QStringLiteral("🇷🇺"));
        QCOMPARE(AppLocales::entries()[22].label(), QStringLiteral("Suomi (Suomi)"));
    }

    void findByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");   // empty: none
        QTest::newRow("German") << "de_DE" << "Deutsch (Deutschland)";
        QTest::newRow("Estonian") << "et_EE" << "Eesti (Eesti)";
        // The lookup wants the exact code with an underscore. It neither normalises separators nor
        // falls back to the language alone, unlike the "System" resolution.
        QTest::newRow("hyphen") << "de-DE" << "";
        QTest::newRow("language only") << "de" << "";
        QTest::newRow("not offered") << "pt_BR" << "";
        QTest::newRow("empty") << "" << "";
    }
    void findByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        const auto found = AppLocales::findByCode(code);
        QCOMPARE(found.has_value(), !label.isEmpty());
        if (found)
            QCOMPARE(found->label(), label);
    }

    void canonicalCodes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("canonicalLanguage");
        // The first five rows map withdrawn language codes to their current ones. Other codes pass
        // through in lower case, so a device reporting either form finds the same entry.
        QTest::newRow("iw") << "iw" << "he";
        QTest::newRow("in") << "in" << "id";
        QTest::newRow("ji") << "ji" << "yi";
        QTest::newRow("jw") << "jw" << "jv";
        QTest::newRow("mo") << "mo" << "ro";
        QTest::newRow("current code") << "de" << "de";
        QTest::newRow("upper case") << "FR" << "fr";
    }
    void canonicalCodes()
    {
        QFETCH(QString, language);
        QTEST(AppLocales::canonicalLanguageCode(language), "canonicalLanguage");
        // The country checks do not depend on the row and simply repeat with each one. Countries
        // are normalised to upper case, languages to lower case.
        QCOMPARE(AppLocales::canonicalCountryCode(u"ZR"), QStringLiteral("CD"));
        QCOMPARE(AppLocales::canonicalCountryCode(u"TP"), QStringLiteral("TL"));
        QCOMPARE(AppLocales::canonicalCountryCode(u"YD"), QStringLiteral("YE"));
        QCOMPARE(AppLocales::canonicalCountryCode(u"us"), QStringLiteral("US"));
        // An empty country stays empty and is not replaced by a default. QString treats null and
        // empty as equal here.
        QCOMPARE(AppLocales::canonicalCountryCode(u""), QString());
    }

private:
    // Installed once the test runner has put its own message handler in place.
    std::optional<ConsoleCapture> m_capture;
    // Replaced by init before each run. Members are destroyed in reverse order, so the fakes go
    // before the console capture.
    FakePlatform m_fakes;
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstFormats)
#include "tst_formats.moc"
