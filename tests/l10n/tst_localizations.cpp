/*
 * Checks the texts that AppLocalizations answers against the compiled TranslationTable, where
 * language 0 is English and a null text means that the language leaves the key to English. The
 * expected English texts are worked out again from en.tsv with the word rules in TextRules, so a
 * table that does not match its source is noticed. Rows for translated languages are mostly built
 * from the tables present, which lets the tests run in a build with fewer languages. Apart from
 * the first test, which needs a process where nothing is loaded, the tests create their own
 * AppLocalizations and do not depend on each other's order.
 */
#include "shared/l10n/translation_table.h"
#include "shared/services/app_localizations.h"

#include "../../tools/l10n_gen/text_rules.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pairs an accessor with the key it stands for, in the form the generated list uses. The member
// pointer type demands a const function without parameters that returns QString; any other
// accessor would not compile into the list.
struct AccessorEntry {
    QString (AppLocalizations::*accessor)() const;
    const char16_t *key;
};

// Taking the address of every generated accessor also proves that each one compiles.
const AccessorEntry everyAccessor[] = {
#include "l10n/app_localizations_accessor_list.inc"
};

// Languages with a table of their own, besides English.
QStringList builtTranslations()
{
    QStringList codes;
    // Starts at 1 because index 0 is English.
    for (int i = 1; i < TranslationTable::languageCount(); ++i)
        codes << TranslationTable::languageCode(i);
    return codes;
}

// A negative index means that the language has no table in this build.
bool isBuilt(const QString &code) { return TranslationTable::languageIndex(code) >= 0; }

// Uses an instance of its own instead of the loaded one, so the answer does not depend on which
// language an earlier test loaded.
QString english(QStringView key) { return AppLocalizations(QLocale(u"en"_s)).tr(key); }

// The keys a language leaves to English on purpose.
QSet<QString> expectedMissing(const QString &code)
{
    // No translation has paymentInvoices, and German is the only one with the three wallet keys.
    // For de the set therefore holds one key, for fr four. A key that gets translated later has to
    // be removed here, because translations() compares the sets exactly.
    QSet<QString> keys{u"paymentInvoices"_s};
    if (code != u"de")
        keys += {u"walletShippingInvoicesTitle"_s, u"walletShippingInvoicesSubtitle"_s,
                 u"walletNoShippingPaymentsYet"_s};
    return keys;
}

QStringList placeholdersOf(QStringView text)
{
    // Matches braces around at least one letter, digit or underscore, so {0} and {name} count but
    // {} does not.
    static const QRegularExpression placeholder(u"\\{\\w+\\}"_s);
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorted because a translation may change the word order: "{0} of {1}" and "{1} von {0}" both
    // give {0}, {1}. Repeated placeholders stay in the list, so using one twice where English has
    // it once is a difference.
    found.sort();
    return found;
}

// The text is the finished one, with the rule applied and line breaks in place, ready to compare
// with tr().
struct EnglishRow {
    QString key;
    QString text;
};

// en.tsv as written: key, rule (T, S or -), text with \n for a line break.
QList<EnglishRow> readEnglishSource()
{
    // The source folder, not a path relative to __FILE__: ccache may make that one relative.
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../app/shared/l10n/en.tsv"));
    // Ends the whole test program, since no expected text can be worked out without the file and
    // QVERIFY does not work in a function that returns a value.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open en.tsv");
    QList<EnglishRow> rows;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Also drops the empty piece that split() gives after the last line break, which would
        // otherwise count as a row.
        if (line.isEmpty())
            continue;
        // The columns are read with value(), which answers an empty array for a column the line
        // does not have instead of reading past the end.
        const QList<QByteArray> fields = line.split('\t');
        const std::string key = fields.value(0).toStdString();
        const QByteArray rule = fields.value(1);
        QString text;
        // T and S make the text from the key alone: errorDeletingChat with S becomes "Error
        // deleting chat". With - the third column is used, where a backslash followed by n stands
        // for a line break.
        if (rule == "T")
            text = QString::fromStdString(TextRules::titleCase(key));
        else if (rule == "S")
            text = QString::fromStdString(TextRules::sentenceCase(key));
        else
            text = QString::fromUtf8(fields.value(2)).replace(u"\\n"_s, u"\n"_s);
        rows.append({QString::fromStdString(key), text});
    }
    return rows;
}

} // namespace

