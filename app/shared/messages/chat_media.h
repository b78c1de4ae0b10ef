// Pictures and documents that chat messages and chat partners' profiles point at.
//
// An address from a message (or a profile) is fetched or opened only when it is http or
// https on the backend's origin or on one of the deployment's storage origins (avatars may
// also come from the account-picture host); a `file:` address, any other scheme or host is
// passed over. Downloaded bytes are used only when they decode as an image, or begin with
// "%PDF-" for a document.
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace ChatMedia {

enum class Use { Attachment, Avatar };

// Whether `url` may be fetched or opened for `use` (see above).
bool isAllowed(const QUrl &url, Use use = Use::Attachment);
// The entries of `candidates` that are allowed, in order.
QStringList allowedOnly(const QStringList &candidates, Use use = Use::Attachment);

// Bytes that decode as an image; a null image for anything else (or a picture beyond 64
// megapixels).
QImage decodeImage(const QByteArray &bytes);

// The first of `candidates` that is allowed, answers 200 and decodes; a null image when none.
QCoro::Task<QImage> fetchImage(QStringList candidates, Use use = Use::Attachment);
// The document at `url` when it is allowed, answers 200 and is a PDF; nothing otherwise.
QCoro::Task<std::optional<QByteArray>> fetchPdf(QUrl url);

// Downloads the document, saves it in the temporary folder and opens it in the desktop's
// viewer. False when any step fails (the address not allowed included).
QCoro::Task<bool> openPdf(QUrl url, QString suggestedName);

} // namespace ChatMedia

// The pictures of one screen, each fetched once: a picture asked for again while its fetch
// runs joins that fetch, and one that failed is not fetched again. Holds at most `capacity`
// pictures (the least recently asked for goes first).
class RemoteImageCache final : public QObject {
    Q_OBJECT

public:
    explicit RemoteImageCache(ChatMedia::Use use, QObject *parent = nullptr, int capacity = 96);

    enum class Status { Unknown, Loading, Ready, Failed };
    // The picture for `key` (the first candidate, usually), starting its fetch from
    // `candidates` when it is not known yet.
    QImage request(const QString &key, const QStringList &candidates);
    Status status(const QString &key) const;
    QImage image(const QString &key) const { return m_images.value(key); }
    int fetchesStarted() const { return m_started; }

signals:
    // The fetch for `key` ended; `status(key)` tells how.
    void finished(const QString &key);

private:
    QCoro::Task<void> fetch(QString key, QStringList candidates);
    void remember(const QString &key);

    ChatMedia::Use m_use;
    int m_capacity;
    QHash<QString, QImage> m_images;
    QStringList m_recent;            // most recent last
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    int m_started = 0;
};
