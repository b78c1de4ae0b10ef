// The carrier and company step of the driver sign-up: its catalogs and their defaults, the four
// formatters, restoring from the record, the checks of Continue and what it writes.
#include "auth/pages/driver_registration/company_catalogs.h"
#include "auth/pages/driver_registration/company_formatters.h"
#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step8_company.h"
#include "auth/pages/driver_registration/driver_step8_company_state.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_text_field.h"

#include "support/fake_platform.h"

#include <QTest>

using Field = DriverStep8CompanyState::Field;
namespace Keys = DriverRegistrationKeys;

// Checks the company step without a backend: a test builds a record, hands it to the step's state,
// types and chooses through the state, presses Continue and reads the results back. Three things
// show an outcome: the error marks on the fields, the number of calls to the next-step callback,
// and the keys the record holds afterwards. The catalog and formatter tests call their functions
// directly, and the last test drives the real page to see its fields and sections follow the
// state. The loaded language is global to the process, so init() puts it back to English.
class TestDriverCompanyStep : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Counts how often Continue let the driver through. A refused Continue must leave it
    // unchanged, so tests compare it exactly.
    int nextCalls = 0;

    // The callback captures this, so the count lands in the test object. The record comes in by
    // const reference, yet tests find what Continue wrote in their own variable: the state and the
    // caller must keep sharing the record's data, or the checks on saved keys would see nothing.
    std::unique_ptr<DriverStep8CompanyState> stateFor(const DriverRegistrationRecord &record)
    {
        return std::make_unique<DriverStep8CompanyState>(record, [this] { ++nextCalls; });
    }
    // Sets the country of residence and nothing else. The company's country stays absent, so the
    // state has to derive it, and the record starts with a single key.
    static DriverRegistrationRecord recordIn(const QString &country)
    {
        DriverRegistrationRecord record;
        record.setText(Keys::country, country);
        return record;
    }
    // Gives the nine text fields that Continue may check a passing value, already in their
    // formatted shape. DbaName is left out because an empty one is accepted. Call it before
    // setting the field under test, as it overwrites earlier text, and after choosing a dial code,
    // as that choice clears the phone.
    static void fillCompany(DriverStep8CompanyState &state)
    {
        state.setText(Field::Usdot, QStringLiteral("12345678"));
        state.setText(Field::Mc, QStringLiteral("123456"));
        state.setText(Field::CompanyName, QStringLiteral("Haul Co"));
        state.setText(Field::Street, QStringLiteral("Main St"));
        state.setText(Field::StreetNumber, QStringLiteral("5"));
        state.setText(Field::City, QStringLiteral("Austin"));
        state.setText(Field::Zip, QStringLiteral("73301"));
        state.setText(Field::CompanyEmail, QStringLiteral("ops@haul.example"));
        state.setText(Field::CompanyPhone, QStringLiteral("(555) 123-4567"));
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row
    // inherits calls counted by the one before.
    void init()
    {
        fakes = FakePlatform::install();
        nextCalls = 0;
        // Two tests switch to German. A failed QCOMPARE returns at once and would skip their own
        // switch back, so the language is loaded again here.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
    }

    void everyCountryDefaultsToEntriesOfItsOwnLists()
    {
        const QList<CompanyCatalogs::CompanyCountry> &countries = CompanyCatalogs::countries();
        QCOMPARE(countries.size(), 32);
        // One fewer than the countries: the United States and Canada share +1.
        QCOMPARE(CompanyCatalogs::dialCodes().size(), 31);
        QStringList dialCodes;
        for (const CompanyCatalogs::DialCodeRow &row : CompanyCatalogs::dialCodes())
            dialCodes << row.code;
        for (const CompanyCatalogs::CompanyCountry &country : countries) {
            QVERIFY2(CompanyCatalogs::statesOf(country.name).contains(CompanyCatalogs::defaultState(country.name)),
                     qPrintable(country.name));
            // Rests on order: the default structure is the first list entry, so putting a new
            // entry in front changes the default too.
            QCOMPARE(CompanyCatalogs::defaultLegalStructure(country.name), CompanyCatalogs::legalStructures(country.name).first());
            QVERIFY2(dialCodes.contains(CompanyCatalogs::defaultPhoneCode(country.name)), qPrintable(country.name));
            QCOMPARE(country.emoji.size(), 4);   // two regional indicators, two UTF-16 units each
            // removeDuplicates() returns how many entries it dropped, so 0 means the list had no
            // repeats.
            QCOMPARE(CompanyCatalogs::statesOf(country.name).removeDuplicates(), 0);
        }
    }

    // A row gives the number of states, the label above them, and the default state, legal
    // structure and dial code for one country name.
    void countryTable_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("states");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("legal");
        QTest::addColumn<QString>("dial");
        QTest::newRow("us") << "United States" << 50 << "State Field" << "California" << "LLC" << "+1";
        QTest::newRow("canada") << "Canada" << 13 << "Province / Territory" << "Ontario" << "Inc. (Incorporated)" << "+1";
        QTest::newRow("uk") << "United Kingdom" << 4 << "Country" << "England" << "Ltd" << "+44";
        // The literals become QString through UTF-8, so this source must stay UTF-8 encoded for
        // names such as Zürich to match.
        QTest::newRow("switzerland") << "Switzerland" << 26 << "Canton" << "Zürich" << "GmbH (Limited Liability)" << "+41";
        QTest::newRow("germany") << "Germany" << 16 << "State Field" << "Bayern" << "GmbH (Limited Liability)" << "+49";
        QTest::newRow("romania") << "Romania" << 42 << "County" << "București" << "SRL (Limited Liability)" << "+40";
        QTest::newRow("malta generic") << "Malta" << 6 << "Region" << "Northern Harbour" << "Ltd. (Limited Liability)" << "+356";
        QTest::newRow("sweden") << "Sweden" << 21 << "County" << "Stockholm" << "AB (Aktiebolag / Corporation)" << "+46";
        // A name outside the list (only a record can hold one) gets the fallbacks.
        QTest::newRow("unknown") << "Atlantis" << 50 << "State Field" << "California" << "Ltd. (Limited Liability)" << "+1";
        // Lookup is by exact name, so "germany" is as unknown as Atlantis. The fallbacks are
        // mixed: 50 states, California and +1 match the United States, but the legal structure
        // comes from the generic list and is "Ltd. (Limited Liability)", not "LLC".
        QTest::newRow("case matters") << "germany" << 50 << "State Field" << "California" << "Ltd. (Limited Liability)" << "+1";
    }
    void countryTable()
    {
        QFETCH(QString, country);
        QFETCH(int, states);
        QFETCH(QString, label);
        QFETCH(QString, state);
        QFETCH(QString, legal);
        QFETCH(QString, dial);
        QCOMPARE(CompanyCatalogs::statesOf(country).size(), states);
        QCOMPARE(CompanyCatalogs::stateLabel(country), label);
        QCOMPARE(CompanyCatalogs::defaultState(country), state);
        QCOMPARE(CompanyCatalogs::defaultLegalStructure(country), legal);
        QCOMPARE(CompanyCatalogs::defaultPhoneCode(country), dial);
    }

    // An unknown name yields the generic list, so comparing with Atlantis proves that these ten
    // countries have no list of their own.
    void genericCountriesShareOneList()
    {
        for (const char *name : {"Bulgaria", "Croatia", "Cyprus", "Estonia", "Latvia", "Lithuania", "Luxembourg", "Malta",
                                 "Slovakia", "Slovenia"})
            QCOMPARE(CompanyCatalogs::legalStructures(QString::fromLatin1(name)), CompanyCatalogs::legalStructures(QStringLiteral("Atlantis")));
        // +1 belongs to two countries, and its flag is the American one. A null code gets the same
        // flag.
        QCOMPARE(CompanyCatalogs::dialCodeFlag(QStringLiteral("+1")), CompanyCatalogs::flagOf(u"US"));
        QCOMPARE(CompanyCatalogs::dialCodeFlag(QString()), CompanyCatalogs::flagOf(u"US"));
        QCOMPARE(CompanyCatalogs::countryFlag(QStringLiteral("Spain")), CompanyCatalogs::flagOf(u"ES"));
    }

    void translatedEntriesFollowTheLanguage()
    {
        // The texts are looked up when the list is requested, so the language must be loaded
        // before the call below.
        AppLocalizationsDelegate::load(QLocale(QLocale::German));
        const QStringList us = CompanyCatalogs::legalStructures(QStringLiteral("United States"));
        QCOMPARE(us.at(1), QStringLiteral("Kapitalgesellschaft"));
        QCOMPARE(us.at(2), QStringLiteral("Einzelunternehmen"));
        QCOMPARE(us.at(3), QStringLiteral("Personengesellschaft"));
        // French entries are fixed texts in every language.
        const QStringList french = CompanyCatalogs::legalStructures(QStringLiteral("France"));
        // The switch has to sit between the two reads: the first list was taken in German, and a
        // translated entry would make the second differ.
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
        QCOMPARE(CompanyCatalogs::legalStructures(QStringLiteral("France")), french);
    }

    void formatters_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("usdot cut at 8") << 0 << "1234567890" << "12345678";
        QTest::newRow("usdot letters vanish") << 0 << "12a-34" << "1234";
        QTest::newRow("mc cut at 7") << 1 << "12345678" << "1234567";
        QTest::newRow("us phone 1") << 2 << "5" << "(5";
        QTest::newRow("us phone 3") << 2 << "555" << "(555";
        // The closing bracket arrives with the fourth digit: "555" shows as "(555", "5551" as
        // "(555) 1". The hyphen likewise waits for the seventh.
        QTest::newRow("us phone 4") << 2 << "5551" << "(555) 1";
        QTest::newRow("us phone 6") << 2 << "555123" << "(555) 123";
        QTest::newRow("us phone 7") << 2 << "5551234" << "(555) 123-4";
        // Formatted text goes back in unchanged: the punctuation is dropped, ten digits remain and
        // the same shape is rebuilt.
        QTest::newRow("us phone 10") << 2 << "(555) 123-4567" << "(555) 123-4567";
        QTest::newRow("us phone cut") << 2 << "55512345678" << "(555) 123-4567";
        QTest::newRow("german 4") << 3 << "1234" << "1234";
        QTest::newRow("german 5") << 3 << "12345" << "1234 5";
        // Twelve digits are first cut to eleven, 12345678901, then split after the fourth. The
        // space does not count towards the limit.
        QTest::newRow("german cut at 11") << 3 << "123456789012" << "1234 5678901";
        QTest::newRow("no digit") << 2 << "abc" << "";
        // QChar::isDigit() accepts these characters, so a formatter relying on it would fail this
        // row; ASCII 0 to 9 must be tested for.
        QTest::newRow("arabic digits are no digits") << 0 << "١٢٣" << "";
    }
    void formatters()
    {
        QFETCH(int, which);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        std::unique_ptr<TextInputFormatter> formatter;
        switch (which) {
        case 0: formatter = std::make_unique<CompanyFormatters::USDOTFormatter>(); break;
        case 1: formatter = std::make_unique<CompanyFormatters::MCNumberFormatter>(); break;
        case 2: formatter = std::make_unique<CompanyFormatters::USPhoneFormatter>(); break;
        default: formatter = std::make_unique<CompanyFormatters::GermanPhoneFormatter>(); break;
        }
        // The caret goes in at 1, so a formatter that merely passed it on would fail wherever the
        // result is not one character long.
        const TextEditingValue result = formatter->formatEditUpdate({}, {typed, 1});
        QCOMPARE(result.text, shown);
        QCOMPARE(result.caret, shown.size());   // always at the end
    }

    // With no company keys stored, the residence decides the company's country, and that country
    // decides state, legal structure, dial code and phone hint.
    void aGermanResidentOpensWithGermanDefaults()
    {
        auto state = stateFor(recordIn(QStringLiteral("Germany")));
        QVERIFY(!state->_isSingleDriver);
        QVERIFY(!state->_isUSCountry());
        QCOMPARE(state->subtitle(), QStringLiteral("Step 8 of 10 – Carrier registration details (Germany)"));
        QCOMPARE(state->_companyCountry, QStringLiteral("Germany"));
        QCOMPARE(state->_companyState, QStringLiteral("Bayern"));
        QCOMPARE(state->_legalStructure, QStringLiteral("GmbH (Limited Liability)"));
        QCOMPARE(state->_phoneCountryCode, QStringLiteral("+49"));
        QCOMPARE(state->phoneHint(), QStringLiteral("1234 5678901"));
        QCOMPARE(state->usdotHint(), QStringLiteral("8 digits"));
    }

    // Residence and company country are separate. A missing residence does not count as American,
    // although the company's country and the subtitle fall back to the United States.
    void aRecordWithoutCountryIsNoUsResident()
    {
        auto state = stateFor(DriverRegistrationRecord());
        QVERIFY(!state->_isUSCountry());
        QCOMPARE(state->_companyCountry, QStringLiteral("United States"));
        QVERIFY(state->subtitle().endsWith(QStringLiteral("(United States)")));
    }

    // Stored choices are kept only if the company country's lists contain them. Austria has
    // neither Texas nor "Individual", so both fall back to Austrian defaults, even though the
    // driver lives in the United States.
    void aStoredStateOutsideTheCountryFallsBack()
    {
        DriverRegistrationRecord record = recordIn(QStringLiteral("USA"));
        record.setText(Keys::companyCountry, QStringLiteral("Austria"));
        record.setText(Keys::companyState, QStringLiteral("Texas"));
        record.setText(Keys::legalStructure, QStringLiteral("Individual"));
        auto state = stateFor(record);
        QVERIFY(state->_isUSCountry());   // "USA" is the United States too
        QCOMPARE(state->_companyState, QStringLiteral("Wien"));
        QCOMPARE(state->_legalStructure, QStringLiteral("GmbH (Limited Liability)"));
    }

    void continueMarks_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("marked");
        QTest::newRow("usdot 7") << "United States" << int(Field::Usdot) << "1234567" << true;
        QTest::newRow("usdot 8") << "United States" << int(Field::Usdot) << "12345678" << false;
        // Five digits are refused, while six (the value from fillCompany) and seven pass.
        QTest::newRow("mc 5") << "United States" << int(Field::Mc) << "12345" << true;
        QTest::newRow("mc 7") << "United States" << int(Field::Mc) << "1234567" << false;
        QTest::newRow("usdot unchecked abroad") << "Germany" << int(Field::Usdot) << "" << false;
        QTest::newRow("empty name") << "Germany" << int(Field::CompanyName) << "" << true;
        // The emptiness check does not trim, so three spaces count as a name.
        QTest::newRow("blank name is filled") << "Germany" << int(Field::CompanyName) << "   " << false;
        QTest::newRow("long top-level part") << "Germany" << int(Field::CompanyEmail) << "ops@haul.travel" << false;
        QTest::newRow("no at sign") << "Germany" << int(Field::CompanyEmail) << "ops.haul.example" << true;
        QTest::newRow("empty phone") << "Germany" << int(Field::CompanyPhone) << "" << true;
        QTest::newRow("dba never marked") << "Germany" << int(Field::DbaName) << "" << false;
    }
    void continueMarks()
    {
        QFETCH(QString, country);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, marked);
        DriverRegistrationRecord record = recordIn(country);
        auto state = stateFor(record);
        fillCompany(*state);
        // Set after fillCompany, so this field is the one possible reason for a refusal.
        state->setText(Field(field), text);
        const int keysBefore = record.keyCount();
        state->_validateAndContinue();
        QCOMPARE(state->hasError(Field(field)), marked);
        QCOMPARE(nextCalls, marked ? 0 : 1);
        // Saving is all or nothing. The ten text fields, the single-driver flag, country, state,
        // legal structure and dial code make 15 keys, so the count goes from 1 to 16, or stays at
        // 1 when a field is marked.
        QCOMPARE(record.keyCount(), marked ? keysBefore : keysBefore + 15);
    }

    void theUsTestFollowsTheResidenceNotTheCompany()
    {
        DriverRegistrationRecord record = recordIn(QStringLiteral("United States"));
        auto state = stateFor(record);
        fillCompany(*state);
        // Moves the company abroad but not the driver, so the empty USDOT number below must still
        // be refused.
        state->chooseCountry(QStringLiteral("Germany"));
        state->setText(Field::Usdot, QString());
        state->_validateAndContinue();
        QVERIFY(state->hasError(Field::Usdot));
        QCOMPARE(nextCalls, 0);
    }

    void aCompanyDriverSavesAllFifteenKeysAsTyped()
    {
        DriverRegistrationRecord record = recordIn(QStringLiteral("United States"));
        auto state = stateFor(record);
        fillCompany(*state);
        state->setText(Field::Street, QStringLiteral(" Main St "));
        state->_validateAndContinue();
        QCOMPARE(nextCalls, 1);
        QCOMPARE(record.boolean(Keys::isSingleDriver), std::optional(false));
        QCOMPARE(record.companyStreet(), QStringLiteral(" Main St "));
        QCOMPARE(record.companyPhone(), QStringLiteral("(555) 123-4567"));
        QCOMPARE(record.companyState(), QStringLiteral("California"));
        // The dial code has its own key and is not put in front of the stored phone number.
        QCOMPARE(record.phoneCountryCode(), QStringLiteral("+1"));
        QCOMPARE(record.companyCountry(), std::optional(QStringLiteral("United States")));
        QCOMPARE(record.dbaName(), QString());
        // An empty text alone would not show that the key was written, so its presence is checked
        // separately.
        QVERIFY(record.hasValue(Keys::dbaName));
    }

    void aSingleDriverSavesEmptyCompanyKeysAndComesBackSo()
    {
        DriverRegistrationRecord record = recordIn(QStringLiteral("Germany"));
        {
            // The inner block destroys this state before the next one is built, so only the record
            // carries anything over.
            auto state = stateFor(record);
            state->setText(Field::CompanyName, QStringLiteral("Typed but unsaved"));
            state->_validateAndContinue();   // marks as a company driver
            QVERIFY(state->hasError(Field::CompanyEmail));
            state->setSingleDriver(true);
            state->_validateAndContinue();
            QVERIFY(!state->hasError(Field::CompanyEmail));   // the marks are cleared
            QCOMPARE(nextCalls, 1);
        }
        QCOMPARE(record.isSingleDriver(), std::optional(true));
        QCOMPARE(record.legalStructure(), QStringLiteral("Individual"));
        // The name typed before the switch to single driver is saved as empty text, not as typed.
        QCOMPARE(record.companyName(), QString());
        QCOMPARE(record.companyCountry(), std::optional(QStringLiteral("Germany")));

        auto again = stateFor(record);
        QVERIFY(again->_isSingleDriver);
        QCOMPARE(again->text(Field::CompanyName), QString());
        QCOMPARE(again->_companyState, QStringLiteral("Bayern"));
        // "Individual" was stored, but the German list lacks it, so the form shows the default
        // structure. The dial code below is treated differently: it is restored as stored, even
        // when empty.
        QCOMPARE(again->_legalStructure, QStringLiteral("GmbH (Limited Liability)"));
        QCOMPARE(again->_phoneCountryCode, QString());   // a stored empty code stays empty
        QVERIFY(!again->usesUsPhoneFormat());
        again->setSingleDriver(false);
        fillCompany(*again);
        again->_validateAndContinue();
        // Continue passes with an empty dial code, as the code is not among the checked fields.
        QCOMPARE(nextCalls, 2);
        QCOMPARE(record.phoneCountryCode(), QString());
    }

    void aNewCountryBringsItsDefaultsAndKeepsThePhone()
    {
        auto state = stateFor(recordIn(QStringLiteral("United States")));
        state->setText(Field::CompanyPhone, QStringLiteral("(555) 123-4567"));
        // Texas is not the default, so an unwanted reset to California would show.
        state->chooseState(QStringLiteral("Texas"));
        state->chooseCountry(QStringLiteral("United States"));   // the same one: nothing resets
        QCOMPARE(state->_companyState, QStringLiteral("Texas"));
        state->chooseCountry(QStringLiteral("Germany"));
        QCOMPARE(state->_companyState, QStringLiteral("Bayern"));
        QCOMPARE(state->_legalStructure, QStringLiteral("GmbH (Limited Liability)"));
        QCOMPARE(state->_phoneCountryCode, QStringLiteral("+49"));
        QCOMPARE(state->text(Field::CompanyPhone), QStringLiteral("(555) 123-4567"));
        // Choosing a dial code directly clears the phone, while the new code that came with the
        // country above left it alone.
        state->chooseDialCode(QStringLiteral("+44"));
        QCOMPARE(state->text(Field::CompanyPhone), QString());
    }

    void aStructureChosenInOneLanguageFallsBackInAnother()
    {
        AppLocalizationsDelegate::load(QLocale(QLocale::German));
        auto state = stateFor(recordIn(QStringLiteral("United States")));
        state->chooseLegalStructure(QStringLiteral("Einzelunternehmen"));
        // The structure is compared with the current language's list here. There is no widget
        // around the state, so the test calls it by hand after a language change.
        state->didChangeDependencies();
        QCOMPARE(state->_legalStructure, QStringLiteral("Einzelunternehmen"));
        AppLocalizationsDelegate::load(QLocale(QLocale::English));
        state->didChangeDependencies();
        // The stored text is not translated to its English counterpart: it is missing from the
        // English list, so the first entry replaces it.
        QCOMPARE(state->_legalStructure, QStringLiteral("LLC"));
    }

    void thePageHidesTheCarrierNumbersAbroadAndFormatsThePhoneByDialCode()
    {
        DriverRegistrationRecord record = recordIn(QStringLiteral("Germany"));
        DriverStep8Company page(record, [this] { ++nextCalls; }, {});
        page.resize(600, 900);
        page.show();
        // isHidden() reports the section's own hidden flag, whatever its parents show. The lookup
        // goes by object name, so renaming the section in the page would give a null pointer here.
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("carrierSection"))->isHidden());
        page.field(Field::CompanyPhone)->setText(QStringLiteral("123456789"));
        QCOMPARE(page.field(Field::CompanyPhone)->text(), QStringLiteral("1234 56789"));
        // The change is made on the state, and the page's field must follow: it is emptied, and
        // the next input gets the American format.
        page.state()->chooseDialCode(QStringLiteral("+1"));
        QCOMPARE(page.field(Field::CompanyPhone)->text(), QString());
        page.field(Field::CompanyPhone)->setText(QStringLiteral("5551234567"));
        QCOMPARE(page.field(Field::CompanyPhone)->text(), QStringLiteral("(555) 123-4567"));
        QCOMPARE(page.state()->text(Field::CompanyPhone), QStringLiteral("(555) 123-4567"));   // as shown
        page.state()->setSingleDriver(true);
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("companySections"))->isHidden());
    }
};

// The page is a widget and needs the QApplication this macro creates. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDriverCompanyStep)
#include "tst_driver_company_step.moc"
