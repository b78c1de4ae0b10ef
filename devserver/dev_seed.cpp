/*
 * Reads JSON files into named arrays and objects in memory and answers look-ups on them by
 * account, id and user type. load merges the files into one DevSeed; after that, callers read and
 * change the data in place through references, and nothing here writes it back to disk. Passwords
 * are checked against salted PBKDF2 records, which hashOf produces and hashMatches verifies.
 */
#include "dev_seed.h"

#include "dev_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

// `error` must not be null: both failures write to it, with the path first.
std::optional<QJsonObject> readObject(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = path + QStringLiteral(": not a JSON object (") + parseError.errorString() + QLatin1Char(')');
        return std::nullopt;
    }
    return document.object();
}

// Text is returned as it stands, without trimming. Values that are neither text nor number give an
// empty text, which indexOf never matches.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

} // namespace

std::optional<DevSeed> DevSeed::load(const QString &path, QString *error)
{
    QStringList files;
    if (QFileInfo(path).isDir()) {
        const QDir folder(path);
        for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            files << folder.filePath(name);
    } else {
        // A path that does not exist lands here too and is reported when readObject cannot open
        // it.
        files << path;
    }
    if (files.isEmpty()) {
        *error = path + QStringLiteral(": no seed files");
        return std::nullopt;
    }

    DevSeed seed;
    for (const QString &file : files) {
        // One bad file fails the whole load, and what was merged so far is discarded.
        const std::optional<QJsonObject> root = readObject(file, error);
        if (!root)
            return std::nullopt;
        for (auto it = root->begin(); it != root->end(); ++it) {
            if (it->isArray()) {
                // Records are appended without a check for duplicate ids; the look-ups below
                // return the first match, so the earlier file wins.
                QJsonArray &target = seed.collection(it.key());
                for (const QJsonValue &value : it->toArray())
                    target.append(value);
            } else if (it->isObject()) {
                // For objects the later file wins, as insert replaces a field already set. The
                // reference is used up before the next name is looked up, because adding an entry
                // to the QHash may move the others.
                QJsonObject &target = seed.m_objects[it.key()];
                const QJsonObject source = it->toObject();
                for (auto field = source.begin(); field != source.end(); ++field)
                    target.insert(field.key(), field.value());
            } else {
                *error = file + QStringLiteral(": top-level key \"") + it.key() + QStringLiteral("\" is neither an array nor an object");
                return std::nullopt;
            }
        }
    }
    return seed;
}

QJsonArray &DevSeed::collection(const QString &name)
{
    // Entries of a std::map do not move, so this reference survives the creation of other
    // collections.
    return m_collections[name];
}

const QJsonArray &DevSeed::collection(const QString &name) const
{
    // A const seed cannot create the entry, so unknown names share this one empty array.
    static const QJsonArray none;
    const auto it = m_collections.find(name);
    return it == m_collections.end() ? none : it->second;
}

std::optional<QJsonObject> DevSeed::findAccount(const QString &identifier) const
{
    const QString wanted = identifier.trimmed();
    // Accounts that lack one of the two fields read as empty text there and would match an empty
    // identifier.
    if (wanted.isEmpty())
        return std::nullopt;
    for (const QJsonValue &value : accounts()) {
        const QJsonObject account = value.toObject();
        for (const char *key : {"email", "username"}) {
            if (account.value(QLatin1String(key)).toString().compare(wanted, Qt::CaseInsensitive) == 0)
                return account;
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> DevSeed::findAccount(qint64 id) const
{
    for (const QJsonValue &value : accounts()) {
        const QJsonObject account = value.toObject();
        // A record without an integer id reads as -1, so it cannot pass for account 0.
        if (account.value(QStringLiteral("id")).toInteger(-1) == id)
            return account;
    }
    return std::nullopt;
}

bool DevSeed::passwordMatches(const QJsonObject &account, const QString &password)
{
    // An account without a password record gives an empty object here, which hashMatches refuses.
    return hashMatches(account.value(QStringLiteral("password")).toObject(), password);
}

bool DevSeed::hashMatches(const QJsonObject &stored, const QString &secret)
{
    if (stored.value(QStringLiteral("algorithm")).toString() != QLatin1String("pbkdf2-sha256"))
        return false;
    const int iterations = stored.value(QStringLiteral("iterations")).toInt();
    const QByteArray salt = QByteArray::fromBase64(stored.value(QStringLiteral("salt")).toString().toLatin1());
    const QByteArray expected = QByteArray::fromBase64(stored.value(QStringLiteral("hash")).toString().toLatin1());
    // An empty expected hash must not get through: zero bytes would be derived, and two empty
    // arrays compare as equal.
    if (iterations <= 0 || salt.isEmpty() || expected.isEmpty())
        return false;
    // Iterations, salt and length come from the record, so hashes stored with other settings keep
    // working if hashOf changes its own.
    const QByteArray actual = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                                                 iterations, quint64(expected.size()));
    return DevSession::constantTimeEqual(actual, expected);
}

QJsonObject DevSeed::hashOf(const QString &secret)
{
    constexpr int iterations = 60000;
    // Filled as four 32-bit words. The size must stay a multiple of 4, or the last bytes would be
    // left uninitialised.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(), salt,
                                                               iterations, 32);
    return QJsonObject{{QStringLiteral("algorithm"), QStringLiteral("pbkdf2-sha256")},
                       {QStringLiteral("iterations"), iterations},
                       {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                       {QStringLiteral("hash"), QString::fromLatin1(hash.toBase64())}};
}

bool DevSeed::replaceAccount(const QJsonObject &account)
{
    QJsonArray &stored = accounts();
    // Ids are compared as text, so 7 and "7" name the same account.
    const qsizetype at = indexOf(stored, idText(account.value(QStringLiteral("id"))));
    if (at < 0)
        return false;
    // The whole record is replaced, so `account` must be complete; one that went through
    // publicAccount would lose its password and second factor.
    stored.replace(at, account);
    return true;
}

QJsonObject DevSeed::publicAccount(QJsonObject account)
{
    // `account` is a copy, so the stored record keeps both fields.
    account.remove(QStringLiteral("password"));
    account.remove(QStringLiteral("twoFactor"));
    return account;
}

qsizetype DevSeed::countOf(const QString &userType) const
{
    qsizetype count = 0;
    for (const QJsonValue &value : accounts()) {
        if (value.toObject().value(QStringLiteral("userType")).toString() == userType)
            ++count;
    }
    return count;
}

qsizetype DevSeed::indexOf(const QJsonArray &records, const QString &id, const QString &key)
{
    // Records without the key also read as empty text, so an empty id would match the first of
    // them.
    if (id.isEmpty())
        return -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (idText(records.at(i).toObject().value(key)) == id)
            return i;
    }
    return -1;
}

qint64 DevSeed::nextId(const QJsonArray &records)
{
    // Ids 3, 9 and 4 give 10, and an empty collection gives 1. An id held as text counts as 0
    // here.
    qint64 largest = 0;
    for (const QJsonValue &value : records)
        largest = std::max(largest, value.toObject().value(QStringLiteral("id")).toInteger(0));
    return largest + 1;
}
