/*
 * Holds the values of the first sign-up step and runs its availability checks, reporting to the
 * view through signals. setText stores a text, restarts the delayed check if it is the e-mail or
 * user name, and emits changed; checkLive then asks the server and writes the answer into the
 * flags and _errors. _validateAndContinue validates a copy of the fields, settles checks that have
 * no answer yet, merges the values into initialData and calls onNext. A member coroutine that has
 * waited tests a QPointer to the state before it uses members again.
 */
#include "auth/pages/driver_registration/driver_step1_personal_info_state.h"

#include "auth/pages/driver_registration/driver_registration_answers.h"
#include "config/api_config.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

using namespace std::chrono_literals;
using PersonalField = DriverStep1PersonalInfoState::Field;
namespace Keys = DriverRegistrationKeys;

namespace {

// Counted from the last edit: three letters typed 200 ms apart restart the timer twice and lead to
// one request, 800 ms after the third.
constexpr auto personalCheckDebounce = 800ms;
constexpr auto personalCheckTimeout = 10s;

QCoro::Task<HttpResponse> sendAvailabilityCheck(QString path, QString key, QString value)
{
    QUrl url(ApiConfig::baseUrl() + path);
    // The value is encoded by hand and StrictMode takes the query as it stands. A value "a+b&c" is
    // sent as "a%2Bb%26c"; a raw & would start a new parameter.
    url.setQuery(key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
    HttpRequest request;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.timeout = Platform::clock().scaled(personalCheckTimeout);
    co_return co_await Http::send(std::move(request));
}

QString usernameCheckReason(const DriverRequestError &error)
{
    switch (error.kind) {
    case DriverRequestError::Kind::Timeout:
        return QStringLiteral("Connection timeout. Please check your internet connection.");
    case DriverRequestError::Kind::Network:
        return QStringLiteral("Network error. Please check your connection.");
    case DriverRequestError::Kind::Format:
        return QStringLiteral("Invalid response from server.");
    // Both kinds share the text below, which carries the status: 500 gives "Exception: Failed to
    // check username: 500".
    case DriverRequestError::Kind::Status:
    case DriverRequestError::Kind::Refused:
        break;
    }
    return QStringLiteral("Exception: Failed to check username: ") + QString::number(error.status);
}

} // namespace

// The record is loaded before the listeners are set up, and the loader writes m_texts directly, so
// restored values neither start a live check nor emit changed.
DriverStep1PersonalInfoState::DriverStep1PersonalInfoState(DriverRegistrationRecord record, std::function<void()> next,
                                                           QObject *parent)
    : QObject(parent), initialData(std::move(record)), onNext(std::move(next)),
      _usernameCheckTimer(new QTimer(this)), _emailCheckTimer(new QTimer(this))
{
    _usernameCheckTimer->setSingleShot(true);
    _emailCheckTimer->setSingleShot(true);
    _loadInitialData();
    _setupUsernameListener();
    _setupEmailListener();
}

// Password and confirmation are not read back from the record. If restorePhone yields nothing,
// dial code, ISO code and number keep their initial values; if it yields no ISO code, the flag
// stays as it was.
void DriverStep1PersonalInfoState::_loadInitialData()
{
    m_texts[size_t(PersonalField::FirstName)] = initialData.firstName();
    m_texts[size_t(PersonalField::LastName)] = initialData.lastName();
    m_texts[size_t(PersonalField::Birthdate)] = initialData.birthdate();
    m_texts[size_t(PersonalField::Email)] = initialData.email();
    m_texts[size_t(PersonalField::Username)] = initialData.username();
    m_texts[size_t(PersonalField::Street)] = initialData.street();
    m_texts[size_t(PersonalField::StreetNumber)] = initialData.streetNumber();
    m_texts[size_t(PersonalField::ZipCode)] = initialData.zipCode();
    m_texts[size_t(PersonalField::City)] = initialData.city();
    _selectedCountry = initialData.country();
    if (const auto phone = DriverPersonalRules::restorePhone(initialData.phone())) {
        _selectedDialCode = phone->dialCode;
        m_texts[size_t(PersonalField::Phone)] = phone->number;
        if (phone->isoCode)
            _selectedIsoCode = *phone->isoCode;
    }
}

void DriverStep1PersonalInfoState::_setupUsernameListener()
{
    // The text is read when the timer fires, so the check covers what the field holds then.
    connect(_usernameCheckTimer, &QTimer::timeout, this, [this] { _checkUsernameLive(text(PersonalField::Username)); });
    m_listening = true;
}

void DriverStep1PersonalInfoState::_setupEmailListener()
{
    connect(_emailCheckTimer, &QTimer::timeout, this, [this] { _checkEmailLive(text(PersonalField::Email)); });
}

QString DriverStep1PersonalInfoState::text(Field field) const
{
    return m_texts[size_t(field)];
}

// An unchanged text ends here, which stops echoes from the view. The check is restarted before
// changed goes out, so the view already finds the new checking flag.
void DriverStep1PersonalInfoState::setText(Field field, const QString &value)
{
    QString &stored = m_texts[size_t(field)];
    if (stored == value)
        return;
    stored = value;
    if (m_listening && field == PersonalField::Username)
        onUsernameChanged();
    else if (m_listening && field == PersonalField::Email)
        onEmailChanged();
    emit changed();
}

// Bundles what differs between the two checks. The flags, the answer and the last checked text are
// references to members, so writing through a const LiveCheck changes the state.
DriverStep1PersonalInfoState::LiveCheck DriverStep1PersonalInfoState::liveCheckOf(Field field)
{
    if (field == PersonalField::Email)
        return {_emailCheckTimer, _isCheckingEmail, _isEmailAvailable, _lastCheckedEmail,
                DriverPersonalRules::EmailMark, QStringLiteral("/api/auth/check-email"), QStringLiteral("email"),
                "🔍 Checking e-mail availability...", "📥 E-mail check status:"};
    return {_usernameCheckTimer, _isCheckingUsername, _isUsernameAvailable, _lastCheckedUsername,
            DriverPersonalRules::UsernameMark, QStringLiteral("/api/auth/check-username"), QStringLiteral("username"),
            "🔍 Checking username availability...", "📥 Username check status:"};
}

void DriverStep1PersonalInfoState::restartLiveCheck(Field field, bool worthChecking)
{
    const LiveCheck check = liveCheckOf(field);
    check.timer->stop();
    if (worthChecking) {
        if (text(field) == check.lastChecked && check.available.has_value())
            return;
        // Set when the delay starts, not when the request leaves, so the view shows the check from
        // the first keystroke. The old answer is dropped because it belonged to another text.
        check.checking = true;
        check.available.reset();
        check.timer->start(Platform::clock().scaled(personalCheckDebounce));
    } else {
        check.available.reset();
        check.checking = false;
    }
}

void DriverStep1PersonalInfoState::onEmailChanged()
{
    restartLiveCheck(PersonalField::Email, DriverRegistration::isValidEmail(text(PersonalField::Email)));
}

void DriverStep1PersonalInfoState::onUsernameChanged()
{
    restartLiveCheck(PersonalField::Username,
                     text(PersonalField::Username).size() >= DriverPersonalRules::minimumUsernameLength);
}

// Asks about one value and stores the answer. A request already under way is not cancelled by
// further typing; its answer is discarded on return instead.
QCoro::Task<void> DriverStep1PersonalInfoState::checkLive(Field field, QString value)
{
    QPointer<DriverStep1PersonalInfoState> self(this);
    const LiveCheck request = liveCheckOf(field);
    qInfo().noquote() << request.checkingLine;
    const HttpResponse response = co_await sendAvailabilityCheck(request.path, request.key, value);
    // The guard comes first, since text() needs a living state. For an outdated value nothing is
    // written, because the newer edit has already set the flags.
    if (!self || text(field) != value)
        co_return;
    const LiveCheck check = liveCheckOf(field);
    qInfo().noquote() << check.statusLine << response.status;
    const DriverAnswer answer = DriverRegistration::readAnswer(response);
    if (answer.ok()) {
        check.lastChecked = value;
        // The e-mail check answers whether the address `exists`, the user-name check whether
        // the name is `available`.
        const bool available = field == PersonalField::Email
                                   ? answer.body->value(QLatin1String("exists")) != QJsonValue(true)
                                   : answer.body->value(QLatin1String("available")) == QJsonValue(true);
        // An e-mail answer without "exists" counts as free, a user-name answer without "available"
        // as taken.
        check.available = available;
        check.checking = false;
        _errors[check.mark] = !available;
    } else {
        check.checking = false;
        // A failed check leaves the answer unknown rather than negative, so Continue asks again.
        check.available.reset();
    }
    emit changed();
}

QCoro::Task<void> DriverStep1PersonalInfoState::_checkEmailLive(QString email)
{
    return checkLive(PersonalField::Email, std::move(email));
}

QCoro::Task<void> DriverStep1PersonalInfoState::_checkUsernameLive(QString username)
{
    return checkLive(PersonalField::Username, std::move(username));
}

// The blocking check for Continue, shown under the loading sheet. It returns its result without
// storing it in _isUsernameAvailable, and false means taken or that the state is gone.
QCoro::Task<bool> DriverStep1PersonalInfoState::_checkUsernameAvailability(QString username)
{
    QPointer<DriverStep1PersonalInfoState> self(this);
    emit loadingSheetShown();
    const HttpResponse response = co_await sendAvailabilityCheck(QStringLiteral("/api/auth/check-username"),
                                                                 QStringLiteral("username"), username);
    if (!self)
        co_return false;
    emit loadingSheetClosed();
    qInfo().noquote() << "📥 Username check status:" << response.status;
    const DriverAnswer answer = DriverRegistration::readAnswer(response);
    if (answer.ok()) {
        const QString quoted = u'"' + username + u'"';
        if (answer.body->value(QLatin1String("available")) == QJsonValue(false)) {
            emit errorShown(QStringLiteral("Username ") + quoted + QStringLiteral(" is already taken. Please choose a different one."));
            co_return false;
        }
        emit successShown(QStringLiteral("Username ") + quoted + QStringLiteral(" is available!"));
        co_return true;
    }
    // The backend refuses a taken name at the submission: a failed check does not block.
    emit errorShown(DriverRegistration::tr(QStringLiteral("errorCheckingUsername"), QStringLiteral("Error checking username"))
                    + QStringLiteral(": ") + usernameCheckReason(*answer.error));
    co_return true;
}

// Runs in stages: field rules, e-mail, user name, merge. m_continuing drops a second press while
// one is in progress, so an exit with the state still alive has to reset it.
QCoro::Task<void> DriverStep1PersonalInfoState::_validateAndContinue()
{
    if (m_continuing)
        co_return;
    QPointer<DriverStep1PersonalInfoState> self(this);
    m_continuing = true;

    DriverPersonalRules::PersonalInput input;
    input.firstName = text(PersonalField::FirstName);
    input.lastName = text(PersonalField::LastName);
    input.birthdate = text(PersonalField::Birthdate);
    input.email = text(PersonalField::Email);
    input.phone = text(PersonalField::Phone);
    input.username = text(PersonalField::Username);
    input.password = text(PersonalField::Password);
    input.confirmation = text(PersonalField::Confirmation);
    input.country = _selectedCountry;
    input.street = text(PersonalField::Street);
    input.streetNumber = text(PersonalField::StreetNumber);
    input.zipCode = text(PersonalField::ZipCode);
    input.city = text(PersonalField::City);
    // Replaces the whole set of marks, including those of earlier live checks; the taken branches
    // below set theirs again. A missing country must be marked here, because the merge
    // dereferences input.country untested.
    _errors = DriverPersonalRules::validationMarks(input);
    if (DriverPersonalRules::anyMarked(_errors)) {
        m_continuing = false;
        emit changed();
        co_return;
    }
    emit changed();

    const QString emailTaken = QStringLiteral("This email is already registered. Please use a different email.");
    if (_isEmailAvailable == false) {
        emit errorShown(emailTaken);
        _errors[DriverPersonalRules::EmailMark] = true;
        m_continuing = false;
        emit changed();
        co_return;
    }
    // No answer yet, so the delayed check is stopped and run at once. If it fails, the answer
    // stays empty and the e-mail does not block; if the text was edited meanwhile, this attempt
    // ends without a message.
    if (!_isEmailAvailable.has_value()) {
        _emailCheckTimer->stop();
        co_await _checkEmailLive(input.email);
        if (!self)
            co_return;
        if (_isEmailAvailable == false || text(PersonalField::Email) != input.email) {
            if (_isEmailAvailable == false) {
                emit errorShown(emailTaken);
                _errors[DriverPersonalRules::EmailMark] = true;
            }
            m_continuing = false;
            emit changed();
            co_return;
        }
    }

    if (_isUsernameAvailable == false) {
        emit errorShown(QStringLiteral("This username is already taken. Please choose a different username."));
        _errors[DriverPersonalRules::UsernameMark] = true;
        m_continuing = false;
        emit changed();
        co_return;
    }
    if (!_isUsernameAvailable.has_value()) {
        _usernameCheckTimer->stop();
        // The blocking check does not touch this flag, and the stopped timer can no longer lead to
        // its reset.
        _isCheckingUsername = false;
        const bool free = co_await _checkUsernameAvailability(input.username);
        if (!self)
            co_return;
        if (!free || text(PersonalField::Username) != input.username) {
            _errors[DriverPersonalRules::UsernameMark] = !free;
            m_continuing = false;
            emit changed();
            co_return;
        }
    }

    // What the fields held when Continue was pressed; the sheet kept them from changing since.
    initialData.merge({
        {Keys::firstName, input.firstName},
        {Keys::lastName, input.lastName},
        {Keys::birthdate, input.birthdate},
        {Keys::email, input.email},
        {Keys::username, input.username},
        {Keys::password, input.password},
        {Keys::phone, _selectedDialCode + u' ' + input.phone},
        {Keys::country, *input.country},
        {Keys::street, input.street},
        {Keys::streetNumber, input.streetNumber},
        {Keys::zipCode, input.zipCode},
        {Keys::city, input.city},
    });
    // Reset before onNext, so that Continue works again on return. onNext comes last because it
    // may remove the page, and no member is used after it.
    m_continuing = false;
    if (onNext)
        onNext();
}

void DriverStep1PersonalInfoState::setBirthdate(const QDate &date)
{
    if (!date.isValid())
        return;
    setText(PersonalField::Birthdate, DriverPersonalRules::formatBirthdate(date));
    // setText stays silent if the same date is picked again, so the signal below is what redraws
    // the cleared mark in that case.
    _errors[DriverPersonalRules::BirthdateMark] = false;
    emit changed();
}

void DriverStep1PersonalInfoState::selectCountry(const QString &name)
{
    _selectedCountry = name;
    emit changed();
}

// Empties the number even if the same code is chosen again. Code and text are stored before
// phoneCleared goes out, because the view's slot reads the new code to choose its formatters.
void DriverStep1PersonalInfoState::selectDialCode(const DriverCountry &country)
{
    _selectedDialCode = country.dialCode;
    _selectedIsoCode = country.isoCode;
    m_texts[size_t(PersonalField::Phone)].clear();
    emit phoneCleared();
    emit changed();
}
