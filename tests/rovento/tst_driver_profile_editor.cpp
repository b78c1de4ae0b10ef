// The driver's profile editor: its rules as tables (phones split and joined, the opening
// country, flags and the prefix-country coupling, stored dates in each date format and the
// date a save sends, stored document addresses), the editor's state (how it opens, each step
// checked, the result of a save), and the document tiles against a fake backend: the upload
// sent, the replies each side accepts, the latest pick winning, a failed upload returning the
// tile, and an editor closed while its upload runs.
#include "config/api_config.h"
#include "modules/rovento/account/profile_edit_state.h"
#include "modules/rovento/account/profile_editor_rules.h"
#include "shared/services/app_settings.h"
#include "shared/services/document_upload.h"
#include "support/fake_image_picker.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Side = ProfileEditModalState::DocumentSide;

namespace {

// Writes day and month with two digits whatever format the user has chosen: 3 February 1991
// becomes 03.02.1991.
QString dottedDate(const QDate &date)
{
    return date.toString(u"dd.MM.yyyy"_s);
}

// The user map the account page builds from the driver's profile.
QJsonObject profileMap()
{
    // The house number sits inside `street` and there is no `streetNumber`, so an editor opened
    // from this map cannot leave step 2 as it is. Tests that need to save use `completeMap()`.
    return {{"id", "2"},
            {"userId", "demo-driver"},
            {"username", "demo-driver"},
            {"firstName", "Dario"},
            {"lastName", "Demo"},
            {"email", "driver@demo.test"},
            {"phone", "+49 30 5550200"},
            {"dateOfBirth", "15.05.1990"},
            {"address", QJsonObject{{"street", "Ringstraße 7"}, {"city", "Berlin"}, {"zipCode", "10115"}, {"country", "Deutschland"}}}};
}

// The same profile with street and house number apart, so that the required fields are filled and
// a save can go through.
QJsonObject completeMap()
{
    QJsonObject map = profileMap();
    // `toObject()` returns a copy. The changed address has to be inserted into the map again, or
    // the edits below would be lost.
    QJsonObject address = map.value("address"_L1).toObject();
    address.insert(u"street"_s, u"Ringstraße"_s);
    address.insert(u"streetNumber"_s, u"7"_s);
    map.insert(u"address"_s, address);
    return map;
}

// The reply shape with the address under `data.url`, the place the editor looks at first.
QJsonObject uploaded(const QString &url)
{
    return {{"success", true}, {"data", QJsonObject{{"url", url}}}};
}

} // namespace

// Each test builds its own `ProfileEditModalState`, sets its public fields directly as the widgets
// would, and reads the outcome from the fields, from `resultMap()` or from the `saved` and
// `notice` signals. The tile tests also queue answers in the picker and set the upload route
// before they start a capture.
class TestDriverProfileEditor : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Set again by each `init()` from `install()`. This class does not own the picker and must not
    // delete it.
    FakeImagePicker *picker = nullptr;
    std::unique_ptr<FakeServer> backend;

    // Counts only posts to the upload address, so other traffic cannot blur the checks on how many
    // uploads were sent.
    QList<FakeRequest> uploads() const { return backend->requests("POST", u"/api/documents/upload-document"_s); }

    // Picks a picture for `side` and waits until its upload has ended.
    void pickAndUpload(ProfileEditModalState &state, Side side, QByteArray picture = pngBytes())
    {
        // The answer has to be queued before the capture starts, because the capture takes it from
        // the picker. The three values are whether the pick was cancelled, the picture, and an
        // error text.
        picker->answers << PickedImage{false, std::move(picture), {}};
        // Splits the side into the method and the word it expects: `backLicense` is not an ID side
        // and not a front, so it becomes `_captureLicensePhoto("back")`.
        const bool id = side == Side::frontId || side == Side::backId;
        const QString which = side == Side::frontId || side == Side::frontLicense ? u"front"_s : u"back"_s;
        finish(id ? state._captureIdPhoto(which) : state._captureLicensePhoto(which));
    }

