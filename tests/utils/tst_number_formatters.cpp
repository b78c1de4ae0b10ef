/*
 * Checks how amounts are formatted while they are typed, how they are read back from text and how
 * they are printed, under the German and the US number format. Typing is imitated by feeding a
 * formatter one key at a time, where each call gets the value the call before returned. Longer
 * lists of cases sit in a _data slot, and the slot of the same name runs once for each row. The
 * chosen format lives in the AppSettings singleton, so it is reset before every run, and a test
 * that depends on a format sets it before it types or prints.
 */
#include "shared/services/app_settings.h"
#include "utils/number_formatters.h"

#include "support/fake_platform.h"

#include <QTest>

namespace {

// Types `keys` one character at a time at the end of the field, as a user would.
TextEditingValue typeInto(TextInputFormatter &formatter, const QString &keys, TextEditingValue value = {})
{
    // The key is appended to text that has already been reformatted, so the formatter meets its
    // own separators again. In the German format "12" stands as "0,12"; a 3 then arrives as
    // "0,123" and must come back as "1,23".
    for (QChar key : keys) {
        const QString text = value.text + key;
        value = formatter.formatEditUpdate(value, {text, text.size()});
    }
    return value;
}

} // namespace

class TestNumberFormatters : public QObject {
    Q_OBJECT

private:
    // Kept as a member so that a test can steer the device, for example its reported locale.
    FakePlatform fakes;

private slots:
    void init()
    {
        // QtTest calls init before each data row as well, so a format set by one row does not leak
        // into the next.
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
    }

