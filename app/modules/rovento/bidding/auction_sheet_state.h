// The state of the map's auction sheet: what was worked out once when it opened (goods value,
// delivery address and point, cart, pickup text, road distance, quantity, unit, cleaning flag)
// and the 1 s ticker of its countdown. The ticker belongs to the sheet: it starts at the first
// build, stops once the auction has ended, and goes with the sheet whenever it closes.
#pragma once

#include "modules/rovento/bidding/auction_sheet_rules.h"
#include "modules/rovento/records/auction_record.h"
#include "platform/geo.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class RoventoMapsPageState;

class AuctionSheetState final : public QObject {
    Q_OBJECT

public:
    // The opening: the driver's vehicles, then the delivery point (geocoded when the record has
    // none), then the road distance, one after another. Nothing when the page went meanwhile.
    // `isLight`: the page's appearance at the call, kept for the sheet's life.
    static QCoro::Task<std::unique_ptr<AuctionSheetState>> prepare(QPointer<RoventoMapsPageState> page,
                                                                   AuctionRecord auction, LatLng shownAt,
                                                                   bool isLight);
    // The road distance in km from the routing service: 0 when it answers without a route, the
    // straight-line distance in whole km when it cannot be reached or read.
    static QCoro::Task<double> roadDistanceKm(LatLng pickup, LatLng delivery);

    AuctionSheetState(AuctionRecord auction, LatLng shownAt, QObject *parent = nullptr);

    // Fixed at opening.
    AuctionRecord record;
    LatLng shownAt;
    bool isLight = true;
    double goodsValue = 0;
    std::optional<QJsonObject> deliveryAddress;
    QJsonArray cart;
    QString pickupText;
    LatLng deliveryPoint;
    double distanceKm = 0;   // 0: no distance ("--")
    double quantity = 0;
    QString unit;
    bool requiresCleaning = false;

    // A build of the sheet: the ticker started when there is none, the header worked out now,
    // the ticker cancelled (and kept, so none starts again) once ended.
    AuctionSheetRules::Header build();
    std::chrono::milliseconds remaining() const;
    QString countdownText() const;
    QString distanceText() const;
    bool isTicking() const { return _isTicking; }
    bool hasTicker() const { return _ticker != nullptr; }
    bool tickerActive() const;

    static constexpr std::chrono::seconds tickPeriod{1};
    static constexpr std::chrono::seconds routingTimeout{15};
    static inline const QByteArray routingUserAgent = "PenviraApp/1.0";

signals:
    // A tick while ticking: the sheet rebuilds.
    void tick();

private:
    QTimer *_ticker = nullptr;
    bool _isTicking = true;
};
