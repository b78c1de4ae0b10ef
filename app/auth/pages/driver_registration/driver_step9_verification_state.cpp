/*
 * Checks the signature and the two agreements, writes them to the record and posts the whole
 * record to the registration endpoint. The page calls _validateAndContinue, which stops with marks
 * and a message or goes on to _submitRegistration, a coroutine that waits for the answer without
 * blocking the interface. Results leave only as signals, and _isSubmitting spans the wait so that
 * one submission runs at a time.
 */
#include "auth/pages/driver_registration/driver_step9_verification_state.h"

#include "auth/pages/driver_registration/registration_answers.h"
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QUrl>

using namespace std::chrono_literals;
namespace Keys = DriverRegistrationKeys;

namespace {

constexpr auto submissionTimeout = 30s;

} // namespace

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    // The caret is carried over, so a letter typed in the middle of the name does not send the
    // cursor to the end.
    return {newValue.text.toUpper(), newValue.caret};
}

DriverStep9VerificationState::DriverStep9VerificationState(DriverRegistrationRecord record, QObject *parent)
    : QObject(parent), m_record(std::move(record))
{
    _updateDateTime();
    _loadInitialData();
}

void DriverStep9VerificationState::_updateDateTime()
{
    // One reading of the clock feeds all three strings, so they cannot disagree across a second or
    // midnight. The fixed English locale keeps month names in the record independent of the app's
    // language.
    const QDateTime now = Platform::clock().now().toLocalTime();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    _currentDateTime = english.toString(now, QStringLiteral("MMMM dd, yyyy - HH:mm:ss"));
    _currentDate = english.toString(now, QStringLiteral("MMMM dd, yyyy"));
    _currentTime = english.toString(now, QStringLiteral("HH:mm:ss"));
}

void DriverStep9VerificationState::_loadInitialData()
{
    _signature = m_record.text(Keys::signatureName);
    _termsAgreed = m_record.isTrue(Keys::agreeTermsConditions);
    _privacyAgreed = m_record.isTrue(Keys::agreePrivacyPolicy);
}

QString DriverStep9VerificationState::expectedName() const
{
    return DriverRegistrationAnswers::expectedSignatureName(m_record.firstName(), m_record.lastName());
}

void DriverStep9VerificationState::toggleTerms()
{
    _termsAgreed = !_termsAgreed;
    _termsError = false;
    emit changed();
}

void DriverStep9VerificationState::togglePrivacy()
{
    _privacyAgreed = !_privacyAgreed;
    _privacyError = false;
    emit changed();
}

QCoro::Task<void> DriverStep9VerificationState::_validateAndContinue()
{
    // The loading sheet covers the page while a submission runs; a second press sends nothing.
    if (_isSubmitting)
        co_return;
    _signatureError = _termsError = _privacyError = false;
    emit changed();

    const QString expected = expectedName();
    const QString signed_ = DriverRegistrationAnswers::normalizedName(_signature);
    // Blank is tested first because it would also differ from the expected name, and the driver
    // should get the simpler message.
    if (signed_.isEmpty()) {
        _signatureError = true;
        emit errorShown(localizedText(u"pleaseEnterFullNameAsSignature",
                                      QStringLiteral("Please enter your full name as signature")));
    } else if (signed_ != expected) {
        _signatureError = true;
        emit errorShown(localizedText(u"signatureMustMatchName", QStringLiteral("Signature must match your registered name:"))
                        + u' ' + expected);
    }
    // Checked even after a signature error, so all failing cards are marked in one go. A missing
    // agreement gives only the mark, no message.
    _termsError = !_termsAgreed;
    _privacyError = !_privacyAgreed;
    if (_signatureError || _termsError || _privacyError) {
        emit changed();
        co_return;
    }

    const QDateTime now = Platform::clock().now().toLocalTime();
    // The signature is saved as typed, not in the normalized form used for the comparison.
    // agreedAt reads the clock at this press, while the other times are the strings made by
    // _updateDateTime.
    m_record.merge({{Keys::signatureName, _signature},
                    {Keys::signatureDate, _currentDate},
                    {Keys::signatureTime, _currentTime},
                    {Keys::signatureDateTime, _currentDateTime},
                    {Keys::agreeTermsConditions, _termsAgreed},
                    {Keys::agreePrivacyPolicy, _privacyAgreed},
                    {Keys::agreedAt, now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))}});
    qInfo().noquote() << "✍️ Signed by:" << signed_;
    co_await _submitRegistration();
}

QCoro::Task<void> DriverStep9VerificationState::_submitRegistration()
{
    if (_isSubmitting)
        co_return;
    // The page, and this object with it, can be deleted while the request is out. After the
    // co_await no member may be touched until self has been tested.
    QPointer<DriverStep9VerificationState> self(this);
    // Set before the first suspension, so a second press during the wait already meets the guard.
    _isSubmitting = true;
    emit loadingSheetRequested();
    emit changed();

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(ApiConfig::baseUrl() + QStringLiteral("/api/driver-registration/complete-registration"));
    qInfo().noquote() << "🌐 Submitting registration to:" << request.url.toDisplayString(QUrl::RemoveQuery);
    const QJsonValue single = m_record.toJson().value(Keys::isSingleDriver);
    qInfo().noquote() << "🔍 isSingleDriver:" << (single.isBool() ? (single.toBool() ? "true (bool)" : "false (bool)")
                                                                  : single.isNull() || single.isUndefined() ? "none" : "text");
    request.json = DriverRegistrationAnswers::submittedRecord(m_record.toJson());
    request.timeout = Platform::clock().scaled(submissionTimeout);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    // Reset before the answer is judged, so a failed submission can be tried again.
    _isSubmitting = false;
    // Must come before submitted: the page does not move on while its loading sheet is open.
    emit loadingSheetCloseRequested();
    qInfo().noquote() << "📥 Registration answer status:" << response.statusText();

    if (const std::optional<QString> failure = DriverRegistrationAnswers::submissionFailure(response)) {
        qInfo().noquote() << "❌ Registration failed";
        QString text = *failure;
        // The prefix is 11 characters long, so "Exception: Email taken" is shown as "Email taken".
        if (text.startsWith(QStringLiteral("Exception: ")))
            text.remove(0, 11);
        emit errorShown(text);
        emit changed();
        co_return;
    }
    qInfo().noquote() << "✅ Registration submitted";
    emit changed();
    // Comes last, once the flag and the sheet are settled, as the listener may replace the page.
    emit submitted();
}
