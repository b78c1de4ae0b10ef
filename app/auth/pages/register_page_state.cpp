/*
 * Holds what the merchant has typed and chosen during registration and drives the steps from the
 * account page to a started session. An edit goes through setText, which filters it, stores it
 * and, for username and e-mail, starts a delayed availability request. The main button ends in
 * press, which checks and turns the page, registers or verifies the code, depending on the current
 * page. Requests run as coroutines that outlive the call, so after a wait they test whether the
 * object still exists before touching it. Registration has to come first: verifying and resending
 * send the username that _submit has stored. Results reach the view through signals.
 */
#include "auth/pages/register_page_state.h"

#include "auth/session_hand_over.h"
#include "config/api_config.h"
#include "config/sign_in_config.h"
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"

#include <QPointer>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// Each edit restarts this wait, so a request goes out only after 600 ms without a further edit.
// Both durations pass through the platform clock's scaling before use.
constexpr auto checkDelay = 600ms;
constexpr auto checkTimeout = 6s;

// The page's texts are no keys of the translation table: each shows as written.
const QString connectionError = QStringLiteral("Connection error");

// Blank optional entries go out as JSON null instead of an empty string: "  " gives null, " Shop "
// gives "Shop".
QJsonValue textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

// A key that is present but not a text makes the whole answer unreadable.
bool hasWrongType(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    // A missing key and an explicit null both pass, so callers still need a fallback for them; a
    // number, bool, array or object is what fails.
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return true;
    }
    return false;
}

// The parameters are taken by value because a coroutine keeps copies of them in its frame; a
// reference could dangle once the caller has gone on.
QCoro::Task<HttpResponse> postJson(QString path, Json::Ordered body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + path);
    request.json = std::move(body);
    // No time-out of its own: the button stays busy as long as the HTTP client waits.
    co_return co_await Http::send(std::move(request));
}

QCoro::Task<HttpResponse> checkAvailability(QString path, QString key, QString value, QString extra)
{
    QUrl url(ApiConfig::baseUrl() + path);
    url.setQuery(key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)) + extra, QUrl::StrictMode);
    HttpRequest request;
    request.url = url;
    request.timeout = Platform::clock().scaled(checkTimeout);
    co_return co_await Http::send(std::move(request));
}

} // namespace

RegisterPageState::RegisterPageState(QObject *parent) : QObject(parent)
{
    _usernameDebounce.setSingleShot(true);
    _emailDebounce.setSingleShot(true);
    // The lambda reads the pending text and the check number when the timer fires, not when it is
    // connected. They belong together, because every edit stops the timer and raises the number
    // before a new text is set.
    connect(&_usernameDebounce, &QTimer::timeout, this, [this] { _checkUsername(m_pendingUsername, m_usernameCheck); });
    connect(&_emailDebounce, &QTimer::timeout, this, [this] { _checkEmail(m_pendingEmail, m_emailCheck); });
}

QString *RegisterPageState::fieldText(Field field)
{
    switch (field) {
    case Field::Username: return &_username;
    case Field::FirstName: return &_firstName;
    case Field::LastName: return &_lastName;
    case Field::Email: return &_email;
    case Field::Password: return &_password;
    case Field::CompanyName: return &_companyName;
    case Field::Description: return &_description;
    case Field::Street: return &_street;
    case Field::HouseNumber: return &_houseNumber;
    case Field::Zip: return &_zip;
    case Field::City: return &_city;
    case Field::Region: return &_region;
    case Field::Phone: return &_phone;
    case Field::Website: return &_website;
    case Field::Ein: return &_ein;
    case Field::Code: return &_code;
    }
    // Reached only with a value outside the cases above. Leaving out a default lets the compiler
    // warn when a new Field has no case.
    return &_code;
}

QString RegisterPageState::text(Field field) const
{
    // The cast only allows sharing the switch in fieldText; the text is read and handed back as a
    // copy, so nothing is changed.
    return *const_cast<RegisterPageState *>(this)->fieldText(field);
}

