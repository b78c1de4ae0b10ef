// The carbon footprint sheet and its certificate: entry in kilometres and miles (stored in
// kilometres, an untouched field saved as stored), refused input, one row open at a time,
// removal, the 12-month total, the rows the sheet draws, and the certificate read back with
// QtPdf (its figures, months, file name and the characters beyond basic Latin), or the warning
// when no recorded month is among the last 12.
#include "config/api_config.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/carbon_footprint_state.h"
#include "modules/rovento/account/co2_certificate.h"
#include "modules/rovento/account/mileage_rules.h"
#include "modules/rovento/pages/carbon_footprint_modal.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/shell/driver_signals.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/fake_share_service.h"
#include "support/kit_window.h"
#include "support/task_result.h"

#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One call of the save callback. Readings are in kilometres whatever unit was typed.
struct Saved {
    QString month;
    double startKm;
    double endKm;
};

// Reads a PDF back through QtPdf. If the bytes do not load, the result is an empty string and the
// out parameters keep their old values, so the callers' checks for expected words fail. The size
// is in points.
QString pdfText(const QByteArray &bytes, int *pages = nullptr, QSizeF *size = nullptr)
{
    // The document reads from this buffer, so the buffer is declared first and destroyed last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        return QString();
    if (pages)
        *pages = document.pageCount();
    if (size)
        *size = document.pagePointSize(0);
    return document.getAllText(0).text();
}

// Text extraction may break lines and spread letter-spaced words: compare without white space.
QString compact(QString text)
{
    // "CO₂ Emission Certificate" becomes "CO₂EmissionCertificate", which is why the expected
    // strings in the tests are written without spaces.
    text.remove(QRegularExpression(u"\\s"_s));
    return text;
}

} // namespace

