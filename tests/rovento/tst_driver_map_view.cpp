// The driver's map as he sees it: which orders group into clusters at which zoom, what a lone
// order's pin says and marks and when a tap on it refuses instead of opening, what cluster and
// auction pins show, how the filter panel drags and snaps, which chips show as chosen, and the
// search radius sheet's working copy and texts in the user's units.
#include "config/api_config.h"
#include "modules/rovento/map/map_panel_rules.h"
#include "modules/rovento/map/map_pin_rules.h"
#include "modules/rovento/pages/accepted_order_marker.h"
#include "modules/rovento/pages/auction_sheet.h"
#include "modules/rovento/pages/driver_map_chip.h"
#include "modules/rovento/pages/driver_map_icons.h"
#include "modules/rovento/pages/driver_map_markers.h"
#include "modules/rovento/pages/map_cluster_sheet.h"
#include "modules/rovento/pages/map_filter_panel.h"
#include "modules/rovento/pages/map_settings_sheet.h"
#include "modules/rovento/pages/rovento_maps_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/map/map_tile_loader.h"
#include "platform/map/map_view.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "platform/geo.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A point `metres` north of `from` along its meridian, on the sphere the clustering measures on.
LatLng northOf(const LatLng &from, double metres)
{
    const double degrees = metres / Geo::equatorialEarthRadius * 180 / M_PI;
    return {from.latitude + degrees, from.longitude};
}

const LatLng berlin{52.52, 13.405};

QByteArray tilePng()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0xE4, 0xE8));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QJsonObject orderWith(std::initializer_list<std::pair<QString, QJsonValue>> fields)
{
    QJsonObject order;
    for (const auto &[key, value] : fields)
        order.insert(key, value);
    return order;
}

QString mapBannerText()
{
    auto *banner = qobject_cast<TopNotificationWidget *>(TopNotification::currentBanner());
    return banner ? banner->message() : QString();
}

void mapClick(QWidget *widget)
{
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}


// The font a pin's words are drawn in, made and measured where it is asked for: the font of `px`
// where the words fit `width`, else the size of the exact fit rounded down to half a pixel, and
// half a pixel lower while the words still overflow, never below half of `px`.
QFont fittingInPlace(const QString &text, qreal px, int weight, qreal width)
{
    const QFont font = VelkaroTheme::font(px, weight);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance <= width || advance <= 0)
        return font;
    qreal size = std::max(std::floor(2 * px * width / advance) / 2, px / 2);
    while (QFontMetricsF(VelkaroTheme::font(size, weight)).horizontalAdvance(text) > width && size > px / 2)
        size = std::max(size - 0.5, px / 2);
    return VelkaroTheme::font(size, weight);
}

// An auction pin drawn the plain way, every font made and every text measured and shaped where
// it is drawn: the pins of the map must come out the same, bit for bit, however they keep their
// fonts, measures and pictures.
void paintAuctionPinInPlace(QPainter &painter, const QRectF &box, const MapPins::AuctionPinLook &look)
{
    const auto fitting = fittingInPlace;
    const QColor ownFill{0xE6, 0xF9, 0xED};
    const QColor ownInk{0x1A, 0x7A, 0x35};
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label(box.left() + 4, box.top() + 7, box.width() - 12, box.height() - 14);
    paintBoxShadow(painter, label, 20, QColor(0, 0, 0, 40), {0, 2}, 6);
    painter.setBrush(look.ownBid ? ownFill : QColor(Qt::white));
    painter.setPen(look.ownBid ? QPen(AccentColors::systemGreen, 1.5) : Qt::NoPen);
    VelkaroPaint::drawRoundedRect(painter, label, 20, 20);

    const QRectF text = label.adjusted(8, 3, -8, -3);
    const QFont priceFont = fitting(look.price, 13, 800, text.width());
    const QFont lineFont = fitting(look.secondLine, 10, 600, text.width() - (look.ownBid ? 14 : 0));
    const qreal priceHeight = QFontMetricsF(priceFont).height();
    const qreal lineHeight = QFontMetricsF(lineFont).height();
    const qreal top = text.center().y() - (priceHeight + lineHeight) / 2;
    painter.setFont(priceFont);
    painter.setPen(look.ownBid ? ownInk : QColor(Qt::black));
    painter.drawText(QRectF(text.left(), top, text.width(), priceHeight), Qt::AlignCenter, look.price);

    QRectF second(text.left(), top + priceHeight, text.width(), lineHeight);
    const QColor lineColour = look.ownBid ? AccentColors::systemGreen : QColor(0x8E, 0x8E, 0x93);
    if (look.ownBid) {
        const qreal textWidth = QFontMetricsF(lineFont).horizontalAdvance(look.secondLine);
        const qreal start = second.center().x() - (textWidth + 13) / 2;
        paintIcon(painter, QRectF(start, second.top(), 11, lineHeight), VelkaroIcons::checkCircle, 11, lineColour);
        second = QRectF(start + 13, second.top(), textWidth, lineHeight);
    }
    painter.setFont(lineFont);
    painter.setPen(lineColour);
    painter.drawText(second, Qt::AlignCenter, look.secondLine);
    if (look.ownBid) {
        const QRectF badge(label.right() - 9, label.top() - 5, 14, 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AccentColors::systemGreen);
        painter.drawEllipse(badge);
        paintIcon(painter, badge, VelkaroIcons::check, 10, Qt::white);
    }
}


// A cluster pin drawn the plain way, its shadow blurred where it is drawn.
void paintClusterPinInPlace(QPainter &painter, const QRectF &box, const MapPins::ClusterPinLook &look, bool light)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal columnHeight = 48 + 2 + 8;
    const QRectF circle(box.center().x() - 24, box.center().y() - columnHeight / 2, 48, 48);
    const QColor red{0xD3, 0x2F, 0x2F};
    const QColor fill = look.issue ? red : VelkaroTheme::ink(light);
    const QColor number = look.issue ? QColor(Qt::white) : VelkaroTheme::ink(!light);
    paintBoxShadow(painter, circle, 24, QColor(0, 0, 0, 50), {0, 3}, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(number);
    const QString count = QString::number(look.count);
    painter.setFont(fittingInPlace(count, 17, 800, 40));
    painter.drawText(circle, Qt::AlignCenter, count);
    if (look.taken) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        VelkaroPaint::drawRoundedRect(painter, QRectF(circle.center().x() - 26, circle.center().y() - 2, 52, 4), 2, 2);
    }
    if (look.issue) {
        const QRectF badge(circle.right() - 14, circle.top() - 6, 20, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AccentColors::systemRed);
        painter.drawEllipse(badge);
        paintIcon(painter, badge, DriverMapIcons::priorityHigh, 13, Qt::white);
    }
    DriverMapMarkers::paintPinPointer(painter, QRectF(circle.center().x() - 6, circle.bottom() + 2, 12, 8), fill);
}

// The driver's text size `textSize` applied until the guard goes, then Medium again.
[[nodiscard]] auto withTextSize(const QString &textSize)
{
    AppSettings::instance().setRoventoTextSize(textSize);
    AppearanceController::instance().apply();
    return qScopeGuard([] {
        AppSettings::instance().setRoventoTextSize(u"Medium"_s);
        AppearanceController::instance().apply();
    });
}

} // namespace

