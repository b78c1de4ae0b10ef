// What the development server remembers of driver sign-ups in progress, for every route that
// reads or changes it: the hosted tax forms, in the seed's `driverTaxSessions` object by the
// account id a session hands out, each entry with
//   `email`      the applicant's address the session was opened for (lower case),
//   `completed`  whether the applicant sent the server's own tax form page,
//   `formToken`  the unguessable part of the form page's address.
// The client only claims a finished tax form (`taxFormStatus`): the registration asks
// `isTaxFormCompleted` here instead of believing it.
//
// The document pictures an applicant sends before having an account are kept in
// `driverApplicantFiles` by a name the server makes, each with the uploader's user name and
// document type; the identity checks (verification.cpp) read them back by their address, and
// the face check's outcome lands in `driverFaceChecks` by that user name, which is what the
// submission believes instead of the client's `faceVerified`.
#pragma once

#include "dev_seed.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace DriverRegistrationStore {

inline const QString taxSessionsKey = QStringLiteral("driverTaxSessions");

inline std::optional<QJsonObject> taxSessionOf(const DevSeed &seed, const QString &accountId)
{
    if (accountId.isEmpty())
        return std::nullopt;
    const QJsonValue entry = seed.object(taxSessionsKey).value(accountId);
    if (!entry.isObject())
        return std::nullopt;
    return entry.toObject();
}

struct TaxSession {
    QString accountId;
    QString formToken;
};

// A new session for `email`; every call makes a new account id (a restart drops nothing).
inline TaxSession openTaxSession(DevSeed &seed, const QString &email)
{
    const auto random = [] { return QUuid::createUuid().toString(QUuid::Id128); };
    TaxSession session{QStringLiteral("acct_dev_") + random().left(16), random()};
    seed.objectRef(taxSessionsKey)
        .insert(session.accountId, QJsonObject{{QStringLiteral("email"), email.toLower()},
                                               {QStringLiteral("completed"), false},
                                               {QStringLiteral("formToken"), session.formToken}});
    return session;
}

// The form page of `accountId` was sent with its token; false when either does not match.
inline bool completeTaxForm(DevSeed &seed, const QString &accountId, const QString &formToken)
{
    std::optional<QJsonObject> entry = taxSessionOf(seed, accountId);
    if (!entry || formToken.isEmpty() || entry->value(QStringLiteral("formToken")).toString() != formToken)
        return false;
    entry->insert(QStringLiteral("completed"), true);
    seed.objectRef(taxSessionsKey).insert(accountId, *entry);
    return true;
}

inline bool isTaxFormCompleted(const DevSeed &seed, const QString &accountId)
{
    const std::optional<QJsonObject> entry = taxSessionOf(seed, accountId);
    return entry && entry->value(QStringLiteral("completed")).toBool();
}

// Completed, and opened for this applicant's address: a registration cannot borrow another's form.
inline bool isTaxFormCompletedFor(const DevSeed &seed, const QString &accountId, const QString &email)
{
    const std::optional<QJsonObject> entry = taxSessionOf(seed, accountId);
    return entry && entry->value(QStringLiteral("completed")).toBool()
        && entry->value(QStringLiteral("email")).toString() == email.toLower();
}

inline const QString applicantFilesKey = QStringLiteral("driverApplicantFiles");
inline const QString applicantFilesFolder = QStringLiteral("/uploads/applicant-files/");
inline const QString faceChecksKey = QStringLiteral("driverFaceChecks");

struct ApplicantFile {
    QString username;
    QString documentType;
    QByteArray bytes;
};

// Keeps an applicant's picture and gives the address it is known by.
inline QString storeApplicantFile(DevSeed &seed, const QString &username, const QString &documentType,
                                  const QByteArray &bytes, const QString &extension)
{
    QJsonObject &files = seed.objectRef(applicantFilesKey);
    const QString name = QStringLiteral("applicant-") + QString::number(files.size() + 1) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(12) + QLatin1Char('.') + extension;
    files.insert(name, QJsonObject{{QStringLiteral("username"), username},
                                   {QStringLiteral("documentType"), documentType},
                                   {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
    return applicantFilesFolder + name;
}

// The applicant file an address names (its path, or a full address ending in it).
inline std::optional<ApplicantFile> applicantFileAt(const DevSeed &seed, const QString &address)
{
    const qsizetype at = address.lastIndexOf(applicantFilesFolder);
    if (at < 0)
        return std::nullopt;
    const QJsonValue entry = seed.object(applicantFilesKey).value(address.mid(at + applicantFilesFolder.size()));
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject file = entry.toObject();
    return ApplicantFile{file.value(QStringLiteral("username")).toString(),
                         file.value(QStringLiteral("documentType")).toString(),
                         QByteArray::fromBase64(file.value(QStringLiteral("data")).toString().toLatin1())};
}

inline void recordFaceCheck(DevSeed &seed, const QString &username, bool passed)
{
    if (username.isEmpty())
        return;
    seed.objectRef(faceChecksKey).insert(username, QJsonObject{{QStringLiteral("passed"), passed}});
}

} // namespace DriverRegistrationStore