    void germanFormatterReadsDigitsAsCents_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        // The last two digits are the cents: 123456 becomes 1234 and 56, and the grouping is added
        // after that.
        QTest::newRow("german, six digits") << "1.234,56" << "123456" << "1.234,56";
        QTest::newRow("us, six digits") << "1,234.56" << "123456" << "1,234.56";
        QTest::newRow("german, one digit") << "1.234,56" << "1" << "0,01";
        QTest::newRow("us, one digit") << "1,234.56" << "1" << "0.01";
        // Goes through "0,00" twice before the 7 makes it "0,07"; leading zeros neither pile up
        // nor vanish into an empty field.
        QTest::newRow("leading zeros") << "1.234,56" << "007" << "0,07";
        QTest::newRow("a zero") << "1,234.56" << "0" << "0.00";
        QTest::newRow("letters and separators vanish") << "1.234,56" << "1a,2.3 4" << "12,34";
        QTest::newRow("millions") << "1,234.56" << "123456789" << "1,234,567.89";
        // Fifteen digits are the longest input accepted; digitsBeyondFifteenAreRefused covers the
        // next one.
        QTest::newRow("fifteen digits") << "1,234.56" << "999999999999999" << "9,999,999,999,999.99";
    }
    void germanFormatterReadsDigitsAsCents()
    {
        QFETCH(QString, format);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        AppSettings::instance().setRoventoNumberFormat(format);
        GermanNumberFormatter formatter(AppSettings::instance());
        const TextEditingValue value = typeInto(formatter, keys);
        QCOMPARE(value.text, shown);
        // Inserted separators lengthen the text, so the caret has to be set from the new length
        // and not from the length that came in.
        QCOMPARE(value.caret, shown.size());
    }

    void germanFormatterFollowsTheDeviceUnderSystem()
    {
        // No number format is set here, so after the reset in init the device's locale decides.
        fakes.deviceLocale->report(QStringLiteral("de"), QStringLiteral("DE"));
        GermanNumberFormatter formatter(AppSettings::instance());
        QCOMPARE(typeInto(formatter, QStringLiteral("123456")).text, QStringLiteral("1.234,56"));
    }

    void clearingTheFieldLeavesItEmpty()
    {
        GermanNumberFormatter formatter(AppSettings::instance());
        const TextEditingValue old{QStringLiteral("0.07"), 4};
        QCOMPARE(formatter.formatEditUpdate(old, {}), TextEditingValue{});
        // A lone separator holds no digit and counts as cleared. A typed 0 is different: it gives
        // "0.00".
        QCOMPARE(formatter.formatEditUpdate(old, {QStringLiteral("."), 1}), TextEditingValue{});
    }

    void digitsBeyondFifteenAreRefused()
    {
        AppSettings::instance().setRoventoNumberFormat(QStringLiteral("1,234.56"));
        for (TextInputFormatter *formatter :
             std::initializer_list<TextInputFormatter *>{new GermanNumberFormatter(AppSettings::instance()),
                                                         new FuelEconomyFormatter}) {
            // Takes over the formatter made in the list, so it is freed at the end of the turn,
            // also when a failed QCOMPARE returns from the slot.
            const std::unique_ptr<TextInputFormatter> owner(formatter);
            const TextEditingValue full = typeInto(*formatter, QStringLiteral("123456789012345"));
            // The sixteenth digit gives back the old value whole, text and caret, instead of
            // dropping a digit at either end.
            QCOMPARE(typeInto(*formatter, QStringLiteral("6"), full), full);
            const QString pasted = QStringLiteral("12345678901234567890");
            // Twenty pasted digits are refused outright and not cut to the first fifteen.
            QCOMPARE(formatter->formatEditUpdate(full, {pasted, pasted.size()}), full);
            // Leading zeros do not count.
            const QString zeros = QStringLiteral("00000123456789012345");
            QCOMPARE(formatter->formatEditUpdate({}, {zeros, zeros.size()}).text.size(), full.text.size());
        }
    }

    void fuelEconomyIgnoresTheNumberFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("german") << "1.234,56";
        QTest::newRow("us") << "1,234.56";
    }
    void fuelEconomyIgnoresTheNumberFormat()
    {
        QFETCH(QString, format);
        AppSettings::instance().setRoventoNumberFormat(format);
        FuelEconomyFormatter formatter;
        QCOMPARE(typeInto(formatter, QStringLiteral("750")).text, QStringLiteral("7.50"));
        // There is a decimal point but no grouping, in either format: 1234.56 and not 1,234.56.
        QCOMPARE(typeInto(formatter, QStringLiteral("123456")).text, QStringLiteral("1234.56"));
        QCOMPARE(typeInto(formatter, QStringLiteral("x")).text, QString());
    }

    void parseGermanNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("german") << "1.234,56" << 1234.56;
        QTest::newRow("us") << "1,234.56" << 1234.56;
        QTest::newRow("decimal comma") << "12,5" << 12.5;
        // A single separator of either kind is read as the decimal one, so "1.234" is a little
        // over one and not 1234. With both kinds present, the last one is the decimal separator.
        QTest::newRow("single point") << "1.234" << 1.234;
        QTest::newRow("single comma") << "1,234" << 1.234;
        QTest::newRow("plain") << "42" << 42.0;
        QTest::newRow("negative") << "-1.000,5" << -1000.5;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("not a number") << "abc" << 0.0;
        QTest::newRow("separators only") << ",." << 0.0;
        QTest::newRow("infinity") << "inf" << 0.0;
    }
    void parseGermanNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(GermanNumberFormatter::parseGermanNumber(text), value);
    }

    void formatNumberUSFollowsTheFlag_data()
    {
        QTest::addColumn<bool>("german");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("off") << false << 2 << -1234.5 << "-1,234.50";
        QTest::newRow("on") << true << 2 << -1234.5 << "-1.234,50";
        QTest::newRow("no decimals") << false << 0 << 999.0 << "999";
        // The sign survives rounding: -0.004 has no cents left but keeps its minus.
        QTest::newRow("rounds to zero") << false << 2 << -0.004 << "-0.00";
        QTest::newRow("millions") << true << 0 << 1234567.0 << "1.234.567";
    }
    void formatNumberUSFollowsTheFlag()
    {
        QFETCH(bool, german);
        QFETCH(int, decimals);
        QFETCH(double, value);
        QFETCH(QString, text);
        AppSettings::instance().setRoventoNumberFormat(german ? QStringLiteral("1.234,56") : QStringLiteral("1,234.56"));
        // The global flag has to follow the setting at once, before anything is formatted.
        QCOMPARE(useGermanNumberFormat, german);
        QCOMPARE(formatNumberUS(decimals, value), text);
    }
};

QTEST_GUILESS_MAIN(TestNumberFormatters)
#include "tst_number_formatters.moc"
