// The vehicle wizard's four pictures (the registration and insurance papers, the front and rear
// plate photos) and their uploads through the one document client.
//
// A slot knows whether its file was picked in this wizard: only such a file is read and
// uploaded, and a stored value (from the vehicle being edited) is always a URL, never a path;
// no path ever leaves the machine. The papers come from the file picker and may be pictures or
// PDFs (judged by their content, not their name); the plate photos come from the image picker.
// A file is read once, when it is picked: one past the store's size limit or of any other
// content is refused there with a message and never sent.
//
// Each pick starts a new turn: only the latest pick's upload sets the slot's URL, so a slow
// upload of an earlier file cannot put its URL under the file on screen. A pick clears the URL
// of the file it replaces, and a failed upload leaves the slot without one (the tile shows it
// as not uploaded); the submit uploads again what still lacks a URL and stops on its step
// while a required picture has none.
#pragma once

#include "platform/file_picker.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// The four pictures, in the order the submit uploads them.
enum class VehiclePictureKind { registration, insurance, plateFront, plateRear };

QString vehiclePictureDocumentType(VehiclePictureKind kind);

enum class VehicleFileKind { picture, pdf };

// A file picked in this wizard, read at the pick.
struct VehiclePickedFile {
    QByteArray bytes;
    VehicleFileKind kind = VehicleFileKind::picture;
    QString name;   // the file's own name, shown on a PDF's tile; never sent

    bool isPdf() const { return kind == VehicleFileKind::pdf; }
};

namespace VehicleFiles {

// The document store takes files up to this size; a file of exactly this size is taken.
inline constexpr qint64 maxBytes = 10LL * 1024 * 1024;
// What the paper picker offers.
QStringList paperExtensions();

// A file's kind by its first bytes: JPEG or PNG a picture, "%PDF-" a PDF; nothing otherwise.
std::optional<VehicleFileKind> sniff(QByteArrayView head);

enum class Refusal { none, unreadable, tooLarge, unsupported };
struct Read {
    std::optional<VehiclePickedFile> file;
    Refusal refusal = Refusal::none;
    VehicleFileKind kind = VehicleFileKind::picture;   // what the opening bytes said
};
// The picked paper, read once: its kind by its opening bytes, then its size (checked before
// the rest is read). A file that grows past the limit while it is read is refused too.
Read readPicked(const PickedFile &picked);

// Whether a stored value names a file on some device rather than a stored picture: a file URL,
// or an absolute path outside the backend's store ("/uploads/...").
bool isLocalPath(const QString &value);
// Whether a stored paper's address names a PDF (its path ends in ".pdf", any case).
bool storedIsPdf(const QString &url);
// The last segment of a stored address's path, as a PDF tile names it.
QString storedName(const QString &url);

} // namespace VehicleFiles

class VehiclePictureSlot {
public:
    VehiclePictureSlot() = default;
    VehiclePictureSlot(QString documentType, bool required)
        : m_documentType(std::move(documentType)), m_required(required) {}

    // A file the driver picked now; the turn its upload answers under.
    int pick(VehiclePickedFile file);
    // The stored picture of the vehicle being edited (a local path there counts as none).
    void setStored(const QString &url);
    // The upload of `turn` answered `url` (none: it failed). False when a later pick has taken
    // over (nothing changed then).
    bool applyUpload(int turn, const std::optional<QString> &url);

    const QString &documentType() const { return m_documentType; }
    bool required() const { return m_required; }
    int turn() const { return m_turn; }
    // The file picked in this wizard; its bytes are empty when none was.
    const VehiclePickedFile &picked() const { return m_picked; }
    bool pickedHere() const { return !m_picked.bytes.isEmpty(); }
    const QString &url() const { return m_url; }
    bool uploading() const { return m_uploading; }
    // The latest pick's upload failed and the slot has no URL.
    bool uploadFailed() const { return m_failed; }
    // A picture shows in the tile: picked here or stored.
    bool captured() const { return pickedHere() || !m_url.isEmpty(); }
    // Picked here and not uploaded yet.
    bool needsUpload() const { return pickedHere() && m_url.isEmpty(); }
    // What the tile shows is a PDF (the picked file's content, else the stored address).
    bool showsPdf() const { return pickedHere() ? m_picked.isPdf() : VehicleFiles::storedIsPdf(m_url); }

private:
    QString m_documentType;
    bool m_required = false;
    VehiclePickedFile m_picked;
    QString m_url;
    int m_turn = 0;
    bool m_uploading = false;
    bool m_failed = false;
};

namespace VehiclePictureUploads {

// Who the upload is filed under: the wizard's user data's `username`, else `userId`, else the
// text of `unknown`.
QString uploaderName(const QJsonObject &userData);

// A file's bytes (picked in this wizard) through the document client as the vehicle wizard's
// caller, sent with their real type; the stored URL, or none for any failure. Never throws.
QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString documentType, QJsonObject userData);

// Uploads the latest pick of `slot` and applies the answer, unless `owner` (the wizard's state,
// which holds the slot) has gone meanwhile; true when the slot then has a URL.
QCoro::Task<bool> uploadSlot(QPointer<QObject> owner, VehiclePictureSlot *slot, QJsonObject userData);

struct UploadCheck {
    bool ownerGone = false;                    // the wizard went while an upload ran
    std::optional<QString> missingDocument;    // the first required slot without a URL
};
// The submit's check: uploads every picture of `owner` that still needs it, in order, then
// names the first required slot that has no URL.
QCoro::Task<UploadCheck> ensureUploads(QPointer<QObject> owner, QList<VehiclePictureSlot *> pictures,
                                       QJsonObject userData);

} // namespace VehiclePictureUploads
