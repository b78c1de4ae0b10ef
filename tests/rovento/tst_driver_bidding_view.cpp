// The bid's sheets as the driver meets them: typing cents, the slider and the field in step,
// the mode buttons, the checks before Submit and one Submit for two taps; the capacity sheet's
// verdicts and buttons; the split sheet's title; the auction sheet's texts and Show Route.
#include "modules/rovento/bidding/auction_sheet_state.h"
#include "modules/rovento/bidding/bid_rules.h"
#include "modules/rovento/map/maps_page_state.h"
#include "modules/rovento/pages/auction_sheet.h"
#include "modules/rovento/pages/bid_sheets.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_value_slider.h"
#include "support/fake_platform.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the driver types replaces the field's text (select all, then the keys).
void bidViewType(QLineEdit *line, const QString &keys)
{
    // A failed QVERIFY returns from this helper alone. The calling test is marked as failed but
    // goes on to its next line.
    QVERIFY(line);
    line->setFocus();
    // Select all and Backspace leave an empty field, so the keys build a new amount instead of
    // adding digits to the one shown. Empty keys stop here and leave the field blank.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    if (!keys.isEmpty())
        QTest::keyClicks(line, keys);
}

void bidViewClick(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

class TestDriverBiddingView : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;

    // One call of the sheet's onSubmit. Both amounts are in cents; the mode is "total" or
    // "per_km".
    struct Submitted {
        qint64 price;
        qint64 cleaning;
        QString mode;
    };

    // The callback keeps a reference to the caller's list, so the list has to outlive the sheet.
    // The tests declare it first for that reason.
    std::unique_ptr<PriceInputSheet> priceSheet(QList<Submitted> &sent, bool cleaning, const QString &mode = u"total"_s)
    {
        PriceInputSheet::Inputs inputs;
        inputs.currentToPickupKm = 3;
        // This is the distance a per-km price is multiplied by. The 3 km to the pickup do not
        // enter the total.
        inputs.pickupToDeliveryKm = 40;
        inputs.requiresCleaningCertificate = cleaning;
        inputs.initialPriceMode = mode;
        inputs.onSubmit = [&sent](qint64 price, qint64 cleaningCents, const QString &submittedMode) {
            sent.append({price, cleaningCents, submittedMode});
        };
        auto sheet = std::make_unique<PriceInputSheet>(std::move(inputs));
        // The sheet gets a real size and is shown because the tests click at positions worked out
        // from the widgets' sizes.
        sheet->resize(420, 700);
        sheet->show();
        return sheet;
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        AppSettings::instance().resetForTesting();
        // The unit is fixed so that the per-km total can be checked against 40 km without a
        // conversion.
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
    }

    void typingFillsFromTheRight()
    {
        QList<Submitted> sent;
        const auto sheet = priceSheet(sent, false);
        QLineEdit *line = sheet->priceField()->lineEdit();
        QVERIFY(line);
        QCOMPARE(line->text(), u"1.00"_s);
        bidViewType(line, QString());
        QCOMPARE(line->text(), QString());
        // A blank field counts as 0 cents but stays blank; it is not rewritten as 0.00.
        QCOMPARE(sheet->_priceCents, 0);
        QStringList shown;
        // Keys go in one at a time so that each intermediate text is seen. Every digit moves the
        // earlier ones a place to the left: 1 gives 0.01, then 2 gives 0.12.
        for (const QChar digit : u"1234"_s) {
            QTest::keyClick(line, digit.toLatin1());
            shown << line->text();
        }
        QCOMPARE(shown, (QStringList{u"0.01"_s, u"0.12"_s, u"1.23"_s, u"12.34"_s}));
        QCOMPARE(sheet->_priceCents, 1234);
        // The text is rewritten after each key, and the cursor must end up behind it or the next
        // digit would land inside the number.
        QCOMPARE(line->cursorPosition(), int(line->text().size()));
        // The slider works in whole currency units, the sheet in cents: 1234 cents is 12.34.
        QCOMPARE(sheet->slider()->value(), 12.34);
    }

    void theSliderSetsTheField()
    {
        QList<Submitted> sent;
        const auto sheet = priceSheet(sent, false);
        VelkaroValueSlider *slider = sheet->slider();
        // The click lands on the last pixel column, towards the high end. The test asks only for
        // more than the opening 100 cents, so it does not depend on the slider's exact range.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, slider->height() / 2));
        QVERIFY(sheet->_priceCents > 100);
        QCOMPARE(sheet->priceField()->lineEdit()->text(), BidRules::formatCents(sheet->_priceCents));
    }

    void switchingModesKeepsTheCents()
    {
        QList<Submitted> sent;
        const auto sheet = priceSheet(sent, false);
        bidViewType(sheet->priceField()->lineEdit(), u"50000"_s);   // 500.00
        QCOMPARE(sheet->_priceCents, 50000);
        sheet->setMode(u"per_km"_s);
        // The number is kept, not converted: 500.00 in total becomes 500.00 per km, which over 40
        // km shows a total of 20000.
        QCOMPARE(sheet->_priceCents, 50000);
        QCOMPARE(sheet->slider()->value(), 500.0);
        QCOMPARE(sheet->totalText(), u"Total: "_s + AppSettings::instance().formatCurrency(500.0 * 40));
        sheet->setMode(u"total"_s);
        QCOMPARE(sheet->totalText(), QString());
    }

    void checksBeforeSubmit()
    {
        QList<Submitted> sent;
        const auto sheet = priceSheet(sent, true, u"per_km"_s);
        // In per-km mode the sheet opens at 1 cent, so a price is already present and the first
        // refusal can only come from the unpriced certificate.
        QCOMPARE(sheet->_priceCents, 1);
        sheet->submit();
        QVERIFY(sent.isEmpty());   // the certificate is not priced
        bidViewType(sheet->cleaningField()->lineEdit(), u"750"_s);
        bidViewType(sheet->priceField()->lineEdit(), QString());
        sheet->submit();
        QVERIFY(sent.isEmpty());   // no price
        // Both amounts are now set, 2.50 per km and 7.50 for cleaning. The two refused attempts
        // must not have used up the single submit.
        bidViewType(sheet->priceField()->lineEdit(), u"250"_s);
        bidViewClick(sheet->submitButton());
        bidViewClick(sheet->submitButton());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().price, 250);
        QCOMPARE(sent.first().cleaning, 750);
        QCOMPARE(sent.first().mode, u"per_km"_s);
    }

    void capacitySheetVerdicts()
    {
        // The state is filled by hand and declared before the sheets, which hold a pointer to it.
        // A new sheet is built after each change of auction.
        RoventoMapsPageState state(nullptr, RoventoMapsPageState::StartUp::Idle);
        state._driverVehicles = {VehicleRecord(QJsonObject{{"id", 41}, {"payload_capacity", 2000}, {"payload_unit", "kg"}})};
        state._selectedVehicleId = QJsonValue(41);
        // 40% of the 2000 kg payload leaves 800 kg for this section, so the 500 kg order fits.
        state._vehicleSections = {{{"name", "Front"}, {"percentage", 40}}};
        state._selectedSectionIndex = 0;
        state._selectedAuction = AuctionRecord(QJsonObject{{"total_quantity", 500}, {"quantity_unit", "kg"}});
        int continued = 0;
        CapacitySheet fits(&state, [&] { ++continued; }, {});
        QVERIFY(fits.shownTexts().contains(u"✓ Order fits in this section"_s));
        QVERIFY(fits.shownTexts().contains(u"Front (40%)"_s));
        // Sacks cannot be compared with kilograms, so the sheet must give neither verdict.
        state._selectedAuction = AuctionRecord(QJsonObject{{"total_quantity", 12}, {"quantity_unit", "sacks"}});
        CapacitySheet unknown(&state, {}, {});
        QVERIFY(!unknown.shownTexts().contains(u"✓ Order fits in this section"_s));
        QVERIFY(!unknown.shownTexts().contains(u"✗ Order does not fit in this section"_s));
        QVERIFY(unknown.shownTexts().contains(u"Split orders are now handled in Orders"_s));
        // 5 t is 5000 kg, well over the section's 800 kg.
        state._selectedAuction = AuctionRecord(QJsonObject{{"total_quantity", 5}, {"quantity_unit", "t"}});
        CapacitySheet over(&state, [&] { ++continued; }, {});
        QVERIFY(over.shownTexts().contains(u"✗ Order does not fit in this section"_s));
        over.show();
        bidViewClick(over.continueButton());
        QCOMPARE(continued, 1);   // "Proceed Anyway" stays
    }

    void splitSheetTitles()
    {
        // Without an overflow order id the title names the auction alone; once the id is set, the
        // order comes first.
        RoventoMapsPageState::SplitBid bid;
        bid.overflowAuctionId = u"6393"_s;
        bid.bidAmount = 420;
        bid.overflowQuantity = 1.5;
        bid.quantityUnit = u"t"_s;
        QCOMPARE(SplitBidSheet(bid).title(), u"New auction #6393"_s);
        bid.overflowOrderId = u"8393"_s;
        QCOMPARE(SplitBidSheet(bid).title(), u"New split order #8393 · Auction #6393"_s);
    }

    void auctionSheetTexts()
    {
        auto state = std::make_unique<AuctionSheetState>(AuctionRecord(QJsonObject{{"order_id", 9}, {"total_bids", 1}}), LatLng{52, 13});
        state->pickupText = u"Alexanderplatz 1"_s;
        std::optional<AuctionRecord> routed;
        // The sheet takes over the state, so the pickup text had to be set before this move. The
        // route callback writes to a local declared ahead of the sheet.
        AuctionSheet order(std::move(state), [] { return QList<VehicleRecord>(); }, [] { return u"frozen"_s; },
                           [&](const AuctionRecord &record, const LatLng &) { routed = record; });
        const QStringList texts = order.shownTexts();
        QVERIFY(texts.contains(u"Order"_s));
        QVERIFY(!texts.contains(u"● LIVE"_s));
        // The count is put before a fixed word, so a single bid also reads "bids".
        QVERIFY(texts.contains(u"1 bids"_s));
        QVERIFY(texts.contains(u"--"_s));
        // The vehicle list passed in is empty, so nothing can match.
        QVERIFY(texts.contains(u"No Match"_s));
        QVERIFY(texts.contains(u"Alexanderplatz 1"_s));
        QVERIFY(order.showRouteButton());
        order.show();
        bidViewClick(order.showRouteButton());
        QVERIFY(routed.has_value());

        // The end time is long past on any clock, so the sheet shows the ended texts and has no
        // countdown to run. It is also given no route callback, and no Show Route button appears.
        auto withBid = std::make_unique<AuctionSheetState>(
            AuctionRecord(QJsonObject{{"my_bid", QJsonObject{{"bid_amount", 150}}}, {"end_time", "2000-01-01T00:00:00Z"}}), LatLng{});
        AuctionSheet bidSheet(std::move(withBid), [] { return QList<VehicleRecord>(); }, [] { return QString(); }, {});
        QVERIFY(!bidSheet.showRouteButton());
        QVERIFY(bidSheet.shownTexts().contains(u"Ended"_s));
        QVERIFY(bidSheet.shownTexts().contains(u"Expired"_s));
        QVERIFY(!bidSheet.state()->tickerActive());
    }
};

QTEST_MAIN(TestDriverBiddingView)
#include "tst_driver_bidding_view.moc"
