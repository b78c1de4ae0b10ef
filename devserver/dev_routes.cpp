/*
 * Collects the route groups that register themselves during static initialisation and installs
 * their handlers on a FakeServer, all bound to one shared DevSeed. The Dev helpers build JSON
 * answers, resolve the caller through DevSession and hand out small PDFs. The guessing limits live
 * in one object of the seed, and each check, count or refusal reads it through liveAttempts, so an
 * ended window is gone before its numbers are used.
 */
#include "dev_routes.h"

#include "dev_seed.h"
#include "dev_session.h"

#include <algorithm>
#include <map>

namespace {

const QString attemptsObject = QStringLiteral("attemptLimits");

// A function-local static is built on the first call, so groups defined as globals in other source
// files can register in whatever order those files are initialised.
std::map<QString, std::function<QList<DevRoute>()>> &groups()
{
    static std::map<QString, std::function<QList<DevRoute>()>> registered;
    return registered;
}

} // namespace

DevRouteGroup::DevRouteGroup(QString area, std::function<QList<DevRoute>()> routes)
{
    // Area names must be unique: emplace leaves an existing entry alone, so a second group under
    // the same name would add no routes.
    groups().emplace(std::move(area), std::move(routes));
}

QList<DevRoute> devRoutes()
{
    QList<DevRoute> all;
    // The registered functions run again on each call, which returns a fresh list.
    for (const auto &[area, routes] : groups())
        all += routes();
    return all;
}

void installDevRoutes(FakeServer &server, DevSeed &seed)
{
    server.setRequestTimeouts(devHeadTimeout, devBodyTimeout);
    for (const DevRoute &route : devRoutes()) {
        // The handler is copied into the closure because the route list is a temporary that ends
        // with this loop. The seed is captured by reference, so all handlers see each other's
        // changes.
        server.on(route.method, route.pattern).handle([handler = route.handler, &seed](const FakeRequest &request) {
            return handler(request, seed);
        });
    }
}

FakeResponse Dev::failure(int status, const QString &message)
{
    return FakeResponse::json(status, QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

FakeResponse Dev::success(QJsonObject fields, int status)
{
    // Inserted last, so a "success" among the given fields is overwritten.
    fields.insert(QStringLiteral("success"), true);
    return FakeResponse::json(status, fields);
}

Dev::Caller Dev::caller(const FakeRequest &request, const DevSeed &seed)
{
    Caller result;
    result.account = DevSession::accountFor(request, seed);
    // A bad or expired token gets the same answer as a valid one whose account no longer exists.
    if (!result.account)
        result.refusal = failure(401, QStringLiteral("Unauthorized"));
    return result;
}

qint64 Dev::callerId(const Caller &caller)
{
    // Only for a caller that tested true: the optional is dereferenced unchecked.
    return caller.account->value(QLatin1String("id")).toInteger();
}

QString Dev::accountIdText(const QJsonObject &account)
{
    return QString::number(account.value(QLatin1String("id")).toInteger());
}

QString Dev::idText(const QJsonValue &value)
{
    // The number 42 and the text " 42 " both give "42"; null gives an empty text.
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString().trimmed();
}

QString Dev::isoUtc(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

QString Dev::printablePath(const QString &path)
{
    static const QString ibanLookup = QStringLiteral("/validate/");
    // A driver group's join code is as good as an invitation.
    static const QString groupCodeCheck = QStringLiteral("/api/rovento-groups/check-code/");
    if (path.startsWith(ibanLookup))
        return ibanLookup + QStringLiteral("****");
    if (path.startsWith(groupCodeCheck))
        return groupCodeCheck + QStringLiteral("****");
    return path;
}

QString Dev::pictureType(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // RIFF holds other formats too, so the four bytes after the size field must name WEBP.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

namespace {

// The key's record while its window runs; an ended window is dropped.
QJsonObject liveAttempts(DevSeed &seed, const QString &key)
{
    QJsonObject &all = seed.objectRef(attemptsObject);
    const QJsonObject entry = all.value(key).toObject();
    if (!entry.isEmpty() && entry.value(QStringLiteral("until")).toInteger() <= QDateTime::currentSecsSinceEpoch()) {
        all.remove(key);
        return {};
    }
    return entry;
}

} // namespace

bool Dev::attemptsExhausted(DevSeed &seed, const QString &key, int allowed)
{
    return liveAttempts(seed, key).value(QStringLiteral("count")).toInt() >= allowed;
}

bool Dev::countFailedAttempt(DevSeed &seed, const QString &key, int allowed, std::chrono::seconds window)
{
    QJsonObject entry = liveAttempts(seed, key);
    // Only the first failure sets the end of the window; later ones leave it, so the window does
    // not slide.
    if (entry.isEmpty())
        entry.insert(QStringLiteral("until"), QDateTime::currentSecsSinceEpoch() + window.count());
    const int count = entry.value(QStringLiteral("count")).toInt() + 1;
    entry.insert(QStringLiteral("count"), count);
    seed.objectRef(attemptsObject).insert(key, entry);
    // With 3 allowed, the first two failures return false and the third true, after which
    // attemptsExhausted holds for the same limit.
    return count >= allowed;
}

void Dev::clearAttempts(DevSeed &seed, const QString &key)
{
    seed.objectRef(attemptsObject).remove(key);
}

FakeResponse Dev::tooManyAttempts(DevSeed &seed, const QString &key, FakeResponse refusal)
{
    // If the window has ended by now, "until" reads as 0 and the difference is negative; the clamp
    // below then sends 1.
    const qint64 left = liveAttempts(seed, key).value(QStringLiteral("until")).toInteger() - QDateTime::currentSecsSinceEpoch();
    refusal.headers.append({"Retry-After", QByteArray::number(std::max<qint64>(left, 1))});
    return refusal;
}

QByteArray Dev::onePagePdf(const QStringList &lines)
{
    QByteArray text = "BT /F1 14 Tf 56 780 Td 18 TL\n";
    for (const QString &line : lines) {
        QByteArray plain = line.toLatin1();
        // Backslashes go first: escaped after the parentheses, they would double the ones just
        // added. "a(b)" becomes "a\(b\)".
        plain.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        text += '(' + plain + ") Tj T*\n";
    }
    text += "ET\n";
    // An object's number is its place in this list, counted from 1. References such as "2 0 R" and
    // the trailer's "/Root 1 0 R" depend on this order.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where "N 0 obj" begins; the first
        // is 9, the length of the header line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // One entry more than there are objects, for the free entry 0. Each entry must be exactly 20
    // bytes, which is why a space stands before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