class TestDriverMapView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Map tiles stay in memory: nothing of a test run lands in the user's cache.
        MapTileLoader::shared().setDiskDirectory({});
    }
    void init()
    {
        m_platform = FakePlatform::install();
        // Real time: tile requests get their real time limit.
        m_platform.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        // A development backend on this machine: the map takes its tiles from it too, so no
        // test reaches the tile service.
        m_backend = std::make_unique<FakeServer>();
        m_backend->on("GET", "/tiles/*").replyRaw(200, tilePng(), "image/png");
        ApiConfig::resetForTesting();
        ApiConfig::setDevelopmentBuildForTesting(true);
        ApiConfig::setCandidatesForTesting({}, {m_backend->origin()});
        ApiConfig::setBaseUrlForTesting(m_backend->origin());
    }
    void cleanup()
    {
        // The tiles in flight end while their map still wants them (a tile nobody wants any more
        // waits for the next map's list).
        QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }));
        m_window.reset();
        m_backend.reset();
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        ApiConfig::resetForTesting();
        RoventoMapsPageState::_acceptedOrders.clear();
    }

    void clusterRadiusFollowsTheZoom_data();
    void clusterRadiusFollowsTheZoom();
    void clustersMeasureFromTheSeedOnly();
    void aRadiusIsInclusive();
    void onlyTheFirstThirtyOrdersTakePart();

    void orderPinLabels_data();
    void orderPinLabels();
    void orderPinMarks_data();
    void orderPinMarks();
    void aTakenPinRefusesAndAnOpenOneReachesThePage_data();
    void aTakenPinRefusesAndAnOpenOneReachesThePage();
    void aRefusalReturnsToRest();

    void clusterAndAuctionPins();
    void auctionPinPictures_data();
    void auctionPinPictures();
    void fittedWordsKeepWithinTheirWidth_data();
    void fittedWordsKeepWithinTheirWidth();
    void wordsAddUpAsTheyAreMeasured_data();
    void wordsAddUpAsTheyAreMeasured();
    void pinsAsDrawnInPlace_data();
    void pinsAsDrawnInPlace();
    void clusterRows_data();
    void clusterRows();

    void panelDragsAndSnaps_data();
    void panelDragsAndSnaps();
    void panelHeightsInASmallWindow();
    void chipsShowTheirSelection();
    void panelReportsChipsAndDrags();
    void panelChipsFollowTheTextSize();

    void radiusSheetCopy_data();
    void radiusSheetCopy();
    void radiusTextsFollowTheUnits_data();
    void radiusTextsFollowTheUnits();
    void storedRadius_data();
    void storedRadius();
    void radiusSheetWorksOnACopy();

    void pageShowsTheMapInTheTheme();
    void pagePanelSettlesOpensAndDrags();
    void pageRadiusSheetAppliesAndStores();
    void pageRadiusSheetCancelChangesNothing();
    void storedRadiusLoadsIntoThePage();
    void closingThePageMidLoadTouchesNothing();
    void pagePinsFollowTheZoom();
    void pagePinTapsOpenTheirSheets();

private:
    // A window with a navigator showing a map page on an idle state (nothing loads).
    RoventoMapsPage *openPage(RoventoMapsPageState *state = nullptr)
    {
        m_window = std::make_unique<NavigatorWindow>(QSize(1200, 900));
        auto *page = new RoventoMapsPage(nullptr, state ? state : new RoventoMapsPageState(nullptr, RoventoMapsPageState::StartUp::Idle));
        m_window->navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        settle(*m_window->navigator);
        return page;
    }
    template<typename T>
    T *inWindow() const
    {
        return m_window ? m_window->window->findChild<T *>() : nullptr;
    }

    FakePlatform m_platform;
    std::unique_ptr<FakeServer> m_backend;
    std::unique_ptr<NavigatorWindow> m_window;
};

void TestDriverMapView::clusterRadiusFollowsTheZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("metres");
    QTest::newRow("street") << 16.0 << 50.0;
    QTest::newRow("just below street") << 15.99 << 200.0;
    QTest::newRow("district") << 14.0 << 200.0;
    QTest::newRow("before the first camera event") << 13.0 << 500.0;
    QTest::newRow("town") << 12.0 << 500.0;
    QTest::newRow("region") << 10.0 << 1000.0;
    QTest::newRow("country") << 5.0 << 2000.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2000.0;
}

void TestDriverMapView::clusterRadiusFollowsTheZoom()
{
    QFETCH(double, zoom);
    QFETCH(double, metres);
    QCOMPARE(MapPins::clusterDistance(zoom), metres);
}

void TestDriverMapView::clustersMeasureFromTheSeedOnly()
{
    // A, B, C on a line 400 m apart at zoom 12 (500 m): B joins A, C (800 m from A) stands alone
    // although it is 400 m from B; D, far off, is alone too, and E (next to A) joins A.
    const LatLng a = berlin;
    const LatLng b = northOf(a, 400);
    const LatLng c = northOf(a, 800);
    const LatLng d = northOf(a, 5000);
    const LatLng e = northOf(a, -100);
    const auto clusters = MapPins::clusterIndices({a, b, c, d, e}, MapPins::clusterDistance(12));
    QCOMPARE(clusters, (QList<QList<qsizetype>>{{0, 1, 4}, {2}, {3}}));

    // Zoomed in to the street the same orders all stand alone; zoomed out they are one.
    QCOMPARE(MapPins::clusterIndices({a, b, c}, MapPins::clusterDistance(16)).size(), 3);
    QCOMPARE(MapPins::clusterIndices({a, b, c}, MapPins::clusterDistance(9)), (QList<QList<qsizetype>>{{0, 1, 2}}));
    QVERIFY(MapPins::clusterIndices({}, 500).isEmpty());

    // A point that is not a number never joins, and seeds its own cluster.
    const LatLng nowhere{std::numeric_limits<double>::quiet_NaN(), 0};
    QCOMPARE(MapPins::clusterIndices({a, nowhere, b}, 500), (QList<QList<qsizetype>>{{0, 2}, {1}}));
}

void TestDriverMapView::aRadiusIsInclusive()
{
    const LatLng a = berlin;
    const LatLng b = northOf(a, 500);
    const double apart = Geo::haversineDistance(a, b, Geo::equatorialEarthRadius);
    QCOMPARE(MapPins::clusterIndices({a, b}, apart).size(), 1);
    QCOMPARE(MapPins::clusterIndices({a, b}, apart - 1).size(), 2);
}

void TestDriverMapView::onlyTheFirstThirtyOrdersTakePart()
{
    QList<LatLng> points;
    for (int i = 0; i < 31; ++i)
        points << northOf(berlin, i * 10'000.0);
    const auto clusters = MapPins::clusterIndices(points, 500);
    QCOMPARE(clusters.size(), 30);
    for (const auto &cluster : clusters)
        QVERIFY(!cluster.contains(30));
}

void TestDriverMapView::orderPinLabels_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QString>("weightUnit");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QString>("label");

    const QJsonObject kilos = orderWith({{"total_quantity", 2500}, {"quantity_unit", "kg"}});
    QTest::newRow("tonnes from kilos") << kilos << "Kilograms" << "1,234.56" << "2.5t";
    QTest::newRow("decimal comma") << kilos << "Kilograms" << "1.234,56" << "2,5t";
    QTest::newRow("thousands of pounds") << orderWith({{"total_quantity", 3}, {"quantity_unit", "t"}}) << "Pounds" << "1,234.56" << "6.6k lb";
    QTest::newRow("grams to pounds") << orderWith({{"total_quantity", 500}, {"quantity_unit", "g"}}) << "Pounds" << "1,234.56" << "1.1lb";
    QTest::newRow("grams to ounces") << orderWith({{"total_quantity", 40}, {"quantity_unit", "g"}}) << "Pounds" << "1,234.56" << "1.4oz";
    QTest::newRow("unit with case and blank") << orderWith({{"total_quantity", 800}, {"quantity_unit", "KG "}}) << "Kilograms" << "1,234.56" << "800kg";
    QTest::newRow("unknown unit, no grouping") << orderWith({{"total_quantity", 1500}, {"quantity_unit", "pcs"}}) << "Kilograms" << "1,234.56" << "1500pcs";
    QTest::newRow("total as text, tonnes by default") << orderWith({{"total_quantity", "1.5"}}) << "Kilograms" << "1,234.56" << "1.5t";
    QTest::newRow("item quantities summed")
        << orderWith({{"items", QJsonArray{QJsonObject{{"quantity", "2"}, {"unit", "kg"}}, QJsonObject{{"quantity", 3}}}}})
        << "Kilograms" << "1,234.56" << "5kg";
    QTest::newRow("item without quantity counts one")
        << orderWith({{"items", QJsonArray{QJsonObject{{"name", "Rye"}}}}}) << "Kilograms" << "1,234.56" << "1kg";
    QTest::newRow("no total, no items") << QJsonObject() << "Kilograms" << "1,234.56" << "0x";
    QTest::newRow("items of quantity zero")
        << orderWith({{"items", QJsonArray{QJsonObject{{"quantity", 0}}, QJsonObject{{"quantity", 0}}}}}) << "Kilograms" << "1,234.56" << "2x";
    QTest::newRow("total of the wrong type") << orderWith({{"total_quantity", QJsonArray{4}}}) << "Kilograms" << "1,234.56" << "0x";
}

void TestDriverMapView::orderPinLabels()
{
    QFETCH(QJsonObject, order);
    QFETCH(QString, weightUnit);
    QFETCH(QString, numberFormat);
    QFETCH(QString, label);
    AppSettings::instance().setRoventoWeightUnit(weightUnit);
    AppSettings::instance().setRoventoNumberFormat(numberFormat);
    QCOMPARE(MapPins::orderLoadLabel(order), label);
}

