/*
 * Checks the input formatters for IBAN, BIC, routing number, card number, expiry and CVC, first as
 * functions of an old and a new value, then hooked onto a real QLineEdit. Test data writes a value
 * as one string with a bar for the caret; at() parses it and marked() writes it back, so one
 * comparison covers text and caret together. The tables pick their formatter by a short key that
 * formatterNamed turns into a new object. The callback tests tie a formatter to a form object and
 * look at what arrives before the event loop runs, while the form lives and after it is gone.
 */
#include "shared/widgets/payment_input_formatters.h"

#include <QLineEdit>
#include <QtTest>

namespace {

// Gives a new formatter for a key of the data tables, built without a form or callbacks. An
// unknown key gives nullptr, which the tests dereference unchecked, so a new key in a table needs
// its branch here first.
std::shared_ptr<TextInputFormatter> formatterNamed(const QString &name)
{
    if (name == u"iban")
        return std::make_shared<IbanInputFormatter>();
    if (name == u"bic")
        return std::make_shared<BicInputFormatter>();
    if (name == u"routing")
        return std::make_shared<RoutingNumberInputFormatter>();
    if (name == u"card")
        return std::make_shared<CardNumberInputFormatter>();
    if (name == u"expiry")
        return std::make_shared<CardExpiryInputFormatter>();
    if (name == u"cvc")
        return std::make_shared<CardCvcInputFormatter>();
    return nullptr;
}

// "12|34": the text with the caret where the bar is.
TextEditingValue at(QString marked)
{
    const qsizetype caret = marked.indexOf(u'|');
    // Every value in the tables needs its bar: without one, caret would be -1 and no position in
    // the text.
    Q_ASSERT(caret >= 0);
    marked.remove(caret, 1);
    return {marked, caret};
}

// The inverse of at(): "1234 9" with caret 6 gives "1234 9|". QString::insert changes the string
// it is called on, so the text is copied first.
QString marked(const TextEditingValue &value)
{
    return QString(value.text).insert(value.caret, u'|');
}

// Types `keys` one by one at the caret, as a field does, and gives every value shown.
QStringList typeInto(TextInputFormatter &formatter, const QString &keys)
{
    // Starts from an empty field with the caret at 0.
    TextEditingValue value;
    QStringList shown;
    for (const QChar key : keys) {
        TextEditingValue next = value;
        next.text.insert(next.caret, key);
        ++next.caret;
        // The formatted value becomes the old value of the next key, so the caret the formatter
        // chose decides where that key lands.
        value = formatter.formatEditUpdate(value, next);
        shown << marked(value);
    }
    return shown;
}

} // namespace

// moc turns each private slot into a test, and a slot with the suffix _data fills the table for
// the slot of the same name.
class TestPaymentInputFormatters : public QObject {
    Q_OBJECT

private slots:
    // One edit: the value before it and after it (the bar marks the caret) and what shows.
    void formatsAnEdit_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("shown");

        QTest::newRow("iban paste cleaned and grouped") << "iban" << "|" << "At61 1904-3002 3457 3201|" << "AT61 1904 3002 3457 3201|";
        // What remains is eight groups of four and a last pair, 8 * 4 + 2 = 34; the spaces do not
        // count towards the limit.
        QTest::newRow("iban 40 characters keep 34") << "iban" << "|" << "GB82WEST1234569876543212345678901234ABCDEF|"
                                                     << "GB82 WEST 1234 5698 7654 3212 3456 7890 12|";
        // The é is dropped, not turned into E: D893704 is left and groups as D893 704.
        QTest::newRow("iban drops accented letters") << "iban" << "|" << "dé89 3704|" << "D893 704|";
        // A group's space comes with the first character after it. DE89 stands without one, and
        // the 3 brings it.
        QTest::newRow("iban no trailing space") << "iban" << "DE89|" << "DE893|" << "DE89 3|";
        QTest::newRow("bic upper case without blanks") << "bic" << "|" << "deut de ff xxx|" << "DEUTDEFFXXX|";
        QTest::newRow("bic cut at 11") << "bic" << "|" << "DEUTDEFF5001|" << "DEUTDEFF500|";
        QTest::newRow("routing digits only") << "routing" << "|" << "021-000-021|" << "021000021|";
        QTest::newRow("routing tenth digit dropped") << "routing" << "021000021|" << "0210000215|" << "021000021|";
        QTest::newRow("card cut at 16") << "card" << "|" << "4242 4242 4242 4242 999|" << "4242 4242 4242 4242|";
        // The slashes typed by the user carry no meaning: the digits are 122030, the first four
        // are 1220, and they show as 12/20. No date is read from the text.
        QTest::newRow("expiry keeps four digits") << "expiry" << "|" << "1/2/2030|" << "12/20|";
        QTest::newRow("cvc digits only") << "cvc" << "|" << "12a34b5|" << "1234|";
        QTest::newRow("cvc of letters is empty") << "cvc" << "|" << "abc|" << "|";