// Returns the text as it was kept, which can differ from the one passed in, so that the caller can
// bring its input in line with it.
QString RegisterPageState::setText(Field field, const QString &text)
{
    QString kept = text;
    switch (field) {
    case Field::Username:
        kept = RegisterForm::filterUsername(text);
        break;
    case Field::Phone:
        // The grouping depends on the country chosen at this moment; setPhoneCountry repeats it
        // when the country changes.
        kept = RegisterForm::formatPhone(RegisterForm::filterPhone(text), _phoneCountry.dialCode);
        break;
    case Field::Code:
        kept = RegisterForm::filterCode(text);
        break;
    default:
        break;
    }
    QString &stored = *fieldText(field);
    // The comparison uses the filtered text, so typing a sign that the filter drops neither
    // restarts a check nor emits anything. It also ends the round when a listener writes the same
    // text back. The text is stored before the handlers run, as they read it from the member.
    if (stored != kept) {
        stored = kept;
        if (field == Field::Username)
            _onUsernameChanged();
        else if (field == Field::Email)
            _onEmailChanged();
        emit changed();
    }
    return kept;
}

// --- availability ------------------------------------------------------------------------------

void RegisterPageState::_onUsernameChanged()
{
    const QString username = _username.trimmed();
    _usernameDebounce.stop();
    ++m_usernameCheck;   // an answer for an earlier text no longer counts
    // Shorter names are never asked about: "ab" clears the result and the waiting mark, "abc"
    // starts the delay. The mark is set here and not when the request leaves, so the pause already
    // counts as checking.
    if (username.size() >= 3) {
        _checkingUsername = true;
        m_pendingUsername = username;
        _usernameDebounce.start(Platform::clock().scaled(checkDelay));
    } else {
        _usernameAvailable.reset();
        _checkingUsername = false;
    }
    emit changed();
}

void RegisterPageState::_onEmailChanged()
{
    const QString email = _email.trimmed().toLower();
    _emailDebounce.stop();
    ++m_emailCheck;
    // An "@" is the only condition for asking the server; without one the result goes back to
    // unknown.
    if (!email.isEmpty() && email.contains(u'@')) {
        _checkingEmail = true;
        m_pendingEmail = email;
        _emailDebounce.start(Platform::clock().scaled(checkDelay));
    } else {
        _emailAvailable.reset();
        _checkingEmail = false;
    }
    emit changed();
}

QCoro::Task<void> RegisterPageState::_checkUsername(QString username, quint64 check)
{
    QPointer<RegisterPageState> self(this);
    QString path = QStringLiteral("/api/auth/check-username");
    QString key = QStringLiteral("username");
    QString scope = QStringLiteral("&scope=seller");
    const HttpResponse response = co_await checkAvailability(std::move(path), std::move(key), username, std::move(scope));
    // Two reasons to drop an answer: the object is gone, or the text has changed since. If check 4
    // is under way and another letter raises the counter to 5, answer 4 ends here and leaves the
    // waiting mark alone, because it now belongs to check 5. The pointer has to be tested first,
    // since the counter is a member.
    if (!self || check != m_usernameCheck)
        co_return;
    const std::optional<QJsonObject> body = response.errorText.isEmpty() ? response.jsonObject() : std::nullopt;
    // The status is not looked at; anything but exactly true is taken.
    if (body)
        _usernameAvailable = body->value(QStringLiteral("available")) == QJsonValue(true);
    else
        _usernameAvailable.reset();
    _checkingUsername = false;
    emit changed();
}

QCoro::Task<void> RegisterPageState::_checkEmail(QString email, quint64 check)
{
    QPointer<RegisterPageState> self(this);
    QString path = QStringLiteral("/api/auth/check-email");
    QString key = QStringLiteral("email");
    QString noScope;
    const HttpResponse response = co_await checkAvailability(std::move(path), std::move(key), email, std::move(noScope));
    if (!self || check != m_emailCheck)
        co_return;
    const std::optional<QJsonObject> body = response.errorText.isEmpty() ? response.jsonObject() : std::nullopt;
    // The question is the reverse of the username's: only "exists" being exactly true means taken.
    // An answer without that key therefore counts as free, while a username answer without
    // "available" counts as taken. A failed request or an unreadable answer leaves the result
    // unknown.
    if (body)
        _emailAvailable = body->value(QStringLiteral("exists")) != QJsonValue(true);
    else
        _emailAvailable.reset();
    _checkingEmail = false;
    emit changed();
}

// --- pickers and the review page -----------------------------------------------------------------

void RegisterPageState::setBirthdate(const QDate &date)
{
    // An invalid date leaves the earlier choice in place and emits nothing.
    if (!date.isValid())
        return;
    _birthdate = RegisterForm::formatDateYmd(date);
    emit changed();
}

