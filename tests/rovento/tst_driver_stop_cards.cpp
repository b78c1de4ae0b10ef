// The stop sheets' cards and their formatters: durations, clock times and the loading clock as
// tables; what the status, waiting and section cards show for the edges of their rules; and
// the timer cards' own tick, which follows the state only while shown, repaints the card alone
// and never changes its size.
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/navigation/stop_rules.h"
#include "modules/rovento/pages/stop_sheet_cards.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_text.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QtTest>
#include <ctime>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A plain widget that counts its paints: a neighbour of a card in a sheet.
class PaintCounter final : public QWidget {
public:
    using QWidget::QWidget;
    // Compared before and after a card's ticks. A higher count means the neighbour was repainted
    // along with the card.
    int paints = 0;
    QSize sizeHint() const override { return {320, 60}; }

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// findChild searches the whole tree below root. A name that isn't found gives the marker
// "<missing>", so the comparison fails with a readable text instead of dereferencing null.
QString textOf(const QWidget *root, const QString &name)
{
    const auto *text = root->findChild<VelkaroText *>(name);
    return text ? text->text() : u"<missing>"_s;
}

} // namespace

class TestDriverStopCards : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Rebuilt for each test and each data row, so counters, times and phase set by one case don't
    // reach the next.
    std::unique_ptr<NavigationModalState> state;