        // The caret stays among the characters the user was editing.
        QTest::newRow("insert in the middle") << "card" << "4242| 4242" << "42421| 4242" << "4242 1|424 2";
        // The caret is placed by the kept characters before it, not by its old index. Five digits
        // stand before it here, so it moves past the new space to follow the 9.
        QTest::newRow("insert before a group space") << "card" << "1234| 5678" << "12349| 5678" << "1234 9|567 8";
        // Seventeen digits are cut at the end, not at the caret: the 9 stays and the final 2 is
        // lost.
        QTest::newRow("insert pushes the last digit out") << "card" << "42|42 4242 4242 4242" << "429|42 4242 4242 4242"
                                                          << "429|4 2424 2424 2424";
        // Of the pasted "-1/2" only 1 and 2 are kept, so the caret counts D, E, 8, 9, 1, 2 and
        // stands after the sixth character.
        QTest::newRow("paste in the middle with junk") << "iban" << "DE89| 3704" << "DE89 -1/2|3704" << "DE89 12|37 04";
        QTest::newRow("letter typed into digits") << "cvc" << "12|3" << "12z|3" << "12|3";
        // Only the separator went, so regrouping alone would put it back and the key would seem
        // dead. The formatter takes the digit before the caret as well: the 4 goes and 1235678 is
        // grouped again.
        QTest::newRow("backspace over a space removes the digit") << "card" << "1234 |5678" << "1234|5678" << "123|5 678";
        // The value after the edit is the same as in the row above. Only the caret before it, in
        // front of the space here and behind it there, tells Delete from Backspace, so this time
        // the 5 goes.
        QTest::newRow("delete over a space removes the digit") << "card" << "1234| 5678" << "1234|5678" << "1234| 678";
        // The 2 goes with the slash, and the two digits left are too few to show a slash.
        QTest::newRow("backspace over the slash") << "expiry" << "12/|3" << "12|3" << "1|3";
        // A real character was removed here, so no further one is taken; just the space left at
        // the end goes.
        QTest::newRow("backspace at a group end") << "iban" << "DE89 3|" << "DE89 |" << "DE89|";
        QTest::newRow("select all and type") << "expiry" << "12/34|" << "5|" << "5|";
    }
    void formatsAnEdit()
    {
        QFETCH(QString, formatter);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, shown);
        const auto instance = formatterNamed(formatter);
        // Comparing the marked strings checks the text and the caret at once, and a failure prints
        // both.
        QCOMPARE(marked(instance->formatEditUpdate(at(before), at(after))), shown);
    }

    void formatsTypedSequences_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("shown");

        // The fifth key changes nothing, yet typeInto still records a value for it, so the list
        // has one entry per key.
        QTest::newRow("expiry") << "expiry" << "12345" << QStringList{"1|", "12|", "12/3|", "12/34|", "12/34|"};
        QTest::newRow("card") << "card" << "42424" << QStringList{"4|", "42|", "424|", "4242|", "4242 4|"};
        QTest::newRow("iban") << "iban" << "de8" << QStringList{"D|", "DE|", "DE8|"};
        QTest::newRow("bic ignores blanks") << "bic" << "a b" << QStringList{"A|", "A|", "AB|"};
    }
    void formatsTypedSequences()
    {
        QFETCH(QString, formatter);
        QFETCH(QString, keys);
        QFETCH(QStringList, shown);
        // The temporary shared_ptr lives until the whole expression ends, which keeps the
        // formatter alive while typeInto uses it.
        QCOMPARE(typeInto(*formatterNamed(formatter), keys), shown);
    }

    // The 22 characters give five full groups and a last pair.
    void typedIbanEndsGrouped()
    {
        IbanInputFormatter formatter;
        QCOMPARE(typeInto(formatter, "de89370400440532013000").last(), QString("DE89 3704 0044 0532 0130 00|"));
    }

    // Every formatter is idempotent: formatting its own output changes nothing, so a field
    // that asks again is left alone.
    void formattingTwiceChangesNothing_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<QString>("input");
        for (const char *name : {"iban", "bic", "routing", "card", "expiry", "cvc"}) {
            // Mixes case, blanks, a tab, punctuation and an accented letter, and holds more
            // letters and digits than the longest limit of 34, so cleaning, grouping and cutting
            // all take part.
            QTest::addRow("%s mixed", name) << name << "aB 1-2\t3ä4 5678 9x0 ZZ 77 123456789012345678901234567890|";
            QTest::addRow("%s caret inside", name) << name << "12 34|56 78";
        }
    }
    void formattingTwiceChangesNothing()
    {
        QFETCH(QString, formatter);
        QFETCH(QString, input);
        const auto instance = formatterNamed(formatter);
        const TextEditingValue once = instance->formatEditUpdate({}, at(input));
        // The same value is passed as old and new. Its characters are unchanged, as they are after
        // a deleted separator, but nothing was deleted, so no digit may go.
        QCOMPARE(instance->formatEditUpdate(once, once), once);
    }

    void bankTables_data()
    {
        QTest::addColumn<QString>("iban");
        QTest::addColumn<QString>("bank");

        QTest::newRow("DE table") << "DE89370400440532013000" << "Commerzbank";
        // 70070010 also begins with 700700, a prefix that gives "Deutsche Bank" below. The other
        // name shows that the table of whole codes is asked before the prefixes.
        QTest::newRow("DE table before prefix") << "DE00700700100000000000" << "German Bank";
        QTest::newRow("DE table Deutsche Bank") << "DE00500700100000000000" << "Deutsche Bank";
        QTest::newRow("DE table GLS") << "DE00430609670000000000" << "GLS Bank";
        QTest::newRow("DE table Duesseldorf") << "DE0030050110" << "Duesseldorf City Savings Bank";
        QTest::newRow("DE prefix 700700") << "DE00700700990000000000" << "Deutsche Bank";
        QTest::newRow("DE prefix 200700") << "DE00200700240000000000" << "Deutsche Bank";
        QTest::newRow("DE prefix 100700") << "DE00100700000000000000" << "Deutsche Bank";
        QTest::newRow("DE prefix 760200") << "DE00760200700000000000" << "HypoVereinsbank";
        QTest::newRow("DE prefix 700202") << "DE00700202700000000000" << "HypoVereinsbank";
        QTest::newRow("DE prefix 430609") << "DE00430609000000000000" << "GLS Bank";
        QTest::newRow("DE unknown") << "DE00123456780000000000" << "";
        // The eight-digit bank code follows the country and two check digits, so it is complete at
        // 2 + 2 + 8 = 12 characters; with 11, as in the next row, the answer is empty.
        QTest::newRow("DE 12 characters") << "DE8937040044" << "Commerzbank";
        QTest::newRow("DE 11 characters") << "DE893704004" << "";
        QTest::newRow("AT Erste") << "AT022011100000000000" << "Erste Bank";
        // Austrian and Swiss codes have five digits, so 2 + 2 + 5 = 9 characters are enough: 12000
        // is read here, and 00700 in the PostFinance row.
        QTest::newRow("AT Bank Austria") << "AT0012000" << "Bank Austria";
        QTest::newRow("AT Raiffeisen") << "AT003200000000000000" << "Raiffeisen Bank";
        QTest::newRow("AT BAWAG") << "AT001400000000000000" << "BAWAG P.S.K.";
        QTest::newRow("AT unknown") << "AT611904300234573201" << "";
        QTest::newRow("AT 8 characters") << "AT002011" << "";
        QTest::newRow("CH Credit Suisse") << "CH0000235000000000000" << "Credit Suisse";
        QTest::newRow("CH UBS") << "CH0000254000000000000" << "UBS";
        QTest::newRow("CH PostFinance") << "CH0000700" << "PostFinance";
        QTest::newRow("CH Raiffeisen") << "CH0008390000000000000" << "Raiffeisen";
        QTest::newRow("CH unknown") << "CH9300762011623852957" << "";
        QTest::newRow("other country") << "FR1420041010050500013M02606" << "";
        // 20111 stands where the Erste Bank code stands in an Austrian IBAN, but the country
        // letters choose the table, so it finds nothing.
        QTest::newRow("AT code in a DE IBAN") << "DE0020111000" << "";
    }
    void bankTables()
    {
        QFETCH(QString, iban);
        QFETCH(QString, bank);
        QCOMPARE(IbanInputFormatter::_detectBankFromIban(iban), bank);
    }

    void offlineBankReportedOnEveryKeystrokeOnceComplete()
    {
        QObject form;
        QStringList banks;
        QStringList bics;
        // The form is the context of both callbacks: they run only while it exists.
        IbanInputFormatter formatter(&form, [&](const QString &bank) { banks << bank; },
                                     [&](const QString &bic) { bics << bic; });
        const QStringList shown = typeInto(formatter, "de89370400440532013000");
        // The 11th key leaves the bank code one digit short, so no name has been reported up to
        // here.
        QCOMPARE(shown.at(10), QString("DE89 3704 004|"));
        // From the 12th character (the whole BLZ) to the 22nd.
        QCOMPARE(banks, QStringList(11, "Commerzbank"));
        // A bank found in the tables brings its name only; the BIC callback stays silent.
        QVERIFY(bics.isEmpty());
    }

    // The form goes before the edit here. The IBAN is one whose bank is known, so the missing form
    // is the only reason for silence.
    void noCallbackWithoutItsForm()
    {
        QStringList banks;
        auto form = std::make_unique<QObject>();
        IbanInputFormatter formatter(form.get(), [&](const QString &bank) { banks << bank; });
        form.reset();
        formatter.formatEditUpdate({}, at("DE89370400440532013000|"));
        QVERIFY(banks.isEmpty());
    }

    void routingNumberCompletesAfterTheEdit()
    {
        QObject form;
        QStringList completed;
        RoutingNumberInputFormatter formatter(&form, [&](const QString &number) { completed << number; });
        QCOMPARE(formatter.formatEditUpdate({}, at("021-000-021|")).text, QString("021000021"));
        QVERIFY(completed.isEmpty());   // queued, not during the step
        // Spins the event loop until the queued call has arrived.
        QTRY_COMPARE(completed, QStringList{"021000021"});

        // A 10th digit leaves the same 9: queued again.
        formatter.formatEditUpdate(at("021000021|"), at("0210000219|"));
        // Eight digits are not a complete number, so this edit adds nothing and the list below has
        // two entries, not three.
        formatter.formatEditUpdate(at("021000021|"), at("02100002|"));
        QTRY_COMPARE(completed, (QStringList{"021000021", "021000021"}));
    }

    // Here the call is already queued when the form goes, so it must be dropped on delivery, not
    // just when the edit is made.
    void routingCompletionDroppedWhenTheFormCloses()
    {
        QStringList completed;
        auto form = std::make_unique<QObject>();
        RoutingNumberInputFormatter formatter(form.get(), [&](const QString &number) { completed << number; });
        formatter.formatEditUpdate({}, at("021000021|"));
        form.reset();
        // Gives a call still in the queue its chance to run; without this the list would be empty
        // in any case.
        QCoreApplication::processEvents();
        QVERIFY(completed.isEmpty());
    }

    // The hook on a real line edit: typing, pasting and setting text all come out formatted,
    // with the caret where the edit happened.
    void lineEditFollowsTheFormatter()
    {
        QLineEdit field;
        installInputFormatters(&field, {std::make_shared<CardNumberInputFormatter>()});
        QStringList edited;
        connect(&field, &QLineEdit::textEdited, this, [&](const QString &text) { edited << text; });

        // The x is dropped without moving the caret, so the last 2 lands after 4242 4 and the
        // cursor ends at 7, the space included.
        QTest::keyClicks(&field, "42424x2");
        QCOMPARE(field.text(), QString("4242 42"));
        QCOMPARE(field.cursorPosition(), 7);
        QCOMPARE(edited.last(), QString("4242 42"));

        // The 9 goes in after 42, making 4294242; the cursor follows it to 3.
        field.setCursorPosition(2);
        QTest::keyClicks(&field, "9");
        QCOMPARE(field.text(), QString("4294 242"));
        QCOMPARE(field.cursorPosition(), 3);

        // Position 5 is just behind the space, so Backspace hits the separator and takes the 4
        // before it: 429242 remains, with the cursor after its third digit.
        field.setCursorPosition(5);
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QString("4292 42"));
        QCOMPARE(field.cursorPosition(), 3);

        // Text set by the program takes the same path as typed text: the dashes go and the 20
        // digits are cut to 16.
        field.setText("1111-2222-3333-4444-5555");
        QCOMPARE(field.text(), QString("1111 2222 3333 4444"));
        QVERIFY(field.hasAcceptableInput());
    }
};

// Makes a main with a QApplication, which the QLineEdit test needs. The moc output is included
// below since the class is declared in a source file.
QTEST_MAIN(TestPaymentInputFormatters)
#include "tst_payment_input_formatters.moc"
