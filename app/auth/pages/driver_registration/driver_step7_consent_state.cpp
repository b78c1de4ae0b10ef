/*
 * Holds the tax answers of one driver while the page is open and writes them to the registration
 * record. For United States drivers it asks the backend for a Stripe session, opens the returned
 * address in the browser and later asks whether the form is complete; for others the terms alone
 * decide. Working fields are loaded from the record, changed by the steps and announced through
 * the changed signal, from which the view redraws. A session counter ties each check to the
 * session it was started for, so a restart makes a late answer worthless. Proceeding is the last
 * step: it stores the tax details and calls the next callback.
 */
#include "auth/pages/driver_registration/driver_step7_consent_state.h"

#include "config/api_config.h"
#include "config/sign_in_config.h"
#include "core/net/http_client.h"
#include "platform/platform.h"
#include "platform/url_opener.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

namespace Keys = DriverRegistrationKeys;

namespace {

// Keys are read as Latin-1, so they should stay plain ASCII; the English text is read as UTF-8 and
// may hold other characters.
QString consentText(const char *key, const char *english)
{
    return DriverRegistration::tr(QString::fromLatin1(key), QString::fromUtf8(english));
}

} // namespace

DriverStep7ConsentState::DriverStep7ConsentState(std::function<void()> next, std::function<void()> back,
                                                 DriverRegistrationRecord record, QObject *parent)
    : QObject(parent), onNext(std::move(next)), onBack(std::move(back)), initialData(std::move(record))
{
    _loadInitialData();
    _validateForm();
}

// A stored "pending" status with an address brings a returning driver straight back to the
// in-progress card without a new request; a stored "completed" shows the finished one.
void DriverStep7ConsentState::_loadInitialData()
{
    _stripeAccountId = initialData.stripeAccountId();
    _taxFormStatus = initialData.taxFormStatus();
    _taxFormUrl = initialData.taxFormUrl();
    _agreeTerms = initialData.agreeTerms();
}

bool DriverStep7ConsentState::_isUSCountry() const
{
    return DriverTaxRules::isUSCountry(initialData.country());
}

// Without a country this yields the translated word for "Unknown". That word is not just
// displayed: it also goes into the tax table and currency lookups and into the stored tax country.
QString DriverStep7ConsentState::_selectedCountry() const
{
    return initialData.country().value_or(consentText("unknown", "Unknown"));
}

const DriverCountryTaxInfo &DriverStep7ConsentState::_countryTaxInfo() const
{
    return DriverTaxRules::countryTaxInfo(_selectedCountry());
}

QString DriverStep7ConsentState::_getCountryCurrency() const
{
    return DriverTaxRules::countryCurrency(_selectedCountry());
}

// A United States driver with a "pending" form is not valid even with the terms accepted;
// elsewhere the form status is not looked at.
bool DriverStep7ConsentState::isValid() const
{
    if (_isUSCountry())
        return _taxFormStatus == QLatin1String("completed") && _agreeTerms;
    return _agreeTerms;
}

// "pending" alone is not enough for the in-progress card. While a session is being created, or
// after creation failed, the status is "pending" without an address, and the driver gets the start
// card.
DriverStep7ConsentState::TaxSection DriverStep7ConsentState::taxSection() const
{
    if (_taxFormStatus == QLatin1String("completed"))
        return TaxSection::Complete;
    if (_taxFormStatus == QLatin1String("pending") && _taxFormUrl)
        return TaxSection::InProgress;
    return TaxSection::NotStarted;
}

void DriverStep7ConsentState::setAgreeTerms(bool agreed)
{
    _agreeTerms = agreed;
    _validateForm();
}

// Computes nothing itself: it announces a change, and listeners then ask isValid.
void DriverStep7ConsentState::_validateForm()
{
    emit changed();
}

