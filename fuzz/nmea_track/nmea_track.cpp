// The replayed position track (NMEA sentences from a file): every fix read lies on the globe.
#include "fuzz_support.h"

#include "platform/location.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const PositionFix &fix : parseNmeaTrack(text)) {
        FUZZ_CHECK(std::isfinite(fix.latitude) && std::fabs(fix.latitude) <= 90);
        FUZZ_CHECK(std::isfinite(fix.longitude) && std::fabs(fix.longitude) <= 180);
        FUZZ_CHECK(fix.accuracy == -1 || (std::isfinite(fix.accuracy) && fix.accuracy >= 0));
    }
    return 0;
}
