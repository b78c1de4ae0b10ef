#include "modules/rovento/vehicles/vehicle_picture_uploads.h"

#include "core/console.h"
#include "core/json/json_fields.h"
#include "shared/services/app_localizations.h"
#include "shared/services/backend_api.h"
#include "shared/services/document_upload.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// The papers are photos or scans of a few pages: anything bigger is no vehicle paper.
constexpr qint64 vehiclePictureMaxBytes = 25 * 1024 * 1024;

std::optional<QByteArray> readPickedFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > vehiclePictureMaxBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

int VehiclePictureSlot::pick(const QString &path)
{
    m_pickedPath = path;
    // The URL belonged to the picture this one replaces.
    m_url.clear();
    m_failed = false;
    m_uploading = true;
    return ++m_turn;
}

void VehiclePictureSlot::setStored(const QString &url)
{
    m_pickedPath.clear();
    m_url = url.trimmed();
    // A path stored by an older build names a file of some other machine: no URL.
    if (m_url.startsWith(u'/') || m_url.startsWith(u"file:"_s, Qt::CaseInsensitive))
        m_url.clear();
    m_failed = false;
    m_uploading = false;
    ++m_turn;
}

bool VehiclePictureSlot::applyUpload(int turn, const std::optional<QString> &url)
{
    if (turn != m_turn)
        return false;
    m_uploading = false;
    m_failed = !url || url->isEmpty();
    if (!m_failed)
        m_url = *url;
    return true;
}

namespace VehiclePictureUploads {

QString uploaderName(const QJsonObject &userData)
{
    for (const QStringView key : {u"username", u"userId"}) {
        if (const std::optional<QString> text = Json::text(userData, {key}); text && !text->trimmed().isEmpty())
            return *text;
    }
    return localizedText(u"unknown", u"Unknown"_s);
}

QCoro::Task<std::optional<QString>> uploadDocument(QString path, QString documentType, QJsonObject userData)
{
    const std::optional<QByteArray> bytes = readPickedFile(path);
    if (!bytes) {
        consoleLine(u"📄 Vehicle document ("_s + documentType + u"): the picked file could not be read"_s);
        co_return std::nullopt;
    }
    co_return co_await uploadBytes(*bytes, std::move(documentType), std::move(userData));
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
    const int turn = slot->turn();
    const QString path = slot->pickedPath();
    if (path.isEmpty())
        co_return !slot->url().isEmpty();
    const std::optional<QString> url = co_await uploadDocument(path, slot->documentType(), std::move(userData));
    if (!owner)
        co_return false;
    slot->applyUpload(turn, url);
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
    for (VehiclePictureSlot *slot : std::as_const(pictures)) {
        if (slot->required() && slot->url().isEmpty())
            co_return UploadCheck{false, slot->documentType()};
    }
    co_return UploadCheck{};
}

} // namespace VehiclePictureUploads
