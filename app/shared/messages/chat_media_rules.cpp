/*
 * Derives what a chat bubble shows from a message record: picture addresses, PDF address, title,
 * time and order tag. For a picture, `imageCandidates` takes the raw address from
 * `attachmentAddress`, moves it to the current backend with `legacyImageAddress`, and lets
 * `_chatImageUrlCandidates` expand it into an ordered list. A PDF gets a single address through
 * `legacyPdfAddress`. Nothing is fetched here; the functions only rewrite text.
 */
#include "shared/messages/chat_media_rules.h"

#include "config/api_config.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace ChatMediaRules {

namespace {

const QString chatAttachmentsPath = u"/uploads/chat-attachments/"_s;

bool isKnownUploadFolder(QStringView folder)
{
    return folder == u"chat-attachments" || folder == u"chat-images" || folder == u"files";
}

bool holdsAnyOf(const QString &address, const QStringList &markers)
{
    for (const QString &marker : markers) {
        // Every string contains the empty string, so without this check one empty marker would
        // match all addresses.
        if (!marker.isEmpty() && address.contains(marker))
            return true;
    }
    return false;
}

QString baseUrl()
{
    return ApiConfig::baseUrl();
}

QString bucketAddress(const QString &bucket)
{
    return ApiConfig::storagePublicOrigin() + u'/' + bucket;
}

// The path of `url` with its first `from` replaced by `to`.
QString withPathPart(QUrl url, const QString &from, const QString &to)
{
    // `from` must occur in the path, which both callers check first. Only the path is edited, so
    // the same text in a query stays as it is.
    QString path = url.path();
    path.replace(path.indexOf(from), from.size(), to);
    url.setPath(path);
    return url.toString();
}

} // namespace

std::optional<QString> attachmentAddress(const MessageRecord &message)
{
    QString address = message.fileUrl.trimmed();
    if (address.isEmpty()) {
        // The file address wins; only without one is the first web address in the message text
        // taken, up to the next white space.
        static const QRegularExpression web(u"http[s]?://[^\\s]+"_s);
        const QRegularExpressionMatch match = web.match(message.text);
        if (!match.hasMatch())
            return std::nullopt;
        address = match.captured(0);
    }
    static const QRegularExpression cameraLabel(u"📷\\s*Image:\\s*"_s);
    static const QRegularExpression pictureLabel(u"🖼️\\s*Image:\\s*"_s);
    // A label can stand in front of the address: "📷 Image: /uploads/a.png" becomes
    // "/uploads/a.png". The result may be empty after this, so callers test for that as well as
    // for no value.
    address.remove(cameraLabel);
    address.remove(pictureLabel);
    return address;
}

// Leaves exactly one slash at the seam: "base//" and "//a.png" give "base/a.png". An empty `path`
// gives the base with a slash, not an empty text.
QString joinedOnce(const QString &base, const QString &path)
{
    QString left = base;
    while (left.endsWith(u'/'))
        left.chop(1);
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == u'/')
        ++start;
    return left + u'/' + path.mid(start);
}

QString legacyImageAddress(const QString &address)
{
    const QString base = baseUrl();
    if (address.startsWith(base))
        return address;
    if (holdsAnyOf(address, ApiConfig::legacyImageHosts())) {
        // Cuts at the first upload folder and keeps all that follows: a path
        // "/old/uploads/x/a.png" becomes "/uploads/x/a.png" on the base.
        const qsizetype uploads = address.indexOf("/uploads/"_L1);
        if (uploads >= 0)
            return joinedOnce(base, address.mid(uploads));
        const QUrl url(address);
        if (url.isValid() && !url.path().isEmpty())
            return joinedOnce(base, url.path());
        // No path to keep: an absolute address stays as it is, a relative one (a legacy host
        // merely named in it) is a server path like any other.
    }
    if (!address.startsWith("http"_L1))
        return joinedOnce(base, address);
    return address;
}

QString legacyPdfAddress(const QString &address)
{
    const QString base = baseUrl();
    if (address.startsWith(base))
        return address;
    if (holdsAnyOf(address, ApiConfig::legacyPdfHosts())) {
        const qsizetype uploads = address.lastIndexOf("/uploads/"_L1);
        // Unlike for pictures, the last upload folder counts; 9 is the length of "/uploads/".
        // "/uploads/x/uploads/a.pdf" therefore becomes "/uploads/a.pdf".
        if (uploads >= 0)
            return joinedOnce(base, u"/uploads/"_s + address.mid(uploads + 9));
        // No upload folder named: the document is looked for at its own path on the backend
        // (putting the whole old address after "/uploads/" names nothing that exists).
        const QUrl url(address);
        return joinedOnce(base, u"/uploads/"_s + (url.isValid() ? url.path() : address));
    }
    if (!address.startsWith("http"_L1))
        return joinedOnce(base, address);
    return address;
}

