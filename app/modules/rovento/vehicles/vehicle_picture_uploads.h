// The vehicle wizard's four pictures (the registration and insurance papers, the front and rear
// plate photos) and their uploads through the one document client.
//
// A slot knows whether its picture was picked in this wizard: only such a file is read and
// uploaded, and a stored value (from the vehicle being edited) is always a URL, never a path;
// no path ever leaves the machine. Each pick starts a new turn: only the latest pick's upload
// sets the slot's URL, so a slow upload of an earlier picture cannot put its URL under the
// picture on screen. A pick clears the URL of the picture it replaces, and a failed upload
// leaves the slot without one (the tile shows it as not uploaded); the submit uploads again
// what still lacks a URL and stops on its step while a required picture has none.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class VehiclePictureSlot {
public:
    VehiclePictureSlot() = default;
    VehiclePictureSlot(QString documentType, bool required)
        : m_documentType(std::move(documentType)), m_required(required) {}

    // A file the driver picked now; the turn its upload answers under.
    int pick(const QString &path);
    // The stored picture of the vehicle being edited (a local path there counts as none).
    void setStored(const QString &url);
    // The upload of `turn` answered `url` (none: it failed). False when a later pick has taken
    // over (nothing changed then).
    bool applyUpload(int turn, const std::optional<QString> &url);

    const QString &documentType() const { return m_documentType; }
    bool required() const { return m_required; }
    int turn() const { return m_turn; }
    // The file picked in this wizard; empty when none was.
    const QString &pickedPath() const { return m_pickedPath; }
    bool pickedHere() const { return !m_pickedPath.isEmpty(); }
    const QString &url() const { return m_url; }
    bool uploading() const { return m_uploading; }
    // The latest pick's upload failed.
    bool uploadFailed() const { return m_failed; }
    // A picture shows in the tile: picked here or stored.
    bool captured() const { return pickedHere() || !m_url.isEmpty(); }
    // Picked here and not uploaded yet.
    bool needsUpload() const { return pickedHere() && m_url.isEmpty(); }

private:
    QString m_documentType;
    bool m_required = false;
    QString m_pickedPath;
    QString m_url;
    int m_turn = 0;
    bool m_uploading = false;
    bool m_failed = false;
};

namespace VehiclePictureUploads {

// Who the upload is filed under: the wizard's user data's `username`, else `userId`, else the
// text of `unknown`.
QString uploaderName(const QJsonObject &userData);

// A picture's bytes (picked in this wizard) through the document client as the vehicle
// wizard's caller; the stored URL, or none for any failure. Never throws.
QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString documentType, QJsonObject userData);

// The file at `path` (picked in this wizard) through the document
// client as the vehicle wizard's caller; the stored URL, or none for any failure (an unreadable
// file, no picture or PDF, a transport error, a refused or malformed answer). Never throws.
QCoro::Task<std::optional<QString>> uploadDocument(QString path, QString documentType, QJsonObject userData);

// Uploads the latest pick of `slot` and applies the answer, unless `owner` (the wizard's state,
// which holds the slot) has gone meanwhile; true when the slot then has a URL.
QCoro::Task<bool> uploadSlot(QPointer<QObject> owner, VehiclePictureSlot *slot, QJsonObject userData);

struct UploadCheck {
    bool ownerGone = false;                    // the wizard went while an upload ran
    std::optional<QString> missingDocument;    // the first required slot without a URL
};
// The submit's check (`_ensureUploads`): uploads every picture of `owner` that still needs it, in
// order, then names the first required slot that has no URL.
QCoro::Task<UploadCheck> ensureUploads(QPointer<QObject> owner, QList<VehiclePictureSlot *> pictures,
                                       QJsonObject userData);

} // namespace VehiclePictureUploads