private slots:
    void initTestCase()
    {
        // The clock rows below expect Berlin wall time. tzset makes the C library read the changed
        // variable, so the expected texts hold whatever zone the machine uses.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    // Qt Test calls init and cleanup around every data row as well as every plain test.
    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 0.02;
        // Language and number format are pinned because the tables compare whole English labels
        // and currency texts literally.
        AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates));
        AppSettings::instance().setRoventoNumberFormat(QStringLiteral("1,234.56"));
        state = std::make_unique<NavigationModalState>(std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 7106}}),
                                                       nullptr, nullptr);
    }
    void cleanup()
    {
        // Dereferences the state without a check, so a test that destroys it has to put a new one
        // in place before it ends.
        state->dispose();
        state.reset();
    }

    // --- formatters --------------------------------------------------------------------------

    void waitingTimeText_data()
    {
        // The column type and the fetched type must match exactly. A bare integer literal would be
        // an int, which is why each row wraps its value in qint64.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // 3725 = 1 × 3600 + 2 × 60 + 5.
        QTest::newRow("hours") << qint64(3725) << u"1h 2m 5s"_s;
        // Once a larger unit is shown, the smaller ones stay even when they are zero.
        QTest::newRow("an hour exactly") << qint64(3600) << u"1h 0m 0s"_s;
        QTest::newRow("minutes") << qint64(65) << u"1m 5s"_s;
        QTest::newRow("a minute exactly") << qint64(60) << u"1m 0s"_s;
        QTest::newRow("seconds") << qint64(7) << u"7s"_s;
        QTest::newRow("nothing") << qint64(0) << u"0s"_s;
        // Hours are the largest unit: 90061 = 25 × 3600 + 61, so a full day doesn't roll over into
        // days.
        QTest::newRow("a day") << qint64(90061) << u"25h 1m 1s"_s;
        // A negative count is shown as zero, with no minus sign.
        QTest::newRow("negative reads 0") << qint64(-5) << u"0s"_s;
    }
    void waitingTimeText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(StopRules::_formatWaitingTime(seconds), text);
    }

    void clockText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // A default-constructed QDateTime is invalid. The test turns it into an empty optional,
        // the "no time yet" case.
        QTest::newRow("none") << QDateTime() << u"--:--"_s;
        // The 59 seconds are dropped, not rounded up to 09:06.
        QTest::newRow("local morning") << QDateTime(QDate(2026, 1, 5), QTime(9, 5, 59)) << u"09:05"_s;
        QTest::newRow("local evening") << QDateTime(QDate(2026, 1, 5), QTime(21, 40)) << u"21:40"_s;
        // Berlin is one hour ahead of UTC in January, so 23:30 passes midnight and reads 00:30.
        QTest::newRow("UTC shown local") << QDateTime(QDate(2026, 1, 5), QTime(23, 30), QTimeZone::utc()) << u"00:30"_s;
        // Summer time makes the offset two hours, so a fixed one-hour shift would fail here.
        QTest::newRow("summer UTC shown local") << QDateTime(QDate(2026, 7, 5), QTime(8, 0), QTimeZone::utc()) << u"10:00"_s;
    }
    void clockText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(StopRules::_formatClock(time.isValid() ? std::optional<QDateTime>(time) : std::nullopt), text);
    }

    void loadingClock_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << u"00:00"_s;
        QTest::newRow("seconds") << qint64(9) << u"00:09"_s;
        // The last value without an hours field: 59 × 60 + 59. One second more switches to the
        // three-part form in the next row.
        QTest::newRow("below an hour") << qint64(3599) << u"59:59"_s;
        QTest::newRow("an hour") << qint64(3600) << u"01:00:00"_s;
        QTest::newRow("long") << qint64(36061) << u"10:01:01"_s;
        // 360000 / 3600 = 100, so the hours field grows past two digits and neither wraps nor is
        // cut.
        QTest::newRow("days") << qint64(360000) << u"100:00:00"_s;
    }
    void loadingClock()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(StopRules::loadingClockText(seconds), text);
    }

    // --- the waiting card's face -------------------------------------------------------------

    void waitingFace_data()
    {
        QTest::addColumn<int>("freeMinutes");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<double>("charges");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("rightLabel");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("soon");
        QTest::addColumn<bool>("pill");
        // 15 free minutes are 900 seconds, and the right side counts down what is left of them.
        QTest::newRow("fresh") << 15 << 0 << 0.0 << false << u"15m 0s"_s << u"Free Remaining"_s << 0.0 << false << false;
        // 900 − 599 = 301 seconds left, one second before the warning begins.
        QTest::newRow("301 s left") << 15 << 599 << 0.0 << false << u"5m 1s"_s << u"Free Remaining"_s << 599.0 / 900 << false << false;
        // The limit is inclusive: exactly 300 seconds left already warns.
        QTest::newRow("300 s left warns") << 15 << 600 << 0.0 << false << u"5m 0s"_s << u"Free Remaining"_s << 600.0 / 900 << true << false;
        QTest::newRow("1 s left") << 15 << 899 << 0.0 << false << u"1s"_s << u"Free Remaining"_s << 899.0 / 900 << true << false;
        // At zero left the card counts as expired, not as expiring soon. The right side changes
        // from a countdown to overtime with a plus sign, and without charges there is still no
        // pill.
        QTest::newRow("0 s left is expired") << 15 << 900 << 0.0 << true << u"+0s"_s << u"Chargeable"_s << 1.0 << false << false;
        // 1865 − 900 = 965 seconds over, which is 16m 5s. Elapsed time is more than twice the free
        // time, but progress stays capped at 1.
        QTest::newRow("charged") << 15 << 1865 << 4.2 << true << u"+16m 5s"_s << u"Chargeable"_s << 1.0 << false << true;
        // With no free time the card is expired from the first second, and progress is 0 because
        // there is no free span to divide by.
        QTest::newRow("no free time") << 0 << 0 << 0.0 << true << u"+0s"_s << u"Chargeable"_s << 0.0 << false << false;
        QTest::newRow("no free time, charged") << 0 << 61 << 0.5 << true << u"+1m 1s"_s << u"Chargeable"_s << 0.0 << false << true;
    }
    void waitingFace()
    {
        QFETCH(int, freeMinutes);
        QFETCH(int, elapsed);
        QFETCH(double, charges);
        QFETCH(bool, expired);
        QFETCH(QString, right);
        QFETCH(QString, rightLabel);
        QFETCH(double, progress);
        QFETCH(bool, soon);
        QFETCH(bool, pill);
        // 30.0 is the hourly rate. It appears only in the subtitle of the expired face, while the
        // pill shows the charges passed in and not a product of rate and time.
        const StopRules::WaitingCardFace face = StopRules::waitingCardFace(freeMinutes, 30.0, elapsed, charges);
        QCOMPARE(face.expired, expired);
        QCOMPARE(face.title, expired ? u"Waiting Charges"_s : u"Free Waiting"_s);
        QCOMPARE(face.subtitle, expired ? AppSettings::instance().formatCurrency(30.0) + u" / hr"_s
                                        : QString::number(freeMinutes) + u" min free"_s);
        QCOMPARE(face.elapsedText, StopRules::_formatWaitingTime(elapsed));
        QCOMPARE(face.rightText, right);
        QCOMPARE(face.rightLabel, rightLabel);
        // QCOMPARE compares doubles with a relative tolerance, so fractions such as 599.0 / 900
        // need not match to the last bit.
        QCOMPARE(face.progress, progress);
        QCOMPARE(face.expiringSoon, soon);
        // The warning text and its flag go together: the text is filled exactly when the flag is
        // set.
        QCOMPARE(face.expiringSoonText.isEmpty(), !soon);
        // Checked before the value is read below. QCOMPARE leaves the function on a mismatch, so
        // the optional is dereferenced only when it holds a charge.
        QCOMPARE(face.chargePill.has_value(), pill);
        if (pill)
            QCOMPARE(*face.chargePill, u"+"_s + AppSettings::instance().formatCurrency(charges));
    }

    // --- the status card ---------------------------------------------------------------------

    void statusCard_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("forDelivery");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("checkIn");
        QTest::addColumn<QString>("checkOut");
        QTest::newRow("pickup waiting") << u"waiting"_s << false << u"Next step: Scan check-in"_s
                                        << u"The timer starts after this."_s << u"Check-in --:--"_s << u"Check-out --:--"_s;
        // A pickup reads the seller's check-in, 09:15, although the buyer's 14:02 is set as well.
        QTest::newRow("pickup loading") << u"loading"_s << false << u"Next step: Scan check-out"_s << u"Timer is running."_s
                                        << u"Check-in 09:15"_s << u"Check-out --:--"_s;
        // The same phase and times as the pickup row. Only the delivery flag differs, and it
        // selects the buyer's 14:02.
        QTest::newRow("delivery loading") << u"loading"_s << true << u"Next step: Scan check-out"_s << u"Timer is running."_s
                                          << u"Check-in 14:02"_s << u"Check-out --:--"_s;
        // After "done" the title and line return to the check-in wording, but the recorded times
        // stay visible.
        QTest::newRow("delivery done counts as before") << u"done"_s << true << u"Next step: Scan check-in"_s
                                                        << u"The timer starts after this."_s << u"Check-in 14:02"_s
                                                        << u"Check-out 14:20"_s;
    }
    void statusCard()
    {
        QFETCH(QString, phase);
        QFETCH(bool, forDelivery);
        QFETCH(QString, title);
        QFETCH(QString, line);
        QFETCH(QString, checkIn);
        QFETCH(QString, checkOut);
        state->_scanPhase = phase;
        if (phase != "waiting"_L1) {
            // The other side's times must not show.
            state->_sellerCheckInAt = QDateTime(QDate(2026, 1, 5), QTime(9, 15));
            state->_buyerCheckInAt = QDateTime(QDate(2026, 1, 5), QTime(14, 2));
        }
        // Only the buyer's check-out is set, because the one "done" row is a delivery.
        if (phase == "done"_L1)
            state->_buyerCheckOutAt = QDateTime(QDate(2026, 1, 5), QTime(14, 20));
        // The card is made without a parent, so the test owns it and the unique_ptr deletes it.
        std::unique_ptr<QWidget> card(StopSheetCards::scanPhaseStatusCard(*state, true, forDelivery));
        QCOMPARE(card->objectName(), u"stopStatusCard"_s);
        QCOMPARE(textOf(card.get(), u"stopStatusTitle"_s), title);
        QCOMPARE(textOf(card.get(), u"stopStatusLine"_s), line);
        QCOMPARE(textOf(card.get(), u"stopStatusCheckIn"_s), checkIn);
        QCOMPARE(textOf(card.get(), u"stopStatusCheckOut"_s), checkOut);
        QCOMPARE(card->property("loading").toBool(), phase == "loading"_L1);
    }

    // --- vehicle sections --------------------------------------------------------------------

    void sectionPlan_data()
    {
        // Orders are kept as raw JSON so that a row can hold explicit nulls, wrong types and text
        // that doesn't parse.
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("weights");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("parseError");
        const QStringList defaults{u"Front"_s, u"Middle"_s, u"Back"_s};
        QTest::newRow("nothing about sections") << QByteArray("{}") << false << QStringList{} << QList<int>{} << qint64(0) << QString() << false;
        // An explicit null counts the same as a missing key.
        QTest::newRow("nulls say nothing") << QByteArray("{\"section_index\":null,\"vehicle_sections\":null}") << false << QStringList{} << QList<int>{} << qint64(0) << QString() << false;
        // An index without a list is enough to show the card with three default sections. Their
        // weights add up to 100, with the odd point going to the middle.
        QTest::newRow("index alone: defaults") << QByteArray("{\"section_index\":1}") << true << defaults << QList<int>{33, 34, 33} << qint64(1) << u"Middle"_s << false;
        // A number sent as text is accepted, with the blanks around it ignored.
        QTest::newRow("index as text") << QByteArray("{\"section_index\":\" 2 \"}") << true << defaults << QList<int>{33, 34, 33} << qint64(2) << u"Back"_s << false;
        // A fractional index isn't truncated to 1 but falls back to 0.
        QTest::newRow("a real index reads 0") << QByteArray("{\"section_index\":1.5}") << true << defaults << QList<int>{33, 34, 33} << qint64(0) << u"Front"_s << false;
        QTest::newRow("unreadable text index reads 0") << QByteArray("{\"section_index\":\"second\"}") << true << defaults << QList<int>{33, 34, 33} << qint64(0) << u"Front"_s << false;
        // The order's own section name wins over "Front", the name that index 0 would give.
        QTest::newRow("the order's name first") << QByteArray("{\"section_index\":0,\"section_name\":\"Cooler\"}") << true << defaults << QList<int>{33, 34, 33} << qint64(0) << u"Cooler"_s << false;
        QTest::newRow("listed sections")
            << QByteArray("{\"section_index\":1,\"vehicle_sections\":[{\"name\":\"A\",\"percentage\":20},{\"name\":\"B\",\"percentage\":80}]}")
            << true << QStringList{u"A"_s, u"B"_s} << QList<int>{20, 80} << qint64(1) << u"B"_s << false;
        // The list arrives as a JSON string and is decoded a second time. A has no percentage and
        // gets an even share, 100 / 2 = 50. B's explicit 0 becomes 1, so its cell keeps some
        // width.
        QTest::newRow("sections as JSON text, no index")
            << QByteArray("{\"vehicle_sections\":\"[{\\\"name\\\":\\\"A\\\"},{\\\"name\\\":\\\"B\\\",\\\"percentage\\\":0}]\"}")
            << true << QStringList{u"A"_s, u"B"_s} << QList<int>{50, 1} << qint64(0) << u"A"_s << false;
        // The section's own name stays empty in the list. Only the target's name gets a fallback,
        // numbered from one: index 1 reads "Section 2".
        QTest::newRow("a nameless section") << QByteArray("{\"section_index\":1,\"vehicle_sections\":[{\"name\":\"A\"},{}]}")
                                            << true << QStringList{u"A"_s, QString()} << QList<int>{50, 50} << qint64(1)
                                            << u"Section 2"_s << false;
        // The index is neither clamped to the list nor rejected: 5 stays 5 and reads "Section 6",
        // beside a single cell that takes the full 100.
        QTest::newRow("index past the list") << QByteArray("{\"section_index\":5,\"vehicle_sections\":[{\"name\":\"A\"}]}")
                                             << true << QStringList{u"A"_s} << QList<int>{100} << qint64(5) << u"Section 6"_s << false;
        // Unreadable text is reported as a parse error, yet the index still brings up the default
        // sections.
        QTest::newRow("text that is no JSON, with index")
            << QByteArray("{\"section_index\":0,\"vehicle_sections\":\"[{oops\"}")
            << true << defaults << QList<int>{33, 34, 33} << qint64(0) << u"Front"_s << true;
        // Valid JSON, but its entries aren't objects, so it yields an error and no sections.
        // Without an index the defaults aren't used either, and the target is 0, "Section 1".
        QTest::newRow("a list of numbers, no index") << QByteArray("{\"vehicle_sections\":\"[1,2]\"}")
                                                     << true << QStringList{} << QList<int>{} << qint64(0) << u"Section 1"_s << true;
        // A value that is neither list nor text still shows the card, but leaves the sections
        // empty and reports no error.
        QTest::newRow("another kind of value") << QByteArray("{\"vehicle_sections\":7}")
                                               << true << QStringList{} << QList<int>{} << qint64(0) << u"Section 1"_s << false;
    }
    void sectionPlan()
    {
        QFETCH(QByteArray, order);
        QFETCH(bool, shown);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, weights);
        QFETCH(qint64, target);
        QFETCH(QString, name);
        QFETCH(bool, parseError);
        // A typing mistake in a row's JSON would give an empty object here, which looks the same
        // as an order with nothing about sections.
        const StopRules::VehicleSectionPlan plan = StopRules::vehicleSectionPlan(QJsonDocument::fromJson(order).object());
        QCOMPARE(plan.shown, shown);
        QStringList seen;
        for (const StopRules::VehicleSection &section : plan.sections)
            seen << section.name;
        QCOMPARE(seen, names);
        QCOMPARE(plan.cellWeights, weights);
        // For a hidden plan the target columns are only fillers and aren't compared.
        if (!shown)
            return;
        QCOMPARE(plan.targetIndex, target);
        QCOMPARE(plan.targetName, name);
        // Only the presence of an error is checked, so its wording can change freely.
        QCOMPARE(!plan.parseError.isEmpty(), parseError);
    }

    void sectionCardShowsTheTargetOrNothing()
    {
        // Without section data the factory still returns a widget, so a caller can add the result
        // to a layout without a null check.
        std::unique_ptr<QWidget> none(StopSheetCards::vehicleSectionCard(QJsonObject{}, true));
        QCOMPARE(none->objectName(), u"vehicleSectionCardEmpty"_s);
        // Either way of taking no height is accepted: an empty size hint or a maximum height of
        // zero.
        QCOMPARE(none->sizeHint().height() <= 0 || none->maximumHeight() == 0, true);

        std::unique_ptr<QWidget> card(StopSheetCards::vehicleSectionCard(
            QJsonObject{{"section_index", 2}, {"vehicle_sections", QJsonArray{QJsonObject{{"name", "A"}}, QJsonObject{{"name", "B"}},
                                                                              QJsonObject{{"name", "Rear"}}}}},
            false));
        QCOMPARE(card->objectName(), u"vehicleSectionCard"_s);
        QCOMPARE(textOf(card.get(), u"vehicleSectionName"_s), u"Rear"_s);
        QWidget *badge = card->findChild<QWidget *>(u"vehicleSectionBadge"_s);
        QVERIFY(badge);
        // The badge counts from one for the driver, while targetCell below keeps the zero-based
        // index 2.
        QCOMPARE(badge->property("text").toString(), u"3"_s);
        QWidget *strip = card->findChild<QWidget *>(u"vehicleSectionStrip"_s);
        QVERIFY(strip);
        QCOMPARE(strip->property("cells").toInt(), 3);
        QCOMPARE(strip->property("targetCell").toInt(), 2);
        // The card is never shown here, so its layout may not have run. A minimum height of 80
        // counts as well as an actual one.
        QCOMPARE(strip->height() == 80 || strip->minimumHeight() == 80, true);
        QStringList texts;
        for (const VelkaroText *text : card->findChildren<VelkaroText *>())
            texts << text->text();
        // The false passed to the factory selects the loading text, and the unloading text must
        // not appear beside it.
        QVERIFY(texts.contains(u"Load in Section"_s));
        QVERIFY(!texts.contains(u"Unload from Section"_s));
    }

    // --- the timer cards ---------------------------------------------------------------------

    void theWaitingCardFollowsTheStateOnItsOwnTick()
    {
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        auto *neighbour = new PaintCounter(&sheet);
        // Neighbour and card share one layout, so a change in the card's size hint would move the
        // neighbour or paint it again.
        column->addWidget(neighbour);
        // The cast is unchecked and relies on the factory building a StopTimerCard.
        auto *card = static_cast<StopTimerCard *>(StopSheetCards::waitingTimeCard(*state, true, &sheet));
        column->addWidget(card);
        state->_waitingFreeMinutes = 15;
        // 900 − 598 = 302 seconds left, just before the warning, so the change below can come only
        // from a later reading of the state.
        state->_waitingElapsedSeconds = 598;
        sheet.resize(360, 400);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(card->ticking());
        const QSize size = card->sizeHint();
        const QRect geometry = card->geometry();
        // Both widgets must have painted once before the counts are taken, or the first paint of
        // the sheet would look like a repaint caused by a tick.
        QVERIFY(waitUntil([&] { return neighbour->paints > 0 && card->paintCount() > 0; }));
        const int neighbourPaints = neighbour->paints;

        // Nothing drives the state but the test; the card reads it on its own tick.
        state->_waitingElapsedSeconds = 600;
        QVERIFY(waitUntil([&] { return card->face().expiringSoon; }));
        QCOMPARE(card->face().rightText, u"5m 0s"_s);
        // 1800 − 900 = 900 seconds over, hence the "+15m 0s" below.
        state->_waitingElapsedSeconds = 1800;
        state->_totalWaitingCharges = 7.5;
        const int paintsBefore = card->paintCount();
        // The face can change before its paint event is delivered, so the wait also needs a paint
        // newer than the count taken above.
        QVERIFY(waitUntil([&] { return card->face().expired && card->paintCount() > paintsBefore; }));
        QVERIFY(card->face().chargePill);
        QCOMPARE(card->face().rightText, u"+15m 0s"_s);
        // Its size never moves, so nothing around it is laid out or painted again.
        QCOMPARE(card->sizeHint(), size);
        QCOMPARE(card->geometry(), geometry);
        QCOMPARE(neighbour->paints, neighbourPaints);

        // Hidden, it stops ticking; shown again, it catches up at once.
        card->hide();
        QVERIFY(!card->ticking());
        // Changed while the card is hidden. The checks after show() don't wait, so the card must
        // read the state during show and not on its next tick.
        state->_waitingElapsedSeconds = 30;
        card->show();
        QVERIFY(card->ticking());
        QVERIFY(!card->face().expired);
        QCOMPARE(card->face().elapsedText, u"30s"_s);
    }

    void theLoadingCardShowsItsClock()
    {
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        auto *card = static_cast<StopTimerCard *>(StopSheetCards::loadingTimerCard(*state, true, &sheet));
        column->addWidget(card);
        QCOMPARE(card->objectName(), u"loadingTimerCard"_s);
        // The face is filled before the card is ever shown, so the sheet doesn't open with an
        // empty clock.
        QCOMPARE(card->face().elapsedText, u"00:00"_s);
        QCOMPARE(card->face().rightLabel, u"Scan Check-out"_s);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        state->_loadingElapsedSeconds = 3599;
        QVERIFY(waitUntil([&] { return card->face().elapsedText == u"59:59"_s; }));
        // One second past 59:59 the text gains its hours field while the card is on screen.
        state->_loadingElapsedSeconds = 3600;
        QVERIFY(waitUntil([&] { return card->face().elapsedText == u"01:00:00"_s; }));
    }

    // The card keeps what a tick does not change, so what it shows must still follow the face:
    // the new count where the count is, and the red look once the free time is used up.
    void theWaitingCardsPictureFollowsItsFace()
    {
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        auto *card = static_cast<StopTimerCard *>(StopSheetCards::waitingTimeCard(*state, true, &sheet));
        column->addWidget(card);
        state->_waitingFreeMinutes = 15;
        state->_waitingElapsedSeconds = 100;
        sheet.resize(360, 400);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const auto picture = [&] {
            // An explicit refresh makes the picture match the state just set, whichever way the
            // card's own tick falls.
            card->refresh();
            return card->grab().toImage();
        };
        const QRect leftHalf(0, 0, card->width() / 2, card->height());
        const QImage first = picture();
        // Two pictures of the same state must be identical, or the inequality below and the final
        // equality would prove nothing.
        QCOMPARE(picture(), first);
        state->_waitingElapsedSeconds = 101;
        const QImage next = picture();
        // The elapsed count is on the left, so a kept background that still held the old digits
        // would leave this half unchanged.
        QVERIFY(next.copy(leftHalf) != first.copy(leftHalf));
        // The free time's side at the card's right edge: green and blue, then red and orange.
        const QPoint edge(card->width() - 6, card->height() / 2);
        QVERIFY(next.pixelColor(edge).blue() > next.pixelColor(edge).red());
        // 1000 − 900 = 100 seconds over the free time, enough to turn the card to its expired
        // look.
        state->_waitingElapsedSeconds = 1000;
        state->_totalWaitingCharges = 2.5;
        const QImage expired = picture();
        QVERIFY(card->face().expired);
        QVERIFY(expired.pixelColor(edge).red() > expired.pixelColor(edge).blue());
        // Back within the free time (a new stop): the first look again.
        state->_waitingElapsedSeconds = 100;
        state->_totalWaitingCharges = 0;
        // The whole picture must return, so neither the pill nor the red parts may survive in what
        // the card keeps between ticks.
        QCOMPARE(picture(), first);
    }

    void aCardOutlivingItsStateStaysStill()
    {
        QWidget sheet;
        auto *column = new QVBoxLayout(&sheet);
        auto *card = static_cast<StopTimerCard *>(StopSheetCards::waitingTimeCard(*state, false, &sheet));
        column->addWidget(card);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const StopRules::WaitingCardFace before = card->face();
        // Destroys the state while the card is still visible. The card must notice that it is gone
        // and not read it on the next tick.
        state.reset();
        // Runs the event loop for a while so that a pending tick can fire without a state.
        QTest::qWait(100);
        // The last face stays as it was, neither cleared nor reset to zero.
        QVERIFY(card->face() == before);
        // cleanup() calls dispose() on the state after this test, so one has to exist again.
        state = std::make_unique<NavigationModalState>(std::make_shared<DriverOrderRecord>(QJsonObject{{"id", 1}}), nullptr,
                                                       nullptr);
    }
};

// Starts the application object that the widget tests need. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDriverStopCards)
#include "tst_driver_stop_cards.moc"