void RegisterPageState::_onPhoneChanged()
{
    // Works on the stored number and needs the new country to be set already. It emits nothing
    // itself; that is left to the caller.
    const QString grouped = RegisterForm::formatPhone(_phone, _phoneCountry.dialCode);
    if (grouped != _phone)
        _phone = grouped;
}

void RegisterPageState::setPhoneCountry(const RegisterCountry &country)
{
    _phoneCountry = country;
    _onPhoneChanged();   // the typed digits regrouped, and perhaps cut, at once
    emit changed();
}

void RegisterPageState::setRavevidiCountry(const RegisterCountry &country)
{
    // Only the name is kept, which is why ravevidiCountryPickerSelection has to look the country
    // up again by name.
    _ravevidiCountry = country.name;
    emit changed();
}

void RegisterPageState::setRavevidiSize(const QString &size)
{
    _ravevidiSize = size;
    emit changed();
}

RegisterCountry RegisterPageState::ravevidiCountryPickerSelection() const
{
    // When no known country has the stored name, the picker starts at the phone country instead.
    if (const RegisterCountry *named = RegisterForm::countryNamed(_ravevidiCountry))
        return *named;
    return _phoneCountry;
}

void RegisterPageState::toggleTerms()
{
    _termsAccepted = !_termsAccepted;
    emit changed();
}

void RegisterPageState::openTerms() { Platform::urlOpener().open(SignInConfig::termsUrl()); }
void RegisterPageState::openPrivacy() { Platform::urlOpener().open(SignInConfig::privacyUrl()); }

QString RegisterPageState::_buildRavevidiAddress() const
{
    return RegisterForm::buildRavevidiAddress(_street, _houseNumber, _zip, _city, _region, _ravevidiCountry);
}

QString RegisterPageState::_fullPhoneWithCountry() const
{
    return RegisterForm::fullPhoneWithCountry(_phone, _phoneCountry.dialCode);
}

// --- moving between the pages --------------------------------------------------------------------

void RegisterPageState::goToPage(int page)
{
    // The page is taken without a range check, so callers must pass one of the page constants.
    _currentPage = page;
    emit changed();
}

void RegisterPageState::_next()
{
    // Returns nothing, so `return refuse(...)` can show the message and leave _next in one
    // statement. Only the first failed check is reported.
    const auto refuse = [this](const char *message) {
        emit errorShown(QString::fromLatin1(message));
    };
    if (_currentPage == AccountPage) {
        // A password of blanks counts as filled; it is sent as typed.
        if (_username.trimmed().isEmpty() || _email.trimmed().isEmpty() || _password.isEmpty()
            || _firstName.trimmed().isEmpty() || _lastName.trimmed().isEmpty() || _birthdate.trimmed().isEmpty())
            return refuse("Please fill in all fields");
        if (!_email.trimmed().contains(u'@'))
            return refuse("Please enter a valid email");
        if (_password.size() < 8)
            return refuse("Password must be at least 8 characters");
        // An unknown answer (still waiting, or failed) lets the merchant on.
        if (_usernameAvailable == false)
            return refuse("Username is already taken");
        // The comparison with false is deliberate in its effect: an empty optional is not equal to
        // false and passes. `!_emailAvailable` would do the opposite, refusing the unknown state
        // and letting a taken address through.
        if (_emailAvailable == false)
            return refuse("Email is already registered");
    } else if (_currentPage == CompanyPage) {
        // Only these address parts and the country are required. Region, company name,
        // description, size, phone, website and EIN may stay empty and are not checked here.
        if (_street.trimmed().isEmpty())
            return refuse("Street is required");
        if (_houseNumber.trimmed().isEmpty())
            return refuse("House number is required");
        if (_zip.trimmed().isEmpty())
            return refuse("ZIP code is required");
        if (_city.trimmed().isEmpty())
            return refuse("City is required");
        if (_ravevidiCountry.trimmed().isEmpty())
            return refuse("Ravevidi country is required");
    } else {
        // The review page registers; the verification page verifies.
        return;
    }
    // Relies on the page constants being consecutive and in the order in which the pages appear.
    goToPage(_currentPage + 1);
}

void RegisterPageState::_back()
{
    // On the verification page nothing happens: _submit opens it once the server has accepted the
    // registration, so there is no form to go back to.
    if (_currentPage == CompanyPage || _currentPage == ReviewPage)
        goToPage(_currentPage - 1);
    else if (_currentPage == AccountPage)
        emit closeRequested();
}

