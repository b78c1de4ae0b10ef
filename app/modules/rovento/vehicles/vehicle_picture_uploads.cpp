/*
 * Checks picked files, tracks the state of each picture slot and uploads what still lacks a URL. A
 * paper goes through readPicked, which returns its bytes or a refusal; pick then stores a file in
 * a slot and starts a new turn. uploadSlot sends the bytes and hands the answer back under the
 * turn it started with, so a slot that has moved on ignores it. ensureUploads runs this for each
 * slot in need, one after another, and only then looks for a required slot without a URL.
 */
#include "modules/rovento/vehicles/vehicle_picture_uploads.h"

#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/services/document_upload.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

QString vehiclePictureDocumentType(VehiclePictureKind kind)
{
    switch (kind) {
    case VehiclePictureKind::registration:
        return u"vehicle_registration"_s;
    case VehiclePictureKind::insurance:
        return u"insurance_proof"_s;
    case VehiclePictureKind::plateFront:
        return u"license_plate_front"_s;
    case VehiclePictureKind::plateRear:
        return u"license_plate_rear"_s;
    }
    return {};
}

namespace VehicleFiles {

QStringList paperExtensions()
{
    return {u"jpg"_s, u"jpeg"_s, u"png"_s, u"pdf"_s};
}

std::optional<VehicleFileKind> sniff(QByteArrayView head)
{
    // The longest signature here, PNG's, is eight bytes, which is why readPicked peeks at eight. A
    // shorter head simply fails to match.
    if (head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n"))
        return VehicleFileKind::picture;
    if (head.startsWith("%PDF-"))
        return VehicleFileKind::pdf;
    return std::nullopt;
}

Read readPicked(const PickedFile &picked)
{
    if (!picked.hasFile())
        return {std::nullopt, Refusal::unreadable};
    QFile file(picked.path);
    if (!QFileInfo(picked.path).isFile() || !file.open(QIODevice::ReadOnly))
        return {std::nullopt, Refusal::unreadable};
    // The opening bytes tell the kind before the size is judged, so a refusal can name it.
    const std::optional<VehicleFileKind> kind = sniff(file.peek(8));
    // Must come before the kind test: an empty file has no recognisable kind and would otherwise
    // be refused as unsupported instead of unreadable.
    if (file.size() == 0)
        return {std::nullopt, Refusal::unreadable};
    if (!kind)
        return {std::nullopt, Refusal::unsupported};
    // Either size is enough to refuse: the one the picker reported or the one the opened file has
    // now.
    if (picked.size > maxBytes || file.size() > maxBytes)
        return {std::nullopt, Refusal::tooLarge, *kind};
    // One byte more than the limit tells a file that grew since its size was read.
    QByteArray bytes = file.read(maxBytes + 1);
    // The earlier peek did not move the read position, so these bytes start at the beginning. The
    // limit is 10485760 bytes and up to 10485761 are asked for: getting 10485760 passes, getting
    // one more is too large.
    if (bytes.size() > maxBytes)
        return {std::nullopt, Refusal::tooLarge, *kind};
    // The content is judged again on the bytes that will be sent, since the file may have changed
    // after the peek. A read that returned nothing ends here as well.
    if (!sniff(bytes))
        return {std::nullopt, Refusal::unsupported};
    return {VehiclePickedFile{std::move(bytes), *kind, picked.name}, Refusal::none, *kind};
}

bool isLocalPath(const QString &value)
{
    if (value.startsWith(u"file:"_s, Qt::CaseInsensitive))
        return true;
    // "/uploads/a.jpg" is a stored picture, "/home/a.jpg" a local file. The value is not trimmed
    // here, so leading blanks must be removed first, as setStored does.
    return value.startsWith(u'/') && !value.startsWith(u"/uploads/"_s);
}

bool storedIsPdf(const QString &url)
{
    // Only the path is tested, so "/uploads/a.PDF?v=2" still counts as a PDF.
    return QUrl(url.trimmed()).path().endsWith(u".pdf"_s, Qt::CaseInsensitive);
}

QString storedName(const QString &url)
{
    const QString path = QUrl(url.trimmed()).path();
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace VehicleFiles

int VehiclePictureSlot::pick(VehiclePickedFile file)
{
    m_picked = std::move(file);
    // The URL belonged to the picture this one replaces.
    m_url.clear();
    m_failed = false;
    m_uploading = true;
    return ++m_turn;
}

void VehiclePictureSlot::setStored(const QString &url)
{
    m_picked = {};
    m_url = url.trimmed();
    // A path stored by an older build names a file of some other machine: no URL. The
    // backend's own store answers paths too ("/uploads/..."), and those are its pictures.
    if (VehicleFiles::isLocalPath(m_url))
        m_url.clear();
    m_failed = false;
    m_uploading = false;
    // A stored value starts a new turn too, so an upload still running for an earlier pick cannot
    // overwrite it.
    ++m_turn;
}

bool VehiclePictureSlot::applyUpload(int turn, const std::optional<QString> &url)
{
    // If two picks returned turns 1 and 2, an answer for turn 1 stops here and leaves the flags to
    // the upload of turn 2.
    if (turn != m_turn)
        return false;
    m_uploading = false;
    if (url && !url->isEmpty())
        m_url = *url;
    // A retry that fails after an earlier upload of the same pick succeeded keeps that URL.
    m_failed = m_url.isEmpty();
    return true;
}

namespace VehiclePictureUploads {

QString uploaderName(const QJsonObject &userData)
{
    // A blank value is passed over for the next key, but an accepted one is returned untrimmed.
    for (const QStringView key : {u"username", u"userId"}) {
        if (const std::optional<QString> text = Json::text(userData, {key}); text && !text->trimmed().isEmpty())
            return *text;
    }
    return localizedText(u"unknown", u"Unknown"_s);
}

QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString documentType, QJsonObject userData)
{
    if (bytes.isEmpty())
        co_return std::nullopt;
    DocumentUpload::Upload upload;
    upload.caller = DocumentUpload::Caller::vehicleWizard;
    upload.documentType = documentType;
    upload.username = uploaderName(userData);
    upload.picture = std::move(bytes);
    upload.token = co_await BackendApi::storedAuthToken();
    const DocumentUpload::Result result = co_await DocumentUpload::upload(std::move(upload));
    if (!result.ok())
        co_return std::nullopt;
    co_return result.url;
}

QCoro::Task<bool> uploadSlot(QPointer<QObject> owner, VehiclePictureSlot *slot, QJsonObject userData)
{
    // Read before the await: a pick made during the upload raises the slot's turn, and reading it
    // afterwards would credit this URL to the newer file.
    const int turn = slot->turn();
    if (!slot->pickedHere())
        co_return !slot->url().isEmpty();
    const std::optional<QString> url =
        co_await uploadBytes(slot->picked().bytes, slot->documentType(), std::move(userData));
    // `slot` is a raw pointer into the owner, so it must not be touched once the owner has gone.
    if (!owner)
        co_return false;
    slot->applyUpload(turn, url);
    // Answers for the slot as it stands now, which may already hold a later pick.
    co_return !slot->url().isEmpty();
}

QCoro::Task<UploadCheck> ensureUploads(QPointer<QObject> owner, QList<VehiclePictureSlot *> pictures, QJsonObject userData)
{
    for (VehiclePictureSlot *slot : std::as_const(pictures)) {
        if (!slot->needsUpload())
            continue;
        co_await uploadSlot(owner, slot, userData);
        if (!owner)
            co_return UploadCheck{true, std::nullopt};
    }
    // A separate pass, so one failed upload does not keep the later pictures from being tried. An
    // optional slot without a URL does not stop the submit.
    for (VehiclePictureSlot *slot : std::as_const(pictures)) {
        if (slot->required() && slot->url().isEmpty())
            co_return UploadCheck{false, slot->documentType()};
    }
    co_return UploadCheck{};
}

} // namespace VehiclePictureUploads
