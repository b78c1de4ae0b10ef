// The price entry and the bid: the cents fields' formatting, the modes, slider and check
// before Submit, the body sent (as parsed JSON, with its types), how the answer is read, the
// split sheet's title; and the map state's bid against a fake backend: the request, the
// banners, one request for two taps, and the signed-in driver's own id and name.
#include "config/api_config.h"
#include "modules/rovento/bidding/bid_rules.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/records/bid_request_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/task_result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Lets QTest carry the enum in the "check" column of priceChecks_data() and hand it back through
// QFETCH.
Q_DECLARE_METATYPE(BidRules::PriceCheck)

class TestDriverBiddingPrice : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    // Each test gets its own page state, and the tests set its members directly instead of going
    // through the map.
    std::unique_ptr<RoventoMapsPageState> state;

    // A copy of the signal's arguments, so the tests can check the type and the text of a banner
    // separately and after the state is gone.
    struct Notice {
        NotificationType type;
        QString text;
    };
    QList<Notice> notices;

    // Puts the page where the driver has an auction open with its route drawn. The route flag
    // starts as true, so a test can tell whether the bid ended the route or left it.
    void selectAuction(const QJsonObject &fields)
    {
        state->_selectedAuction = AuctionRecord(fields);
        state->_routePoints = {{52.5, 13.4}, {52.6, 13.5}};
        state->_isShowingRoute = true;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.05;
        AppSettings::instance().resetForTesting();
        DriverSignals::resetForTesting();
        backend = std::make_unique<FakeServer>();
        // The reset comes first, as it would otherwise undo the address of the fake server set
        // right after it.
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        // The token has to be stored before the bid; theBidIsSentAndTheRouteEnds() expects it in
        // the Authorization header.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        // Kept as text here but sent as the number 2, so an id that does not parse as a number
        // can't be used for a bid.
        AppSettings::instance().userId = u"2"_s;
        // The display name is no handle: the bid names the driver by `username`.
        AppSettings::instance().userName = u"Dario Demo"_s;
        fakes.preferences->setString(u"username"_s, u"demo-driver"_s);
        // The idle start matters: some tests check that there was no request at all, so the page
        // must not load anything on its own.
        state = std::make_unique<RoventoMapsPageState>(nullptr, RoventoMapsPageState::StartUp::Idle);
        notices.clear();
        connect(state.get(), &RoventoMapsPageState::notice, this,
                [this](NotificationType type, const QString &text) { notices.append({type, text}); });
        // A bid that went through reloads the auctions, and this gives that request a valid, empty
        // answer.
        backend->on("GET", "/api/auctions/active").reply(200, QJsonObject{{"success", true}, {"auctions", QJsonArray()}});
    }
    // The state goes before the server it talks to. The wait comes last, so that loads still
    // running can't spill over into the next test.
    void cleanup()
    {
        state.reset();
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoMapsPageState::loadsInFlight() == 0; }));
    }

    // --- cents fields ---------------------------------------------------------------------------

    void centsEdits_data()
    {
        // This is the whole text of the field after a key press, including the point and commas
        // put there earlier. Typing 2 behind "0.01" gives "0.012", whose digits without leading
        // zeros are 12, shown as "0.12".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qlonglong>("cents");
        QTest::newRow("one digit") << u"1"_s << u"0.01"_s << 1LL;
        QTest::newRow("two") << u"0.012"_s << u"0.12"_s << 12LL;
        QTest::newRow("three") << u"0.123"_s << u"1.23"_s << 123LL;
        QTest::newRow("four") << u"1.234"_s << u"12.34"_s << 1234LL;
        QTest::newRow("nine digits grouped") << u"123456789"_s << u"1,234,567.89"_s << 123456789LL;
        // Nine digits are the limit, and the first nine stay. The tenth is dropped, so the amount
        // does not shift when the driver types on.
        QTest::newRow("a tenth digit is ignored") << u"1,234,567.890"_s << u"1,234,567.89"_s << 123456789LL;
        QTest::newRow("twelve pasted keep nine") << u"123456789012"_s << u"1,234,567.89"_s << 123456789LL;
        QTest::newRow("letters and commas") << u"a1,b2c3"_s << u"1.23"_s << 123LL;
        // An empty field stays empty, while the zeros further down are shown as "0.00". Both read
        // as 0 cents.
        QTest::newRow("everything deleted") << QString() << QString() << 0LL;
        QTest::newRow("no digits") << u"abc,."_s << QString() << 0LL;
        QTest::newRow("zeros") << u"000"_s << u"0.00"_s << 0LL;
        // Leading zeros carry no value: 0001500 is 1500 cents, shown as "15.00".
        QTest::newRow("leading zeros dropped") << u"0001500"_s << u"15.00"_s << 1500LL;
        // Unicode counts these as digits too, so a plain isDigit() would let them in. Only 0 to 9
        // are accepted.
        QTest::newRow("other scripts' digits") << u"١٢٣"_s << QString() << 0LL;
    }
    void centsEdits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qlonglong, cents);
        const BidRules::CentsText edit = BidRules::formatCentsEdit(typed);
        QCOMPARE(edit.text, shown);
        // The caret always goes to the end, since new digits push the amount in from the right.
        QCOMPARE(edit.caret, int(shown.size()));
        QCOMPARE(BidRules::centsOfText(edit.text), cents);
    }

    void centsTexts_data()
    {
        QTest::addColumn<qlonglong>("cents");
        QTest::addColumn<QString>("text");
        // Formatting an amount of zero gives an empty text, unlike an edit in which the driver
        // typed zeros.
        QTest::newRow("zero shows the hint") << 0LL << QString();
        QTest::newRow("one cent") << 1LL << u"0.01"_s;
        QTest::newRow("a dollar five") << 105LL << u"1.05"_s;
        QTest::newRow("thousands") << 123456LL << u"1,234.56"_s;
        // The largest amount that fits into the nine digits the field takes.
        QTest::newRow("largest") << 999999999LL << u"9,999,999.99"_s;
    }
    void centsTexts()
    {
        QFETCH(qlonglong, cents);
        QFETCH(QString, text);
        QCOMPARE(BidRules::formatCents(cents), text);
        // What the field shows reads back as the same amount.
        QCOMPARE(BidRules::centsOfText(text), cents);
    }

    void commas_data()
    {
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("short") << u"999"_s << u"999"_s;
        // Groups are counted from the right, so the first one may be shorter: 1234 becomes 1 and
        // 234.
        QTest::newRow("four") << u"1234"_s << u"1,234"_s;
        QTest::newRow("six") << u"123456"_s << u"123,456"_s;
        QTest::newRow("seven") << u"1234567"_s << u"1,234,567"_s;
    }
    void commas()
    {
        QFETCH(QString, digits);
        QFETCH(QString, grouped);
        QCOMPARE(BidRules::addCommas(digits), grouped);
    }

    // --- modes, slider, check -------------------------------------------------------------------

    void modesAndSlider()
    {
        QCOMPARE(BidRules::perDistanceMode(u"Miles"_s), u"per_mile"_s);
        QCOMPARE(BidRules::perDistanceMode(u"Kilometers"_s), u"per_km"_s);
        // The starting price is 1.00 for a total but 0.01 per kilometre, because the second is
        // multiplied by the distance.
        QCOMPARE(BidRules::initialPriceCents(u"total"_s), 100);
        QCOMPARE(BidRules::initialPriceCents(u"per_km"_s), 1);
        QCOMPARE(BidRules::modeSuffix(u"per_mile"_s), u"/mi"_s);
        QCOMPARE(BidRules::modeSuffix(u"total"_s), QString());
        // The slider works in whole currency units, not cents. 30000 in 300 divisions makes steps
        // of 100.
        QCOMPARE(BidRules::sliderRange(u"total"_s).maximum, 30000.0);
        QCOMPARE(BidRules::sliderRange(u"total"_s).divisions, 300);
        QCOMPARE(BidRules::sliderRange(u"per_km"_s).maximum, 500.0);
        // 500.00 in total switched to per km keeps 50000 cents; the slider stands at its end.
        QCOMPARE(BidRules::sliderValue(50000, u"per_km"_s), 500.0);
        // 5000000 cents are 50,000.00, beyond the end of the slider, so its position is held at
        // the maximum. The price itself is not changed by this.
        QCOMPARE(BidRules::sliderValue(5000000, u"total"_s), 30000.0);
        QCOMPARE(BidRules::sliderValue(1, u"per_km"_s), 0.01);
        // Rounded, not cut off: 12.345 is 1234.5 cents and becomes 1235.
        QCOMPARE(BidRules::centsOfSlider(12.345), 1235);
        // NaN can't be converted to an integer in a defined way, so it has to be caught before the
        // conversion and becomes 0.
        QCOMPARE(BidRules::centsOfSlider(qQNaN()), 0);
    }

    void perDistanceTotals()
    {
        // 250 cents are 2.50 per kilometre, and times 40 km that makes 100.0. The result is in
        // currency units, though the price goes in as cents.
        QCOMPARE(BidRules::perDistanceTotal(250, u"per_km"_s, 40), std::optional(100.0));
        // The distance is in kilometres even when the price is per mile: 100 km are 62.1371 miles,
        // at 1.00 each. The conversion is inexact, so the comparison is fuzzy, and a missing
        // result would count as 0 and fail.
        QVERIFY(qFuzzyCompare(BidRules::perDistanceTotal(100, u"per_mile"_s, 100).value_or(0), 62.1371));
        // A total is not multiplied by the distance, and a price of zero has no total either. Both
        // give no value instead of 0.0.
        QCOMPARE(BidRules::perDistanceTotal(100, u"total"_s, 100), std::nullopt);
        QCOMPARE(BidRules::perDistanceTotal(0, u"per_km"_s, 100), std::nullopt);
    }

    void priceChecks_data()
    {
        QTest::addColumn<qlonglong>("price");
        QTest::addColumn<qlonglong>("cleaning");
        QTest::addColumn<bool>("required");
        QTest::addColumn<BidRules::PriceCheck>("check");
        QTest::newRow("a price") << 1LL << 0LL << false << BidRules::PriceCheck::Valid;
        // A cleaning price does not make up for the missing price of the transport.
        QTest::newRow("no price") << 0LL << 500LL << true << BidRules::PriceCheck::MissingPrice;
        QTest::newRow("certificate unpriced") << 100LL << 0LL << true << BidRules::PriceCheck::MissingCleaningPrice;
        QTest::newRow("certificate priced") << 100LL << 1LL << true << BidRules::PriceCheck::Valid;
        // A cleaning price of zero is a problem only if the auction asks for the certificate.
        QTest::newRow("certificate not asked") << 100LL << 0LL << false << BidRules::PriceCheck::Valid;
    }
    void priceChecks()
    {
        QFETCH(qlonglong, price);
        QFETCH(qlonglong, cleaning);
        QFETCH(bool, required);
        QFETCH(BidRules::PriceCheck, check);
        QCOMPARE(BidRules::checkPrice(price, cleaning, required), check);
    }

    void cleaningRequirement_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("required");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        // The text "1" counts as yes but the text "true" below does not, so the rule is narrower
        // than a general conversion to bool.
        QTest::newRow("text 1") << QJsonValue(u"1"_s) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("text true") << QJsonValue(u"true"_s) << false;
        // A default QJsonValue is null, so the key is there without a value, and that means not
        // required.
        QTest::newRow("absent") << QJsonValue() << false;
    }
    void cleaningRequirement()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, required);
        QCOMPARE(BidRules::requiresCleaningCertificate(AuctionRecord(QJsonObject{{"requires_cleaning_certificate", value}})),
                 required);
    }

    // --- the body and the answer ----------------------------------------------------------------

    void bidBodyKeysInOrderWithTypes()
    {
        BidRequestRecord bid;
        bid.driverId = 2;
        bid.driverUsername = u"demo-driver"_s;
        bid.bidAmount = 12.34;
        bid.priceMode = u"per_km"_s;
        bid.vehicleType = u"truck"_s;
        bid.cleaningCertificatePrice = 5.5;
        bid.vehicleId = 41;
        bid.sectionIndex = 1;
        bid.sectionName = u"Middle"_s;
        // The order of the keys is checked on this ordered body, because QJsonObject sorts its
        // keys and would hide a change. The parsed copy below serves to check values and types.
        const Json::Ordered body = bid.toAuctionBidJson();
        QCOMPARE(body.keys(), (QStringList{u"driver_id"_s, u"driver_username"_s, u"bid_amount"_s, u"price_mode"_s,
                                           u"estimated_delivery_time"_s, u"vehicle_type"_s, u"message"_s,
                                           u"cleaning_certificate_price"_s, u"vehicle_id"_s, u"section_index"_s,
                                           u"section_name"_s}));
        const QJsonObject parsed = QJsonDocument::fromJson(body.toJson()).object();
        // The delivery time and the message were never set. They are sent as null and not left
        // out.
        QCOMPARE(parsed, (QJsonObject{{"driver_id", 2}, {"driver_username", "demo-driver"}, {"bid_amount", 12.34},
                                      {"price_mode", "per_km"}, {"estimated_delivery_time", QJsonValue::Null},
                                      {"vehicle_type", "truck"}, {"message", QJsonValue::Null},
                                      {"cleaning_certificate_price", 5.5}, {"vehicle_id", 41}, {"section_index", 1},
                                      {"section_name", "Middle"}}));
        // The suggestions keep their six keys.
        QCOMPARE(bid.toJson().keys().size(), 6);
        // An empty record shows the same for the optional fields. A missing key would read as
        // undefined, for which isNull() is false, so the loop also proves that the keys are there.
        BidRequestRecord bare;
        const QJsonObject nulls = QJsonDocument::fromJson(bare.toAuctionBidJson().toJson()).object();
        for (const char *key : {"cleaning_certificate_price", "vehicle_id", "section_index", "section_name"})
            QVERIFY2(nulls.value(QLatin1String(key)).isNull(), key);
    }

    void bidAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200 success") << 200 << QByteArray(R"({"success":true})") << true;
        QTest::newRow("201 success") << 201 << QByteArray(R"({"success":true,"bid":{}})") << true;
        // Only the JSON value true counts as success. The text "true" and the number 1 are
        // refused.
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true"})") << false;
        QTest::newRow("success 1") << 200 << QByteArray(R"({"success":1})") << false;
        QTest::newRow("no success") << 200 << QByteArray(R"({"bid":{}})") << false;
        // Status and body must both agree: a 400 is a refusal whatever the body claims.
        QTest::newRow("refused") << 400 << QByteArray(R"({"success":true})") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << false;
        // The answer has to be an object; valid JSON of another shape is no acceptance.
        QTest::newRow("a list") << 200 << QByteArray("[true]") << false;
    }
    void bidAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QCOMPARE(BidRules::bidAccepted(status, body), accepted);
    }

    void sectionNames()
    {
        // One section has a name, one has none and one has a number as its name. The number is
        // turned into the text "7".
        const QList<QJsonObject> sections{{{"name", "Front"}}, {{"percentage", 50}}, {{"name", 7}}};
        QCOMPARE(BidRules::sectionNameAt(sections, 0), std::optional(u"Front"_s));
        QCOMPARE(BidRules::sectionNameAt(sections, 1), std::nullopt);
        QCOMPARE(BidRules::sectionNameAt(sections, 2), std::optional(u"7"_s));
        // An index past the end, a negative one and no index at all give no name, so callers need
        // not check the range first.
        QCOMPARE(BidRules::sectionNameAt(sections, 3), std::nullopt);
        QCOMPARE(BidRules::sectionNameAt(sections, -1), std::nullopt);
        QCOMPARE(BidRules::sectionNameAt(sections, std::nullopt), std::nullopt);
    }

    void splitTitles()
    {
        // Without an order id the title falls back to the auction alone.
        QCOMPARE(BidRules::splitSheetTitle(u"6393"_s, QString()), u"New auction #6393"_s);
        QCOMPARE(BidRules::splitSheetTitle(u"6393"_s, u"8393"_s), u"New split order #8393 · Auction #6393"_s);
    }

    // --- the bid against the backend ------------------------------------------------------------

    void theBidIsSentAndTheRouteEnds()
    {
        backend->on("POST", "/api/auctions/:id/bid").reply(201, QJsonObject{{"success", true}});
        // The id is text here and a number in other tests. Both forms have to lead to the same
        // kind of address.
        selectAuction({{"id", "6301"}, {"requires_cleaning_certificate", true}});
        state->_vehicleSections = {{{"name", "Front"}}, {{"name", "Rear"}}};
        // Index 1 is the second section, so the body has to carry `section_index` 1 together with
        // the name "Rear".
        state->_selectedSectionIndex = 1;
        state->_selectedVehicleId = QJsonValue(41);
        // Prices go in as cents and are sent in currency units: 2550 becomes 25.5 and 700 becomes
        // 7.0.
        finish(state->_onPriceSubmitted(2550, 700, u"per_km"_s));
        const QList<FakeRequest> sent = backend->requests("POST", u"/api/auctions/6301/bid"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok-drv"));
        QCOMPARE(sent.first().jsonObject(),
                 (QJsonObject{{"driver_id", 2}, {"driver_username", "demo-driver"}, {"bid_amount", 25.5},
                              {"price_mode", "per_km"}, {"estimated_delivery_time", QJsonValue::Null},
                              {"vehicle_type", "truck"}, {"message", QJsonValue::Null},
                              {"cleaning_certificate_price", 7.0}, {"vehicle_id", 41}, {"section_index", 1},
                              {"section_name", "Rear"}}));
        QCOMPARE(state->_priceMode, u"per_km"_s);
        QVERIFY(!state->_isShowingRoute);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().type, NotificationType::success);
        // Only the start and the end of the text are checked; the amount in between is left open.
        QVERIFY(notices.first().text.startsWith(u"Bid of "_s));
        QVERIFY(notices.first().text.endsWith(u" submitted!"_s));
        // The auctions reload after a bid went through.
        QVERIFY(waitUntil([this] { return !backend->requests("GET", u"/api/auctions/active"_s).isEmpty(); }));
    }

    void aSplitAuctionOpensTheSplitSheet()
    {
        backend->on("POST", "/api/auctions/:id/bid").reply(200, QJsonObject{{"success", true}});
        // The ids come as a number and as text, and the quantity as text. The signal must carry
        // both ids as text and the quantity as the number 1.5.
        selectAuction({{"id", 6303}, {"overflow_auction_id", 6393}, {"overflow_order_id", "8393"},
                       {"overflow_order_qty", "1.5"}, {"quantity_unit", "t"}});
        QSignalSpy split(state.get(), &RoventoMapsPageState::splitBidSucceeded);
        finish(state->_onPriceSubmitted(42000, 0, u"total"_s));
        QCOMPARE(split.size(), 1);
        const auto bid = split.first().first().value<RoventoMapsPageState::SplitBid>();
        QCOMPARE(bid.overflowAuctionId, u"6393"_s);
        QCOMPARE(bid.overflowOrderId, u"8393"_s);
        QCOMPARE(bid.quantityUnit, u"t"_s);
        QCOMPARE(bid.bidAmount, 420.0);
        QCOMPARE(bid.overflowQuantity, 1.5);
        // The split sheet takes the place of the success banner, so there must not be one as well.
        QVERIFY(notices.isEmpty());
        // With no certificate asked for, the cleaning price of 0 is sent as null and not as 0.
        QCOMPARE(backend->requests("POST", u"/api/auctions/6303/bid"_s).first().jsonObject().value("cleaning_certificate_price"),
                 QJsonValue(QJsonValue::Null));
    }

    void failuresKeepTheRoute_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::newRow("refused") << 409 << QByteArray(R"({"success":false,"message":"ended"})") << false;
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false})") << false;
        QTest::newRow("malformed") << 200 << QByteArray("{nope") << false;
        // The status and body of this row are not used, because the server never answers.
        QTest::newRow("time-out") << 0 << QByteArray() << true;
    }
    void failuresKeepTheRoute()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        // The handler holds references to `status` and `body`. They stay valid because finish()
        // waits for the bid within this function.
        if (silent)
            backend->on("POST", "/api/auctions/:id/bid").noAnswer();
        else
            backend->on("POST", "/api/auctions/:id/bid").handle([&](const FakeRequest &) { return FakeResponse::raw(status, body); });
        selectAuction({{"id", 6301}});
        finish(state->_onPriceSubmitted(1000, 0, u"total"_s));
        // A failed bid is not sent again by itself; the driver has to submit it anew.
        QCOMPARE(backend->requests("POST", u"/api/auctions/6301/bid"_s).size(), 1);
        // The route and the selection stay on the map, so the driver can try again without
        // starting over.
        QVERIFY(state->_isShowingRoute);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().type, NotificationType::error);
        QCOMPARE(notices.first().text, u"Failed to submit bid. Please try again."_s);
    }

    void twoTapsSendOneBid()
    {
        // The delay keeps the first bid open long enough for the second to arrive while it is
        // still running.
        backend->on("POST", "/api/auctions/:id/bid").delay(200ms).reply(201, QJsonObject{{"success", true}});
        selectAuction({{"id", 6301}});
        // The optionals tell "not finished yet" apart from "finished with false", which the second
        // bid is expected to return.
        std::optional<bool> first;
        std::optional<bool> second;
        state->_submitBid(6301, std::nullopt, u"total"_s, std::nullopt, std::nullopt, 10, std::nullopt).then([&](bool ok) { first = ok; });
        // Waiting for the mark makes sure the second call meets a running bid; without it the
        // result would depend on timing.
        QVERIFY(waitUntil([&] { return state->isBidInFlight(6301); }));
        state->_submitBid(6301, std::nullopt, u"total"_s, std::nullopt, std::nullopt, 10, std::nullopt).then([&](bool ok) { second = ok; });
        QVERIFY(waitUntil([&] { return first && second; }));
        QCOMPARE(*first, true);
        // The second call is refused at once rather than queued, so the server sees one request
        // and the caller still gets an answer.
        QCOMPARE(*second, false);
        QCOMPARE(backend->requests("POST", u"/api/auctions/6301/bid"_s).size(), 1);
        // Once it ended, the driver may bid again (a new bid replaces the old one).
        QVERIFY(!state->isBidInFlight(6301));
    }

    void withoutTheDriversOwnIdNothingIsSent_data()
    {
        // The columns are optional, so that a missing value and a blank one can be tested as
        // separate cases.
        QTest::addColumn<std::optional<QString>>("userId");
        QTest::addColumn<std::optional<QString>>("userName");
        QTest::newRow("no id") << std::optional<QString>() << std::optional(u"demo-driver"_s);
        QTest::newRow("id not a number") << std::optional(u"two"_s) << std::optional(u"demo-driver"_s);
        QTest::newRow("no name") << std::optional(u"2"_s) << std::optional<QString>();
        QTest::newRow("blank name") << std::optional(u"2"_s) << std::optional(u"  "_s);
    }
    void withoutTheDriversOwnIdNothingIsSent()
    {
        QFETCH(std::optional<QString>, userId);
        QFETCH(std::optional<QString>, userName);
        // The display name set in init() stays in place, so the rows without a username also show
        // that it is not used instead.
        AppSettings::instance().userId = userId;
        if (userName)
            fakes.preferences->setString(u"username"_s, *userName);
        else
            fakes.preferences->remove(u"username"_s);
        // The server would accept a bid, so the empty request list can only come from the check
        // made before sending.
        backend->on("POST", "/api/auctions/:id/bid").reply(201, QJsonObject{{"success", true}});
        selectAuction({{"id", 6301}});
        finish(state->_onPriceSubmitted(1000, 0, u"total"_s));
        QVERIFY(backend->requests("POST", u"/api/auctions/6301/bid"_s).isEmpty());
        QCOMPARE(notices.size(), 2);   // why, then the failure
        QCOMPARE(notices.first().type, NotificationType::error);
        QVERIFY(state->_isShowingRoute);
    }

    void anAuctionWithoutIdShowsTheErrorBanner()
    {
        // This id is no number, so there is no auction to send a bid to and the attempt ends
        // before any request.
        selectAuction({{"id", "abc"}});
        finish(state->_onPriceSubmitted(1000, 0, u"per_km"_s));
        QVERIFY(backend->requests().isEmpty());
        // The chosen mode is remembered even though the bid fails, so it is stored before the id
        // is checked.
        QCOMPARE(state->_priceMode, u"per_km"_s);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().type, NotificationType::error);
    }

    void thePageGoneMidRequestTouchesNothing()
    {
        backend->on("POST", "/api/auctions/:id/bid").delay(200ms).reply(201, QJsonObject{{"success", true}});
        selectAuction({{"id", 6301}});
        bool done = false;
        // `done` is a local variable, so the test has to wait for it before it returns, even
        // though the page is long gone by then.
        state->_onPriceSubmitted(1000, 0, u"total"_s).then([&] { done = true; });
        // The page may only be destroyed once the request has reached the server. Earlier, the
        // test would not cover an answer that arrives for a page that no longer exists.
        QVERIFY(waitUntil([this] { return !backend->requests().isEmpty(); }));
        state.reset();
        // The task must still end without its page, or whoever waits for it would hang, and it
        // must not report a banner.
        QVERIFY(waitUntil([&] { return done; }));
        QVERIFY(notices.isEmpty());
    }
};

// As the class is defined in this .cpp file, moc's output is included below it to supply the code
// that Q_OBJECT declares.
QTEST_MAIN(TestDriverBiddingPrice)
#include "tst_driver_bidding_price.moc"