void TestDriverMapView::orderPinMarks_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("emergency");
    QTest::addColumn<bool>("refuses");
    QTest::addColumn<bool>("express");
    QTest::addColumn<bool>("badge");

    const QJsonArray two{QJsonObject{}, QJsonObject{}};
    QTest::newRow("available") << orderWith({{"acceptance_status", "available"}}) << false << false << false << false << false;
    QTest::newRow("missing status is available") << QJsonObject() << false << false << false << false << false;
    QTest::newRow("accepted") << orderWith({{"acceptance_status", "accepted"}}) << true << false << true << false << false;
    QTest::newRow("picked up") << orderWith({{"acceptance_status", "picked_up"}}) << true << false << true << false << false;
    QTest::newRow("taken with an issue") << orderWith({{"acceptance_status", "accepted"}, {"has_issue", 1}}) << true << true << false << false << false;
    QTest::newRow("taken, emergency only: red but refuses")
        << orderWith({{"acceptance_status", "accepted"}, {"emergency", true}}) << true << true << true << false << false;
    QTest::newRow("taken, issue emergency only: normal look, opens")
        << orderWith({{"acceptance_status", "accepted"}, {"issue_emergency", true}}) << true << false << false << false << false;
    QTest::newRow("flag as text does not count") << orderWith({{"acceptance_status", "accepted"}, {"has_issue", "1"}}) << true << false << true << false << false;
    QTest::newRow("express with two items") << orderWith({{"priority", "express"}, {"items", two}}) << false << false << false << true << true;
    QTest::newRow("one item, no badge") << orderWith({{"items", QJsonArray{QJsonObject{}}}}) << false << false << false << false << false;
}

void TestDriverMapView::orderPinMarks()
{
    QFETCH(QJsonObject, order);
    QFETCH(bool, taken);
    QFETCH(bool, emergency);
    QFETCH(bool, refuses);
    QFETCH(bool, express);
    QFETCH(bool, badge);
    const MapPins::OrderPinLook look = MapPins::orderPinLook(order);
    QCOMPARE(look.taken, taken);
    QCOMPARE(look.emergency, emergency);
    QCOMPARE(look.refusesTap(), refuses);
    QCOMPARE(look.express, express);
    QCOMPARE(look.showsItemBadge(), badge);
}

void TestDriverMapView::aTakenPinRefusesAndAnOpenOneReachesThePage_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<bool>("refuses");
    QTest::newRow("available opens") << orderWith({{"id", 7}, {"acceptance_status", "available"}}) << false;
    QTest::newRow("accepted refuses") << orderWith({{"id", 7}, {"acceptance_status", "accepted"}}) << true;
    QTest::newRow("accepted with an open issue opens") << orderWith({{"id", 7}, {"acceptance_status", "accepted"}, {"has_issue", true}}) << false;
}

void TestDriverMapView::aTakenPinRefusesAndAnOpenOneReachesThePage()
{
    QFETCH(QJsonObject, order);
    QFETCH(bool, refuses);
    int opened = 0;
    AcceptedOrderMarkerWithDenial pin(order, true, [&opened] { ++opened; });
    pin.show();
    QSignalSpy refusals(&pin, &AcceptedOrderMarkerWithDenial::refused);
    m_platform.haptics->events.clear();

    QTest::mouseClick(pin.tap(), Qt::LeftButton, {}, pin.tap()->rect().center());
    QCOMPARE(opened, refuses ? 0 : 1);
    QCOMPARE(refusals.size(), refuses ? 1 : 0);
    QCOMPARE(m_platform.haptics->events.contains(u"heavy"_s), refuses);
    QCOMPARE(pin.isAnimating(), refuses);
}

void TestDriverMapView::aRefusalReturnsToRest()
{
    AcceptedOrderMarkerWithDenial pin(orderWith({{"acceptance_status", "picked_up"}}), false, [] { QFAIL("a refusal opened"); });
    pin.show();
    QCOMPARE(pin.popScale(), 1.0);
    QCOMPARE(pin.shakeOffset(), 0.0);
    QCOMPARE(pin.tiltAngle(), 0.0);

    pin.handleTap();
    // A second tap while it plays gives another pulse and keeps playing.
    pin.handleTap();
    QCOMPARE(m_platform.haptics->events.count(u"heavy"_s), 2);
    QTRY_VERIFY(!pin.isAnimating());
    QCOMPARE(pin.popScale(), 1.0);
    QCOMPARE(pin.shakeOffset(), 0.0);
    QCOMPARE(pin.tiltAngle(), 0.0);
}

void TestDriverMapView::clusterAndAuctionPins()
{
    const QJsonObject plain = orderWith({{"acceptance_status", "available"}});
    const QJsonObject taken = orderWith({{"acceptance_status", "accepted"}});
    const QJsonObject issue = orderWith({{"issue_emergency", 1}});
    const auto quiet = MapPins::clusterPinLook({plain, plain});
    QCOMPARE(quiet.count, 2);
    QVERIFY(!quiet.issue && !quiet.taken);
    const auto marked = MapPins::clusterPinLook({plain, taken, issue});
    QCOMPARE(marked.count, 3);
    QVERIFY(marked.issue && marked.taken);

    const QJsonObject open{{"order_total", 1240}, {"total_bids", 3}};
    const auto waiting = MapPins::auctionPinLook(open, u"3h 5m 9s"_s);
    QCOMPARE(waiting.price, u"$1,240.00"_s);
    QCOMPARE(waiting.secondLine, u"3h 5m 9s · 3x"_s);
    QVERIFY(!waiting.ownBid);
    QCOMPARE(MapPins::auctionPinLook(QJsonObject{{"order_total", "80"}}, u"Expired"_s).secondLine, u"Expired · 0x"_s);

    QJsonObject bidOn = open;
    bidOn.insert(u"my_bid"_s, QJsonObject{{"amount", "95.5"}});
    const auto own = MapPins::auctionPinLook(bidOn, u"1m 1s"_s);
    QVERIFY(own.ownBid);
    QCOMPARE(own.secondLine, u"$95.50"_s);
    bidOn.insert(u"my_bid"_s, QJsonObject{{"bid_amount", 120}, {"amount", 95}});
    QCOMPARE(MapPins::auctionPinLook(bidOn, {}).secondLine, u"$120.00"_s);
}

void TestDriverMapView::auctionPinPictures_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("1.5x") << 1.5;
    QTest::newRow("2x") << 2.0;
}

