// The merchant registration's state against the fake backend: availability checks (late
// answers included), the checks of each page, the registration and the e-mail verification
// that starts the session.
#include "auth/pages/register_page_state.h"
#include "config/api_config.h"
#include "config/sign_in_config.h"
#include "shared/services/app_settings.h"

#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QSignalSpy>
#include <QTest>

using Field = RegisterPageState::Field;

namespace {

// Used both in the backend's answer and in the check of the secure store, so the token has to
// arrive there unchanged.
const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJ1c2VybmFtZSI6Im5ldy5zaG9wIn0.c2ln");

} // namespace

// Takes RegisterPageState through its four pages (account, company, review, verification) against
// a fake backend. Typing a user name or an e-mail address starts a delayed availability check,
// _next() tests the current page, _submit() registers from the review page, and _verifyCode()
// stores the session. The reach helpers walk this path because each page opens only from the one
// before. Tests replace a default reply by registering another for the same path, and change the
// fake clock's scale to shorten or stretch the pauses.
class TestRegisterPage : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<RegisterPageState> state;
    std::unique_ptr<QSignalSpy> errors;

    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().first().toString(); }

    // Valid values for the first page. The blanks around the first name and the address are there
    // to show later that they are trimmed in the request. Setting the user name and the address
    // also starts their availability checks.
    void fillAccount()
    {
        state->setText(Field::Username, QStringLiteral("new.shop"));
        state->setText(Field::FirstName, QStringLiteral(" Nia "));
        state->setText(Field::LastName, QStringLiteral("Shop"));
        state->setText(Field::Email, QStringLiteral(" New@Shop.test "));
        state->setText(Field::Password, QStringLiteral("long enough"));
        state->setBirthdate(QDate(1990, 4, 1));
    }
    // Fills just the four required fields; country, size, phone and the optional texts keep their
    // defaults.
    void fillCompany()
    {
        state->setText(Field::Street, QStringLiteral("Main St"));
        state->setText(Field::HouseNumber, QStringLiteral("5"));
        state->setText(Field::Zip, QStringLiteral("62701"));
        state->setText(Field::City, QStringLiteral("Springfield"));
    }
    // Pages 0 to 2 filled and passed, terms accepted.
    void reachReview()
    {
        fillAccount();
        // Passes although the availability answers have not arrived yet: an undecided check does
        // not hold the user back, only a name known to be taken does.
        state->_next();
        fillCompany();
        state->_next();
        QCOMPARE(state->_currentPage, int(RegisterPageState::ReviewPage));
        // This flips the flag, so it is called once on a fresh state, where the terms are not
        // accepted.
        state->toggleTerms();
    }
    void reachVerification()
    {
        // The answer names neither user nor address, so the state goes on with the typed ones.
        backend->on("POST", "/api/auth/register").reply(201, QJsonObject{{"success", true}, {"requiresVerification", true}});
        reachReview();
        QCoro::waitFor(state->_submit());
        QCOMPARE(state->_currentPage, int(RegisterPageState::VerificationPage));
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.1;   // 600 ms delays become 60 ms, 6 s time-outs 600 ms
        AppSettings::instance().resetForTesting();
        backend = std::make_unique<FakeServer>();
        // By default the name and the address are free, so tests that are not about availability
        // can fill the form without further setup.
        backend->on("GET", "/api/auth/check-username").reply(200, QJsonObject{{"available", true}});
        backend->on("GET", "/api/auth/check-email").reply(200, QJsonObject{{"exists", false}});
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        state = std::make_unique<RegisterPageState>();
        errors = std::make_unique<QSignalSpy>(state.get(), &RegisterPageState::errorShown);
    }
    void cleanup()
    {
        // The spy goes before the state it watches. Both may already be gone after
        // closedPageIgnoresAPendingCheck(), and resetting an empty pointer does nothing.
        errors.reset();
        state.reset();
        backend.reset();
        // Undoes the legal links that one test sets, as the configuration outlives the page state.
        SignInConfig::resetForTesting();
    }

    void userNameIsCheckedAfterAPause()
    {
        // Two characters are too few to be checked.
        state->setText(Field::Username, QStringLiteral("ab"));
        QVERIFY(!state->_checkingUsername);
        // Longer than the shortened delay of 60 ms, so a check started by mistake would have
        // reached the server by now.
        QTest::qWait(100);
        QVERIFY(backend->requests().isEmpty());

        // Capitals are lowered, not dropped.
        QCOMPARE(state->setText(Field::Username, QStringLiteral("abC")), QStringLiteral("abc"));
        QVERIFY(state->_checkingUsername);   // at once, before the request
        // Typed within the pause, so it replaces the waiting check for "abc".
        state->setText(Field::Username, QStringLiteral("abc.d"));
        QVERIFY(backend->waitForRequests(1));
        // Gives a second request, left over from the replaced text, the time to show up before
        // they are counted.
        QTest::qWait(100);
        const QList<FakeRequest> sent = backend->requests("GET", "/api/auth/check-username");
        QCOMPARE(sent.size(), 1);   // one request per pause
        QCOMPARE(sent.first().query.queryItemValue("username"), QStringLiteral("abc.d"));
        QCOMPARE(sent.first().query.queryItemValue("scope"), QStringLiteral("seller"));
        QVERIFY(!sent.first().hasHeader("Authorization"));
        QVERIFY(waitUntil([&] { return !state->_checkingUsername; }));
        // Three outcomes are kept apart: true is free, false is taken, and no value means unknown.
        QCOMPARE(state->_usernameAvailable, std::optional(true));

        state->setText(Field::Username, QStringLiteral("ab"));
        // A text too short to check drops the earlier result at once, so the mark never belongs to
        // another text.
        QCOMPARE(state->_usernameAvailable, std::nullopt);
    }

    void answersWithoutTheKeyCountAsTakenOrFree()
    {
        // The two answers have opposite meanings. A missing "available" is read as not available,
        // while a missing "exists" is read as not existing, which leaves the address free.
        backend->on("GET", "/api/auth/check-username").reply(200, QJsonObject{});
        backend->on("GET", "/api/auth/check-email").reply(200, QJsonObject{});
        fillAccount();
        // Both checks must be finished here, because _next() would let an undecided name pass.
        QVERIFY(waitUntil([&] { return !state->_checkingUsername && !state->_checkingEmail; }));
        QCOMPARE(state->_usernameAvailable, std::optional(false));
        QCOMPARE(state->_emailAvailable, std::optional(true));
        // Checked in lower case, registered as typed.
        QCOMPARE(backend->requests("GET", "/api/auth/check-email").first().query.queryItemValue("email", QUrl::FullyDecoded),
                 QStringLiteral("new@shop.test"));
        state->_next();
        QCOMPARE(lastError(), QStringLiteral("Username is already taken"));
        QCOMPARE(state->_currentPage, int(RegisterPageState::AccountPage));
    }

    void emailWithoutAtIsNeverChecked()
    {
        state->setText(Field::Email, QStringLiteral("shop.test"));
        QVERIFY(!state->_checkingEmail);
        // Outlasts the 60 ms pause, so an empty request list really means that no check was
        // started.
        QTest::qWait(100);
        QVERIFY(backend->requests().isEmpty());
    }

    void lateAnswerForAnOlderTextChangesNothing()
    {
        // The answer says "taken", so if it were wrongly applied to the newer text it would show
        // up as false instead of no value.
        backend->on("GET", "/api/auth/check-username").delay(std::chrono::milliseconds(100)).reply(200, QJsonObject{{"available", false}});
        state->setText(Field::Username, QStringLiteral("first"));
        // The request for "first" has to be on its way before the text changes; otherwise the
        // change would merely cancel the pause.
        QVERIFY(backend->waitForRequests(1));
        // The next check waits (a long pause) while the answer for "first" arrives: it is dropped.
        fakes.clock->scale = 100;
        // At scale 100 the 600 ms pause lasts a minute, so "second" is never asked about during
        // this test.
        state->setText(Field::Username, QStringLiteral("second"));
        // Well beyond the 100 ms delay, so the answer for "first" has arrived and been dropped.
        QTest::qWait(400);
        QCOMPARE(state->_usernameAvailable, std::nullopt);
        // Still true, because the check for "second" is waiting. The old answer must not end it.
        QVERIFY(state->_checkingUsername);
        QCOMPARE(backend->requests().size(), 1);

        // Back to short pauses before the next text is typed, since its pause would otherwise last
        // a minute too.
        fakes.clock->scale = 0.1;
        backend->on("GET", "/api/auth/check-username").reply(200, QJsonObject{{"available", true}});
        state->setText(Field::Username, QStringLiteral("third"));
        QVERIFY(waitUntil([&] { return !state->_checkingUsername; }));
        QCOMPARE(state->_usernameAvailable, std::optional(true));
        QCOMPARE(backend->requests().last().query.queryItemValue("username"), QStringLiteral("third"));
    }

    void failedCheckLeavesTheMarkEmpty_data()
    {
        // True: the server never answers and the 6 s time-out, shortened to 600 ms, ends the
        // check. False: an answer comes but cannot be read.
        QTest::addColumn<bool>("silent");
        QTest::newRow("time-out") << true;
        QTest::newRow("not JSON") << false;
    }
    void failedCheckLeavesTheMarkEmpty()
    {
        QFETCH(bool, silent);
        if (silent)
            backend->on("GET", "/api/auth/check-username").noAnswer();
        else
            backend->on("GET", "/api/auth/check-username").replyRaw(200, "<html>");
        state->setText(Field::Username, QStringLiteral("abc"));
        QVERIFY(waitUntil([&] { return !state->_checkingUsername; }));
        // A failed check counts as unknown, not as taken, so a network problem does not block the
        // registration.
        QCOMPARE(state->_usernameAvailable, std::nullopt);
    }

    void closedPageIgnoresAPendingCheck()
    {
        backend->on("GET", "/api/auth/check-username").delay(std::chrono::milliseconds(100)).reply(200, QJsonObject{{"available", true}});
        state->setText(Field::Username, QStringLiteral("abc"));
        // Makes sure the page is destroyed while its request is open, not during the pause before
        // it.
        QVERIFY(backend->waitForRequests(1));
        errors.reset();
        state.reset();
        // There is nothing left to compare. The test passes if the answer, due after 100 ms, does
        // not touch the destroyed state.
        QTest::qWait(200);   // the answer arrives for nobody
    }

    void accountPageChecks_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("banner");
        QTest::newRow("no user name") << int(Field::Username) << "" << "Please fill in all fields";
        QTest::newRow("blank last name") << int(Field::LastName) << "  " << "Please fill in all fields";
        QTest::newRow("no @") << int(Field::Email) << "shop.test" << "Please enter a valid email";
        QTest::newRow("short password") << int(Field::Password) << "1234567" << "Password must be at least 8 characters";
        // The password is not trimmed, so eight blanks reach the minimum length. The empty banner
        // marks the one row in which the page moves on.
        QTest::newRow("eight blanks pass") << int(Field::Password) << "        " << "";
    }
    void accountPageChecks()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, banner);
        fillAccount();
        // Overwrites a single field of a valid form, so the banner can come from that field alone.
        state->setText(Field(field), value);
        state->_next();
        QCOMPARE(lastError(), banner);
        // Page 1 is the company page; after a refusal the account page, 0, stays open.
        QCOMPARE(state->_currentPage, banner.isEmpty() ? 1 : 0);
    }

    void birthdateIsRequired()
    {
        state->setText(Field::Username, QStringLiteral("new.shop"));
        state->setText(Field::FirstName, QStringLiteral("Nia"));
        state->setText(Field::LastName, QStringLiteral("Shop"));
        state->setText(Field::Email, QStringLiteral("n@shop.test"));
        state->setText(Field::Password, QStringLiteral("long enough"));
        // Every text is valid and only setBirthdate() was left out, so the missing date alone
        // causes the banner.
        state->_next();
        QCOMPARE(lastError(), QStringLiteral("Please fill in all fields"));
    }

    void companyPageChecks_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("banner");
        QTest::newRow("street") << int(Field::Street) << "Street is required";
        QTest::newRow("number") << int(Field::HouseNumber) << "House number is required";
        QTest::newRow("zip") << int(Field::Zip) << "ZIP code is required";
        QTest::newRow("city") << int(Field::City) << "City is required";
    }
    void companyPageChecks()
    {
        QFETCH(int, field);
        QFETCH(QString, banner);
        fillAccount();
        state->_next();
        fillCompany();
        // A single blank counts as empty, in line with the blank last name on the account page.
        state->setText(Field(field), QStringLiteral(" "));
        state->_next();
        QCOMPARE(lastError(), banner);
        QCOMPARE(state->_currentPage, int(RegisterPageState::CompanyPage));
    }

    void backMovesBackOrClosesTheScreen()
    {
        QSignalSpy closed(state.get(), &RegisterPageState::closeRequested);
        fillAccount();
        state->_next();
        fillCompany();
        state->_next();
        state->_back();
        QCOMPARE(state->_currentPage, 1);
        state->_back();
        QCOMPARE(state->_currentPage, 0);
        QCOMPARE(state->_username, QStringLiteral("new.shop"));   // what was typed stays
        // On the first page there is nothing to go back to, so the state asks its owner to close
        // the screen.
        state->_back();
        QCOMPARE(closed.size(), 1);
    }

    void phoneCountryRegroupsTheDigits()
    {
        state->setPhoneCountry(*RegisterForm::countryNamed(QStringLiteral("Germany")));
        // setText() returns the text as the state has stored it, here already grouped for +49.
        QCOMPARE(state->setText(Field::Phone, QStringLiteral("123456789012")), QStringLiteral("(123) 456 78 90 12"));
        // The number is regrouped at once for +1, which allows ten digits, so the final 12 is
        // lost.
        state->setPhoneCountry(RegisterForm::defaultCountry());
        QCOMPARE(state->_phone, QStringLiteral("(123) 456 7890"));
        state->setPhoneCountry(*RegisterForm::countryNamed(QStringLiteral("Germany")));
        QCOMPARE(state->_phone, QStringLiteral("(123) 456 78 90"));   // the cut digits stay gone
        QCOMPARE(state->_ravevidiCountry, QStringLiteral("United States"));   // independent of the phone
    }

    void businessCountryPickerMarksByName()
    {
        // Canada and the United States share the dial code +1, so a picker that matched by dial
        // code could not tell them apart.
        state->setPhoneCountry(*RegisterForm::countryNamed(QStringLiteral("Canada")));
        QCOMPARE(state->ravevidiCountryPickerSelection().name, QStringLiteral("United States"));
        state->setRavevidiCountry(*RegisterForm::countryNamed(QStringLiteral("Canada")));
        QCOMPARE(state->ravevidiCountryPickerSelection().name, QStringLiteral("Canada"));
        // Was already Canada before the business country changed, and stays so.
        QCOMPARE(state->_phoneCountry.name, QStringLiteral("Canada"));
    }

    void legalLinksOpenTheirPages()
    {
        // The values are positional: the fourth is the terms link and the fifth the privacy link.
        // cleanup() puts the configuration back.
        SignInConfig::setForTesting({{}, {}, {}, QStringLiteral("https://legal.test/#terms"), QStringLiteral("https://legal.test/#privacy")});
        state->openTerms();
        state->openPrivacy();
        QCOMPARE(fakes.urlOpener->opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://legal.test/#terms")), QUrl(QStringLiteral("https://legal.test/#privacy"))}));
    }

    void registrationSendsTheForm()
    {
        // The address in the answer differs from the typed one on purpose, to show which of the
        // two the state remembers.
        backend->on("POST", "/api/auth/register").reply(201, QJsonObject{{"success", true}, {"requiresVerification", true},
                                                                         {"username", "new.shop"}, {"email", "reply@shop.test"}});
        QSignalSpy focus(state.get(), &RegisterPageState::codeFocusRequested);
        fillAccount();
        state->_next();
        fillCompany();
        // An optional text made of blanks is sent as null, as the expected body below shows.
        state->setText(Field::CompanyName, QStringLiteral("  "));
        state->setText(Field::Website, QStringLiteral(" shop.test "));
        state->_next();
        // The form is complete but the terms are not accepted, so this attempt must stop before
        // any request.
        QCoro::waitFor(state->_submit());
        QCOMPARE(lastError(), QStringLiteral("Please accept the terms first"));
        QVERIFY(backend->requests("POST", "/api/auth/register").isEmpty());

        state->toggleTerms();
        QCoro::waitFor(state->_submit());
        const QList<FakeRequest> sent = backend->requests("POST", "/api/auth/register");
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().hasHeader("Authorization"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        // The name, address and website arrive trimmed, while the address keeps its capitals.
        // Company name and "ein" are null when empty, but the description is an empty string. A
        // phone without digits still sends its dial code, and the missing region leaves no gap in
        // the postal address. QJsonObject compares without regard to key order, so the order is
        // checked separately from the raw keys.
        QCOMPARE(sent.first().jsonObject(),
                 (QJsonObject{{"username", "new.shop"}, {"firstname", "Nia"}, {"lastname", "Shop"},
                              {"email", "New@Shop.test"}, {"password", "long enough"}, {"birthdate", "1990-04-01"},
                              {"companyName", QJsonValue::Null}, {"ravevidiDescription", ""},
                              {"ravevidiAddress", "Main St 5, 62701 Springfield, United States"},
                              {"ravevidiCountry", "United States"}, {"ravevidiSize", "1-10 employees"},
                              {"phone", "(+1)"}, {"website", "shop.test"}, {"ein", QJsonValue::Null}}));
        // The backend reads the form's fields in the order of the form.
        QCOMPARE(sent.first().jsonKeys(),
                 (QStringList{"username", "firstname", "lastname", "email", "password", "birthdate", "companyName",
                              "ravevidiDescription", "ravevidiAddress", "ravevidiCountry", "ravevidiSize", "phone",
                              "website", "ein"}));
        QCOMPARE(state->_currentPage, int(RegisterPageState::VerificationPage));
        QCOMPARE(state->_registeredUsername, QStringLiteral("new.shop"));
        // The address from the answer wins over the typed one.
        QCOMPARE(state->_registeredEmail, QStringLiteral("reply@shop.test"));
        // Moving to the verification page asks exactly once for the focus on the code field.
        QCOMPARE(focus.size(), 1);
        QVERIFY(!state->_isSubmitting);
        // No back button on the last page.
        state->_back();
        QCOMPARE(state->_currentPage, int(RegisterPageState::VerificationPage));
    }

    void registrationAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");   // empty: accepted
        // Status 201 is accepted without further keys. Status 200 counts only together with
        // "requiresVerification", as the next three rows show.
        QTest::newRow("201 without names") << 201 << QByteArray(R"({"success":true})") << "";
        QTest::newRow("200 asking to verify") << 200 << QByteArray(R"({"success":true,"requiresVerification":true})") << "";
        // Although "success" is true, the page stays and the message becomes the banner.
        QTest::newRow("200 without verification") << 200 << QByteArray(R"({"success":true,"message":"Done?"})") << "Done?";
        QTest::newRow("200 without anything") << 200 << QByteArray(R"({"success":true})") << "Registration failed";
        QTest::newRow("409") << 409 << QByteArray(R"({"success":false,"message":"Username is already taken"})")
                             << "Username is already taken";
        QTest::newRow("malformed") << 201 << QByteArray("{nope") << "Connection error";
        // Readable JSON with a wrongly typed field is handled like a malformed body, even with
        // status 201.
        QTest::newRow("name of the wrong type") << 201 << QByteArray(R"({"success":true,"username":5})") << "Connection error";
    }
    void registrationAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        backend->on("POST", "/api/auth/register").replyRaw(status, body);
        reachReview();
        QCoro::waitFor(state->_submit());
        QCOMPARE(lastError(), banner);
        // Page 3 is the verification, page 2 the review where a refused user can press again.
        QCOMPARE(state->_currentPage, banner.isEmpty() ? 3 : 2);
        if (banner.isEmpty()) {
            // No accepted row names a user or an address, so the typed values are kept, trimmed
            // but not lowered.
            QCOMPARE(state->_registeredUsername, QStringLiteral("new.shop"));
            QCOMPARE(state->_registeredEmail, QStringLiteral("New@Shop.test"));
        }
        QVERIFY(!state->_isSubmitting);
    }

    void verificationStartsTheSession()
    {
        reachVerification();
        QSignalSpy main(state.get(), &RegisterPageState::mainRequested);
        // The filter drops the letter, which leaves seven digits: one too few, so the next call is
        // refused without a request.
        QCOMPARE(state->setText(Field::Code, QStringLiteral("1234a567")), QStringLiteral("1234567"));
        QCoro::waitFor(state->_verifyCode());
        QCOMPARE(lastError(), QStringLiteral("Please enter the 8-digit code"));
        QVERIFY(backend->requests("POST", "/api/auth/verify-email").isEmpty());

        backend->on("POST", "/api/auth/verify-email")
            .reply(200, QJsonObject{{"success", true}, {"token", token},
                                    {"user", QJsonObject{{"id", 12}, {"username", "new.shop"}, {"companyName", "Nia's"},
                                                         {"email", "new@shop.test"}, {"name", "Nia Shop"}}}});
        // Replaces the seven digits from before, so this call passes the length check.
        state->setText(Field::Code, QStringLiteral("12345678"));
        QCoro::waitFor(state->_verifyCode());
        // The user is identified by the name remembered from the registration; the address is not
        // sent.
        QCOMPARE(backend->requests("POST", "/api/auth/verify-email").first().jsonObject(),
                 (QJsonObject{{"username", "new.shop"}, {"code", "12345678"}}));
        QCOMPARE(backend->requests("POST", "/api/auth/verify-email").first().jsonKeys(), (QStringList{"username", "code"}));
        QCOMPARE(main.size(), 1);
        const AppSettings &settings = AppSettings::instance();
        QVERIFY(settings.isLoggedIn);
        // The id arrives as a number and is kept as text.
        QCOMPARE(settings.userId, QStringLiteral("12"));
        // The display name comes from "name" in the answer, while the preference "username" below
        // holds the login name.
        QCOMPARE(settings.userName, QStringLiteral("Nia Shop"));
        QCOMPARE(settings.userEmail, QStringLiteral("new@shop.test"));
        QCOMPARE(settings.userType, QStringLiteral("Ravevidi"));
        // The token goes to the secure store; the names and the address go to the ordinary
        // preferences.
        QCOMPARE(fakes.secureStore->secrets.value("auth_token"), token);
        QCOMPARE(fakes.preferences->string("username"), QStringLiteral("new.shop"));
        QCOMPARE(fakes.preferences->string("company_name"), QStringLiteral("Nia's"));
        QCOMPARE(fakes.preferences->string("email"), QStringLiteral("new@shop.test"));
    }

    void verificationAnswersThatStoreNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");
        QTest::newRow("wrong code") << 400 << QByteArray(R"({"success":false,"message":"Invalid or expired code"})")
                                    << "Invalid or expired code";
        QTest::newRow("refused without message") << 200 << QByteArray(R"({"success":false})") << "Invalid code";
        QTest::newRow("no token") << 200 << QByteArray(R"({"success":true,"user":{"username":"new.shop"}})") << "Connection error";
        QTest::newRow("no user") << 200 << QByteArray(R"({"success":true,"token":"a.b.c"})") << "Connection error";
        // Success flag and token are fine here and only the address has the wrong type. The whole
        // answer must therefore be read before the first value is stored, or a token would remain
        // without its user.
        QTest::newRow("user field of the wrong type") << 200 << QByteArray(R"({"success":true,"token":"a.b.c","user":{"email":1}})")
                                                      << "Connection error";
        QTest::newRow("malformed") << 200 << QByteArray("<html>") << "Connection error";
    }
    void verificationAnswersThatStoreNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);
        reachVerification();
        backend->on("POST", "/api/auth/verify-email").replyRaw(status, body);
        QSignalSpy main(state.get(), &RegisterPageState::mainRequested);
        state->setText(Field::Code, QStringLiteral("12345678"));
        QCoro::waitFor(state->_verifyCode());
        QCOMPARE(lastError(), banner);
        QVERIFY(main.isEmpty());
        // The typed code stays in the field after a failure, so the user can correct it.
        QCOMPARE(state->_code, QStringLiteral("12345678"));
        QVERIFY(!state->_isVerifying);
        QVERIFY(!AppSettings::instance().isLoggedIn);
        // Settings, secure store and preferences are written separately, so each is checked for
        // leftovers.
        QVERIFY(!fakes.secureStore->secrets.contains("auth_token"));
        QVERIFY(!fakes.preferences->contains("company_name"));
    }

    void secondPressWhileVerifyingSendsNothing()
    {
        reachVerification();
        // The 100 ms delay keeps the first press waiting while the second one is made.
        backend->on("POST", "/api/auth/verify-email").delay(std::chrono::milliseconds(100)).reply(400, QJsonObject{});
        state->setText(Field::Code, QStringLiteral("12345678"));
        // Started but not awaited, so the second call finds the state already verifying and
        // returns without sending.
        auto first = state->_verifyCode();
        QCoro::waitFor(state->_verifyCode());
        // Lets the first call finish before cleanup() destroys the state it works on.
        QCoro::waitFor(first);
        QCOMPARE(backend->requests("POST", "/api/auth/verify-email").size(), 1);
    }

    void resendClearsTheCode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("banner");
        // The banner shows the address as it was typed, since the answer in reachVerification()
        // does not contain one.
        QTest::newRow("sent") << QByteArray(R"({"success":true})") << true << "New code sent to New@Shop.test";
        QTest::newRow("refused") << QByteArray(R"({"success":false,"message":"Slow down"})") << false << "Slow down";
        QTest::newRow("refused without message") << QByteArray(R"({"success":false})") << false << "Could not resend code";
        QTest::newRow("malformed") << QByteArray("nope") << false << "Connection error";
    }
    void resendClearsTheCode()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, banner);
        reachVerification();
        backend->on("POST", "/api/auth/resend-verification").replyRaw(200, body);
        QSignalSpy successes(state.get(), &RegisterPageState::successShown);
        // An incomplete code is enough, as this test only looks at whether the field is cleared.
        state->setText(Field::Code, QStringLiteral("1234"));
        QCoro::waitFor(state->_resendCode());
        QCOMPARE(backend->requests("POST", "/api/auth/resend-verification").first().jsonObject(),
                 (QJsonObject{{"username", "new.shop"}}));
        // Success and failure are reported through different signals, so the row decides which spy
        // is read.
        QCOMPARE(success ? successes.last().first().toString() : lastError(), banner);
        // Cleared only when a new code was sent; a failed resend leaves "1234" in place.
        QCOMPARE(state->_code, success ? QString() : QStringLiteral("1234"));
        QVERIFY(!state->_isResending);
    }
};

// Timers and network need an event loop, but no window is shown, so a core application is enough.
QTEST_GUILESS_MAIN(TestRegisterPage)
#include "tst_register_page.moc"
