/*
 * Sends the two checks of the identity and turns the answers into plain outcomes. The functions in
 * SelfieAnalysis build the requests and read the responses without touching the state; the
 * coroutines of the state send them and store what they yield. _startVerification() runs the
 * document check, then the face check, with short pauses between, and announces each stage by a
 * signal. Values are stored before their signal, so a listener reads the new ones.
 */
#include "auth/pages/driver_registration/driver_selfie_analysis_state.h"

#include "config/api_config.h"
#include "core/json/json_fields.h"
#include "core/json/ordered_json.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <QCoroTimer>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// A missing value becomes a JSON null, so its key is still sent.
Json::OrderedValue textOrNull(const std::optional<QString> &value)
{
    if (!value)
        return nullptr;
    return *value;
}

} // namespace

namespace SelfieAnalysis {

HttpRequest documentRequest(const QString &baseUrl, const DriverSelfieAnalysisInput &input)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(baseUrl + QStringLiteral("/api/verification/verify-document"));
    request.json = Json::Ordered{{QStringLiteral("frontImageUrl"), textOrNull(input.frontImageUrl)},
                                 {QStringLiteral("backImageUrl"), textOrNull(input.backImageUrl)},
                                 {QStringLiteral("expectedFirstName"), textOrNull(input.expectedFirstName)},
                                 {QStringLiteral("expectedLastName"), textOrNull(input.expectedLastName)},
                                 {QStringLiteral("expectedDateOfBirth"), textOrNull(input.expectedDateOfBirth)}};
    request.timeout = Platform::clock().scaled(requestTimeout);
    return request;
}

// The caller reads the image first and passes its bytes; the path gives just the file name, so
// "/tmp/a/face.jpg" is sent as "face.jpg".
HttpRequest faceRequest(const QString &baseUrl, const DriverSelfieAnalysisInput &input, const QByteArray &selfie)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(baseUrl + QStringLiteral("/api/verification/verify-face"));
    request.parts.append(HttpPart{QStringLiteral("selfie"), selfie, QFileInfo(input.selfieFile).fileName(), "image/jpeg"});
    // Left out entirely when missing, unlike the nulls in the document request.
    if (input.frontImageUrl)
        request.parts.append(HttpPart{QStringLiteral("idImageUrl"), input.frontImageUrl->toUtf8(), {}, {}});
    request.timeout = Platform::clock().scaled(requestTimeout);
    return request;
}

// Anything but a clean 200 with a JSON object counts as not verified, so a network error and a
// refusal look the same to the page.
bool documentVerified(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return false;
    const std::optional<QJsonObject> answer = response.jsonObject();
    // Only the boolean: the text "true" is no pass.
    return answer && Json::boolean(*answer, {u"verified"}) == true;
}

FaceOutcome faceOutcome(const HttpResponse &response)
{
    if (!response.errorText.isEmpty() || response.status != 200)
        return {};
    const std::optional<QJsonObject> answer = response.jsonObject();
    if (!answer)
        return {};
    double confidence = 0.0;
    // Without a confidence the match still counts, at 0.0. One of another type, such as the text
    // "0.9", discards the whole answer, its match included.
    if (const std::optional<QJsonValue> given = Json::value(*answer, {u"confidence"})) {
        if (!given->isDouble())
            return {};
        confidence = given->toDouble();
    }
    return {Json::boolean(*answer, {u"match"}) == true, confidence};
}

int confidencePercent(double confidence)
{
    // Infinity is caught here too and gives 0, not 100.
    if (!std::isfinite(confidence) || confidence <= 0)
        return 0;
    if (confidence >= 1)
        return 100;
    // 0.57 * 100 is 56.99999999999999 in binary: round to a billionth of a point first, then
    // take the whole part, so 0.876 still shows 87 and 0.57 shows 57.
    const long long billionths = std::llround(confidence * 1e11);
    // Whole division cuts the rest off: 0.999 becomes 99900000000 and shows 99.
    return int(billionths / 1000000000LL);
}

} // namespace SelfieAnalysis

DriverSelfieAnalysisPageState::DriverSelfieAnalysisPageState(DriverSelfieAnalysisInput input, QObject *parent)
    : QObject(parent), m_input(std::move(input))
{
}

// A failed document check does not stop the run; the face is checked all the same.
QCoro::Task<void> DriverSelfieAnalysisPageState::_startVerification()
{
    // The state can be deleted during any wait. This pointer lives in the coroutine, so it can be
    // tested before a member is touched again.
    QPointer<DriverSelfieAnalysisPageState> self(this);
    const QString baseUrl = ApiConfig::baseUrl();
    emit step1Started();
    co_await _verifyDocuments(baseUrl);
    if (!self)
        co_return;
    co_await QCoro::sleepFor(Platform::clock().scaled(400ms));
    if (!self)
        co_return;
    emit step2Started();
    co_await _verifyFace(baseUrl);
    if (!self)
        co_return;
    co_await QCoro::sleepFor(Platform::clock().scaled(300ms));
    if (!self)
        co_return;
    // Cleared before `changed`, so the result is filled in and current when resultShown starts its
    // entrance.
    _isAnalyzing = false;
    emit changed();
    emit resultShown();
    co_await QCoro::sleepFor(Platform::clock().scaled(200ms));
    if (!self)
        co_return;
    _buttonShown = true;
    emit buttonShown();
}

// The address is taken by value because the coroutine outlives the caller's expression while it
// waits.
QCoro::Task<void> DriverSelfieAnalysisPageState::_verifyDocuments(QString baseUrl)
{
    QPointer<DriverSelfieAnalysisPageState> self(this);
    HttpRequest request = SelfieAnalysis::documentRequest(baseUrl, m_input);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    _documentsVerified = SelfieAnalysis::documentVerified(response);
    emit changed();
}

QCoro::Task<void> DriverSelfieAnalysisPageState::_verifyFace(QString baseUrl)
{
    QPointer<DriverSelfieAnalysisPageState> self(this);
    QFile file(m_input.selfieFile);
    // A selfie that cannot be read is no match; there is nothing to send.
    if (!file.open(QIODevice::ReadOnly)) {
        _faceMatched = false;
        emit changed();
        co_return;
    }
    // Read whole and closed before sending, so the file is not held open during the request.
    const QByteArray selfie = file.readAll();
    file.close();
    HttpRequest request = SelfieAnalysis::faceRequest(baseUrl, m_input, selfie);
    const HttpResponse response = co_await Http::send(std::move(request));
    if (!self)
        co_return;
    const SelfieAnalysis::FaceOutcome outcome = SelfieAnalysis::faceOutcome(response);
    // Both values are set before the one signal, so the mark and the percent change together.
    _faceMatched = outcome.matched;
    _confidence = outcome.confidence;
    emit changed();
}