void TestDriverMapView::auctionPinPictures()
{
    // A pin's shadow and label are drawn once per face and copied under its words: a pin alone
    // and one in a cell of a larger sheet look the same, and a pin with an own bid keeps its
    // own fill whichever face was drawn first.
    QFETCH(qreal, ratio);
    const auto picture = [ratio](const MapMarker &marker, QPointF at, QSizeF canvas) {
        QImage image((canvas * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        painter.translate(at);
        marker.paint(painter, QRectF(QPointF(0, 0), marker.size));
        painter.end();
        return image.copy(QRect((at * ratio).toPoint(), (marker.size * ratio).toSize()));
    };
    const QJsonObject open{{"order_total", 1240}, {"total_bids", 3}};
    QJsonObject bidOn = open;
    bidOn.insert(u"my_bid"_s, QJsonObject{{"amount", "95.5"}});
    const MapMarker plain = DriverMapMarkers::auctionPin(u"1"_s, {}, MapPins::auctionPinLook(open, u"3h 5m 9s"_s));
    const MapMarker own = DriverMapMarkers::auctionPin(u"2"_s, {}, MapPins::auctionPinLook(bidOn, u"1m 1s"_s));

    const QImage alone = picture(plain, {0, 0}, plain.size);
    const QImage ownAlone = picture(own, {0, 0}, own.size);
    QCOMPARE(picture(plain, {80, 50}, plain.size * 3), alone);
    QCOMPARE(picture(own, {160, 100}, own.size * 3), ownAlone);
    // Inside the label, left of its words; and the shadow under its bottom edge.
    const auto at = [ratio](const QImage &image, qreal x, qreal y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    QCOMPARE(at(alone, 9, 25), QColor(Qt::white));
    QCOMPARE(at(ownAlone, 9, 25), QColor(0xE6, 0xF9, 0xED));
    QVERIFY(at(alone, 40, 44.5).alpha() > 0);
    QVERIFY(at(ownAlone, 40, 44.5).alpha() > 0);
}

void TestDriverMapView::fittedWordsKeepWithinTheirWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("px");
    QTest::addColumn<int>("weight");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QString>("textSize");
    for (const char *size : {"Medium", "Extra Large"}) {
        const QString textSize = QString::fromLatin1(size);
        // An auction pin's price and second line (and that line beside an own bid's tick), and
        // a cluster's count: short words at full size, words shrunk, words stopped at half size.
        for (const char *price : {"$9.00", "$120.00", "$989.00", "$1,240.00", "$2,309.00", "$12,345.00", "$123,456,789.00"})
            QTest::addRow("price %s, %s text", price, size) << QString::fromUtf8(price) << 13.0 << 800 << 52.0 << textSize;
        for (const char *line : {"9s · 0x", "2h 59m 59s · 1x", "3h 5m 9s · 3x", "Expired · 1234567890x"}) {
            QTest::addRow("line %s, %s text", line, size) << QString::fromUtf8(line) << 10.0 << 600 << 52.0 << textSize;
            QTest::addRow("line %s beside a tick, %s text", line, size) << QString::fromUtf8(line) << 10.0 << 600 << 38.0 << textSize;
        }
        for (const char *count : {"7", "999", "12345", "123456789"})
            QTest::addRow("count %s, %s text", count, size) << QString::fromUtf8(count) << 17.0 << 800 << 40.0 << textSize;
    }
}

void TestDriverMapView::fittedWordsKeepWithinTheirWidth()
{
    // Words that fit keep their font; words that do not are drawn in half-pixel steps (the same
    // for words of nearly the same width, so pins share a few sizes) at the largest step that is
    // not above the size that fits them exactly and in which they fit, unless they stopped
    // shrinking at half their size. Glyphs' advances keep to the pixel grid, so that step is
    // the one below the exact fit or, where the rounding widened the words, the one below that.
    QFETCH(QString, text);
    QFETCH(qreal, px);
    QFETCH(int, weight);
    QFETCH(qreal, width);
    QFETCH(QString, textSize);
    const auto restore = withTextSize(textSize);
    const QFont full = VelkaroTheme::font(px, weight);
    const qreal advance = QFontMetricsF(full).horizontalAdvance(text);
    QVERIFY(advance > 0);
    // Twice over: the second answer is the one kept from the first.
    for (int pass = 0; pass < 2; ++pass) {
        const QFont font = DriverMapMarkers::fittedFont(text, px, weight, width);
        QCOMPARE(font.weight(), full.weight());
        // The size in the pin's own pixels, before the text scale.
        const qreal size = px * font.pointSizeF() / full.pointSizeF();
        if (advance <= width) {
            QCOMPARE(size, px);
            continue;
        }
        const qreal exact = std::max(px * width / advance, px / 2);
        QVERIFY2(size <= exact + 1e-9, qPrintable(u"%1 above the fit %2"_s.arg(size).arg(exact)));
        QVERIFY2(size > exact - 1 - 1e-9, qPrintable(u"%1 two steps or more below the fit %2"_s.arg(size).arg(exact)));
        QVERIFY2(std::abs(size * 2 - std::round(size * 2)) < 1e-9, qPrintable(u"%1 off the half-pixel steps"_s.arg(size)));
        const qreal drawn = QFontMetricsF(font).horizontalAdvance(text);
        if (size > px / 2)
            QVERIFY2(drawn <= width, qPrintable(u"%1 wide in %2"_s.arg(drawn).arg(width)));
        // The step above: beyond the exact fit, or too wide.
        if (const qreal above = size + 0.5; above <= exact && above < px)
            QVERIFY(QFontMetricsF(VelkaroTheme::font(above, weight)).horizontalAdvance(text) > width);
    }
}

void TestDriverMapView::wordsAddUpAsTheyAreMeasured_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("px");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("textSize");
    for (const char *size : {"Medium", "Extra Large"}) {
        const QString textSize = QString::fromLatin1(size);
        // Prices in the moneys a driver may choose, countdowns with their bids, counts; and
        // words that need shaping (joined letters, a combining mark, ligatures, an emoji).
        for (const char *price : {"$9.00", "$120.00", "$1,240.00", "$123,456,789.00", "1.240,00 €", "£95.50", "12 345,00 ₽",
                                  "¥1,240", "CHF 95.50", "R$ 1.240,00", "₹1,24,000.00"})
            QTest::addRow("price %s, %s text", price, size) << QString::fromUtf8(price) << 13.0 << 800 << textSize;
        for (const char *line : {"9s · 0x", "2h 59m 59s · 1x", "3h 5m 9s · 3x", "Expired · 1234567890x", "$12,345.67", "1d 2h · 11x"})
            QTest::addRow("line %s, %s text", line, size) << QString::fromUtf8(line) << 10.0 << 600 << textSize;
        for (const char *count : {"7", "27", "999", "123456789"})
            QTest::addRow("count %s, %s text", count, size) << QString::fromUtf8(count) << 17.0 << 800 << textSize;
        for (const char *shaped : {"مزاد ١٢٣", "e\u0301 12", "office ffl 7x", "🚚 3x", "Истекло · 2x"})
            QTest::addRow("shaped %s, %s text", shaped, size) << QString::fromUtf8(shaped) << 10.0 << 600 << textSize;
    }
}

void TestDriverMapView::wordsAddUpAsTheyAreMeasured()
{
    // Pins add their words' advance up from each face's advances and kerning instead of laying
    // the words out: at every size the words can be fitted to, the sum is what the font's
    // metrics measure, to the last 64th of a pixel (measured twice: the second from the kept
    // face).
    QFETCH(QString, text);
    QFETCH(qreal, px);
    QFETCH(int, weight);
    QFETCH(QString, textSize);
    const auto restore = withTextSize(textSize);
    for (qreal size = px; size >= px / 2; size -= 0.5) {
        const QFont font = VelkaroTheme::font(size, weight);
        const qreal measured = QFontMetricsF(font).horizontalAdvance(text);
        for (int pass = 0; pass < 2; ++pass) {
            const qreal added = DriverMapMarkers::wordsAdvance(text, font);
            QVERIFY2(added == measured, qPrintable(u"%1 px: %2 added up, %3 measured"_s.arg(size).arg(added).arg(measured)));
        }
    }
}

void TestDriverMapView::pinsAsDrawnInPlace_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("textSize");
    QTest::addColumn<qreal>("offset");
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const char *size : {"Medium", "Extra Large"})
            QTest::addRow("%gx, %s text", ratio, size) << ratio << QString::fromLatin1(size) << 0.0;
    }
    // Pins placed between device pixels, where words are drawn from a laid-out line.
    for (const qreal ratio : {1.0, 2.0})
        QTest::addRow("%gx, between pixels", ratio) << ratio << u"Medium"_s << 0.3;
}

