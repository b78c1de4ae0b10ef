// The vehicle wizard's pictures: the plate photos and the two documents, and their uploads.
#include "modules/rovento/vehicles/add_vehicle_state.h"

QCoro::Task<bool> AddVehicleModalState::_ensureUploads()
{
    co_return _frontLicensePlatePhoto.hasUrl() && _rearLicensePlatePhoto.hasUrl()
        && _vehicleRegistrationImageUrl && !_vehicleRegistrationImageUrl->isEmpty() && _insuranceProofImageUrl
        && !_insuranceProofImageUrl->isEmpty();
}