// Clears the previous session, requests a new one, stores the answer and opens the form. The
// creating flag stays set until the browser step has returned, so a second press in between is
// ignored.
QCoro::Task<void> DriverStep7ConsentState::_createStripeTaxSession()
{
    if (_isCreatingSession)
        co_return;
    // The object can be destroyed while the request is under way. After each co_await this guard
    // must be tested before any member is touched.
    QPointer<DriverStep7ConsentState> self(this);
    // The new number marks any check still running as belonging to an older session.
    const quint64 generation = ++m_sessionGeneration;
    _isCreatingSession = true;
    _stripeAccountId.reset();
    _taxFormUrl.reset();
    _taxFormStatus = QStringLiteral("pending");
    emit changed();

    qInfo().noquote() << "📤 Creating Stripe Tax Collection Session...";
    QJsonObject body;
    body.insert(QStringLiteral("email"), initialData.email());
    body.insert(QStringLiteral("firstName"), initialData.firstName());
    body.insert(QStringLiteral("lastName"), initialData.lastName());
    body.insert(QStringLiteral("country"), initialData.country().value_or(QString()));
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/stripe/create-tax-session"));
    request.json = body;
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self || generation != m_sessionGeneration)
        co_return;
    qInfo().noquote() << "📥 Response status:" << response.status;

    const DriverTaxRules::TaxSessionAnswer session = DriverTaxRules::readTaxSession(response);
    // The flag is cleared before changed is emitted, so the rebuilt start card offers its button
    // again. The log takes at most 120 characters of the error.
    if (session.error) {
        qInfo().noquote() << "❌ Error creating Stripe session:" << session.error->text.left(120);
        emit bannerShown(Banner::Error, consentText("failedToCreateTaxForm", "Failed To Create Tax Form"));
        _isCreatingSession = false;
        emit changed();
        co_return;
    }
    _taxFormUrl = session.url;
    _stripeAccountId = session.accountId;
    _taxFormStatus = QStringLiteral("pending");
    emit changed();
    // The record receives the session before the browser is opened, so it is kept whether or not
    // the opening succeeds.
    initialData.setText(Keys::stripeAccountId, session.accountId);
    initialData.setText(Keys::taxFormUrl, session.url);
    initialData.setText(Keys::taxFormStatus, QStringLiteral("pending"));

    co_await _openStripeTaxForm(session.url);
    if (!self)
        co_return;
    _isCreatingSession = false;
    emit changed();
}

// The address is taken by value so that the coroutine owns its copy. Each failure leaves the
// driver a sheet with the address to copy.
QCoro::Task<void> DriverStep7ConsentState::_openStripeTaxForm(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A text such as "forms/w9" is a valid relative address but has neither scheme nor host, so it
    // ends here.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        qInfo().noquote() << "❌ Error launching URL: the address does not parse";
        emit bannerShown(Banner::Error, consentText("errorOpeningBrowser", "Error opening browser") + QStringLiteral(": ")
                                            + QStringLiteral("Invalid address"));
        emit addressSheetRequested(address);
        co_return;
    }
    // A form address comes from an answer: only one the browser may safely be sent to is opened.
    if (!DriverTaxRules::isOpenableTaxFormUrl(url)) {
        qInfo().noquote() << "❌ Tax form address refused: not https";
        emit bannerShown(Banner::Error, consentText("couldNotOpenBrowser", "Could not open browser"));
        emit manualSheetRequested(address);
        co_return;
    }
    qInfo().noquote() << "🌐 Opening the tax form in the browser...";
    // Success means that the system accepted the address, nothing more. The status stays "pending"
    // until a check reports completion.
    if (Platform::urlOpener().open(url)) {
        qInfo().noquote() << "✅ Tax form opened";
        emit bannerShown(Banner::Info, consentText("completeTaxFormInBrowser",
                                                   "Please complete the tax form in the browser. Once completed, your "
                                                   "verification status will be updated automatically."));
        co_return;
    }
    qInfo().noquote() << "❌ The browser did not take the tax form";
    emit bannerShown(Banner::Warning, consentText("couldNotOpenBrowserManual", "Could Not Open Browser Manual"));
    emit manualSheetRequested(address);
}

