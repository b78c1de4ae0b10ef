// Where the picture or document of a driver chat message is fetched from, and the small texts
// its bubble shows. Messages written before the move to the current backend still name old
// hosts and flat upload paths; these rules move them onto the backend and the storage buckets
// before anything is fetched. Pure: no request, no widget.
#pragma once

#include "shared/messages/message_record.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ChatMediaRules {

// The address a message's attachment names: `file_url` when not blank, else the first web
// address in its text; then the "📷 Image:" and "🖼️ Image:" labels some senders put before it
// are taken out. Nothing when there is none.
std::optional<QString> attachmentAddress(const MessageRecord &message);

// `base` and `path` joined with exactly one "/" between them.
QString joinedOnce(const QString &base, const QString &path);

// An image address of an old host moved onto the backend (its "/uploads/..." part, else its
// path); a server path put under the backend; anything else unchanged.
QString legacyImageAddress(const QString &address);
// The same for a document: an old host's address becomes the backend's "/uploads/" + what
// follows its last "/uploads/" (its path when it has none).
QString legacyPdfAddress(const QString &address);

// A flat upload ("/uploads/a.jpg", ".../uploads/a.jpg") moved under "/uploads/chat-attachments/".
QString _normalizeLegacyChatFileUrl(const QString &address);
// The addresses to try for one chat picture, best first, without repetitions: the two buckets'
// copies of a chat attachment, the same path with or without "/backend", then the backend's
// own candidates (ApiConfig::getImageUrlCandidates).
QStringList _chatImageUrlCandidates(const QString &address);

// The candidates of an image message (empty without an address).
QStringList imageCandidates(const MessageRecord &message);
// The address a document message opens (empty without one).
QString pdfAddress(const MessageRecord &message);
// The document's title: `file_name`, else "Document.pdf".
QString pdfTitle(const MessageRecord &message);

// "HH:mm" of when the message was written, in local time; empty when it has no readable time.
QString bubbleTime(const MessageRecord &message);

// The order a message refers to ("1042"); nothing when absent or 0.
std::optional<QString> orderTag(const MessageRecord &message);

} // namespace ChatMediaRules
