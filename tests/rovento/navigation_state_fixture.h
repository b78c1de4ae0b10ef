// A navigation screen's state without its view, against one fake server that stands in for
// both the backend and the routing service, on the fake platform with a scripted position.
#pragma once

#include "config/api_config.h"
#include "config/routing_service.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "platform/map/map_controller.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

struct NavigationStateFixture {
    FakePlatform fakes;
    FakeLocation *location = nullptr;
    std::unique_ptr<FakeServer> server;
    std::unique_ptr<NavigationModalState> state;

    void setUp(QJsonObject orderFields = {{"id", 7106}, {"status", "accepted"}})
    {
        fakes = FakePlatform::install();
        // Long enough that a loaded machine answers within the scaled 30 s limits.
        fakes.clock->scale = 0.05;
        fakes.secureStore->secrets.insert(QStringLiteral("auth_token"), QStringLiteral("driver-token"));
        location = FakeLocation::install();
        server = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(server->origin());
        RoutingService::setOriginForTesting(server->origin());
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
        AppSettings::instance().setRoventoDistanceUnit(QStringLiteral("Kilometers"));
        AppSettings::instance().setRoventoNumberFormat(QStringLiteral("1,234.56"));
        state = std::make_unique<NavigationModalState>(std::make_shared<DriverOrderRecord>(orderFields), nullptr, nullptr);
        state->_mapController = new MapController(state.get());
        state->_mapController->setViewportSize(QSizeF(800, 600));
        state->installGuidanceSeams();
        state->_pickupLocation = {52.4996, 13.4187};
        state->_deliveryLocation = {52.4785, 13.438};
    }

    void tearDown()
    {
        if (state) {
            state->dispose();
            [this] { QVERIFY(waitUntil([this] { return !state->loadsInFlight(); })); }();
        }
        state.reset();
        server.reset();
        RoutingService::setOriginForTesting(std::nullopt);
        ApiConfig::resetForTesting();
    }

    // The requests that reached the routing service, in order.
    QList<FakeRequest> routeRequests() const
    {
        QList<FakeRequest> found;
        for (const FakeRequest &request : server->requests()) {
            if (request.path.startsWith(QLatin1String("/route/v1/driving/")))
                found << request;
        }
        return found;
    }
};

// A routing answer along `points` (latitude, longitude) with one step per entry of `steps`
// ({type, modifier, index of the point where it happens}).
struct RouteStepSpec {
    const char *type;
    const char *modifier;
    int at;
};
inline QJsonObject routeAnswerAlong(const QList<LatLng> &points, const QList<RouteStepSpec> &steps,
                                    double distance = 2712.4, double duration = 321)
{
    QJsonArray coordinates;
    for (const LatLng &point : points)
        coordinates.append(QJsonArray{point.longitude, point.latitude});
    QJsonArray stepList;
    for (const RouteStepSpec &step : steps) {
        const LatLng &at = points.at(step.at);
        QJsonObject maneuver{{"type", step.type}, {"location", QJsonArray{at.longitude, at.latitude}}};
        if (*step.modifier)
            maneuver.insert(QStringLiteral("modifier"), step.modifier);
        stepList.append(QJsonObject{{"maneuver", maneuver}, {"distance", 100}, {"duration", 10}, {"name", "Road"}});
    }
    const QJsonObject route{{"geometry", QJsonObject{{"type", "LineString"}, {"coordinates", coordinates}}},
                            {"distance", distance},
                            {"duration", duration},
                            {"legs", QJsonArray{QJsonObject{{"steps", stepList}}}}};
    return {{"code", "Ok"}, {"routes", QJsonArray{route}}};
}

// `count` points southwards from `from`, `stepDegrees` apart.
inline QList<LatLng> straightRoute(const LatLng &from, int count, double stepDegrees = 0.001)
{
    QList<LatLng> points;
    for (int i = 0; i < count; ++i)
        points << LatLng{from.latitude - i * stepDegrees, from.longitude};
    return points;
}