QString _normalizeLegacyChatFileUrl(const QString &address)
{
    QString normalized = address;
    if (address.startsWith("/uploads/"_L1) && !address.startsWith(chatAttachmentsPath)
        && !address.startsWith("/uploads/chat-images/"_L1) && !address.startsWith("/uploads/files/"_L1)) {
        // Only a bare file name moves: "/uploads/a.png" becomes "/uploads/chat-attachments/a.png",
        // while "/uploads/x/a.png" names a folder of its own and stays.
        const QString rest = address.mid(9);
        if (!rest.isEmpty() && !rest.contains(u'/'))
            normalized = chatAttachmentsPath + rest;
    }
    QUrl url(normalized);
    if (!url.isValid())
        return normalized;
    QString path = url.path();
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    const QStringList segments = path.split(u'/');
    // Does the same for a full address, or one without its leading slash. Two segments mean a file
    // directly under "uploads"; a known folder name in second place is a folder, not a file, and
    // is kept. Setting only the path preserves host and query.
    if (segments.size() == 2 && segments.at(0) == "uploads"_L1 && !segments.at(1).isEmpty()
        && !isKnownUploadFolder(segments.at(1))) {
        url.setPath(chatAttachmentsPath + segments.at(1));
        return url.toString();
    }
    return normalized;
}

QStringList _chatImageUrlCandidates(const QString &address)
{
    const QString normalized = _normalizeLegacyChatFileUrl(address);
    const QUrl url(normalized);
    QString fileName;
    if (url.isValid()) {
        if (url.path().contains(chatAttachmentsPath))
            fileName = url.path().section(u'/', -1);
    } else if (normalized.contains(chatAttachmentsPath)) {
        fileName = normalized.section(u'/', -1);
    }
    QStringList candidates;
    if (!fileName.isEmpty()) {
        // Candidates are tried in list order, so both storage buckets come before the backend's
        // own addresses.
        candidates << bucketAddress(ApiConfig::uploadsBucket()) + u"/chat-attachments/"_s + fileName
                   << bucketAddress(ApiConfig::businessUploadsBucket()) + u"/chat-attachments/"_s + fileName;
    }
    if (url.isValid()) {
        // The longer folder has to be tested first, because it contains the shorter one: otherwise
        // "/backend/uploads/a.png" would turn into "/backend/backend/uploads/a.png".
        if (url.path().contains("/backend/uploads/"_L1))
            candidates << withPathPart(url, u"/backend/uploads/"_s, u"/uploads/"_s);
        else if (url.path().contains("/uploads/"_L1))
            candidates << withPathPart(url, u"/uploads/"_s, u"/backend/uploads/"_s);
    }
    candidates << ApiConfig::getImageUrlCandidates(normalized);
    QStringList unique;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString trimmed = candidate.trimmed();
        // Duplicates are dropped at their later place, so the order of preference holds and no
        // address is requested twice.
        if (!trimmed.isEmpty() && !unique.contains(trimmed))
            unique << trimmed;
    }
    return unique;
}

QStringList imageCandidates(const MessageRecord &message)
{
    const std::optional<QString> address = attachmentAddress(message);
    if (!address || address->isEmpty())
        return {};
    const QString rewritten = legacyImageAddress(*address);
    const QStringList candidates = _chatImageUrlCandidates(rewritten);
    // With no candidates left, the rewritten address itself is the single one to try.
    return candidates.isEmpty() ? QStringList{_normalizeLegacyChatFileUrl(rewritten)} : candidates;
}

QString pdfAddress(const MessageRecord &message)
{
    std::optional<QString> address = attachmentAddress(message);
    if (!address)
        return {};
    static const QRegularExpression pdfLabel(u"📄\\s*PDF:\\s*"_s);
    address->remove(pdfLabel);
    // An empty address must stop here, since joining it to the base would yield the bare base
    // address as if it were a document.
    return address->isEmpty() ? QString() : legacyPdfAddress(*address);
}

QString pdfTitle(const MessageRecord &message)
{
    return message.fileName.isEmpty() ? u"Document.pdf"_s : message.fileName;
}

QString bubbleTime(const MessageRecord &message)
{
    QDateTime written;
    if (message.timestamp.isString()) {
        const QString text = message.timestamp.toString().trimmed();
        // Text is tried with milliseconds first, then as plain ISO. A time without a zone is taken
        // as local, while 10:00 marked "Z" shows as 12:00 at UTC+2.
        written = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!written.isValid())
            written = QDateTime::fromString(text, Qt::ISODate);
    } else if (message.timestamp.isDouble()) {
        const double milliseconds = message.timestamp.toDouble();
        // The bound is checked before the cast, because converting a double outside the range of
        // `qint64` is undefined. A number refused here, or a value of another type, ends as an
        // empty time.
        if (std::isfinite(milliseconds) && std::abs(milliseconds) < 8.64e15)
            written = QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
    }
    if (!written.isValid())
        return {};
    return written.toLocalTime().toString(u"HH:mm"_s);
}

std::optional<QString> orderTag(const MessageRecord &message)
{
    const std::optional<QString> id = message.orderIdText();
    // An id of "0" counts as no order, like a missing or empty one.
    if (!id || id->isEmpty() || *id == "0"_L1)
        return std::nullopt;
    return id;
}

} // namespace ChatMediaRules
