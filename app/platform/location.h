// The device's position. The real layer asks QtPositioning (GeoClue2 on Linux) through the
// positioning module (loaded on first use: platform/platform_modules.h); with the
// environment variable PENVIRA_NMEA_REPLAY naming an NMEA file, it replays that track instead
// (the development run drives a short track through the city).
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <chrono>
#include <memory>
#include <optional>

enum class LocationPermission { Denied, DeniedForever, WhileInUse, Always, NotDetermined };

// How close a fix must be: `High` takes satellites where there are any; `Medium` is content
// with what the network gives (street level), sooner and at less cost.
enum class PositionAccuracy { Medium, High };

struct PositionFix {
    double latitude = 0;    // degrees
    double longitude = 0;
    double accuracy = -1;   // metres; -1 when unknown
};

struct PositionResult {
    std::optional<PositionFix> fix;
    QString error;          // why there is none
};

class Location {
public:
    virtual ~Location() = default;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Asks the user for the permission where the system has a way to ask; the permission after
    // asking.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Whether the device's location service is switched on (and there is one).
    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    // The current position at `accuracy`, or an error once `timeLimit` has passed. A refused
    // permission reads "User denied permissions ...", a service switched off meanwhile
    // "Location service disabled".
    virtual QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds timeLimit,
                                                        PositionAccuracy accuracy) = 0;
    // Opens the system settings' page of this application, where a permission refused for good
    // can be given again; false when there is no such page. Linux has none: a position source
    // reads while the application is in use and no grant is ever refused per application.
    virtual QCoro::Task<bool> openAppSettings() { co_return false; }
};

// Hands out the fixes of a recorded track one per request, from the start again at its end.
class NmeaReplayLocation final : public Location {
public:
    explicit NmeaReplayLocation(QList<PositionFix> track) : m_track(std::move(track)) {}
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds timeLimit, PositionAccuracy accuracy) override;

private:
    QList<PositionFix> m_track;
    qsizetype m_next = 0;
};

// The position of one NMEA 0183 sentence: GGA with a fix, or RMC marked valid (any talker);
// nothing for other sentences, a wrong checksum or a malformed field.
std::optional<PositionFix> parseNmeaSentence(QStringView sentence);
// The positions of every sentence of `text` that has one, in order.
QList<PositionFix> parseNmeaTrack(const QByteArray &text);

// The layer the application runs on: the replay when PENVIRA_NMEA_REPLAY names a readable
// track, else the system's (one without a position source when the module is missing).
std::unique_ptr<Location> makeDefaultLocation();
