/*
 * Appends each message as a plain-text block to the outbox file named by the seed, and draws the
 * random codes that such messages carry.
 */
#include "dev_mail.h"

#include "dev_seed.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

QString DevMail::defaultOutbox()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/penvira-devserver/outbox.txt");
}

bool DevMail::send(const DevSeed &seed, const QString &to, const QString &subject, const QString &text)
{
    if (seed.outboxFile.isEmpty())
        return false;
    // Opening for append creates the file but not its folder, so the folder comes first; if mkpath
    // fails, the open below fails too.
    QDir().mkpath(QFileInfo(seed.outboxFile).absolutePath());
    QFile outbox(seed.outboxFile);
    // Codes sign people in: the file is the owner's alone from the moment it exists.
    if (!outbox.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QString message = QStringLiteral("--- %1\nTo: %2\nSubject: %3\n\n%4\n\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODate), to, subject, text);
    return outbox.write(message.toUtf8()) > 0;
}

QString DevMail::newCode()
{
    // The bound is exclusive and the padding keeps the length fixed: 4217 becomes 00004217.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000000u), 8, 10, QLatin1Char('0'));
}