class TestDriverCarbon : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    // Filled by the callbacks that sheet() installs. One test object serves every test, so init()
    // has to empty both lists.
    QList<Saved> saved;
    QStringList deleted;

    // Builds the sheet's state without any widget, so the rules for editing, saving and removing
    // can be tested on their own.
    std::unique_ptr<CarbonFootprintModalState> sheet(MileageEntries entries)
    {
        return std::make_unique<CarbonFootprintModalState>(
            std::move(entries), [this](const QString &m, double s, double e) { saved.append({m, s, e}); },
            [this](const QString &m) { deleted << m; });
    }

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Every month rule here depends on this date. The last 12 months run from April 2024 to
        // March 2025, and the certificate is issued on 14.03.2025.
        fakes.clock->current = QDateTime(QDate(2025, 3, 14), QTime(10, 0));
        AppSettings::instance().resetForTesting();
        saved.clear();
        deleted.clear();
    }

    void saveMonth_data()
    {
        QTest::addColumn<bool>("miles");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("startKm");   // NaN: refused
        QTest::addColumn<double>("endKm");
        QTest::newRow("kilometres") << false << "125000" << "126800" << 125000.0 << 126800.0;
        QTest::newRow("comma decimal") << false << "12,5" << "20" << 12.5 << 20.0;
        // Equal readings are accepted and stand for a month with nothing driven.
        QTest::newRow("equal readings") << false << "500" << "500" << 500.0 << 500.0;
        // Miles are divided by 0.621371 before they are stored: 77000 miles become about 123919.5
        // km.
        QTest::newRow("miles stored as km") << true << "77000" << "78100" << 77000 / 0.621371 << 78100 / 0.621371;
        QTest::newRow("end below start") << false << "200" << "100" << qQNaN() << 0.0;
        // A number with both a point and a comma is refused, though a single comma is read as the
        // decimal sign.
        QTest::newRow("both separators") << false << "1.234,5" << "2000" << qQNaN() << 0.0;
        QTest::newRow("empty start") << false << "" << "2000" << qQNaN() << 0.0;
    }
    void saveMonth()
    {
        QFETCH(bool, miles);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(double, startKm);
        QFETCH(double, endKm);
        // The state starts without entries, so whatever is in the map afterwards came from this
        // save.
        auto state = sheet({});
        // The spy must be connected before the save, or the notice would be missed.
        QSignalSpy notices(state.get(), &CarbonFootprintModalState::notice);
        state->_startEditing(u"2025-03"_s, miles);
        state->setFieldTexts(start, end);
        const bool ok = state->_saveMonth(u"2025-03"_s, miles);
        QCOMPARE(ok, !qIsNaN(startKm));
        if (!ok) {
            // The row stays open with the typed text; nothing reaches the page.
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::error);
            // The same message covers readings in the wrong order and text that is not a number.
            QCOMPARE(notices.first().at(1).toString(), u"End value must be greater than start value."_s);
            QCOMPARE(state->_editingMonth, u"2025-03"_s);
            QCOMPARE(state->_startText, start);
            QVERIFY(saved.isEmpty());
            QVERIFY(state->_entries.isEmpty());
            return;
        }
        QVERIFY(!state->_editingMonth);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().month, u"2025-03"_s);
        QCOMPARE(saved.first().startKm, startKm);
        QCOMPARE(saved.first().endKm, endKm);
        // The sheet's own map must hold the same readings as the callback received, since the
        // total is worked out from that map.
        QCOMPARE(*MileageRules::readingOf(state->_entries.value(u"2025-03"_s)), (MileageRules::Reading{startKm, endKm}));
    }

    // Opening a stored month and saving it unchanged keeps the stored kilometres, in either
    // unit; a changed field takes the typed value.
    void untouchedFieldsSaveAsStored_data()
    {
        QTest::addColumn<bool>("miles");
        QTest::addColumn<QString>("shownStart");
        // 125000.25 km is 77671.53034 miles and is shown as 77671.53. Converting the shown text
        // back would give about 125000.2495 km, so saving an unchanged field from its text would
        // shift the stored reading.
        QTest::newRow("kilometres with decimals") << false << "125000.25";
        QTest::newRow("miles") << true << "77671.53";
    }
    void untouchedFieldsSaveAsStored()
    {
        QFETCH(bool, miles);
        QFETCH(QString, shownStart);
        auto state = sheet({{"2025-02", MileageRules::entryOf(125000.25, 126800)}});
        state->_startEditing(u"2025-02"_s, miles);
        QCOMPARE(state->_startText, shownStart);
        QVERIFY(state->_saveMonth(u"2025-02"_s, miles));
        QCOMPARE(saved.last().startKm, 125000.25);
        QCOMPARE(saved.last().endKm, 126800.0);

        state->_startEditing(u"2025-02"_s, miles);
        // The start gets the text it already shows, which still counts as untouched. The two
        // fields are judged separately: the start keeps its stored value while the new end is
        // converted, 190000 miles being about 305775.5 km.
        state->setFieldTexts(state->_startText, u"190000"_s);
        QVERIFY(state->_saveMonth(u"2025-02"_s, miles));
        QCOMPARE(saved.last().startKm, 125000.25);
        QCOMPARE(saved.last().endKm, miles ? 190000 / 0.621371 : 190000.0);
    }

    void oneRowAtATimeAndRemoval()
    {
        auto state = sheet({{"2025-02", MileageRules::entryOf(1, 2)}});
        state->_startEditing(u"2025-03"_s, false);
        // March has no entry, so its fields open blank.
        QVERIFY(state->_startText.isEmpty());
        state->setFieldTexts(u"5"_s, u"9"_s);
        state->_startEditing(u"2025-02"_s, false);
        // The first row closed without a save.
        QCOMPARE(state->_editingMonth, u"2025-02"_s);
        // The typed 5 and 9 are dropped, and the fields now hold February's stored readings, with
        // whole kilometres shown without decimals.
        QCOMPARE(state->_startText, u"1"_s);
        QVERIFY(saved.isEmpty());
        // Removing the month that is being edited also has to close the editor, or it would stay
        // open on an entry that is gone.
        state->_deleteMonth(u"2025-02"_s);
        QVERIFY(!state->_editingMonth);
        QVERIFY(state->_entries.isEmpty());
        QCOMPARE(deleted, QStringList{"2025-02"});
    }

    void totalCountsTheLast12Months()
    {
        auto state = sheet({{"2025-03", MileageRules::entryOf(0, 1000)},
                            {"2024-04", MileageRules::entryOf(0, 800)},
                            {"2024-03", MileageRules::entryOf(0, 5000)},   // 13 months back
                            {"2025-01", MileageRules::entryOf(900, 100)}});
        // The keys run from the newest month to the oldest.
        QCOMPARE(state->_last12MonthKeys().first(), u"2025-03"_s);
        QCOMPARE(state->_last12MonthKeys().last(), u"2024-04"_s);
        QCOMPARE(state->total12(), MileageRules::co2ForKm(1000) + MileageRules::co2ForKm(800));
    }

    void sheetDrawsTheMonths()
    {
        AppSettings::instance().setRoventoDistanceUnit(u"Kilometers"_s);
        KitWindow window(true, 480);
        auto *modal = window.addStretched(new CarbonFootprintModal(
            true, {{"2025-03", MileageRules::entryOf(125000, 126800)}},
            [this](const QString &m, double s, double e) { saved.append({m, s, e}); }, [](const QString &) {}));
        QVERIFY(window.show());
        // The expected figure belongs to March's 1800 km, the only distance entered.
        QCOMPARE(modal->findChild<VelkaroText *>(u"co2Total"_s)->text(), u"353.4 kg"_s);
        QWidget *current = modal->findChild<QWidget *>(u"monthRow_2025-03"_s);
        QVERIFY(current);
        // The badge goes to the month of the fake clock's date.
        QVERIFY(current->findChild<QWidget *>(u"currentBadge"_s));
        QCOMPARE(current->findChild<VelkaroText *>(u"monthTitle"_s)->text(), u"March 2025"_s);
        QCOMPARE(current->findChild<VelkaroText *>(u"monthSummary"_s)->text(),
                 u"125000 → 126800 km  ·  1800.0 km  ·  353.4 kg CO₂"_s);
        QWidget *january = modal->findChild<QWidget *>(u"monthRow_2025-01"_s);
        QCOMPARE(january->findChild<VelkaroText *>(u"monthSummary"_s)->text(), u"Not entered yet"_s);
        // The sheet has a row for each month of the window, entered or not. April 2024 is the
        // oldest; March 2024 gets no row.
        QVERIFY(modal->findChild<QWidget *>(u"monthRow_2024-04"_s));
        QVERIFY(!modal->findChild<QWidget *>(u"monthRow_2024-03"_s));

        // Enter, type, save: the page hears of it in kilometres.
        auto *enter = january->findChild<VelkaroButton *>(u"enterMonthButton"_s);
        QTest::mouseClick(enter, Qt::LeftButton, {}, enter->rect().center());
        // The fields exist only once the row has switched to editing, so the test waits for them
        // before it types.
        QTRY_VERIFY(modal->findChild<VelkaroTextField *>(u"startReadingField"_s));
        modal->findChild<VelkaroTextField *>(u"startReadingField"_s)->setText(u"1000"_s);
        // The comma is read as a decimal sign, so the page must receive 1500.5.
        modal->findChild<VelkaroTextField *>(u"endReadingField"_s)->setText(u"1500,5"_s);
        auto *save = modal->findChild<VelkaroButton *>(u"saveMonthButton"_s);
        QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().month, u"2025-01"_s);
        QCOMPARE(saved.first().endKm, 1500.5);
        // January adds 500.5 km to March's 1800 km, and the total has to follow without the sheet
        // being reopened.
        QTRY_COMPARE(modal->findChild<VelkaroText *>(u"co2Total"_s)->text(),
                     QString::number(MileageRules::co2ForKm(1800) + MileageRules::co2ForKm(500.5), 'f', 1) + u" kg"_s);
    }

    // --- the certificate ---

    void certificateOfOneMonth()
    {
        auto state = sheet({{"2025-03", MileageRules::entryOf(125000, 126800)},
                            {"2023-01", MileageRules::entryOf(0, 99999)}});
        finish(state->_downloadCertificate());
        QCOMPARE(fakes.shareService->shared.size(), 1);
        const FakeShareService::Shared &shared = fakes.shareService->shared.first();
        // The file name carries the first and last month of the period, so one month appears
        // twice.
        QCOMPARE(shared.fileName, u"CO2-Zertifikat_Rovento_2025-03_2025-03.pdf"_s);
        QVERIFY(shared.bytes.startsWith("%PDF-"));
        int pages = 0;
        QSizeF size;
        const QString text = pdfText(shared.bytes, &pages, &size);
        QCOMPARE(pages, 1);
        // Page sizes are compared with a tolerance of one point, as the PDF may round them.
        QVERIFY(qAbs(size.width() - Co2Certificate::pageWidth) < 1);
        QVERIFY(qAbs(size.height() - Co2Certificate::pageHeight) < 1);
        const QString flat = compact(text);
        for (const QString &expected : {u"1800km"_s, u"CO₂EmissionCertificate"_s, u"353.4kg"_s, u"106.0kg"_s,
                                        u"5.0"_s, u"March2025–March2025"_s, u"Issuedon14.03.2025"_s,
                                        u"©2025Rovento"_s, u"MONTHLYOVERVIEW"_s, u"125000"_s, u"126800"_s}) {
            // The message prints the text as extracted, before the white space is removed, so that
            // a failure can be read.
            QVERIFY2(flat.contains(expected), qPrintable(expected + u" not in: "_s + text));
        }
        // The month older than the last 12 is not on it.
        QVERIFY(!flat.contains(u"99999"_s));
    }

    void certificateRunsOldestFirst()
    {
        auto state = sheet({{"2025-03", MileageRules::entryOf(0, 100)},
                            {"2024-06", MileageRules::entryOf(10, 5)},
                            {"2024-12", MileageRules::entryOf(0, 300)}});
        finish(state->_downloadCertificate());
        QCOMPARE(fakes.shareService->shared.size(), 1);
        QCOMPARE(fakes.shareService->shared.first().fileName, u"CO2-Zertifikat_Rovento_2024-06_2025-03.pdf"_s);
        const QString flat = compact(pdfText(fakes.shareService->shared.first().bytes));
        QVERIFY(flat.indexOf(u"June2024"_s) >= 0);
        // June 2024 also stands in the period line above the table. Both searches therefore start
        // at the table's heading, so that they compare the order of the rows.
        QVERIFY(flat.indexOf(u"June2024"_s, flat.indexOf(u"MONTHLYOVERVIEW"_s))
                < flat.indexOf(u"December2024"_s, flat.indexOf(u"MONTHLYOVERVIEW"_s)));
        QVERIFY(flat.contains(u"June2024–March2025"_s));
        // A pair that runs backwards counts as a month with nothing driven.
        const MileageRules::CertificateFigures figures =
            MileageRules::certificateFigures(state->_entries, state->_last12MonthKeys());
        // The backwards June still gets its own row with 0 km; the total is 300 + 100 = 400 km.
        QCOMPARE(figures.months.size(), 3);
        QCOMPARE(figures.months.first().distanceKm, 0.0);
        QCOMPARE(figures.totalDistanceKm, 400.0);
    }

    // The account page's tile, and the sheet it opens over the page: a save there reaches the
    // page's map, the cache and the backend.
    void tileOpensTheSheet()
    {
        fakes.clock->scale = 1.0;
        DriverSignals::resetForTesting();
        FakeServer backend;
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend.origin());
        // The token and user name are in place before the page is created, because its first loads
        // depend on them. The name also appears in the mileage path checked below.
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"username"_s, u"dario"_s);
        backend.on("GET", "/api/rovento/profile/:username")
            .reply(200, QJsonObject{{"success", true}, {"user", QJsonObject{{"id", 2}, {"username", "dario"}}}});
        // Reviews and earnings answer 404, so the page must finish loading without them.
        backend.on("GET", "/api/reviews/driver/:id").reply(404, QJsonObject{});
        backend.on("GET", "/api/rovento/driver/:id/earnings").reply(404, QJsonObject{});
        backend.on("GET", "/api/rovento/driver/:key/mileage")
            .reply(200, QJsonObject{{"success", true},
                                    {"entries", QJsonArray{QJsonObject{{"month_key", "2025-03"}, {"start_km", 0}, {"end_km", 1800}},
                                                           QJsonObject{{"month_key", "2019-01"}, {"start_km", 5}, {"end_km", 5}}}}});
        backend.on("POST", "/api/rovento/driver/:key/mileage").reply(200, QJsonObject{{"success", true}});

        auto window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        navigator->setRouteFactory([](const RouteSettings &settings) -> std::unique_ptr<Route> {
            return std::make_unique<PageRoute>(new QLabel(settings.name), settings);
        });
        auto *page = new RoventoAccountPage;
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/rovento-main"_s, {}}));
        window->show();
        // Entries, running loads and sections are awaited together, since the tile can be read
        // reliably only when all three are ready.
        QVERIFY(waitUntil([&] {
            return page->state()->_mileageEntries.size() == 2 && RoventoAccountPageState::loadsInFlight() == 0
                && page->hasAllSections();
        }));
        auto *tile = window->findChild<VelkaroListTile *>(u"carbonFootprintTile"_s);
        QVERIFY(tile);
        QCOMPARE(tile->titleView()->text(), u"353.4 kg CO₂"_s);
        // The subtitle counts every stored month, 2019 included, while the title's 353.4 kg comes
        // from March 2025 alone.
        QCOMPARE(tile->subtitleView()->text(), u"2 month(s) entered · Certificate available"_s);

        page->openSheet(DriverAccountSheets::carbonFootprint);
        CarbonFootprintModal *modal = nullptr;
        // The condition also stores the pointer, so the modal that ends the wait is the one used
        // below.
        QVERIFY(waitUntil([&] { return (modal = window->findChild<CarbonFootprintModal *>()) != nullptr; }));
        QVERIFY(page->state()->_isHeaderHidden);
        // This sheet hides the page's header itself and must leave the shared bottom sheet signal
        // unset.
        QVERIFY(!DriverSignals::bottomSheetOpenNotifier().value());
        modal->state()->_startEditing(u"2025-02"_s, false);
        modal->state()->setFieldTexts(u"100"_s, u"600"_s);
        QVERIFY(modal->state()->_saveMonth(u"2025-02"_s, false));
        QVERIFY(waitUntil([&] { return !backend.requests("POST", u"/api/rovento/driver/dario/mileage"_s).isEmpty(); }));
        // The request's arrival does not mean its reply has been handled, so the test also waits
        // for the running loads to end before it reads the page.
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
        QCOMPARE(page->state()->_mileageEntries.size(), 3);
        QCOMPARE(tile->subtitleView()->text(), u"3 month(s) entered · Certificate available"_s);
        QVERIFY(fakes.preferences->string(u"rovento_mileage_entries"_s)->contains(u"2025-02"_s));

        // Closing the sheet has to bring the header back, otherwise the page would stay without
        // one.
        VelkaroBottomSheet::close(modal);
        QVERIFY(waitUntil([&] { return !page->state()->_isHeaderHidden; }));
        window.reset();
        QCoreApplication::processEvents();
        // processEvents() does not run deferred deletes outside an event loop, so they are sent
        // explicitly. The last wait makes sure no load is still running when the local server goes
        // away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(waitUntil([] { return RoventoAccountPageState::loadsInFlight() == 0; }));
    }

    void noRecentMonthGivesTheWarning()
    {
        // One month too old: counting back from March 2025, March 2024 is the thirteenth. The map
        // is not empty, so the warning must come from the 12-month filter.
        auto state = sheet({{"2024-03", MileageRules::entryOf(0, 1000)}});
        QSignalSpy notices(state.get(), &CarbonFootprintModalState::notice);
        finish(state->_downloadCertificate());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().at(0).value<NotificationType>(), NotificationType::warning);
        QCOMPARE(notices.first().at(1).toString(), u"No data available to create the certificate."_s);
        // The warning replaces the certificate; no empty PDF may reach the share service.
        QVERIFY(fakes.shareService->shared.isEmpty());
    }
};

// Supplies main() and runs the private slots, with init() before each test and before each data
// row. The .moc include is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDriverCarbon)
#include "tst_driver_carbon.moc"
