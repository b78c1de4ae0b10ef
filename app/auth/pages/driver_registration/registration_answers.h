// The rules of the sign-up's last two pages that need no page: the signature's name, the
// submitted copy of the record, and how the answers of the submission, the code check and the
// resend read. Each answer reads to success or to exactly one failure; texts come in the
// language on screen.
#pragma once

#include "core/net/http_client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace DriverRegistrationAnswers {

// Trimmed, every run of white space one blank, upper case.
QString normalizedName(const QString &name);
// The name the signature must match: first and last name joined, normalised.
QString expectedSignatureName(const QString &firstName, const QString &lastName);

// "3/7/1990" -> "1990-03-07"; anything without exactly three parts at "/" comes back unchanged.
QJsonValue submittedBirthdate(const QJsonValue &birthdate);
// The record as posted: every key as stored, the birthdate rewritten.
QJsonObject submittedRecord(const QJsonObject &record);

// The banner of a refused or failed submission; nothing when the registration was taken.
std::optional<QString> submissionFailure(const HttpResponse &response);
// A server message naming a duplicate user name or e-mail, in the driver's language; others as given.
QString mappedDuplicate(const QString &message);

enum class CodeFailure { None, InvalidCode, ServerError, Timeout, Failed };
// The answer to the code check: None when the code was accepted.
CodeFailure verifyFailure(const HttpResponse &response);
// The answer to a resend: None when a new code went out (InvalidCode never comes back).
CodeFailure resendFailure(const HttpResponse &response);
QString verifyFailureText(CodeFailure failure);
QString resendFailureText(CodeFailure failure);

} // namespace DriverRegistrationAnswers
