// Is the requested identity document (or, for the selfie, one live face) clearly in the
// camera's picture right now? Takes a picture with the caller's camera, shrinks it and asks the
// generative-AI service. Never raises: busy, no key, a camera, network or service failure, a
// time-out and any answer but "yes" are all false. At most one check runs in the process.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class CameraFrames;
class QJsonObject;

class GeminiDocumentDetector {
public:
    GeminiDocumentDetector() = delete;

    // `documentType`: "id_front", "id_back", "license_front", "license_back" or any other.
    static QCoro::Task<bool> detectDocument(CameraFrames *camera, QString documentType);
    static QCoro::Task<bool> detectFace(CameraFrames *camera);

    static bool isAnalyzing() { return _isAnalyzing; }

    // The question's wording of a document type.
    static QString _getDocDescription(const QString &documentType);
    static QString documentQuestion(const QString &documentType);
    static QString faceQuestion();
    // Pictures with a side longer than 512 pixels shrink so their shorter side is 512, as JPEG
    // at quality 75; anything else (or bytes that do not decode) is sent unchanged.
    static QByteArray _resizeForApi(const QByteArray &picture);
    // The service's answer read: the text of its first candidate (its parts joined; nothing
    // without one), and whether that text is "yes" alone (any case, blanks around it).
    static std::optional<QString> answerText(const QJsonObject &answer);
    static bool saysYes(const QString &text);

    static constexpr const char *model = "gemini-2.5-flash-lite";

    // Tests: the service's origin instead of the deployment's (empty: the deployment's).
    static void setServiceUrlForTesting(QString origin) { s_serviceUrlOverride = std::move(origin); }

private:
    struct Kind;
    static QCoro::Task<bool> detect(CameraFrames *camera, const Kind &kind, QString question);

    static inline bool _isAnalyzing = false;
    static inline QString s_serviceUrlOverride;
};