void TestDriverMapView::pinsAsDrawnInPlace()
{
    // Short words at full size, words shrunk to fit, words that stop shrinking at half their
    // size, the same words again (what a pin kept from another reuses), own bids: each pin,
    // painted as the map paints it into a cell of its sheet, is the pin drawn the plain way.
    // The pins go in one order and then in reverse, so what one pin leaves kept for the next
    // (a font, a measure, a picture) is met both fresh and reused.
    QFETCH(qreal, ratio);
    QFETCH(QString, textSize);
    QFETCH(qreal, offset);
    const auto restore = withTextSize(textSize);
    const auto look = [](const QString &price, const QString &line, bool own) {
        MapPins::AuctionPinLook pin;
        pin.price = price;
        pin.secondLine = line;
        pin.ownBid = own;
        return pin;
    };
    const QList<MapPins::AuctionPinLook> looks{
        look(u"$9.00"_s, u"9s · 0x"_s, false),
        look(u"$1,240.00"_s, u"3h 5m 9s · 3x"_s, false),
        look(u"$989.00"_s, u"2h 59m 59s · 1x"_s, false),
        look(u"$978.00"_s, u"2h 59m 59s · 1x"_s, false),
        look(u"$989.00"_s, u"2h 59m 58s · 1x"_s, false),
        look(u"$123,456,789.00"_s, u"Expired · 1234567890x"_s, false),
        look(u"$95.50"_s, u"$95.50"_s, true),
        look(u"$12,345.00"_s, u"$12,345.67"_s, true),
        look(u"$9.00"_s, u"9s · 0x"_s, false),
    };
    const QSizeF size = DriverMapMarkers::auctionPinSize;
    const auto sheetOf = [&](const std::function<void(QPainter &, const QRectF &, qsizetype)> &paint, bool reversed) {
        // Two cells a row, at whole device pixels, each clipped to itself as the map's sheet is.
        const QSize cell = (size * ratio).toSize();
        QImage sheet(cell.width() * 2, cell.height() * int((looks.size() + 1) / 2), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::transparent);
        sheet.setDevicePixelRatio(ratio);
        QPainter painter(&sheet);
        for (qsizetype n = 0; n < looks.size(); ++n) {
            const qsizetype i = reversed ? looks.size() - 1 - n : n;
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(QPointF((i % 2) * cell.width(), (i / 2) * cell.height()) / ratio + QPointF(offset, offset));
            painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(cell) / ratio));
            paint(painter, QRectF(QPointF(0, 0), size), i);
            painter.restore();
        }
        return sheet;
    };
    const QImage expected = sheetOf([&](QPainter &painter, const QRectF &box, qsizetype i) { paintAuctionPinInPlace(painter, box, looks.at(i)); }, false);
    for (const bool reversed : {false, true}) {
        const QImage painted = sheetOf([&](QPainter &painter, const QRectF &box, qsizetype i) {
            DriverMapMarkers::auctionPin(QString::number(i), {}, looks.at(i)).paint(painter, box);
        }, reversed);
        QVERIFY2(painted == expected, reversed ? "reversed" : "in order");
    }

    // Cluster pins likewise: small and large counts, a count shrunk to fit, taken and issue
    // marks, light and dark, with their shadow copied from the first one drawn.
    const auto cluster = [](int count, bool issue, bool taken) {
        MapPins::ClusterPinLook pin;
        pin.count = count;
        pin.issue = issue;
        pin.taken = taken;
        return pin;
    };
    const QList<MapPins::ClusterPinLook> clusters{cluster(2, false, false), cluster(27, true, false), cluster(999, false, true),
                                                  cluster(123456, true, true)};
    const QSizeF clusterSize = DriverMapMarkers::clusterPinSize;
    const QSize cell = (clusterSize * ratio).toSize();
    for (const bool light : {true, false}) {
        QImage plain(cell.width(), cell.height() * int(clusters.size()), QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        plain.setDevicePixelRatio(ratio);
        QImage kept = plain;
        for (qsizetype i = 0; i < clusters.size(); ++i) {
            for (QImage *image : {&plain, &kept}) {
                QPainter painter(image);
                painter.translate(0, i * cell.height() / ratio);
                painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(cell) / ratio));
                if (image == &plain)
                    paintClusterPinInPlace(painter, QRectF(QPointF(0, 0), clusterSize), clusters.at(i), light);
                else
                    DriverMapMarkers::clusterPin(i, {}, clusters.at(i), light).paint(painter, QRectF(QPointF(0, 0), clusterSize));
            }
        }
        QVERIFY2(kept == plain, light ? "light clusters" : "dark clusters");
    }
}

void TestDriverMapView::clusterRows_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<bool>("tappable");
    QTest::addColumn<bool>("struck");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("customer");

    QTest::newRow("available")
        << orderWith({{"id", 4}, {"order_id", "ORD-4"}, {"acceptance_status", "available"}, {"customer", QJsonObject{{"name", "Ana"}}}})
        << true << false << "Order #ORD-4" << "Customer Label: Ana";
    QTest::newRow("taken without issue: dimmed, struck, no tap")
        << orderWith({{"id", 5}, {"acceptance_status", "accepted"}, {"username", "bob"}}) << false << true << "Order #5" << "Customer Label: bob";
    QTest::newRow("taken with an accident: red, opens")
        << orderWith({{"id", 6}, {"acceptance_status", "picked_up"}, {"accident_reported", true}}) << true << false << "Order #6" << "Customer Label: Unknown";
    QTest::newRow("missing status: available, yet struck")
        << orderWith({{"id", 8}}) << true << true << "Order #8" << "Customer Label: Unknown";
}

void TestDriverMapView::clusterRows()
{
    QFETCH(QJsonObject, order);
    QFETCH(bool, tappable);
    QFETCH(bool, struck);
    QFETCH(QString, title);
    QFETCH(QString, customer);
    const MapPins::ClusterRowLook row = MapPins::clusterRowLook(order);
    QCOMPARE(row.tappable, tappable);
    QCOMPARE(row.struckThrough, struck);
    QCOMPARE(row.title, title);
    QCOMPARE(row.customer, customer);

    QJsonObject full = order;
    full.insert(u"items"_s, QJsonArray{QJsonObject{{"name", "Rye"}, {"quantity", 2}}, QJsonObject{{"name", "Oats"}}});
    full.insert(u"delivery"_s, QJsonObject{{"city", "Potsdam"}});
    const MapPins::ClusterRowLook withLines = MapPins::clusterRowLook(full);
    QCOMPARE(withLines.items, u"Items: Rye x2, Oats x1"_s);
    QCOMPARE(withLines.delivery, u"Unknown, Potsdam"_s);
    QVERIFY(row.items.isEmpty() && row.delivery.isEmpty());
}

void TestDriverMapView::panelDragsAndSnaps_data()
{
    // A window 1000 high without inset: collapsed 130, expanded 520, threshold 240.
    QTest::addColumn<double>("start");
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<bool>("expandedWhileDragging");
    QTest::addColumn<double>("heightWhileDragging");
    QTest::addColumn<double>("snapped");

    QTest::newRow("up past the threshold opens") << 130.0 << QList<double>{-60, -51} << true << 241.0 << 520.0;
    QTest::newRow("up to the threshold stays shut") << 130.0 << QList<double>{-110} << false << 240.0 << 130.0;
    QTest::newRow("down from open closes") << 520.0 << QList<double>{200, 100} << false << 220.0 << 130.0;
    QTest::newRow("held within the heights") << 130.0 << QList<double>{-900} << true << 520.0 << 520.0;
    QTest::newRow("never below collapsed") << 130.0 << QList<double>{300} << false << 130.0 << 130.0;
}

void TestDriverMapView::panelDragsAndSnaps()
{
    QFETCH(double, start);
    QFETCH(QList<double>, moves);
    QFETCH(bool, expandedWhileDragging);
    QFETCH(double, heightWhileDragging);
    QFETCH(double, snapped);

    MapPanel::PanelState panel{start, start > 130, false};
    panel = MapPanel::dragStarted(panel);
    QVERIFY(panel.dragging);
    for (double dy : moves)
        panel = MapPanel::dragMoved(panel, dy, 1000, 0);
    QCOMPARE(panel.height, heightWhileDragging);
    QCOMPARE(panel.expanded, expandedWhileDragging);
    panel = MapPanel::dragEnded(panel, 1000, 0);
    QCOMPARE(panel.height, snapped);
    QCOMPARE(panel.expanded, snapped > 130);
    QVERIFY(!panel.dragging);

    // The button opens and closes straight to the heights, ending any drag.
    const auto opened = MapPanel::toggled({130, false, true}, 1000, 0);
    QCOMPARE(opened, (MapPanel::PanelState{520, true, false}));
    QCOMPARE(MapPanel::toggled(opened, 1000, 0), (MapPanel::PanelState{130, false, false}));
}

void TestDriverMapView::panelHeightsInASmallWindow()
{
    // With an inset the collapsed height grows by it.
    QCOMPARE(MapPanel::collapsedHeight(20), 150.0);
    QCOMPARE(MapPanel::clampedHeight(110, 800, 0), 130.0);
    QCOMPARE(MapPanel::expandedHeight(2000, 0), 1040.0);
    // Too small for the floor of 200: the ceiling of three quarters wins, and the panel never
    // gets smaller open than shut.
    QCOMPARE(MapPanel::expandedHeight(240, 0), 180.0);
    QCOMPARE(MapPanel::expandedHeight(150, 0), 130.0);
    QCOMPARE(MapPanel::mapHeight(1000, 0, 520, true), 520.0);
    QCOMPARE(MapPanel::mapHeight(1000, 0, 520, false), 1000.0);
}

void TestDriverMapView::chipsShowTheirSelection()
{
    const auto chips = MapPanel::priceChips();
    QCOMPARE(chips.size(), 4);
    QList<bool> atStart;
    for (const auto &chip : chips)
        atStart << MapPanel::priceChipSelected(chip, 0, 50000);
    QCOMPARE(atStart, (QList<bool>{true, false, false, false}));
    QVERIFY(MapPanel::priceChipSelected(chips[2], 100, 1000));
    QVERIFY(!MapPanel::priceChipSelected(chips[2], 100, 999));

    QVERIFY(MapPanel::incotermChipSelected(u"All"_s, std::nullopt));
    QVERIFY(!MapPanel::incotermChipSelected(u"FOB"_s, std::nullopt));
    QVERIFY(MapPanel::incotermChipSelected(u"FOB"_s, u"FOB"_s));
    QVERIFY(!MapPanel::incotermChipSelected(u"All"_s, u"FOB"_s));
    QCOMPARE(MapPanel::incotermForChip(u"All"_s), std::nullopt);
    QCOMPARE(MapPanel::incotermForChip(u"DDP"_s), u"DDP"_s);
}

