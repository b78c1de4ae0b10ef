// The vehicle wizard's pictures: the plate photos and the two papers, and their uploads.
#include "modules/rovento/vehicles/add_vehicle_state.h"

#include "modules/rovento/vehicles/vehicle_picture_uploads.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// Maps each picture kind to the member slot that holds it and returns a reference, so a change
// made through the result lands in the wizard's own state. The rear plate leaves the switch by
// break, which gives the function a return on every path.
VehiclePictureSlot &AddVehicleModalState::pictureSlot(VehiclePictureKind kind)
{
    switch (kind) {
    case VehiclePictureKind::registration:
        return _vehicleRegistrationImage;
    case VehiclePictureKind::insurance:
        return _insuranceProofImage;
    case VehiclePictureKind::plateFront:
        return _frontLicensePlatePhoto;
    case VehiclePictureKind::plateRear:
        break;
    }
    return _rearLicensePlatePhoto;
}

const VehiclePictureSlot &AddVehicleModalState::pictureSlot(VehiclePictureKind kind) const
{
    // The const_cast is sound because the other overload only picks a member and writes nothing;
    // the result is const again for the caller.
    return const_cast<AddVehicleModalState *>(this)->pictureSlot(kind);
}

QCoro::Task<std::optional<QString>> AddVehicleModalState::_uploadDocumentToServer(QByteArray file,
                                                                                  QString documentType)
{
    return VehiclePictureUploads::uploadBytes(std::move(file), std::move(documentType),
                                              m_userData.value_or(QJsonObject()));
}

QCoro::Task<bool> AddVehicleModalState::_ensureUploads()
{
    // The wizard may be destroyed during the wait below, so `self` has to be tested before any
    // member is touched or signal emitted.
    QPointer<AddVehicleModalState> self(this);
    // Named before the call: a braced list in a coroutine's argument list does not compile here.
    QList<VehiclePictureSlot *> pictures;
    pictures << &_vehicleRegistrationImage << &_insuranceProofImage << &_frontLicensePlatePhoto
             << &_rearLicensePlatePhoto;
    const QJsonObject userData = m_userData.value_or(QJsonObject());
    const VehiclePictureUploads::UploadCheck check =
        co_await VehiclePictureUploads::ensureUploads(this, pictures, userData);
    if (!self || check.ownerGone)
        co_return false;
    emit changed();
    // One missing required picture is enough to make the submit stop.
    co_return !check.missingDocument.has_value();
}
