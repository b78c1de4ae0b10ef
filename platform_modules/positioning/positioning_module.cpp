// The positioning module: QtPositioning's default source behind the App library's location
// seam.
#include "platform/location.h"
#include "platform/platform_modules.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>

namespace {

class SystemLocation final : public Location {
public:
    SystemLocation();
    ~SystemLocation() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<PositionResult> currentPosition(std::chrono::milliseconds timeLimit, PositionAccuracy accuracy) override;

private:
    struct Source;
    std::unique_ptr<Source> m_source;
};

// Gathers whichever of the source's two answers comes first for one request.
class PositionWaiter final : public QObject {
    Q_OBJECT

public:
    PositionResult result;
    void settle() { emit settled(); }

signals:
    void settled();
};

struct SystemLocation::Source {
    std::unique_ptr<QGeoPositionInfoSource> source{QGeoPositionInfoSource::createDefaultSource(nullptr)};
    // Street level (GeoClue2 without satellites) has a source of its own, made when first
    // asked for, so that its settings never change a precise request under way.
    std::unique_ptr<QGeoPositionInfoSource> streetLevel;

    QGeoPositionInfoSource *forAccuracy(PositionAccuracy accuracy)
    {
        if (accuracy == PositionAccuracy::High || source == nullptr)
            return source.get();
        if (!streetLevel) {
            streetLevel.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
            if (streetLevel)
                streetLevel->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
        }
        return streetLevel.get();
    }
};

SystemLocation::SystemLocation() : m_source(std::make_unique<Source>())
{
    if (m_source->source)
        m_source->source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
}

SystemLocation::~SystemLocation() = default;

QCoro::Task<LocationPermission> SystemLocation::checkPermission()
{
    // The location service asks the user itself (GeoClue2's agent); a refusal shows as an
    // access error of the source.
    QGeoPositionInfoSource *source = m_source->source.get();
    co_return source && source->error() == QGeoPositionInfoSource::AccessError ? LocationPermission::Denied
                                                                                  : LocationPermission::WhileInUse;
}

QCoro::Task<LocationPermission> SystemLocation::requestPermission()
{
    // QtPositioning has no request of its own before Qt 6.5: the location service's agent asks
    // the user when a position is first wanted, so asking here is reading the answer.
    co_return co_await checkPermission();
}

QCoro::Task<bool> SystemLocation::isLocationServiceEnabled()
{
    // GeoClue2 reports no method at all while the user has switched location off (its
    // available accuracy level is "none"), and so does a machine without a service.
    QGeoPositionInfoSource *source = m_source->source.get();
    co_return source && source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<PositionResult> SystemLocation::currentPosition(std::chrono::milliseconds timeLimit,
                                                            PositionAccuracy accuracy)
{
    QGeoPositionInfoSource *source = m_source->forAccuracy(accuracy);
    if (source == nullptr)
        co_return PositionResult{std::nullopt, QStringLiteral("Location services are not available")};
    PositionWaiter waiter;
    PositionResult &result = waiter.result;
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, &waiter, [&](const QGeoPositionInfo &info) {
        const QGeoCoordinate at = info.coordinate();
        const double metres = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                  ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                  : -1;
        result.fix = PositionFix{at.latitude(), at.longitude(), metres};
        waiter.settle();
    });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, &waiter, [&](QGeoPositionInfoSource::Error error) {
        switch (error) {
        case QGeoPositionInfoSource::UpdateTimeoutError:
            result.error = QStringLiteral("No position within the time limit");
            break;
        case QGeoPositionInfoSource::AccessError:
            result.error = QStringLiteral("User denied permissions to access the device's location");
            break;
        case QGeoPositionInfoSource::ClosedError:
            result.error = QStringLiteral("Location service disabled");
            break;
        default:
            result.error = QStringLiteral("Location service error %1").arg(int(error));
            break;
        }
        waiter.settle();
    });
    source->requestUpdate(int(timeLimit.count()));
    co_await qCoro(&waiter, &PositionWaiter::settled);
    co_return result;
}

class QtPositioningModule final : public PositioningModule {
public:
    std::unique_ptr<Location> createSystemLocation() override { return std::make_unique<SystemLocation>(); }
};

} // namespace

extern "C" Q_DECL_EXPORT void *penvira_platform_module_v1()
{
    static QtPositioningModule positioning;
    return static_cast<PositioningModule *>(&positioning);
}

#include "positioning_module.moc"