void TestDriverMapView::radiusSheetCopy_data()
{
    QTest::addColumn<double>("pageRadius");
    QTest::addColumn<double>("draftRadius");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QList<bool>>("presets");   // 25, 75, 150

    const double all = std::numeric_limits<double>::infinity();
    QTest::newRow("first start") << 75.0 << 75.0 << false << QList<bool>{false, true, false};
    QTest::newRow("all") << all << 75.0 << true << QList<bool>{false, false, false};
    QTest::newRow("just inside a preset") << 150.4 << 150.4 << false << QList<bool>{false, false, true};
    QTest::newRow("off the presets") << 76.0 << 76.0 << false << QList<bool>{false, false, false};
}

void TestDriverMapView::radiusSheetCopy()
{
    QFETCH(double, pageRadius);
    QFETCH(double, draftRadius);
    QFETCH(bool, all);
    QFETCH(QList<bool>, presets);
    const MapPanel::RadiusDraft draft = MapPanel::draftFor(pageRadius);
    QCOMPARE(draft, (MapPanel::RadiusDraft{draftRadius, all}));
    QList<bool> selected;
    for (double preset : MapPanel::presetRadiiKm)
        selected << MapPanel::presetSelected(draft, preset);
    QCOMPARE(selected, presets);
    QCOMPARE(MapPanel::appliedRadius(draft), pageRadius);
}

void TestDriverMapView::radiusTextsFollowTheUnits_data()
{
    QTest::addColumn<QString>("distanceUnit");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QStringList>("texts");   // 25, 75, 150, 1, 200 km

    QTest::newRow("kilometres") << "Kilometers" << "1,234.56" << QStringList{"25.0 km", "75.0 km", "150.0 km", "1.0 km", "200.0 km"};
    QTest::newRow("miles") << "Miles" << "1,234.56" << QStringList{"15.5 mi", "46.6 mi", "93.2 mi", "3,281 ft", "124.3 mi"};
    QTest::newRow("miles, decimal comma") << "Miles" << "1.234,56" << QStringList{"15,5 mi", "46,6 mi", "93,2 mi", "3.281 ft", "124,3 mi"};
}

void TestDriverMapView::radiusTextsFollowTheUnits()
{
    QFETCH(QString, distanceUnit);
    QFETCH(QString, numberFormat);
    QFETCH(QStringList, texts);
    AppSettings::instance().setRoventoDistanceUnit(distanceUnit);
    AppSettings::instance().setRoventoNumberFormat(numberFormat);
    QStringList shown;
    for (double km : {25.0, 75.0, 150.0, 1.0, 200.0})
        shown << MapPanel::draftValueText({km, false});
    QCOMPARE(shown, texts);
    QCOMPARE(MapPanel::draftValueText({150, true}), u"All"_s);
    QCOMPARE(MapPanel::appliedBannerText({25, false}), u"Search radius updated to "_s + texts[0]);
    QCOMPARE(MapPanel::appliedBannerText({25, true}), u"Search radius updated to All"_s);
}

void TestDriverMapView::storedRadius_data()
{
    QTest::addColumn<std::optional<bool>>("all");
    QTest::addColumn<std::optional<double>>("radius");
    QTest::addColumn<double>("expected");
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("nothing stored") << std::optional<bool>() << std::optional<double>() << 75.0;
    QTest::newRow("all decides alone") << std::optional<bool>(true) << std::optional<double>(150) << infinity;
    QTest::newRow("a finite radius") << std::optional<bool>(false) << std::optional<double>(150) << 150.0;
    QTest::newRow("no flag, a radius") << std::optional<bool>() << std::optional<double>(25) << 25.0;
    QTest::newRow("a damaged radius") << std::optional<bool>(false) << std::optional<double>(-3) << 75.0;
}

void TestDriverMapView::storedRadius()
{
    QFETCH(std::optional<bool>, all);
    QFETCH(std::optional<double>, radius);
    QFETCH(double, expected);
    QCOMPARE(MapPanel::radiusFromStore(all, radius), expected);
}

void TestDriverMapView::panelReportsChipsAndDrags()
{
    MapFilterPanel panel;
    panel.resize(400, 520);
    panel.setInputs({3, 1, true, 100, 1000, std::nullopt, u"FOB"_s});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.findChild<VelkaroText *>(u"mapAvailableCount"_s)->text(), u"3"_s);
    QCOMPARE(panel.findChild<VelkaroText *>(u"mapActiveCount"_s)->text(), u"1"_s);
    QVERIFY(panel.body()->isVisible());

    QList<bool> prices;
    for (DriverMapChip *chip : panel.priceChips())
        prices << chip->isSelected();
    QCOMPARE(prices, (QList<bool>{false, false, true, false}));
    QVERIFY(panel.wagonChips().first()->isSelected());   // "All" while no type is chosen
    QCOMPARE(panel.wagonChips().size(), 62);
    QList<bool> terms;
    for (DriverMapChip *chip : panel.incotermChips())
        terms << chip->isSelected();
    QCOMPARE(terms, (QList<bool>{false, false, true, false, false}));

    QSignalSpy prices1(&panel, &MapFilterPanel::priceChosen);
    QSignalSpy types(&panel, &MapFilterPanel::wagonTypeChosen);
    QSignalSpy incoterms(&panel, &MapFilterPanel::incotermChosen);
    m_platform.haptics->events.clear();
    QTest::mouseClick(panel.priceChips()[3], Qt::LeftButton, {}, panel.priceChips()[3]->rect().center());
    QCOMPARE(prices1.size(), 1);
    QCOMPARE(prices1[0][0].toDouble(), 1000.0);
    QCOMPARE(prices1[0][1].toDouble(), 50000.0);
    QVERIFY(m_platform.haptics->events.contains(u"selection"_s));
    QTest::mouseClick(panel.incotermChips()[0], Qt::LeftButton, {}, panel.incotermChips()[0]->rect().center());
    QCOMPARE(incoterms.size(), 1);
    QCOMPARE(incoterms[0][0].value<std::optional<QString>>(), std::nullopt);
    panel.setInputs({3, 1, true, 100, 1000, u"grain"_s, std::nullopt});
    QVERIFY(!panel.wagonChips().first()->isSelected());
    QVERIFY(!panel.incotermChips()[2]->isSelected());

    // A vertical drag that starts on a chip is the panel's: it reports the moves and does not
    // choose the chip.
    QSignalSpy started(&panel, &MapFilterPanel::dragStarted);
    QSignalSpy moved(&panel, &MapFilterPanel::dragMoved);
    QSignalSpy ended(&panel, &MapFilterPanel::dragEnded);
    DriverMapChip *chip = panel.incotermChips()[2];
    const QPoint at = chip->rect().center();
    QTest::mousePress(chip, Qt::LeftButton, {}, at);
    QTest::mouseMove(chip, at + QPoint(0, 10));
    QTest::mouseMove(chip, at + QPoint(0, 40));
    QTest::mouseRelease(chip, Qt::LeftButton, {}, at + QPoint(0, 40));
    QCOMPARE(started.size(), 1);
    QCOMPARE(ended.size(), 1);
    double total = 0;
    for (const auto &step : moved)
        total += step[0].toDouble();
    QCOMPARE(total, 40.0);
    QCOMPARE(incoterms.size(), 1);

    QSignalSpy toggles(&panel, &MapFilterPanel::filterButtonTapped);
    QTest::mouseClick(panel.filterButton(), Qt::LeftButton, {}, panel.filterButton()->rect().center());
    QCOMPARE(toggles.size(), 1);
    panel.setInputs({0, 0, false, 0, 50000, std::nullopt, std::nullopt});
    QVERIFY(!panel.body()->isVisible());
}

void TestDriverMapView::panelChipsFollowTheTextSize()
{
    DriverMapChip chip(u"Refrigerated"_s, false, {});
    const QSize before = chip.sizeHint();
    AppSettings::instance().setRoventoTextSize(u"Extra Large"_s);
    AppearanceController::instance().apply();
    const QSize after = chip.sizeHint();
    AppSettings::instance().setRoventoTextSize(u"Medium"_s);
    AppearanceController::instance().apply();
    QVERIFY2(after.width() > before.width() && after.height() > before.height(),
             qPrintable(u"%1x%2 -> %3x%4"_s.arg(before.width()).arg(before.height()).arg(after.width()).arg(after.height())));
}

