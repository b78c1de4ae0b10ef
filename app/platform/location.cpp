/*
 * Supplies positions from a recorded NMEA track, or picks another source when there is none. Text
 * is split into lines, each line is checked and parsed into at most one fix, and the resulting
 * list is replayed in a loop. The factory at the end tries the replay first, then the positioning
 * module, and falls back to a source that only answers with an error.
 */
#include "platform/location.h"

#include "core/console.h"
#include "platform/platform_modules.h"

#include <QFile>

#include <cmath>

// --- NMEA --------------------------------------------------------------------------------------

namespace {

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude) with its hemisphere, in signed degrees.
std::optional<double> nmeaDegrees(QStringView value, QStringView hemisphere, int degreeDigits, double limit)
{
    // The point's place fixes where degrees end and minutes begin: "4807.038" with two degree
    // digits is 48 degrees and 7.038 minutes, so 48 + 7.038 / 60 = 48.1173. A value without a
    // point is taken as whole minutes.
    const qsizetype point = value.indexOf(u'.');
    if (value.size() < degreeDigits + 2 || (point >= 0 && point != degreeDigits + 2))
        return std::nullopt;
    // Checking each character first keeps out signs, exponents and a second point, some of which
    // the number conversions below would accept.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i != point && !value[i].isDigit())
            return std::nullopt;
    }
    bool ok = false;
    const int degrees = value.left(degreeDigits).toInt(&ok);
    const double minutes = value.mid(degreeDigits).toDouble(&ok);
    if (!ok || minutes >= 60)
        return std::nullopt;
    const double result = degrees + minutes / 60.0;
    // The limit is compared before the sign is applied, so one check serves both hemispheres;
    // exactly 90 or 180 still passes.
    if (result > limit)
        return std::nullopt;
    if (hemisphere == u"S" || hemisphere == u"W")
        return -result;
    if (hemisphere == u"N" || hemisphere == u"E")
        return result;
    // An empty or unknown hemisphere makes the whole value invalid, as its sign cannot be told.
    return std::nullopt;
}

bool checksumHolds(QStringView sentence, qsizetype star)
{
    if (star < 0)
        return true;   // a sentence without a checksum is taken as it is
    if (sentence.size() - star - 1 != 2)
        return false;
    bool ok = false;
    const int expected = sentence.mid(star + 1, 2).toInt(&ok, 16);
    if (!ok)
        return false;
    // The sum is the XOR of the characters strictly between '$' and '*'; neither mark is part of
    // it.
    int sum = 0;
    for (QChar c : sentence.mid(1, star - 1))
        sum ^= c.unicode() & 0xff;
    return sum == expected;
}

} // namespace

std::optional<PositionFix> parseNmeaSentence(QStringView sentence)
{
    // Trimming also removes the carriage return that splitting on '\n' leaves, which would
    // otherwise break the two-digit checksum test.
    sentence = sentence.trimmed();
    if (sentence.size() < 7 || sentence.front() != u'$')
        return std::nullopt;
    const qsizetype star = sentence.indexOf(u'*');
    if (!checksumHolds(sentence, star))
        return std::nullopt;
    const QList<QStringView> fields = sentence.mid(1, star < 0 ? -1 : star - 1).split(u',');
    // The first two letters name the talker and are dropped, so "GPGGA" and "GNGGA" both become
    // "GGA".
    const QStringView type = fields.first().size() == 5 ? fields.first().mid(2) : QStringView();
    qsizetype latitudeField = -1;
    // GGA has its fix quality in field 6, where 0 means no fix, and RMC its status in field 2. The
    // position takes four fields from latitudeField on, so RMC reads up to field 6; the minimum of
    // seven fields covers both.
    if (type == u"GGA" && fields.size() >= 7 && fields[6] != u"0" && !fields[6].isEmpty())
        latitudeField = 2;
    else if (type == u"RMC" && fields.size() >= 7 && fields[2] == u"A")
        latitudeField = 3;
    if (latitudeField < 0)
        return std::nullopt;
    const auto latitude = nmeaDegrees(fields[latitudeField], fields[latitudeField + 1], 2, 90);
    const auto longitude = nmeaDegrees(fields[latitudeField + 2], fields[latitudeField + 3], 3, 180);
    if (!latitude || !longitude)
        return std::nullopt;
    PositionFix fix;
    fix.latitude = *latitude;
    fix.longitude = *longitude;
    return fix;
}

QList<PositionFix> parseNmeaTrack(const QByteArray &text)
{
    QList<PositionFix> track;
    // Lines without a position are skipped silently. A recording with both GGA and RMC for one
    // moment adds two entries, and each takes one request to replay.
    for (const QByteArray &line : text.split('\n')) {
        if (auto fix = parseNmeaSentence(QString::fromLatin1(line)))
            track.append(*fix);
    }
    return track;
}

QCoro::Task<LocationPermission> NmeaReplayLocation::checkPermission()
{
    co_return LocationPermission::WhileInUse;
}

QCoro::Task<LocationPermission> NmeaReplayLocation::requestPermission()
{
    co_return LocationPermission::WhileInUse;
}

QCoro::Task<bool> NmeaReplayLocation::isLocationServiceEnabled()
{
    co_return true;
}

QCoro::Task<PositionResult> NmeaReplayLocation::currentPosition(std::chrono::milliseconds, PositionAccuracy)
{
    // This check also protects the modulo below from a track size of zero.
    if (m_track.isEmpty())
        co_return PositionResult{std::nullopt, QStringLiteral("The replayed track holds no position")};
    const PositionFix fix = m_track[m_next];
    // The index wraps at the end: three fixes are handed out as 0, 1, 2, 0. The time limit and
    // accuracy play no part.
    m_next = (m_next + 1) % m_track.size();
    co_return PositionResult{fix, {}};
}

// --- without a position source ------------------------------------------------------------

namespace {

// What the system's layer answers where there is no position source at all: the case of a
// machine without the positioning module.
class UnavailableLocation final : public Location {
public:
    // Permission counts as given while the service counts as off, so the failure shows as a
    // missing service and not as a refusal by the user.
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission::WhileInUse; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::WhileInUse; }
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return false; }
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds, PositionAccuracy) override
    {
        co_return PositionResult{std::nullopt, QStringLiteral("Location services are not available")};
    }
};

} // namespace

std::unique_ptr<Location> makeDefaultLocation()
{
    const QString replay = qEnvironmentVariable("PENVIRA_NMEA_REPLAY");
    if (!replay.isEmpty()) {
        QFile file(replay);
        // A track is a few kilobytes; anything far larger is not one.
        if (file.open(QIODevice::ReadOnly) && file.size() < (4 << 20)) {
            QList<PositionFix> track = parseNmeaTrack(file.readAll());
            if (!track.isEmpty())
                return std::make_unique<NmeaReplayLocation>(std::move(track));
        }
        // An unreadable, oversized or positionless track only logs this warning; the choice then
        // goes on to the real source.
        consoleLine(QStringLiteral("[WARNING] No positions in the replay track ") + replay);
    }
    if (PositioningModule *positioning = PlatformModules::positioning())
        return positioning->createSystemLocation();
    return std::make_unique<UnavailableLocation>();
}
