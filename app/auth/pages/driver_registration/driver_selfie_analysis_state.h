// The state of the selfie analysis page: the backend's two identity checks, one after the other
// and always both, with the rows' and the result's timing. The document check compares the
// uploaded identity card with the names and date of birth typed on page 1; the face match
// compares the selfie with the card's front picture. Passed means both answered true; the
// confidence is only shown. Each request gives up after 30 s (clock-scaled) and then counts as
// not passed, as does any status but 200, an answer that does not read, or a transport failure.
// Nothing is kept or written here and no answer is printed: the face step writes the record
// after a passed analysis. After every wait the state goes on only while it still exists.
#pragma once

#include "core/net/http_client.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

// What the face step hands over: the mirrored selfie and what page 1 and the card pages stored.
struct DriverSelfieAnalysisInput {
    QString selfieFile;
    std::optional<QString> frontImageUrl;
    std::optional<QString> backImageUrl;
    std::optional<QString> expectedFirstName;
    std::optional<QString> expectedLastName;
    std::optional<QString> expectedDateOfBirth;   // MM/DD/YYYY, as page 1 stores it
};

namespace SelfieAnalysis {

inline constexpr std::chrono::seconds requestTimeout{30};

struct FaceOutcome {
    bool matched = false;
    double confidence = 0.0;
};

// `POST <base>/api/verification/verify-document`, its five members in order, none as null.
HttpRequest documentRequest(const QString &baseUrl, const DriverSelfieAnalysisInput &input);
// The multipart `POST <base>/api/verification/verify-face`: file part `selfie` and, with a
// front picture address, the field `idImageUrl`.
HttpRequest faceRequest(const QString &baseUrl, const DriverSelfieAnalysisInput &input, const QByteArray &selfie);

// Status 200 with `verified` the boolean true; anything else is false.
bool documentVerified(const HttpResponse &response);
// Status 200 with `match` the boolean true; `confidence` a number, missing or null (0). A
// `confidence` of another type makes the answer unreadable: not matched.
FaceOutcome faceOutcome(const HttpResponse &response);

// The whole-number percent of a confidence (0.876 gives 87), computed so that a value written
// with two decimals keeps its last point (0.57 gives 57, not 56); clamped to 0..100.
int confidencePercent(double confidence);

} // namespace SelfieAnalysis

class DriverSelfieAnalysisPageState final : public QObject {
    Q_OBJECT

public:
    explicit DriverSelfieAnalysisPageState(DriverSelfieAnalysisInput input, QObject *parent = nullptr);

    bool _isAnalyzing = true;
    std::optional<bool> _documentsVerified;
    std::optional<bool> _faceMatched;
    double _confidence = 0.0;
    // The last step: the button has begun to slide in, and nothing of the checks runs any more.
    bool _buttonShown = false;

    bool passed() const { return _documentsVerified == true && _faceMatched == true; }
    // Shown beside the face row only once it matched with a confidence above 0.
    bool showsConfidence() const { return _faceMatched == true && _confidence > 0; }

    const DriverSelfieAnalysisInput &input() const { return m_input; }

    QCoro::Task<void> _startVerification();
    QCoro::Task<void> _verifyDocuments(QString baseUrl);
    QCoro::Task<void> _verifyFace(QString baseUrl);

signals:
    void changed();
    // The moments the view runs its entrances: row 1, row 2, the result, the button.
    void step1Started();
    void step2Started();
    void resultShown();
    void buttonShown();

private:
    DriverSelfieAnalysisInput m_input;
};