void RegisterPageState::press()
{
    // Presses during a registration or verification are swallowed, so one press cannot send a
    // second request. A running resend does not block the button.
    if (_isSubmitting || _isVerifying)
        return;
    // The returned task is dropped. A QCoro task starts at once and runs to its end without being
    // held, so the outcome arrives only through signals and members.
    if (_currentPage == ReviewPage)
        _submit();
    else if (_currentPage == VerificationPage)
        _verifyCode();
    else
        _next();
}

// --- registration and verification ---------------------------------------------------------------

QCoro::Task<void> RegisterPageState::_submit()
{
    if (_isSubmitting)
        co_return;
    if (!_termsAccepted) {
        emit errorShown(QStringLiteral("Please accept the terms first"));
        co_return;
    }
    QPointer<RegisterPageState> self(this);
    _isSubmitting = true;
    emit changed();

    // Kept as locals because they serve again after the wait, when the fields may hold something
    // else.
    const QString username = _username.trimmed().toLower();
    const QString email = _email.trimmed();
    // Company name, website and EIN become null when blank, while description, country and size
    // are sent as empty strings. The password is the one typed entry that goes out untrimmed.
    Json::Ordered body{
        {QStringLiteral("username"), username},
        {QStringLiteral("firstname"), _firstName.trimmed()},
        {QStringLiteral("lastname"), _lastName.trimmed()},
        {QStringLiteral("email"), email},
        {QStringLiteral("password"), _password},
        {QStringLiteral("birthdate"), _birthdate.trimmed()},
        {QStringLiteral("companyName"), textOrNull(_companyName)},
        {QStringLiteral("ravevidiDescription"), _description.trimmed()},
        {QStringLiteral("ravevidiAddress"), _buildRavevidiAddress()},
        {QStringLiteral("ravevidiCountry"), _ravevidiCountry.trimmed()},
        {QStringLiteral("ravevidiSize"), _ravevidiSize.trimmed()},
        {QStringLiteral("phone"), _fullPhoneWithCountry()},
        {QStringLiteral("website"), textOrNull(_website)},
        {QStringLiteral("ein"), textOrNull(_ein)},
    };
    QString path = QStringLiteral("/api/auth/register");
    const HttpResponse response = co_await postJson(std::move(path), std::move(body));
    if (!self)
        co_return;
    // Cleared before the answer is read, so every outcome below leaves the button usable again.
    _isSubmitting = false;

    // With "success" true, status 201 is enough, but 200 also needs "requiresVerification" to be
    // true. A 200 without it ends in the last branch, which shows the server's message or
    // "Registration failed".
    const std::optional<QJsonObject> reply = response.errorText.isEmpty() ? response.jsonObject() : std::nullopt;
    if (!reply || hasWrongType(*reply, {"username", "email", "message"})) {
        emit errorShown(connectionError);
    } else if (reply->value(QStringLiteral("success")) == QJsonValue(true)
               && (response.status == 201
                   || (response.status == 200 && reply->value(QStringLiteral("requiresVerification")) == QJsonValue(true)))) {
        // The server's spelling wins over the one sent, because verification and resending
        // identify the account by this name.
        _registeredUsername = Json::string(*reply, {u"username"}).value_or(username);
        _registeredEmail = Json::string(*reply, {u"email"}).value_or(email);
        // The code is emptied and the page turned before focus is asked for, so the request meets
        // the verification page. goToPage has already emitted changed, hence the early return.
        _code.clear();
        goToPage(VerificationPage);
        emit codeFocusRequested();
        co_return;
    } else {
        emit errorShown(Json::string(*reply, {u"message"}).value_or(QStringLiteral("Registration failed")));
    }
    emit changed();
}

