// The vehicle wizard's pictures: the plate photos and the two documents, and their uploads.
#include "modules/rovento/vehicles/add_vehicle_state.h"

#include "modules/rovento/vehicles/vehicle_picture_uploads.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<std::optional<QString>> AddVehicleModalState::_uploadDocumentToServer(QByteArray picture,
                                                                                  QString documentType)
{
    return VehiclePictureUploads::uploadBytes(std::move(picture), std::move(documentType),
                                              m_userData.value_or(QJsonObject()));
}

QCoro::Task<bool> AddVehicleModalState::_ensureUploads()
{
    QPointer<AddVehicleModalState> self(this);
    // Each picture picked here that has no URL yet goes up once more, in the submit's order.
    for (const auto &[picture, type] : {std::pair{&_frontLicensePlatePhoto, u"license_plate_front"_s},
                                        std::pair{&_rearLicensePlatePhoto, u"license_plate_rear"_s}}) {
        if (picture->picked.isEmpty() || picture->hasUrl())
            continue;
        const std::optional<QString> url = co_await _uploadDocumentToServer(picture->picked, type);
        if (!self)
            co_return false;
        if (url)
            picture->url = url;
    }
    for (const auto &[picked, url, type] :
         {std::tuple{&_vehicleRegistrationImage, &_vehicleRegistrationImageUrl, u"vehicle_registration"_s},
          std::tuple{&_insuranceProofImage, &_insuranceProofImageUrl, u"insurance_proof"_s}}) {
        if (picked->isEmpty() || (*url && !(*url)->isEmpty()))
            continue;
        const std::optional<QString> answer = co_await _uploadDocumentToServer(*picked, type);
        if (!self)
            co_return false;
        if (answer)
            *url = answer;
    }
    co_return _frontLicensePlatePhoto.hasUrl() && _rearLicensePlatePhoto.hasUrl()
        && _vehicleRegistrationImageUrl && !_vehicleRegistrationImageUrl->isEmpty() && _insuranceProofImageUrl
        && !_insuranceProofImageUrl->isEmpty();
}