class TestLocalizations : public QObject {
    Q_OBJECT

private slots:
    // Runs first: nothing has been loaded yet.
    void ofAnswersTheLoadedInstance()
    {
        // Before the first load() there is no instance, so this check holds only as long as no
        // earlier slot loads one. Qt Test runs the slots in the order of their declaration.
        QCOMPARE(AppLocalizations::of(), nullptr);

        const AppLocalizations &german = AppLocalizationsDelegate::load(QLocale(u"de_DE"_s));
        QCOMPARE(german.locale(), QLocale(u"de_DE"_s));
        QCOMPARE(AppLocalizations::of(), &german);

        // A language change reaches whoever holds the instance.
        const AppLocalizations &french = AppLocalizationsDelegate::load(QLocale(u"fr_FR"_s));
        QCOMPARE(AppLocalizations::of(), &french);
        // The reference taken for German now reports French: load() changes the one instance in
        // place, so references and pointers to it stay valid across a language change.
        QCOMPARE(german.locale(), QLocale(u"fr_FR"_s));
        // Compared with a fresh French instance rather than a fixed word, so it holds with or
        // without a French table.
        QCOMPARE(AppLocalizations::of()->cancel(), AppLocalizations(QLocale(u"fr"_s)).tr(u"cancel"));
        QVERIFY(!AppLocalizationsDelegate::shouldReload());
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // Added only for languages with a table, because the others would answer the English
        // "Cancel".
        const QString cancels[][2] = {{u"de"_s, u"Abbrechen"_s}, {u"es"_s, u"Cancelar"_s}, {u"fr"_s, u"Annuler"_s},
                                      {u"ru"_s, u"Отмена"_s},    {u"it"_s, u"Annulla"_s},  {u"pt"_s, u"Cancelar"_s},
                                      {u"nl"_s, u"Annuleren"_s}, {u"pl"_s, u"Anuluj"_s}};
        QTest::newRow("en cancel") << u"en_US"_s << u"cancel"_s << u"Cancel"_s;
        for (const auto &[code, text] : cancels)
            if (isBuilt(code))
                QTest::addRow("%s cancel", qPrintable(code)) << code << u"cancel"_s << text;
        if (isBuilt(u"de"_s)) {
            QTest::newRow("de customer") << u"de_DE"_s << u"customer"_s << u"Kunde"_s;
            QTest::newRow("de keeps its wallet invoices")
                << u"de_DE"_s << u"walletShippingInvoicesTitle"_s << u"Zahlungsrechnungen"_s;
        }
        // The expected letters are the Cyrillic О and К. They look like the Latin "OK" of the
        // English text but compare as different.
        if (isBuilt(u"ru"_s))
            QTest::newRow("ru ok in Cyrillic") << u"ru_RU"_s << u"ok"_s << u"ОК"_s;

        // A key the language leaves out answers its English text.
        for (const QString &code : builtTranslations())
            QTest::addRow("%s missing key", qPrintable(code))
                << code << u"paymentInvoices"_s << u"Payment Invoices"_s;
        // Needs no isBuilt() check: French leaves this key out, and without a French table the
        // answer is the English text as well.
        QTest::newRow("fr missing wallet invoices")
            << u"fr_FR"_s << u"walletShippingInvoicesTitle"_s << u"Payment Invoices"_s;

        // Texts that are no key come back unchanged in every language.
        for (const QString &locale : {u"en_US"_s, u"de_DE"_s, u"fr_FR"_s, u"ru_RU"_s, u"ro_RO"_s, u"ja_JP"_s}) {
            // Case counts in a key. "Cancel" is the English text of cancel, not a key, so it is
            // not translated even in German.
            QTest::addRow("%s Cancel is no key", qPrintable(locale)) << locale << u"Cancel"_s << u"Cancel"_s;
            QTest::addRow("%s empty", qPrintable(locale)) << locale << QString() << QString();
            QTest::addRow("%s 0.0", qPrintable(locale)) << locale << u"0.0"_s << u"0.0"_s;
            QTest::addRow("%s Hourly Rate", qPrintable(locale)) << locale << u"Hourly Rate"_s << u"Hourly Rate"_s;
            // The text is not trimmed before the search, so the leading space keeps it from
            // matching cancel.
            QTest::addRow("%s near key", qPrintable(locale)) << locale << u" cancel"_s << u" cancel"_s;
            QTest::addRow("%s longer than any key", qPrintable(locale))
                << locale << u"someVeryLongTextThatIsCertainlyNotAKeyOfTheTable"_s
                << u"someVeryLongTextThatIsCertainlyNotAKeyOfTheTable"_s;
        }
        // The whole text has to match: cancelle begins with the key cancel and still comes back
        // unchanged.
        QTest::newRow("key as prefix") << u"en"_s << u"cancelle"_s << u"cancelle"_s;
        QTest::newRow("non-ASCII") << u"en"_s << u"cancél"_s << u"cancél"_s;
    }

    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const AppLocalizations localizations{QLocale(locale)};
        QCOMPARE(localizations.tr(key), expected);
        // The same key is passed as a QString and as a view, and both calls have to give the same
        // text.
        QCOMPARE(localizations.tr(QStringView(key)), expected);
    }

    // A language without a table, or any other language, shows English for every key.
    void languageWithoutTableReadsEnglish_data()
    {
        QTest::addColumn<QString>("locale");
        for (QLatin1StringView code : AppLocalizationsDelegate::servedLanguageCodes())
            if (!isBuilt(code))
                QTest::newRow(code.data()) << QString(code);
        // These rows are not tied to isBuilt(). A table for Greek, Romanian or Japanese would make
        // its row fail at the first text that differs from English.
        QTest::newRow("el_CY") << u"el_CY"_s;
        QTest::newRow("mo reads as ro") << u"mo"_s;
        QTest::newRow("ja") << u"ja_JP"_s;
        QTest::newRow("C") << u"C"_s;
    }

    void languageWithoutTableReadsEnglish()
    {
        QFETCH(QString, locale);
        const AppLocalizations other{QLocale(locale)};
        const AppLocalizations en{QLocale(u"en"_s)};
        // Goes through the whole table, so a single key with a text from the wrong language is
        // enough to fail.
        for (int k = 0; k < TranslationTable::keyCount(); ++k) {
            const QString key = TranslationTable::key(k);
            QCOMPARE(other.tr(key), en.tr(key));
        }
    }

    // A capital letter starts a new word; digits and underscores do not. enterYour8Digit2faCode
    // therefore splits into enter, Your8, Digit2fa and Code. Title case gives each word a capital,
    // sentence case only the first word and lowers the others.
    void rules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("titleCase");
        QTest::addColumn<QString>("sentenceCase");

        QTest::newRow("failedToDeleteChat")
            << u"failedToDeleteChat"_s << u"Failed To Delete Chat"_s << u"Failed to delete chat"_s;
        QTest::newRow("errorDeletingChat")
            << u"errorDeletingChat"_s << u"Error Deleting Chat"_s << u"Error deleting chat"_s;
        QTest::newRow("digits stay in their word")
            << u"enterYour8Digit2faCode"_s << u"Enter Your8 Digit2fa Code"_s << u"Enter your8 digit2fa code"_s;
        QTest::newRow("invalid2faCode") << u"invalid2faCode"_s << u"Invalid2fa Code"_s << u"Invalid2fa code"_s;
        QTest::newRow("roventoDriver") << u"roventoDriver"_s << u"Rovento Driver"_s << u"Rovento driver"_s;
        QTest::newRow("penviraRavevidi") << u"penviraRavevidi"_s << u"Penvira Ravevidi"_s << u"Penvira ravevidi"_s;
        QTest::newRow("trailing underscore")
            << u"errorUploadingLogo_"_s << u"Error Uploading Logo_"_s << u"Error uploading logo_"_s;
        // The underscore and the digits after it stay in the word that began with C, so there are
        // two words, not three.
        QTest::newRow("underscore and digits")
            << u"totalCo2_12months"_s << u"Total Co2_12months"_s << u"Total co2_12months"_s;
        QTest::newRow("one word") << u"cancel"_s << u"Cancel"_s << u"Cancel"_s;
        QTest::newRow("one letter") << u"a"_s << u"A"_s << u"A"_s;
        // Each capital is a word of its own, even right after another one. An abbreviation such as
        // FA falls apart, so a key like this needs its own text in en.tsv to keep it together.
        QTest::newRow("capitals in a row") << u"twoFA"_s << u"Two F A"_s << u"Two f a"_s;
        QTest::newRow("deliveryAddressNotAvailable")
            << u"deliveryAddressNotAvailable"_s << u"Delivery Address Not Available"_s
            << u"Delivery address not available"_s;
        QTest::newRow("qtDesktopApp") << u"qtDesktopApp"_s << u"Qt Desktop App"_s << u"Qt desktop app"_s;
    }

    void rules()
    {
        QFETCH(QString, key);
        QFETCH(QString, titleCase);
        QFETCH(QString, sentenceCase);
        // TextRules works on std::string, so the key and the results are converted on the way in
        // and out. The functions are called directly here, without the table.
        const std::string k = key.toStdString();
        QCOMPARE(QString::fromStdString(TextRules::titleCase(k)), titleCase);
        QCOMPARE(QString::fromStdString(TextRules::sentenceCase(k)), sentenceCase);
    }

    // The rule is a property of each key, as en.tsv gives it.
    void rulesInTheTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The T and S rows use keys of several words, because the two rules give the same result
        // for a single word. With the wrong rule this one would read "Failed to delete chat".
        QTest::newRow("T") << u"failedToDeleteChat"_s << u"Failed To Delete Chat"_s;
        QTest::newRow("S") << u"errorDeletingChat"_s << u"Error deleting chat"_s;
        QTest::newRow("T digits") << u"enterYour8Digit2faCode"_s << u"Enter Your8 Digit2fa Code"_s;
        QTest::newRow("T digit") << u"invalid2faCode"_s << u"Invalid2fa Code"_s;
        QTest::newRow("T brand") << u"roventoDriver"_s << u"Rovento Driver"_s;
        QTest::newRow("T brands") << u"penviraRavevidi"_s << u"Penvira Ravevidi"_s;
        QTest::newRow("S error") << u"errorUploadingLogo"_s << u"Error uploading logo"_s;
        // Neither rule can produce this text: title case would give "Total Co2_12months". It has
        // to come from the text column.
        QTest::newRow("own text with underscore") << u"totalCo2_12months"_s << u"Total CO₂ (12 months)"_s;
        QTest::newRow("login-history label") << u"qtDesktopApp"_s << u"Qt Desktop App"_s;
        QTest::newRow("paymentInvoices") << u"paymentInvoices"_s << u"Payment Invoices"_s;
    }

    void rulesInTheTable()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(english(key), expected);
    }

    void everyEnglishKeyHasItsText()
    {
        const QList<EnglishRow> rows = readEnglishSource();
        // Equal counts, together with the loop below, show that the table has every key of en.tsv
        // and no others.
        QCOMPARE(TranslationTable::keyCount(), rows.size());
        const AppLocalizations en{QLocale(u"en_US"_s)};
        for (const EnglishRow &row : rows) {
            // Looks into the table itself, because tr() answers an unknown key with the key and
            // the comparison below would then show only a wrong text, not that the entry is
            // absent.
            QVERIFY2(!TranslationTable::ownText(0, TranslationTable::keyIndex(row.key)).isNull(), qPrintable(row.key));
            QCOMPARE(en.tr(row.key), row.text);
        }
    }

    void specialTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The space at the end belongs to the text, so nothing between en.tsv and tr() may trim
        // it.
        QTest::newRow("trailing space") << u"stockCount"_s << u"Stock: "_s;
        QTest::newRow("line break") << u"qrCodeNotAvailable"_s << u"QR Code\nNot Available"_s;
        QTest::newRow("two lines")
            << u"signOutConfirm"_s << u"Are you sure you want to sign out?\nYou can always sign back in anytime."_s;
        // tr() hands out the placeholder as it stands and does not fill it in.
        QTest::newRow("placeholders kept") << u"selectLabel"_s << u"Select {0}"_s;
        QTest::newRow("wallet invoices") << u"walletShippingInvoicesTitle"_s << u"Payment Invoices"_s;
        // Title case would give "Ok", so this key has its own text.
        QTest::newRow("capitals") << u"ok"_s << u"OK"_s;
        // The lock lies outside the 16-bit range and takes two UTF-16 units, which must both
        // survive the way through the table.
        QTest::newRow("emoji")
            << u"walletStripeSecurityNote"_s
            << u"🔒 Secure payment via Stripe · Visa · Mastercard · Apple Pay · Google Pay"_s;
    }

    void specialTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(english(key), expected);
    }

    void servedLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("served");
        for (QLatin1StringView code : AppLocalizationsDelegate::servedLanguageCodes())
            QTest::newRow(code.data()) << QString(code) << true;
        QTest::newRow("de_AT") << u"de_AT"_s << true;
        QTest::newRow("el_CY") << u"el_CY"_s << true;
        // Old codes are replaced before the check. mo becomes ro, which is served; iw becomes he,
        // which is not.
        QTest::newRow("mo (as ro)") << u"mo"_s << true;
        QTest::newRow("iw (as he)") << u"iw"_s << false;
        QTest::newRow("he") << u"he_IL"_s << false;
        QTest::newRow("ja") << u"ja_JP"_s << false;
        // Not served, although tr() still answers English for this locale, as
        // languageWithoutTableReadsEnglish() checks.
        QTest::newRow("C") << u"C"_s << false;
    }

    void servedLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(bool, served);
        QCOMPARE(AppLocalizationsDelegate::isSupported(QLocale(locale)), served);
    }

    // Order counts as well as content, so a new language has to be entered here at its place.
    // Joining the codes lets a failure print the full lists.
    void servedListInOrder()
    {
        QStringList codes;
        for (QLatin1StringView code : AppLocalizationsDelegate::servedLanguageCodes())
            codes << code;
        QCOMPARE(codes.join(u' '), u"en de es fr ru it pt nl pl ro cs el hu sv bg da fi sk hr lt sl lv et"_s);
    }

    // Replaced codes give their current form, and anything else comes back unchanged. That
    // includes MO, since the comparison respects case, and the empty string.
    void canonicalLanguageCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("in") << u"in"_s << u"id"_s;
        QTest::newRow("iw") << u"iw"_s << u"he"_s;
        QTest::newRow("ji") << u"ji"_s << u"yi"_s;
        QTest::newRow("jw") << u"jw"_s << u"jv"_s;
        QTest::newRow("mo") << u"mo"_s << u"ro"_s;
        QTest::newRow("three letters") << u"drh"_s << u"khk"_s;
        QTest::newRow("current code") << u"de"_s << u"de"_s;
        QTest::newRow("case is kept") << u"MO"_s << u"MO"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void canonicalLanguageCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, canonical);
        QCOMPARE(AppLocalizations::canonicalLanguageCode(code), canonical);
    }

    // The country plays no part: every locale of one language answers alike.
    void countryPlaysNoPart_data()
    {
        QTest::addColumn<QStringList>("locales");
        QTest::newRow("de") << QStringList{u"de"_s, u"de_DE"_s, u"de_AT"_s, u"de_LU"_s};
        QTest::newRow("fr") << QStringList{u"fr_FR"_s, u"fr_CA"_s, u"fr_BE"_s};
        QTest::newRow("en") << QStringList{u"en_US"_s, u"en_CA"_s, u"en_IE"_s, u"en_MT"_s};
        QTest::newRow("nl") << QStringList{u"nl_NL"_s, u"nl_BE"_s};
        QTest::newRow("es") << QStringList{u"es_ES"_s, u"es_MX"_s};
        QTest::newRow("el") << QStringList{u"el_GR"_s, u"el_CY"_s};
    }

    void countryPlaysNoPart()
    {
        QFETCH(QStringList, locales);
        // The first locale is the measure for the others. first() needs a list that is not empty,
        // so each row has to name at least one locale, and two for anything to be compared.
        const AppLocalizations first{QLocale(locales.first())};
        for (const QString &locale : locales.sliced(1)) {
            const AppLocalizations other{QLocale(locale)};
            for (int k = 0; k < TranslationTable::keyCount(); ++k) {
                const QString key = TranslationTable::key(k);
                QCOMPARE(other.tr(key), first.tr(key));
            }
        }
    }

    void accessorsAnswerTheirKey()
    {
        const AppLocalizations en{QLocale(u"en"_s)};
        QCOMPARE(en.customer(), u"Customer"_s);
        QCOMPARE(en.cancel(), u"Cancel"_s);
        // Named with an underscore because delete is a C++ keyword; the key itself has none.
        QCOMPARE(en.delete_(), en.tr(u"delete"));
        QCOMPARE(en.qtDesktopApp(), u"Qt Desktop App"_s);
        // Without a German table the answer would be the English "Customer".
        if (isBuilt(u"de"_s))
            QCOMPARE(AppLocalizations(QLocale(u"de_DE"_s)).customer(), u"Kunde"_s);
    }

    void everyAccessorAnswersTrOfItsKey_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << u"en"_s;
        // Romanian stands for a language that is served but has no table, so the accessors are
        // also checked where they fall back to English.
        QTest::newRow("ro") << u"ro"_s;
        for (const QString &code : builtTranslations())
            QTest::newRow(qPrintable(code)) << code;
    }

    void everyAccessorAnswersTrOfItsKey()
    {
        QFETCH(QString, locale);
        // Without this check a list that is too short would pass, since the loop below sees only
        // the entries that exist. Both sides are cast because QCOMPARE wants the same type.
        QCOMPARE(qsizetype(std::size(everyAccessor)), qsizetype(TranslationTable::keyCount()));
        const AppLocalizations localizations{QLocale(locale)};
        // The accessors fetch their text by a fixed number, while tr() searches for the key.
        // Comparing the two finds an accessor whose number has slipped to a neighbouring key.
        for (const AccessorEntry &entry : everyAccessor)
            QCOMPARE((localizations.*entry.accessor)(), localizations.tr(QStringView(entry.key)));
    }

    // For every language built in: what it leaves to English, and that its texts can stand in
    // for the English ones (same placeholders, same leading and trailing spaces for joining).
    void translations_data()
    {
        QTest::addColumn<QString>("code");
        for (const QString &code : builtTranslations())
            QTest::newRow(qPrintable(code)) << code;
        // A skip in the data function skips translations() too and gives the reason in the log.
        if (builtTranslations().isEmpty())
            QSKIP("no translation is built in");
    }

    void translations()
    {
        QFETCH(QString, code);
        const int language = TranslationTable::languageIndex(code);
        QSet<QString> missing;
        for (int k = 0; k < TranslationTable::keyCount(); ++k) {
            const QString key = TranslationTable::key(k);
            const QStringView own = TranslationTable::ownText(language, k);
            // Null means that the language leaves the key out, which is allowed and only noted. A
            // text that is there but blank fails below.
            if (own.isNull()) {
                missing << key;
                continue;
            }
            const QStringView en = TranslationTable::ownText(0, k);
            QVERIFY2(!own.trimmed().isEmpty(), qPrintable(key));
            QVERIFY2(placeholdersOf(own) == placeholdersOf(en), qPrintable(key));
            // Some texts are joined with others, as "Stock: " is, so a lost or added space at
            // either end would run words together or leave a gap.
            QVERIFY2(own.startsWith(u' ') == en.startsWith(u' '), qPrintable(key));
            QVERIFY2(own.endsWith(u' ') == en.endsWith(u' '), qPrintable(key));
            // Shows that tr() reads from this language's table and does not fall back to English
            // when the key has a text.
            QCOMPARE(AppLocalizations(QLocale(code)).tr(key), own.toString());
        }
        static const QStringList nine{u"de"_s, u"es"_s, u"fr"_s, u"ru"_s, u"it"_s, u"pt"_s, u"nl"_s, u"pl"_s};
        // The sets must be equal, so a newly translated key fails here just as a forgotten one
        // does. A language outside the list may leave out any keys.
        if (nine.contains(code))
            QCOMPARE(missing, expectedMissing(code));
        // The e-mail field's hint is an example address in every language but English.
        QVERIFY(AppLocalizations(QLocale(code)).yourEmailCom().contains(u'@'));
    }
};

// Runs the slots with a QCoreApplication and no GUI. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalizations)
#include "tst_localizations.moc"