QCoro::Task<void> RegisterPageState::_verifyCode()
{
    if (_isVerifying)
        co_return;
    const QString code = _code.trimmed();
    // A code of the wrong length is refused before the busy flag is set, so no request is made and
    // nothing has to be undone.
    if (code.size() != 8) {
        emit errorShown(QStringLiteral("Please enter the 8-digit code"));
        co_return;
    }
    QPointer<RegisterPageState> self(this);
    _isVerifying = true;
    emit changed();
    QString path = QStringLiteral("/api/auth/verify-email");
    Json::Ordered body{{QStringLiteral("username"), _registeredUsername}, {QStringLiteral("code"), code}};
    const HttpResponse response = co_await postJson(std::move(path), std::move(body));
    if (!self)
        co_return;

    const std::optional<QJsonObject> reply = response.errorText.isEmpty() ? response.jsonObject() : std::nullopt;
    // Stricter than the registration: the status must be exactly 200 as well as "success" being
    // true.
    const bool verified = reply && response.status == 200 && reply->value(QStringLiteral("success")) == QJsonValue(true);
    // The missing answer is handled first; the later branches dereference `reply` and depend on
    // that.
    if (!reply || hasWrongType(*reply, {"message"})) {
        emit errorShown(connectionError);
    } else if (!verified) {
        emit errorShown(Json::string(*reply, {u"message"}).value_or(QStringLiteral("Invalid code")));
    } else {
        // The whole answer is checked before anything is stored: a session needs its token
        // and its user.
        const std::optional<QJsonObject> user = Json::object(*reply, {u"user"});
        const QString token = Json::string(*reply, {u"token"}).value_or(QString());
        // `!user` has to stand before the type check on `*user`, which would otherwise read an
        // empty optional.
        if (!user || token.isEmpty() || hasWrongType(*reply, {"token"})
            || hasWrongType(*user, {"username", "companyName", "email", "name"})) {
            emit errorShown(connectionError);
        } else {
            const QString username = Json::string(*user, {u"username"}).value_or(QString());
            const QString company = Json::string(*user, {u"companyName"}).value_or(QString());
            const QString email = Json::string(*user, {u"email"}).value_or(QString());
            QString name = Json::string(*user, {u"name"}).value_or(QString());
            // Falls back to the names typed on the first page: " Ada " and "Lee" give "Ada Lee".
            // The outer trim removes the joining blank when one of them is empty.
            if (name.isEmpty())
                name = (_firstName.trimmed() + u' ' + _lastName.trimmed()).trimmed();
            // "id" is not among the type-checked keys above; if it cannot be read as text, the
            // session gets an empty id.
            SessionUser session{Json::text(*user, {u"id"}).value_or(QString()), name, email};
            std::optional<QString> method = QStringLiteral("email");
            QString type = QStringLiteral("Ravevidi");
            // A second wait, so the object must be tested again afterwards. The busy flag stays
            // set throughout, which keeps the button blocked while the session is being stored.
            const SessionResult stored = co_await startSession(std::move(session), token, std::move(type), std::move(method));
            if (!self)
                co_return;
            // The preferences are written only once the session is stored, so a failed start
            // leaves none of them behind. mainRequested comes last, after the busy flag is
            // cleared, and no member is touched after it, since a listener may close the page in
            // response.
            if (stored.ok) {
                PreferenceStore &preferences = Platform::preferences();
                preferences.setString(QStringLiteral("username"), username);
                preferences.setString(QStringLiteral("company_name"), company);
                preferences.setString(QStringLiteral("email"), email);
                _isVerifying = false;
                emit changed();
                emit mainRequested();
                co_return;
            }
            // The page and the typed code stay as they are, so the merchant can press again.
            emit errorShown(sessionNotStoredText(stored));
        }
    }
    // All failures after the request meet here; success has already returned.
    _isVerifying = false;
    emit changed();
}

QCoro::Task<void> RegisterPageState::_resendCode()
{
    // Resending has its own flag, separate from the main button's, so it only keeps out a second
    // resend.
    if (_isResending)
        co_return;
    QPointer<RegisterPageState> self(this);
    _isResending = true;
    emit changed();
    QString path = QStringLiteral("/api/auth/resend-verification");
    Json::Ordered body{{QStringLiteral("username"), _registeredUsername}};
    const HttpResponse response = co_await postJson(std::move(path), std::move(body));
    if (!self)
        co_return;
    _isResending = false;

    const std::optional<QJsonObject> reply = response.errorText.isEmpty() ? response.jsonObject() : std::nullopt;
    if (!reply || hasWrongType(*reply, {"message"})) {
        emit errorShown(connectionError);
    } else if (reply->value(QStringLiteral("success")) == QJsonValue(true)) {
        // The digits typed so far were meant for an earlier code, so the boxes start empty. After
        // a failure they are left alone. The status is not looked at here, only "success".
        _code.clear();
        emit successShown(QStringLiteral("New code sent to ") + _registeredEmail);
    } else {
        emit errorShown(Json::string(*reply, {u"message"}).value_or(QStringLiteral("Could not resend code")));
    }
    emit changed();
}