// Needs an account, so it is refused while a new session is still being requested. The answer
// updates both the working status and the record.
QCoro::Task<void> DriverStep7ConsentState::_verifyTaxFormCompletion()
{
    if (!_stripeAccountId) {
        emit bannerShown(Banner::Error, consentText("pleaseStartTheTaxFormFirst", "Please Start The Tax Form First"));
        co_return;
    }
    if (_isVerifying)
        co_return;
    QPointer<DriverStep7ConsentState> self(this);
    // Read without raising it: a check belongs to the current session and does not start one.
    const quint64 generation = m_sessionGeneration;
    _isVerifying = true;
    emit changed();

    qInfo().noquote() << "🔍 Verifying tax form completion...";
    QUrl url(ApiConfig::baseUrl() + QStringLiteral("/api/stripe/verify-tax-completion"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("accountId"), *_stripeAccountId);
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    // Cleared before the session comparison, so that an outdated answer also frees the verify
    // button.
    _isVerifying = false;
    // A restart since the check began: the answer is about a session that is no longer shown.
    if (generation != m_sessionGeneration) {
        emit changed();
        co_return;
    }
    const DriverTaxRules::TaxCompletionAnswer completion = DriverTaxRules::readTaxCompletion(response);
    using Outcome = DriverTaxRules::TaxCompletionAnswer::Outcome;
    switch (completion.outcome) {
    case Outcome::Completed:
    case Outcome::NotCompleted: {
        const bool complete = completion.outcome == Outcome::Completed;
        _taxFormStatus = complete ? QStringLiteral("completed") : QStringLiteral("pending");
        initialData.setText(Keys::taxFormStatus, _taxFormStatus);
        if (complete) {
            emit bannerShown(Banner::Success, consentText("taxFormCompletedSuccessfully", "Tax Form Completed Successfully"));
            _validateForm();
        } else {
            emit bannerShown(Banner::Info, QStringLiteral("Tax form not yet completed. Please finish it in your browser."));
        }
        break;
    }
    // Leaves the status as it was; the closing signal still redraws the button.
    case Outcome::Ignored:
        break;
    case Outcome::Failed:
        qInfo().noquote() << "❌ Error verifying tax form:" << completion.errorText.left(120);
        emit bannerShown(Banner::Error, consentText("failedToVerifyTaxFormPleaseTryAgain", "Failed To Verify Tax Form Please Try Again"));
        break;
    }
    emit changed();
}

// Writes the remaining answers and moves on. The callback takes no arguments, so the record has to
// be complete before it is called.
void DriverStep7ConsentState::_proceedToVerification()
{
    if (!isValid()) {
        emit errorSheetRequested(consentText("pleaseCompleteTaxFormAndAgree", "Please complete the tax form and agree to terms"));
        return;
    }
    if (_isUSCountry()) {
        initialData.setOptionalText(Keys::stripeAccountId, _stripeAccountId);
        initialData.setText(Keys::taxFormStatus, _taxFormStatus);
        initialData.setText(Keys::taxFormType, QStringLiteral("w9"));
        initialData.setText(Keys::taxCountry, QStringLiteral("United States"));
        initialData.setText(Keys::taxCurrency, QStringLiteral("USD"));
    } else {
        const QString currency = _getCountryCurrency();
        const DriverCountryTaxInfo &info = _countryTaxInfo();
        const QString symbol = DriverTaxRules::currencySymbol(currency);
        // No Stripe account applies here, so any earlier value is cleared and the status is stored
        // as "completed" without a form.
        initialData.setNone(Keys::stripeAccountId);
        initialData.setText(Keys::taxFormStatus, QStringLiteral("completed"));
        initialData.setText(Keys::taxFormType, QStringLiteral("local"));
        initialData.setText(Keys::taxCountry, _selectedCountry());
        initialData.setText(Keys::taxAuthority, info.authority.resolved(symbol));
        initialData.setText(Keys::taxIdType, info.taxId.resolved(symbol));
        initialData.setText(Keys::vatIdType, info.vatId.resolved(symbol));
        initialData.setText(Keys::taxCurrency, currency);
    }
    initialData.setBoolean(Keys::agreeTerms, _agreeTerms);
    if (onNext)
        onNext();
}

void DriverStep7ConsentState::openLegalPage(const QString &fragment)
{
    // The drivers' legal page lives on the host of the deployment's legal pages.
    QUrl url = SignInConfig::termsUrl().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(QStringLiteral("/us/us_legal_app"));
    url.setFragment(fragment);
    // The rule used for form addresses applies here too; an address that fails it leaves the tap
    // without effect.
    if (DriverTaxRules::isOpenableTaxFormUrl(url))
        Platform::urlOpener().open(url);
}