void TestDriverMapView::radiusSheetWorksOnACopy()
{
    std::optional<MapPanel::RadiusDraft> applied;
    MapSettingsSheet sheet(std::numeric_limits<double>::infinity(), [&applied](const MapPanel::RadiusDraft &draft) { applied = draft; });
    sheet.resize(400, 600);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Opened on "All": that chip chosen, the slider off at 75, "All" shown as the value.
    QCOMPARE(sheet.valueText(), u"All"_s);
    QVERIFY(sheet.presetChips().last()->isSelected());
    QVERIFY(!sheet.slider()->isEnabled());
    QCOMPARE(sheet.slider()->value(), 75.0);

    QTest::mouseClick(sheet.presetChips()[0], Qt::LeftButton, {}, sheet.presetChips()[0]->rect().center());
    QCOMPARE(sheet.draft(), (MapPanel::RadiusDraft{25, false}));
    QVERIFY(sheet.slider()->isEnabled());
    QCOMPARE(sheet.slider()->value(), 25.0);
    QVERIFY(sheet.presetChips()[0]->isSelected() && !sheet.presetChips().last()->isSelected());

    sheet.slideTo(75.4);
    QCOMPARE(sheet.draft().radiusKm, 75.0);
    QVERIFY(sheet.presetChips()[1]->isSelected());
    sheet.slideTo(76);
    for (DriverMapChip *chip : sheet.presetChips())
        QVERIFY(!chip->isSelected());
    QVERIFY(!applied);   // nothing reaches the page before Apply

    QTest::mouseClick(sheet.applyButton(), Qt::LeftButton, {}, sheet.applyButton()->rect().center());
    QVERIFY(applied);
    QCOMPARE(*applied, (MapPanel::RadiusDraft{76, false}));
}

void TestDriverMapView::pageShowsTheMapInTheTheme()
{
    AppSettings::instance().setSelectedTheme(u"Light"_s);
    RoventoMapsPage *page = openPage();
    MapView *map = page->mapView();
    QCOMPARE(map->objectName(), u"fullscreen_map_light"_s);
    QCOMPARE(map->controller(), page->state()->_mapController);
    QCOMPARE(map->controller()->minZoom(), 5.0);
    QCOMPARE(map->controller()->maxZoom(), 19.0);
    QCOMPARE(map->controller()->zoom(), 13.0);
    QVERIFY(!(map->interactions() & MapView::Rotate));
    QVERIFY(map->interactions() & MapView::WheelZoom);
    QCOMPARE(map->tileSource().highDensity, map->tileSource().urlTemplate.isEmpty() ? HighDensityTiles::Off : HighDensityTiles::DeeperZoom);
    const QString lightTiles = map->tileSource().urlTemplate;

    AppSettings::instance().setSelectedTheme(u"Dark"_s);
    QCOMPARE(map->objectName(), u"fullscreen_map_dark"_s);
    if (!lightTiles.isEmpty())
        QVERIFY(map->tileSource().urlTemplate != lightTiles);

    // A camera event makes the map ready; a zoom step of half a level or less is not kept.
    QVERIFY(waitUntil([page] { return page->state()->_isMapReady; }));
    map->controller()->setZoom(13.4);
    QCOMPARE(page->state()->_currentZoom, 13.0);
    map->controller()->setZoom(15);
    QCOMPARE(page->state()->_currentZoom, 15.0);
    QCOMPARE(page->state()->clusteringZoom(), 15.0);
}

void TestDriverMapView::pagePanelSettlesOpensAndDrags()
{
    RoventoMapsPage *page = openPage();
    RoventoMapsPageState *state = page->state();
    const double h = page->height();
    // The first frame brings the initial 110 to the collapsed height (no inset on the desktop).
    QVERIFY(waitUntil([state] { return state->_sheetHeight == 130; }));
    QVERIFY(waitUntil([page] { return page->shownSheetHeight() == 130; }));
    QCOMPARE(page->shownMapHeight(), h);

    mapClick(page->filterPanel()->filterButton());
    QVERIFY(state->_isSheetExpanded);
    QCOMPARE(state->_sheetHeight, MapPanel::expandedHeight(h, 0));
    QVERIFY(page->filterPanel()->body()->isVisible());
    QVERIFY(waitUntil([page, h] { return page->shownMapHeight() == MapPanel::mapHeight(h, 0, MapPanel::expandedHeight(h, 0), true); }));
    QVERIFY(waitUntil([page, state] { return page->shownSheetHeight() == state->_sheetHeight; }));
    // The buttons stand just above the panel.
    QWidget *buttons = page->findChild<QWidget *>(u"mapButtons"_s);
    QVERIFY(buttons->geometry().bottom() < page->filterPanel()->geometry().top());

    mapClick(page->filterPanel()->filterButton());
    QVERIFY(!state->_isSheetExpanded);
    QCOMPARE(state->_sheetHeight, 130.0);

    // Dragged up from the header past the threshold: the panel follows without animation,
    // opens while dragging and snaps open on release.
    MapFilterPanel *panel = page->filterPanel();
    QVERIFY(waitUntil([panel] { return panel->height() == 130; }));
    const QPoint grab(panel->width() / 2, 10);
    QTest::mousePress(panel, Qt::LeftButton, {}, grab);
    QTest::mouseMove(panel, grab - QPoint(0, 20));
    QTest::mouseMove(panel, grab - QPoint(0, 150));
    QVERIFY(state->_isSheetDragging);
    QCOMPARE(page->shownSheetHeight(), state->_sheetHeight);
    QVERIFY(state->_isSheetExpanded == (state->_sheetHeight > MapPanel::expandThreshold(h)));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, grab - QPoint(0, 150));
    QVERIFY(!state->_isSheetDragging);
    QVERIFY(state->_isSheetExpanded);
    QCOMPARE(state->_sheetHeight, MapPanel::expandedHeight(h, 0));

    // The chips set the state's filters.
    mapClick(panel->priceChips()[1]);
    QCOMPARE(state->_maxPrice, 100.0);
    QVERIFY(panel->priceChips()[1]->isSelected());
    mapClick(panel->incotermChips()[4]);
    QCOMPARE(state->_selectedIncoterm, u"DDP"_s);
}

void TestDriverMapView::pageRadiusSheetAppliesAndStores()
{
    RoventoMapsPage *page = openPage();
    RoventoMapsPageState *state = page->state();
    mapClick(page->findChild<VelkaroTap *>(u"mapSettings"_s));
    QVERIFY(waitUntil([this] { return inWindow<MapSettingsSheet>() != nullptr; }));
    MapSettingsSheet *sheet = inWindow<MapSettingsSheet>();
    QCOMPARE(sheet->valueText(), u"75.0 km"_s);
    QVERIFY(sheet->presetChips()[1]->isSelected());
    mapClick(sheet->presetChips()[0]);
    QCOMPARE(state->_searchRadiusKm, 75.0);   // a copy until Apply
    mapClick(sheet->applyButton());
    QCOMPARE(state->_searchRadiusKm, 25.0);
    QCOMPARE(m_platform.preferences->values.value(u"rovento_search_radius"_s).toDouble(), 25.0);
    QCOMPARE(m_platform.preferences->values.value(u"rovento_search_radius_all"_s).toBool(), false);
    QVERIFY(waitUntil([] { return mapBannerText() == u"Search radius updated to 25.0 km"_s; }));
    QVERIFY(waitUntil([this] { return inWindow<MapSettingsSheet>() == nullptr; }));

    // "All" stores only its flag: the last finite radius stays.
    mapClick(page->findChild<VelkaroTap *>(u"mapSettings"_s));
    QVERIFY(waitUntil([this] { return inWindow<MapSettingsSheet>() != nullptr; }));
    sheet = inWindow<MapSettingsSheet>();
    QVERIFY(sheet->presetChips()[0]->isSelected());
    mapClick(sheet->presetChips()[3]);
    mapClick(sheet->applyButton());
    QVERIFY(std::isinf(state->_searchRadiusKm));
    QCOMPARE(m_platform.preferences->values.value(u"rovento_search_radius_all"_s).toBool(), true);
    QCOMPARE(m_platform.preferences->values.value(u"rovento_search_radius"_s).toDouble(), 25.0);
    QVERIFY(waitUntil([] { return mapBannerText() == u"Search radius updated to All"_s; }));
}

