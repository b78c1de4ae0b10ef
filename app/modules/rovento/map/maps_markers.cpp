// The map page's marker layer as the state plans it: auction pins, clusters of nearby orders
// and lone order pins, with the zoom that clustering reads. The view turns each planned pin
// into a marker; nothing here paints.
#include "modules/rovento/map/map_pin_rules.h"
#include "modules/rovento/map/maps_page_state.h"
#include "platform/map/map_controller.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QDebug>
#include <QSet>
#include <cmath>

// The radius is in metres, which is how _clusterOrders logs it.
double RoventoMapsPageState::_getClusterDistance(double zoom)
{
    return MapPins::clusterDistance(zoom);
}

// Falls back to 13, the zoom that _getCurrentLocation also moves to, until the map has reported a
// camera and the controller is ready.
double RoventoMapsPageState::clusteringZoom() const
{
    // A map that was never laid out has no camera worth reading yet.
    if (!_isMapReady || _mapController == nullptr || !_mapController->isReady())
        return 13;
    return _mapController->zoom();
}

// The first report marks the map ready, which lets clusteringZoom read the camera and
// _getCurrentLocation move it. The new zoom is compared with the stored one, not with the last
// report, so small steps add up: from 13, a report of 13.4 changes nothing, but 13.6 is stored.
void RoventoMapsPageState::onCameraChanged(double zoom)
{
    _isMapReady = true;
    if (std::abs(zoom - _currentZoom) > 0.5)
        _currentZoom = zoom;
}

// Only the first maxClusteredOrders orders are grouped; those after them get no pin.
QList<MapOrderList> RoventoMapsPageState::_clusterOrders(const MapOrderList &orders)
{
    QList<MapOrderList> clusters;
    if (orders.isEmpty())
        return clusters;
    const qsizetype count = std::min(orders.size(), MapPins::maxClusteredOrders);
    const double zoom = clusteringZoom();
    const double radius = _getClusterDistance(zoom);
    // This threshold governs the log and the stored zoom only. The radius above already comes from
    // the exact zoom.
    if (std::abs(zoom - _currentZoom) > 0.5) {
        qDebug().noquote() << "🔍 Clustering at zoom" << zoom << "radius" << radius << "m for" << count << "orders";
        _currentZoom = zoom;
    }
    QList<LatLng> points;
    points.reserve(count);
    // One point per order in the same order, so an index that clusterIndices returns is valid in
    // orders as well.
    for (qsizetype i = 0; i < count; ++i)
        points.append(_getPickupCoordinatesSync(orders[i]));
    for (const QList<qsizetype> &members : MapPins::clusterIndices(points, radius)) {
        MapOrderList cluster;
        cluster.reserve(members.size());
        for (qsizetype index : members)
            cluster.append(orders[index]);
        clusters.append(std::move(cluster));
    }
    return clusters;
}

// Both filters work on one merged auction list, so the orders and auctions of a result fit
// together.
RoventoMapsPageState::FilteredLists RoventoMapsPageState::filteredLists() const
{
    const AuctionList merged = _mergedAuctions();
    const MapRules::Lists lists{_orders, _acceptedOrders, merged, _productCoordinates};
    const MapRules::Filters filters = currentFilters();
    return {MapRules::filteredOrders(lists, filters), MapRules::filteredAuctions(lists, filters, Platform::clock().now())};
}

QList<RoventoMapsPageState::MapPin> RoventoMapsPageState::_buildClusteredMarkers()
{
    return _buildClusteredMarkers(filteredLists());
}

// Auctions go first, because their order ids decide which lone orders are left out. If the auction
// for order 7 is shown, a lone order 7 gets no pin of its own; grouped with order 8 it still
// counts in a cluster of two.
QList<RoventoMapsPageState::MapPin> RoventoMapsPageState::_buildClusteredMarkers(const FilteredLists &lists)
{
    QList<MapPin> pins;
    const AuctionList &auctions = lists.auctions;
    QSet<QString> shownAuctionOrders;
    for (const AuctionRecord &auction : auctions) {
        MapPin pin;
        pin.kind = MapPin::Kind::Auction;
        pin.point = _getAuctionCoordinates(auction);
        pin.auction = auction;
        pins.append(std::move(pin));
        if (const auto orderId = auction.orderIdText())
            shownAuctionOrders.insert(*orderId);
    }

    const MapOrderList &orders = lists.orders;
    if (orders.isEmpty())
        return pins;
    const QList<MapOrderList> clusters = _clusterOrders(orders);
    if (clusters.size() != _lastClusterCount) {
        qDebug().noquote() << "📍 Clusters:" << clusters.size();
        _lastClusterCount = int(clusters.size());
    }
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        const MapOrderList &cluster = clusters[i];
        MapPin pin;
        // A cluster sits at the pickup point of its first order, not at the middle of the group.
        pin.point = _getPickupCoordinatesSync(cluster.first());
        pin.orders = cluster;
        // An index into the clusters, not into the returned pins. When cluster 1 of three is
        // skipped below, the pins carry 0 and 2.
        pin.cluster = i;
        if (cluster.size() >= 2) {
            pin.kind = MapPin::Kind::Cluster;
        } else {
            // The auction's pin stands for an order whose auction is on the map.
            if (shownAuctionOrders.contains(MapPins::orderIdText(cluster.first())))
                continue;
            pin.kind = MapPin::Kind::Order;
        }
        pins.append(std::move(pin));
    }
    return pins;
}

// A null id counts as missing: with id null and order_id 7, the lookup uses 7.
std::optional<AuctionRecord> RoventoMapsPageState::auctionForOrder(const MapOrder &order) const
{
    const QJsonValue id = order.contains(u"id") && !order.value(u"id").isNull() ? order.value(u"id") : order.value(u"order_id");
    return _getAuctionForOrder(id);
}