private slots:
    void init()
    {
        // The platform fakes come first, since the lines below set the clock and the stored token
        // on them.
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.05;   // the upload's minute is three seconds
        AppSettings::instance().resetForTesting();
        picker = FakeImagePicker::install();
        backend = std::make_unique<FakeServer>();
        // The reset goes before the new address, so that it cannot undo it. The server must
        // already exist, because `origin()` supplies that address.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The upload test expects this token back in the `Authorization` header.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
    }
    // Ends the server after each test, so no route or recorded request reaches the next one.
    void cleanup() { backend.reset(); }

    // --- rules ---

    void phonesSplitAtTheLongestPrefix_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("number");
        // The country column matters only when the number has no known prefix. "+44 20 7946" keeps
        // +44 although the country is the United States, while "030 555" takes +33 from France.
        QTest::newRow("+49 and digits") << "+4930123" << "Germany" << "+49" << "30123";
        QTest::newRow("+1 and digits") << "+15551234" << "United States" << "+1" << "5551234";
        QTest::newRow("blanks after the prefix") << " +49 30 5550200 " << "Germany" << "+49" << "30 5550200";
        // The longest match wins: the number is split after +359 and leaves 888, not after a
        // shorter run of the same digits.
        QTest::newRow("three-digit prefix, not +35") << "+359888" << "United States" << "+359" << "888";
        QTest::newRow("another table prefix") << "+44 20 7946" << "United States" << "+44" << "20 7946";
        QTest::newRow("no prefix: the country's") << "030 555" << "France" << "+33" << "030 555";
        // A country outside the table falls back to +1. An unknown prefix, in the next row, is not
        // cut off: "+999 1" stays whole as the number beside Germany's +49.
        QTest::newRow("no prefix, country outside the table") << "555" << "Atlantis" << "+1" << "555";
        QTest::newRow("a prefix the table lacks") << "+999 1" << "Germany" << "+49" << "+999 1";
        QTest::newRow("empty") << "" << "United States" << "+1" << "";
    }
    void phonesSplitAtTheLongestPrefix()
    {
        QFETCH(QString, stored);
        QFETCH(QString, country);
        QFETCH(QString, prefix);
        QFETCH(QString, number);
        const ProfileEditorRules::PhoneParts parts = ProfileEditorRules::splitPhone(stored, country);
        QCOMPARE(parts.prefix, prefix);
        QCOMPARE(parts.number, number);
        // Unchanged, it saves as stored; edited, as the prefix directly followed by the number.
        QCOMPARE(ProfileEditorRules::joinPhone(stored, country, parts), stored.trimmed());
        // Blanks around the edited number are removed, those inside it stay: "+43" and " 1 2 "
        // give "+431 2".
        QCOMPARE(ProfileEditorRules::joinPhone(stored, country, {u"+43"_s, u" 1 2 "_s}), u"+431 2"_s);
    }

    // Whatever the profile holds, the editor opens with a name from the table. Common spellings of
    // the United States and Germany are mapped, table names match in any case, and the rest falls
    // back to the United States.
    void openingCountries_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("country");
        QTest::newRow("empty") << "" << "United States";
        QTest::newRow("USA") << "USA" << "United States";
        QTest::newRow("Deutschland") << "Deutschland" << "Germany";
        QTest::newRow("german words") << "Federal Republic of Germany" << "Germany";
        QTest::newRow("a table name") << "France" << "France";
        QTest::newRow("a table name in other case") << "czech republic" << "Czech Republic";
        // "Canada" is in the table itself, so it must not end in the fallback that "Atlantis"
        // takes.
        QTest::newRow("Canada stays Canada") << "Canada" << "Canada";
        QTest::newRow("outside the table") << "Atlantis" << "United States";
    }
    void openingCountries()
    {
        QFETCH(QString, stored);
        QFETCH(QString, country);
        QCOMPARE(ProfileEditorRules::openingCountry(stored), country);
    }

    void theTableAndItsFlags()
    {
        // The size and the last row pin the table. Whoever adds, removes or reorders rows has to
        // adjust both checks.
        QCOMPARE(ProfileEditorRules::countryTable().size(), size_t(34));
        QCOMPARE(ProfileEditorRules::flagForCountry(u"Germany"_s), u"🇩🇪"_s);
        QCOMPARE(ProfileEditorRules::flagForCountry(u"United Kingdom"_s), u"🇬🇧"_s);
        // Unlike `openingCountry`, the flag lookup is exact about case: "germany" gets the white
        // flag. Callers have to pass the name as the table spells it.
        QCOMPARE(ProfileEditorRules::flagForCountry(u"germany"_s), u"🏳️"_s);
        QCOMPARE(ProfileEditorRules::flagForCountry(u"Atlantis"_s), u"🏳️"_s);
        QCOMPARE(ProfileEditorRules::countryTable().back().prefix, "+7"_L1);
    }

    // A text that cannot be read as a date is shown exactly as stored and leaves `_dateOfBirth`
    // empty, so nothing the profile holds is lost on opening.
    void storedDatesOpenInTheUsersFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("date");
        const QDate may15(1990, 5, 15);
        QTest::newRow("dots, month first") << "MM/dd/yyyy" << "15.05.1990" << "05/15/1990" << may15;
        QTest::newRow("dots, day first") << "dd/MM/yyyy" << "15.05.1990" << "15/05/1990" << may15;
        // A month without its leading zero is read too, and the shown text is padded again.
        QTest::newRow("dots, ISO") << "yyyy-MM-dd" << "15.5.1990" << "1990-05-15" << may15;
        QTest::newRow("dashes, dots") << "dd.MM.yyyy" << "1990-05-15" << "15.05.1990" << may15;
        // A day past the end of the month is not refused but counted on: 32 January is one day
        // after the 31st, so 1 February.
        QTest::newRow("a day carries over") << "dd.MM.yyyy" << "32.01.1990" << "01.02.1990" << QDate(1990, 2, 1);
        // The minus of the offset makes a fourth dashed part, so this text is not taken for a
        // plain year-month-day. The next row has exactly three parts, the last being
        // "15T10:00:00", which is no number, and it stays unread.
        QTest::newRow("ISO moment with an offset") << "MM/dd/yyyy" << "1990-05-15T10:00:00-05:00" << "05/15/1990" << may15;
        QTest::newRow("three dashed parts, not numbers") << "MM/dd/yyyy" << "1990-05-15T10:00:00" << "1990-05-15T10:00:00" << QDate();
        QTest::newRow("T without dashes") << "MM/dd/yyyy" << "19900515T100000" << "19900515T100000" << QDate();
        QTest::newRow("fractional seconds") << "dd.MM.yyyy" << "1990-05-15T00:00:00.000Z" << "1990-05-15T00:00:00.000Z" << QDate();
        QTest::newRow("slashes stay") << "dd.MM.yyyy" << "05/15/1990" << "05/15/1990" << QDate();
        QTest::newRow("words") << "dd.MM.yyyy" << "soon" << "soon" << QDate();
        QTest::newRow("dots, not numbers") << "dd.MM.yyyy" << "a.b.c" << "a.b.c" << QDate();
        QTest::newRow("empty") << "dd.MM.yyyy" << "" << "" << QDate();
    }
    void storedDatesOpenInTheUsersFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QDate, date);
        // The format has to be set before the editor is built, since the shown text is already
        // made when it opens.
        AppSettings::instance().selectedDateFormat = format;
        QJsonObject map = completeMap();
        map.insert(u"dateOfBirth"_s, stored);
        const ProfileEditModalState state(map);
        QCOMPARE(state.dateOfBirthText, shown);
        // `value_or(QDate())` turns a missing date into an invalid one, which is what the rows
        // without a date expect.
        QCOMPARE(state._dateOfBirth.value_or(QDate()), date);
        // The day the save sends is the day on screen, whatever the format.
        if (date.isValid()) {
            // The text sent differs with the format, so the day is compared and not the wording: a
            // second editor opens from that text alone and has to arrive at the same date.
            const QString sent = state.resultMap().value("dateOfBirth"_L1).toString();
            const ProfileEditModalState again(QJsonObject{{"dateOfBirth", sent}});
            QCOMPARE(again._dateOfBirth.value_or(QDate()), date);
        }
    }

    // Only a text with three slashed parts is rewritten, and `dayFirst` decides how it is read:
    // "5/7/1990" with the month first is 7 May and becomes 1990-05-07. Other texts pass through,
    // with blanks at the ends removed.
    void datesSent_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("dayFirst");
        QTest::addColumn<QString>("sent");
        QTest::newRow("month first") << "05/15/1990" << false << "1990-05-15";
        QTest::newRow("day first") << "15/05/1990" << true << "1990-05-15";
        QTest::newRow("short parts padded") << "5/7/1990" << false << "1990-05-07";
        QTest::newRow("dots unchanged") << " 15.05.1990 " << false << "15.05.1990";
        QTest::newRow("dashes unchanged") << "1990-05-15" << true << "1990-05-15";
        // With two parts there is no full date to build, so the text is sent as it was typed.
        QTest::newRow("two slashed parts unchanged") << "05/1990" << false << "05/1990";
    }
    void datesSent()
    {
        QFETCH(QString, field);
        QFETCH(bool, dayFirst);
        QFETCH(QString, sent);
        QCOMPARE(ProfileEditorRules::dateToSend(field, dayFirst), sent);
    }

    void thePickerStaysInItsRange()
    {
        // A fixed day instead of the current one keeps the results the same whenever the test
        // runs.
        const QDate today(2026, 12, 15);
        // With no date yet, the picker opens 9125 days before today, here on 21 December 2001.
        QCOMPARE(ProfileEditorRules::pickerStart(std::nullopt, today), today.addDays(-9125));
        // The start is held between 1 January 1950 and today. A date in 1940 moves up to the lower
        // end, one in 2030 moves back to today, and 1990 stays.
        QCOMPARE(ProfileEditorRules::pickerStart(QDate(1940, 3, 1), today), QDate(1950, 1, 1));
        QCOMPARE(ProfileEditorRules::pickerStart(QDate(1990, 5, 15), today), QDate(1990, 5, 15));
        QCOMPARE(ProfileEditorRules::pickerStart(QDate(2030, 1, 1), today), today);
    }

    void storedDocumentAddresses_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("path");
        QTest::newRow("development address") << "http://localhost:3006/uploads/driver-documents/a.jpg" << "/uploads/driver-documents/a.jpg";
        // Removing one origin leaves another in front, so the removal has to repeat until the path
        // begins.
        QTest::newRow("twice") << "http://127.0.0.1:3006http://127.0.0.1:3006/x" << "/x";
        QTest::newRow("HTTPS stays") << "https://localhost:3006/x" << "https://localhost:3006/x";
        QTest::newRow("another port stays") << "http://localhost:3007/x" << "http://localhost:3007/x";
        QTest::newRow("a path stays") << "/uploads/x.png" << "/uploads/x.png";
    }
    void storedDocumentAddresses()
    {
        QFETCH(QString, stored);
        QFETCH(QString, path);
        const QStringList origins{u"http://localhost:3006"_s, u"http://127.0.0.1:3006"_s, u"https://cloud.test"_s};
        QCOMPARE(ProfileEditorRules::storedDocumentPath(stored, origins), path);
    }

    // --- the editor's state ---

    void opensFromTheProfileMap()
    {
        // The stored "Deutschland" opens as the table's "Germany", and the phone is split at +49,
        // so prefix and number land in separate fields.
        const ProfileEditModalState state(profileMap());
        QCOMPARE(state.firstName, u"Dario"_s);
        QCOMPARE(state._selectedCountry, u"Germany"_s);
        QCOMPARE(state._selectedPhonePrefix, u"+49"_s);
        QCOMPARE(state.phoneNumber, u"30 5550200"_s);
        // The profile keeps the house number inside the street.
        QCOMPARE(state.street, u"Ringstraße 7"_s);
        QCOMPARE(state.streetNumber, QString());
        // A document the profile does not have is an empty optional, not an empty string.
        QVERIFY(!state.urlOf(Side::frontId));
        // `user_id`, else `userId`, else `id`.
        QCOMPARE(state.uploaderName(), u"demo-driver"_s);
    }

    void opensWithNoUserMap()
    {
        // With no map at all the text fields are empty, the country is the fallback and the prefix
        // follows from it. The uploader still gets a name, so the upload form has something to
        // send.
        const ProfileEditModalState state(std::nullopt);
        QCOMPARE(state.firstName, QString());
        QCOMPARE(state._selectedCountry, u"United States"_s);
        QCOMPARE(state._selectedPhonePrefix, u"+1"_s);
        QCOMPARE(state.dateOfBirthText, QString());
        QCOMPARE(state.uploaderName(), u"Unknown"_s);
    }

    void prefixAndCountryMoveTogetherForTwoRows()
    {
        ProfileEditModalState state(completeMap());
        // The map starts with Germany and +49. Choosing France leaves the prefix alone, whereas
        // the pairs United States with +1 and Germany with +49 pull each other along: +1 switches
        // the country, and Germany then brings back +49.
        state.chooseCountry(u"France"_s);
        QCOMPARE(state._selectedPhonePrefix, u"+49"_s);
        state.choosePrefix(u"+33"_s);
        QCOMPARE(state._selectedCountry, u"France"_s);
        state.choosePrefix(u"+1"_s);
        QCOMPARE(state._selectedCountry, u"United States"_s);
        state.chooseCountry(u"Germany"_s);
        QCOMPARE(state._selectedPhonePrefix, u"+49"_s);
    }

    void eachStepIsCheckedBeforeItIsLeft()
    {
        ProfileEditModalState state(profileMap());
        // Blanks alone count as empty, so the step is not left and the error is kept under the
        // field's name.
        state.lastName = u"  "_s;
        state._nextStep();
        QCOMPARE(state._currentStep, 1);
        QCOMPARE(state.fieldErrors().value(u"lastName"_s), u"Last Name is required"_s);
        state.lastName = u"Demo"_s;
        // The fields are plain members, so writing one tells the editor nothing. `touch()` reports
        // the change, after which the corrected field no longer has an error.
        state.touch();
        QVERIFY(state.fieldErrors().isEmpty());
        state._nextStep();
        QCOMPARE(state._currentStep, 2);
        // The house number of a profile map is missing: step 2 stops there.
        state._nextStep();
        QCOMPARE(state._currentStep, 2);
        QCOMPARE(state.fieldErrors().value(u"streetNumber"_s), u"No. is required"_s);
        state.streetNumber = u"7"_s;
        // No `touch()` is needed before this call, because `_nextStep()` checks the fields itself.
        state._nextStep();
        QCOMPARE(state._currentStep, 3);
        state._previousStep();
        QCOMPARE(state._currentStep, 2);
    }

    void aSaveGoesBackToTheFirstStepThatFails()
    {
        ProfileEditModalState state(completeMap());
        QSignalSpy saved(&state, &ProfileEditModalState::saved);
        QSignalSpy notices(&state, &ProfileEditModalState::notice);
        // On step 3 `_nextStep()` saves instead of moving on. The save checks the earlier steps
        // too, and the missing email belongs to step 1, so the editor returns there.
        state._currentStep = 3;
        state.email.clear();
        state._nextStep();
        QCOMPARE(saved.size(), 0);
        QCOMPARE(state._currentStep, 1);
        QVERIFY(state.fieldErrors().contains(u"email"_s));
        // No date: the banner, and the editor stays where it is.
        state.email = u"driver@demo.test"_s;
        state.dateOfBirthText.clear();
        // The failed save above moved the editor to step 1. It is put back on step 3 so the check
        // can show that a missing date does not move it.
        state._currentStep = 3;
        state._saveProfile();
        QCOMPARE(state._currentStep, 3);
        // One notice in total: the missing email showed up as a field error only, without a
        // banner.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), u"Date Of Birth Is Required"_s);
        QCOMPARE(saved.size(), 0);
    }

    void theResultOfASave()
    {
        QJsonObject map = completeMap();
        // One document has a full development address and one an empty address. The result has to
        // hold the first as a bare path and leave out the second key entirely.
        map.insert(u"front_id_image_url"_s, u"http://localhost:3006/uploads/driver-documents/f.jpg"_s);
        map.insert(u"back_id_image_url"_s, u""_s);
        ProfileEditModalState state(map);
        QSignalSpy saved(&state, &ProfileEditModalState::saved);
        state.firstName = u" Ana "_s;
        // Sets the date itself and the text in the field, and the save sends that text. Dotted
        // text is passed on unchanged, which gives the 03.02.1991 expected below.
        state.chooseDate(QDate(1991, 2, 3));
        state._currentStep = 3;
        state._nextStep();
        QCOMPARE(saved.size(), 1);
        const QJsonObject result = saved.first().first().toJsonObject();
        // `keys()` returns the names sorted, so the expected list has to be in that order too. It
        // also shows what is absent: `id`, `userId` and `username` are not sent back, nor are
        // documents without an address.
        QCOMPARE(result.keys(), (QStringList{u"address"_s, u"dateOfBirth"_s, u"email"_s, u"firstName"_s,
                                             u"front_id_image_url"_s, u"lastName"_s, u"phone"_s}));
        QCOMPARE(result.value("firstName"_L1).toString(), u"Ana"_s);
        QCOMPARE(result.value("dateOfBirth"_L1).toString(), u"03.02.1991"_s);
        // Unchanged, the phone goes back as it was stored.
        QCOMPARE(result.value("phone"_L1).toString(), u"+49 30 5550200"_s);
        QCOMPARE(result.value("front_id_image_url"_L1).toString(), u"/uploads/driver-documents/f.jpg"_s);
        const QJsonObject address = result.value("address"_L1).toObject();
        QCOMPARE(address.value("street"_L1).toString(), u"Ringstraße"_s);
        QCOMPARE(address.value("streetNumber"_L1).toString(), u"7"_s);
        // The map said "Deutschland", but the save sends the name the editor opened with.
        QCOMPARE(address.value("country"_L1).toString(), u"Germany"_s);
        QCOMPARE(dottedDate(*state._dateOfBirth), u"03.02.1991"_s);
    }

    // --- document tiles against the backend ---

    void anUploadSendsTheTilesForm_data()
    {
        // The side travels as an `int`, which a test column can hold without registering the enum;
        // `Side(side)` turns it back.
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<QString>("banner");
        QTest::newRow("ID front") << int(Side::frontId) << "front_id" << "Front ID uploaded successfully";
        QTest::newRow("ID back") << int(Side::backId) << "back_id" << "Back ID uploaded successfully";
        QTest::newRow("licence front") << int(Side::frontLicense) << "front_license" << "Front license uploaded successfully";
        QTest::newRow("licence back") << int(Side::backLicense) << "back_license" << "Back license uploaded successfully";
    }
    void anUploadSendsTheTilesForm()
    {
        QFETCH(int, side);
        QFETCH(QString, documentType);
        QFETCH(QString, banner);
        // The address in the reply contains the document type, so each row checks that its own
        // answer reached its own tile.
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"/uploads/d/"_s + documentType));
        ProfileEditModalState state(profileMap());
        QSignalSpy notices(&state, &ProfileEditModalState::notice);
        pickAndUpload(state, Side(side));
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::photoLibrary});
        QCOMPARE(uploads().size(), 1);
        const FakeRequest sent = uploads().first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-drv"));
        const QList<FakePart> parts = sent.parts();
        // The order of the parts is checked as well as their content: the two text fields come
        // before the picture.
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).name, u"username"_s);
        QCOMPARE(parts.at(0).data, QByteArray("demo-driver"));
        QCOMPARE(parts.at(1).name, u"documentType"_s);
        QCOMPARE(QString::fromUtf8(parts.at(1).data), documentType);
        QCOMPARE(parts.at(2).name, u"image"_s);
        QCOMPARE(parts.at(2).contentType, QByteArray("image/png"));
        // The file name is made from the document type and the picture's format, not from the name
        // of the picked file.
        QCOMPARE(parts.at(2).fileName, documentType + u".png"_s);
        QCOMPARE(parts.at(2).data, pngBytes());
        // The tile ends up with two things from different sources: the address the backend
        // returned and the bytes picked on the device.
        QCOMPARE(state.urlOf(Side(side)).value_or(QString()), u"/uploads/d/"_s + documentType);
        QCOMPARE(state.pictureOf(Side(side)), pngBytes());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::success);
        QCOMPARE(notices.first().at(1).toString(), banner);
    }

    // Any of three places may hold the address, tried in the order `data.url`, `url`, `imageUrl`.
    // A null is passed over, so the second row gets as far as `imageUrl`, while the third stops at
    // `data.url` although `url` is filled too.
    void repliesTheEditorAccepts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("url");
        QTest::newRow("201 with a top-level url") << 201 << QByteArray(R"({"url":"/u/a.jpg"})") << "/u/a.jpg";
        QTest::newRow("imageUrl after a null url") << 200 << QByteArray(R"({"data":{"url":null},"url":null,"imageUrl":"/u/b.jpg"})") << "/u/b.jpg";
        QTest::newRow("data.url first") << 200 << QByteArray(R"({"data":{"url":"/u/c.jpg"},"url":"/u/x.jpg"})") << "/u/c.jpg";
    }
    void repliesTheEditorAccepts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, url);
        backend->on("POST", "/api/documents/upload-document").replyRaw(status, body);
        ProfileEditModalState state(profileMap());
        pickAndUpload(state, Side::frontId);
        QCOMPARE(state.urlOf(Side::frontId).value_or(QString()), url);
    }

    void failedUploadsReturnTheTile_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        const int id = int(Side::frontId);
        const int licence = int(Side::backLicense);
        // The two kinds of document word a refusal differently. An ID upload adds the server's
        // `error`, else its `message`, else "Upload failed"; a licence upload gives the status
        // alone, even when the server sent a message.
        QTest::newRow("ID 413 with a message") << id << 413 << QByteArray(R"({"message":"Too large"})")
                                               << "Error uploading photo: Exception: Upload failed: 413 - Too large";
        QTest::newRow("ID error before message") << id << 400 << QByteArray(R"({"error":"Bad","message":"m"})")
                                                 << "Error uploading photo: Exception: Upload failed: 400 - Bad";
        QTest::newRow("ID 500 without a body") << id << 500 << QByteArray()
                                               << "Error uploading photo: Exception: Upload failed: 500 - Upload failed";
        QTest::newRow("licence 413") << licence << 413 << QByteArray(R"({"message":"Too large"})")
                                     << "Error uploading photo: Exception: Upload failed with status: 413";
        // An empty `data.url` is not passed over like a null one. It is taken, found empty and
        // reported as missing, although the top-level `url` is filled.
        QTest::newRow("empty data.url beside a url") << id << 200 << QByteArray(R"({"data":{"url":""},"url":"/u/x.jpg"})")
                                                     << "Error uploading photo: Exception: No image URL in response";
        QTest::newRow("malformed JSON") << licence << 200 << QByteArray("{not json")
                                        << "Error uploading photo: Exception: No image URL in response";
        // The address has to be a string. A number is treated as no address and is not turned into
        // text.
        QTest::newRow("a number for the url") << id << 200 << QByteArray(R"({"data":{"url":5}})")
                                              << "Error uploading photo: Exception: No image URL in response";
    }
    void failedUploadsReturnTheTile()
    {
        QFETCH(int, side);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        backend->on("POST", "/api/documents/upload-document").replyRaw(status, body);
        QJsonObject map = completeMap();
        // Only the front of the ID has a stored picture. The rows thus cover both cases: an ID
        // tile that returns to its old address and a licence tile that returns to nothing.
        map.insert(u"front_id_image_url"_s, u"/old/front.jpg"_s);
        ProfileEditModalState state(map);
        QSignalSpy notices(&state, &ProfileEditModalState::notice);
        pickAndUpload(state, Side(side));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::error);
        QCOMPARE(notices.first().at(1).toString(), banner);
        // The tile shows what a save sends: the stored picture or nothing.
        QVERIFY(state.pictureOf(Side(side)).isEmpty());
        // Checked on each row, whichever side failed, so a failed licence upload must not disturb
        // the ID tile either.
        QCOMPARE(state.urlOf(Side::frontId).value_or(QString()), u"/old/front.jpg"_s);
        QVERIFY(!state.urlOf(Side::backLicense));
        QCOMPARE(state.resultMap().value("front_id_image_url"_L1).toString(), u"/old/front.jpg"_s);
    }

    void anUploadThatTimesOut()
    {
        // The server stays silent, so the editor's own time-out has to end the upload. The clock
        // scale from `init()` keeps that short.
        backend->on("POST", "/api/documents/upload-document").noAnswer();
        ProfileEditModalState state(profileMap());
        QSignalSpy notices(&state, &ProfileEditModalState::notice);
        pickAndUpload(state, Side::backId);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), u"Error uploading photo: Timeout"_s);
        QVERIFY(state.pictureOf(Side::backId).isEmpty());
        // The count of running uploads has to drop after a time-out too, otherwise the editor
        // would seem busy for good.
        QCOMPARE(state.uploadsRunning(), 0);
    }

    void pickerFailuresAndCancels()
    {
        ProfileEditModalState state(profileMap());
        QSignalSpy notices(&state, &ProfileEditModalState::notice);
        // A cancelled pick is the user's own choice and ends without a banner. The failed pick
        // further down does show one, with the picker's text after a fixed beginning.
        picker->answers << PickedImage{true, {}, {}};
        finish(state._captureIdPhoto(u"front"_s));
        QCOMPARE(notices.size(), 0);
        picker->answers << PickedImage{false, {}, u"The file is not a picture"_s};
        finish(state._captureIdPhoto(u"front"_s));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(1).toString(), u"Error capturing photo: The file is not a picture"_s);
        // Neither pick produced a picture, so nothing may have been sent.
        QVERIFY(uploads().isEmpty());
    }

    void onlyTheLatestPickSetsTheTile()
    {
        // The first pick's upload answers after the second pick's: it must not win.
        backend->on("POST", "/api/documents/upload-document").delay(400ms).reply(200, uploaded(u"/u/first.jpg"_s));
        ProfileEditModalState state(profileMap());
        QSignalSpy notices(&state, &ProfileEditModalState::notice);
        // The two answers are taken in the order they are queued. Different colours let the check
        // at the end tell whose picture the tile shows.
        picker->answers << PickedImage{false, pngBytes(4, Qt::red), {}} << PickedImage{false, pngBytes(4, Qt::blue), {}};
        bool firstDone = false;
        state._captureIdPhoto(u"front"_s).then([&firstDone] { firstDone = true; });
        // The first request has to be at the server before the route changes. It then keeps its
        // slow answer, while the second pick gets the quick one.
        QVERIFY(backend->waitForRequests(1));
        backend->on("POST", "/api/documents/upload-document").reply(200, uploaded(u"/u/second.jpg"_s));
        finish(state._captureIdPhoto(u"front"_s));
        // Checked twice: here, with the second upload done and the first still open, and again
        // after the late answer, which must not replace the address.
        QCOMPARE(state.urlOf(Side::frontId).value_or(QString()), u"/u/second.jpg"_s);
        QVERIFY(waitUntil([&] { return firstDone; }));
        QCOMPARE(state.urlOf(Side::frontId).value_or(QString()), u"/u/second.jpg"_s);
        QCOMPARE(state.pictureOf(Side::frontId), pngBytes(4, Qt::blue));
        // The first upload ends silently: its success is no longer about the picture on screen, so
        // only the second raises a banner. Both still have to leave the count of running uploads.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(state.uploadsRunning(), 0);
    }

    void anEditorClosedDuringItsUpload()
    {
        backend->on("POST", "/api/documents/upload-document").delay(200ms).reply(200, uploaded(u"/u/late.jpg"_s));
        auto state = std::make_unique<ProfileEditModalState>(profileMap());
        QSignalSpy notices(state.get(), &ProfileEditModalState::notice);
        picker->answers << PickedImage{false, pngBytes(), {}};
        bool done = false;
        // The continuation touches only the local flag, not the editor, because the editor is gone
        // by the time it runs.
        state->_captureLicensePhoto(u"front"_s).then([&done] { done = true; });
        QVERIFY(backend->waitForRequests(1));
        // Destroyed after the request arrived and before the 200 ms are over, so the answer comes
        // back to an editor that no longer exists.
        state.reset();
        // The task has to finish even so. A task that hung, or one that used the destroyed editor,
        // would show up here.
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(notices.size(), 0);
    }
};

// Supplies `main()` and runs the slots of this class. The moc output follows it, because the class
// is declared in this .cpp file and not in a header.
QTEST_MAIN(TestDriverProfileEditor)
#include "tst_driver_profile_editor.moc"