void TestDriverMapView::pageRadiusSheetCancelChangesNothing()
{
    RoventoMapsPage *page = openPage();
    RoventoMapsPageState *state = page->state();
    mapClick(page->findChild<VelkaroTap *>(u"mapSettings"_s));
    QVERIFY(waitUntil([this] { return inWindow<MapSettingsSheet>() != nullptr; }));
    inWindow<MapSettingsSheet>()->slideTo(140);
    mapClick(inWindow<MapSettingsSheet>()->cancelButton());
    QVERIFY(waitUntil([this] { return inWindow<MapSettingsSheet>() == nullptr; }));
    QCOMPARE(state->_searchRadiusKm, 75.0);
    QVERIFY(!m_platform.preferences->values.contains(u"rovento_search_radius"_s));
    QVERIFY(!m_platform.preferences->values.contains(u"rovento_search_radius_all"_s));

    // The next opening starts from the page's radius again.
    mapClick(page->findChild<VelkaroTap *>(u"mapSettings"_s));
    QVERIFY(waitUntil([this] { return inWindow<MapSettingsSheet>() != nullptr; }));
    QCOMPARE(inWindow<MapSettingsSheet>()->draft(), (MapPanel::RadiusDraft{75, false}));
}

void TestDriverMapView::storedRadiusLoadsIntoThePage()
{
    m_platform.preferences->setBoolean(u"rovento_search_radius_all"_s, true);
    m_platform.preferences->setReal(u"rovento_search_radius"_s, 150);
    RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
    QSignalSpy changes(&state, &RoventoMapsPageState::changed);
    state._loadMapSettings();
    QVERIFY(std::isinf(state._searchRadiusKm));
    QVERIFY(changes.size() >= 1);
    const MapPanel::RadiusDraft draft = MapPanel::draftFor(state._searchRadiusKm);
    QCOMPARE(draft, (MapPanel::RadiusDraft{75, true}));
}

void TestDriverMapView::closingThePageMidLoadTouchesNothing()
{
    // A backend that takes every request and never answers: the page goes while all its loads
    // wait, and neither their late ends nor its timers touch it.
    auto &backend = m_backend;
    for (const char *path : {"/api/rovento/orders", "/api/auctions/active", "/api/rovento/driver-acceptances/:id",
                             "/api/rovento/vehicles/:user", "/api/rovento/profile/:user", "/api/rovento/products/:id"})
        backend->on("GET", QString::fromLatin1(path)).noAnswer();
    m_platform.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
    m_platform.preferences->setString(u"user_id"_s, u"42"_s);
    m_platform.preferences->setString(u"username"_s, u"demo-driver"_s);
    QPointer<RoventoMapsPage> page = openPage(new RoventoMapsPageState);
    QVERIFY(backend->waitForRequests(5));
    QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }));
    m_window.reset();
    QVERIFY(page.isNull());
    // The answers that never came end in failures once the backend goes.
    backend.reset();
    QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
}

namespace {

// An acceptance of the driver's at `point`: it reaches the map without an open order.
QJsonObject acceptanceAt(int orderId, const LatLng &point, bool issue = false)
{
    return {{"order_id", orderId}, {"acceptance_status", "accepted"}, {"pickup_lat", point.latitude}, {"pickup_lng", point.longitude},
            {"total_quantity", 2500}, {"quantity_unit", "kg"}, {"has_issue", issue}};
}

QStringList markerKeys(const MapView *map)
{
    QStringList keys;
    for (const MapMarker &marker : map->markers())
        keys << marker.key;
    return keys;
}

} // namespace

void TestDriverMapView::pagePinsFollowTheZoom()
{
    RoventoMapsPage *page = openPage();
    RoventoMapsPageState *state = page->state();
    MapView *map = page->mapView();
    QVERIFY(waitUntil([state] { return state->_isMapReady; }));
    map->controller()->setZoom(12);

    // A, B, C 400 m apart on a line: at zoom 12 (500 m) A and B are one cluster, C alone.
    const LatLng a = berlin;
    state->setMapData({}, {}, {acceptanceAt(1, a), acceptanceAt(2, northOf(a, 400)), acceptanceAt(3, northOf(a, 800))});
    QCOMPARE(markerKeys(map), (QStringList{u"cluster_0"_s, u"marker_3_accepted"_s}));
    QVERIFY(map->markerWidget(u"marker_3_accepted"_s));
    QCOMPARE(page->filterPanel()->inputs().active, 3);

    // Moving the camera alone rebuilds nothing; the next rebuild clusters at the new zoom.
    map->controller()->setZoom(16);
    QCOMPARE(markerKeys(map).size(), 2);
    emit state->changed();
    QCOMPARE(markerKeys(map), (QStringList{u"marker_1_accepted"_s, u"marker_2_accepted"_s, u"marker_3_accepted"_s}));
    QVERIFY(waitUntil([] { return !MapTileLoader::shared().isBusy(); }));

    // A filter that hides an order removes its pin and its count at once.
    state->setPriceBand(1000, 50000);
    QVERIFY(markerKeys(map).isEmpty());
    QCOMPARE(page->filterPanel()->inputs().active, 0);
}

void TestDriverMapView::pagePinTapsOpenTheirSheets()
{
    RoventoMapsPage *page = openPage();
    RoventoMapsPageState *state = page->state();
    MapView *map = page->mapView();
    QVERIFY(waitUntil([state] { return state->_isMapReady; }));
    map->controller()->move(berlin, 12);
    QSignalSpy auctionsOpened(page, &RoventoMapsPage::auctionSheetOpened);

    const LatLng far = northOf(berlin, 3000);
    const QString end = QDateTime::currentDateTimeUtc().addSecs(7200).toString(Qt::ISODate);
    const AuctionRecord auction(QJsonObject{{"id", 77}, {"order_id", 900}, {"status", "active"}, {"end_time", end},
                                            {"order_total", 1240}, {"pickup_lat", far.latitude}, {"pickup_lng", far.longitude}});
    state->setMapData({}, {auction},
                      {acceptanceAt(1, berlin), acceptanceAt(2, northOf(berlin, 100), true),
                       acceptanceAt(3, northOf(berlin, 9000))});
    QCOMPARE(markerKeys(map), (QStringList{u"auction_77"_s, u"cluster_0"_s, u"marker_3_accepted"_s}));

    // The auction pin opens the auction sheet at its point.
    QTest::mouseClick(map, Qt::LeftButton, {}, map->controller()->camera().toScreen(far).toPoint());
    QCOMPARE(auctionsOpened.size(), 1);
    QCOMPARE(auctionsOpened[0][0].value<AuctionRecord>().orderIdText(), u"900"_s);
    QVERIFY(waitUntil([this] { return inWindow<AuctionSheet>() != nullptr; }));
    QCOMPARE(inWindow<AuctionSheet>()->state()->shownAt, far);
    VelkaroBottomSheet::close(inWindow<AuctionSheet>());
    QVERIFY(waitUntil([this] { return inWindow<AuctionSheet>() == nullptr; }));

    // The taken lone order refuses: no sheet opens.
    auto *pin = qobject_cast<AcceptedOrderMarkerWithDenial *>(map->markerWidget(u"marker_3_accepted"_s));
    QVERIFY(pin);
    m_platform.haptics->events.clear();
    mapClick(pin->tap());
    QVERIFY(m_platform.haptics->events.contains(u"heavy"_s));
    QTest::qWait(50);
    QVERIFY(!inWindow<MapClusterSheet>());
    QCOMPARE(auctionsOpened.size(), 1);

    // The cluster opens its list; the taken row does nothing, the one with an issue opens the
    // auction sheet for an auction-like record of the order.
    QTest::mouseClick(map, Qt::LeftButton, {}, map->controller()->camera().toScreen(berlin).toPoint());
    QVERIFY(waitUntil([this] { return inWindow<MapClusterSheet>() != nullptr; }));
    MapClusterSheet *sheet = inWindow<MapClusterSheet>();
    QCOMPARE(sheet->findChild<VelkaroText *>(u"mapClusterCount"_s)->text(), u"2 orders in this area"_s);
    QCOMPARE(sheet->rows().size(), 2);
    QVERIFY(!static_cast<VelkaroTap *>(sheet->rows()[0])->hasTapAction());
    mapClick(sheet->rows()[1]);
    QVERIFY(waitUntil([this] { return inWindow<AuctionSheet>() != nullptr; }));
    QCOMPARE(auctionsOpened.size(), 2);
    const QJsonObject record = auctionsOpened[1][0].value<AuctionRecord>().fields();
    QCOMPARE(record.value(u"order_id").toInt(), 2);
    QCOMPARE(record.value(u"pickup_address").toString(), u"Pickup Location"_s);
    QVERIFY(waitUntil([this] { return inWindow<MapClusterSheet>() == nullptr; }));
}

QTEST_MAIN(TestDriverMapView)
#include "tst_driver_map_view.moc"
