// The identity checks' answers read to pass or fail: a pass needs status 200 and the boolean
// true; the percent shown is always 0 to 100 and keeps a two-decimal confidence's last point.
// And the mirrored selfie's name never equals its source's, in any letter case.
#include "fuzz_support.h"

#include "auth/pages/driver_registration/driver_selfie_analysis_state.h"
#include "auth/pages/driver_registration/face_capture_rules.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

// Carves one input into an answer, a confidence and a path, and holds each reader to its rule. The
// reads consume the input in sequence, and the status byte is taken only when bit 0 of the shape
// is clear, so reordering them changes what existing corpus files exercise.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t shape = input.byte();
    HttpResponse response;
    // A multiple of 3, from 0 to 765, is never 200, so this branch yields only failing statuses.
    response.status = (shape & 1) ? 200 : int(input.byte()) * 3;
    if (shape & 2)
        response.errorText = QStringLiteral("Connection refused");
    response.body = input.bytes();

    const bool verified = SelfieAnalysis::documentVerified(response);
    if (verified) {
        FUZZ_CHECK(response.status == 200 && response.errorText.isEmpty());
        // Parsed again here so the verdict is compared with the body itself; QJsonValue equality
        // includes the type, so 1 or "true" does not equal true.
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        FUZZ_CHECK(body.value(QStringLiteral("verified")) == QJsonValue(true));
    }
    const SelfieAnalysis::FaceOutcome face = SelfieAnalysis::faceOutcome(response);
    if (face.matched) {
        FUZZ_CHECK(response.status == 200 && response.errorText.isEmpty());
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        FUZZ_CHECK(body.value(QStringLiteral("match")) == QJsonValue(true));
    }
    if (response.status != 200 || !response.errorText.isEmpty())
        FUZZ_CHECK(!verified && !face.matched && face.confidence == 0);

    const double confidence = input.number();
    const int percent = SelfieAnalysis::confidencePercent(confidence);
    FUZZ_CHECK(percent >= 0 && percent <= 100);
    const int hundredths = input.byte() % 101;
    // 29 / 100.0 * 100 comes out just under 29, so plain truncation would show 28.
    FUZZ_CHECK(SelfieAnalysis::confidencePercent(hundredths / 100.0) == hundredths);
    // Never rounded up: 0.999 may show 99 but not 100. The 1e-6 absorbs the floating-point error
    // of exact hundredths.
    if (std::isfinite(confidence) && confidence > 0 && confidence < 1)
        FUZZ_CHECK(percent <= int(std::floor(confidence * 100 + 1e-6)));

    const QString path = input.text();
    const QString mirrored = FaceCapture::mirroredSelfiePath(path);
    FUZZ_CHECK(mirrored.compare(path, Qt::CaseInsensitive) != 0);
    // Cleaned as well, since "a/./b.jpg" and "a/b.jpg" differ as text but name one file.
    FUZZ_CHECK(QDir::cleanPath(mirrored).compare(QDir::cleanPath(path), Qt::CaseInsensitive) != 0);
    FUZZ_CHECK(mirrored.endsWith(QStringLiteral("_flipped.jpg")));
    return 0;
}
