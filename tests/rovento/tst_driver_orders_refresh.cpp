// A refresh of the driver's orders that changes little changes little: orders the answer
// brings unchanged stay the records already shown (their looks and heights kept), the list's
// model moves, inserts, removes and updates rows instead of resetting, and the scroll place and
// the multi-order selection stay. Against a fake backend for the page; the model and the record
// rule on their own.
#include "config/api_config.h"
#include "modules/rovento/orders/order_card_rules.h"
#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "modules/rovento/records/driver_order_record.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/navigation_helpers.h"
#include "support/task_result.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using DriverOrderCardRules::MainButton;

namespace {

// Pays with cents: a whole pay would come back from the answer as an integer.
QJsonObject refreshOrder(int id, const QString &status = u"accepted"_s, double pay = 10.5)
{
    return {{"order_id", id}, {"status", status}, {"bid_amount", pay}, {"ravevidi_name", u"Backstube %1"_s.arg(id)},
            {"username", u"buyer_%1"_s.arg(id)}, {"pickup_street", u"Oranienstrasse %1"_s.arg(id)}, {"pickup_city", "Berlin"},
            {"securityCode", QString::number(4000 + id)}};
}

QJsonObject refreshAnswer(const QJsonArray &rows)
{
    return {{"success", true}, {"acceptances", rows}};
}

// Rows as the page reads them from an answer.
DriverOrderList refreshRowsOf(const QJsonArray &rows)
{
    return *DriverOrderReplies::acceptancesFromJsonBytes(QJsonDocument(refreshAnswer(rows)).toJson(QJsonDocument::Compact));
}

// "31 32 33" as rows (accepted, pay 10.5); "32*" the same order with another pay.
QJsonArray refreshRowsNamed(const QString &names)
{
    QJsonArray rows;
    for (const QString &name : names.split(u' ', Qt::SkipEmptyParts)) {
        const bool changed = name.endsWith(u'*');
        rows.append(refreshOrder(QStringView(name).left(changed ? name.size() - 1 : name.size()).toInt(), u"accepted"_s,
                                 changed ? 99.5 : 10.5));
    }
    return rows;
}

QStringList refreshIdsOf(const DriverOrderList &orders)
{
    QStringList ids;
    for (const DriverOrderRef &order : orders)
        ids << order->idText();
    return ids;
}

} // namespace

class TestDriverOrdersRefresh : public QObject {
    Q_OBJECT

private:
    FakePlatform fakes;
    std::unique_ptr<FakeServer> backend;
    std::unique_ptr<QWidget> window;
    QPointer<RoventoOrdersPage> page;

    void answerWith(const QJsonArray &rows)
    {
        backend->clearRoutes();
        backend->on("GET", "/api/rovento/driver-acceptances/:id").reply(200, refreshAnswer(rows));
    }

    void openPage()
    {
        NavigatorWindow shown(QSize(1200, 900));
        window = std::move(shown.window);
        page = new RoventoOrdersPage;
        shown.navigator->push(std::make_unique<Route>(page, RouteSettings{u"/orders"_s, {}}));
        settle(*shown.navigator);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(waitUntil([&] { return !page->state()->_isLoading && RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    void reload()
    {
        finish(page->state()->_loadAcceptedOrders());
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { AppLocalizationsDelegate::load(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;
        AppSettings::instance().resetForTesting();
        AppSettings::instance().selectedTheme = u"Light"_s;
        backend = std::make_unique<FakeServer>();
        ApiConfig::resetForTesting();
        ApiConfig::setBaseUrlForTesting(backend->origin());
        fakes.secureStore->secrets.insert(u"auth_token"_s, u"tok-drv"_s);
        fakes.preferences->setString(u"user_id"_s, u"42"_s);
        answerWith({});
    }

    void cleanup()
    {
        backend.reset();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
        window.reset();
    }

    // --- the record rule ---------------------------------------------------------------------

    void unchangedRowsKeepTheirRecord_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("kept");   // the ids of `after` whose previous record stays

        QTest::newRow("the same answer") << "31 32 33" << "31 32 33" << "31 32 33";
        QTest::newRow("one changed, one new, one gone") << "31 32 33" << "31 32* 34" << "31";
        QTest::newRow("another order") << "31 32 33" << "33 31 32" << "33 31 32";
        QTest::newRow("an id listed twice after") << "31 32" << "31 32 32" << "31";
        QTest::newRow("an id listed twice before") << "31 32 32" << "31 32" << "31";
        QTest::newRow("nothing before") << "" << "31 32" << "";
    }
    void unchangedRowsKeepTheirRecord()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, kept);
        const DriverOrderList previous = refreshRowsOf(refreshRowsNamed(before));
        // Shown records have been read whole (a card reads every key).
        for (const DriverOrderRef &order : previous)
            order->fields();
        const DriverOrderList merged = DriverOrderReplies::keepUnchanged(previous, refreshRowsOf(refreshRowsNamed(after)));
        QCOMPARE(refreshIdsOf(merged).join(u' '), QString(after).remove(u'*'));
        QStringList keptIds;
        for (const DriverOrderRef &order : merged) {
            if (previous.contains(order))
                keptIds << order->idText();
        }
        QCOMPARE(keptIds.join(u' '), kept);
    }

    void aRecordWrittenHereIsReplaced()
    {
        // A status or a code written since the answer arrived is not what the backend sends now:
        // the fresh record counts, even when the backend's row is the same as before.
        const DriverOrderList previous = refreshRowsOf(refreshRowsNamed(u"31 32"_s));
        previous.at(0)->setField(u"status"_s, u"picked_up"_s);
        const DriverOrderList merged = DriverOrderReplies::keepUnchanged(previous, refreshRowsOf(refreshRowsNamed(u"31 32"_s)));
        QVERIFY(merged.at(0) != previous.at(0));
        QCOMPARE(merged.at(0)->status(), u"accepted"_s);
        QCOMPARE(merged.at(1), previous.at(1));
    }

    void recordsFromMapsCompareByContent()
    {
        const DriverOrderRecord fromMap(refreshOrder(31));
        QVERIFY(fromMap.unchangedBy(*refreshRowsOf({refreshOrder(31)}).at(0)));
        QVERIFY(!fromMap.unchangedBy(*refreshRowsOf({refreshOrder(31, u"picked_up"_s)}).at(0)));
        QVERIFY(!fromMap.unchangedBy(DriverOrderRecord(refreshOrder(32))));
    }

    // The 30 s refresh mostly brings the same bytes again: they stand for the records shown,
    // unless one of them was written here since; bytes that differ are read anew.
    void theSameBytesStandForTheRecordsShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<bool>>("kept");
        QTest::newRow("the same answer") << u"none"_s << QList<bool>{true, true, true};
        QTest::newRow("one changed on the backend") << u"served"_s << QList<bool>{true, false, true};
        QTest::newRow("one written here") << u"here"_s << QList<bool>{true, false, true};
    }
    void theSameBytesStandForTheRecordsShown()
    {
        QFETCH(QString, change);
        QFETCH(QList<bool>, kept);
        QJsonArray rows = refreshRowsNamed(u"31 32 33"_s);
        answerWith(rows);
        openPage();
        const DriverOrderList before = page->state()->_allOrders;
        QCOMPARE(before.size(), 3);
        if (change == "served"_L1) {
            rows[1] = refreshOrder(32, u"accepted"_s, 99.5);
            answerWith(rows);
        } else if (change == "here"_L1) {
            before.at(1)->setField(u"bid_amount"_s, 77.5);
        }
        reload();
        const DriverOrderList after = page->state()->_allOrders;
        QCOMPARE(refreshIdsOf(after), refreshIdsOf(before));
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(after.at(i) == before.at(i), kept.at(i));
        // What a row holds is the answer's, and its card shows it.
        QCOMPARE(after.at(1)->value(u"bid_amount"), rows.at(1).toObject().value(u"bid_amount"));
        QCOMPARE(page->tabPage(0)->list()->lookAt(1).pay,
                 DriverOrderCardRules::payText(rows.at(1).toObject().value(u"bid_amount").toDouble()));
        // The same bytes once more keep every record this reload showed, the one read anew too.
        reload();
        QCOMPARE(page->state()->_allOrders, after);
    }

    // --- the model -----------------------------------------------------------------------------

    void theModelChangesRowsNotItsWhole_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("reset");

        QTest::newRow("one changed, one new, one gone") << "31 32 33 35" << "31 32* 34 35" << false;
        QTest::newRow("gone at both ends") << "30 31 32 33" << "31 32" << false;
        QTest::newRow("new at both ends") << "31 32" << "30 31 32 33" << false;
        QTest::newRow("turned round") << "31 32 33 34" << "34 33 32 31" << false;
        QTest::newRow("an id listed twice") << "31 32 33" << "31 33 33 32" << false;
        QTest::newRow("all new") << "31 32" << "41 42 43" << true;
        QTest::newRow("from none") << "" << "31" << true;
        QTest::newRow("to none") << "31 32" << "" << true;
    }
    void theModelChangesRowsNotItsWhole()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, reset);
        DriverOrdersModel model;
        // Fails the test on any signal that does not fit the rows it says changed.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const DriverOrderList previous = refreshRowsOf(refreshRowsNamed(before));
        model.setOrders(previous);
        // Where each unchanged order stands, followed through the model's signals.
        QHash<QString, QPersistentModelIndex> places;
        for (int row = 0; row < model.rowCount(); ++row)
            places.insert(model.orderAt(row)->idText(), QPersistentModelIndex(model.index(row)));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        const DriverOrderList fresh = DriverOrderReplies::keepUnchanged(previous, refreshRowsOf(refreshRowsNamed(after)));
        model.setOrders(fresh);
        QCOMPARE(model.orders(), fresh);
        QCOMPARE(resets.count(), reset ? 1 : 0);
        if (reset)
            return;
        int changedRows = 0;
        for (const QList<QVariant> &change : std::as_const(changes)) {
            const QModelIndex from = change.at(0).toModelIndex();
            const QModelIndex to = change.at(1).toModelIndex();
            for (int row = from.row(); row <= to.row(); ++row) {
                QVERIFY(!previous.contains(model.orderAt(row)));
                ++changedRows;
            }
        }
        QCOMPARE(changedRows, int(after.count(u'*')));
        for (auto place = places.cbegin(); place != places.cend(); ++place) {
            const qsizetype at = refreshIdsOf(fresh).indexOf(place.key());
            if (refreshIdsOf(fresh).count(place.key()) == 1 && refreshIdsOf(previous).count(place.key()) == 1)
                QCOMPARE(place.value().row(), int(at));
        }
    }

    // --- the page ------------------------------------------------------------------------------

    void aRefreshKeepsTheRowsItDoesNotChange()
    {
        QJsonArray rows;
        for (int id = 100; id < 160; ++id)
            rows.append(refreshOrder(id));
        answerWith(rows);
        openPage();
        DriverOrdersListView *list = page->tabPage(0)->list();
        QCOMPARE(list->ordersModel()->rowCount(), 60);
        QScrollBar *bar = list->verticalScrollBar();
        QVERIFY(waitUntil([&] { return bar->maximum() > 0; }));
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        const int place = bar->value();
        const QModelIndex topBefore = list->indexAt(QPoint(20, 20));
        QVERIFY(topBefore.isValid());
        const DriverOrderRef topOrder = list->ordersModel()->orderAt(topBefore.row());
        const DriverOrderList before = list->ordersModel()->orders();

        // The refresh: 101 and 150 changed (150 below the cards in view grows a code row), 170
        // new (at the end), 159 gone.
        rows[1] = refreshOrder(101, u"accepted"_s, 20.5);
        rows[50] = refreshOrder(150, u"picked_up"_s);
        rows.removeLast();
        rows.append(refreshOrder(170));
        answerWith(rows);
        QSignalSpy resets(list->ordersModel(), &QAbstractItemModel::modelReset);
        reload();

        QCOMPARE(resets.count(), 0);
        const DriverOrderList after = list->ordersModel()->orders();
        QCOMPARE(after.size(), 60);
        for (int row = 0; row < 59; ++row) {
            if (row == 1 || row == 50)
                QVERIFY(after.at(row) != before.at(row));
            else
                QCOMPARE(after.at(row), before.at(row));
        }
        QCOMPARE(after.last()->idText(), u"170"_s);
        // The changed cards show their new state, at their new height.
        QCOMPARE(list->lookAt(1).pay, DriverOrderCardRules::payText(20.5));
        QCOMPARE(list->lookAt(50).securityCode, std::optional<QString>(u"4150"_s));
        QCOMPARE(list->visualRect(list->ordersModel()->index(50)).height(), list->sizeHintForRow(50));
        QVERIFY(list->sizeHintForRow(50) > list->sizeHintForRow(49));
        // The driver still looks at the same cards.
        QCOMPARE(bar->value(), place);
        QCOMPARE(list->ordersModel()->orderAt(list->indexAt(QPoint(20, 20)).row()), topOrder);
    }

    void aCodeThatArrivesIsDrawn()
    {
        // The card asks for a code the row lacks; the answer writes it into the record and the
        // card, whose look was kept, draws it.
        QJsonObject row = refreshOrder(31, u"picked_up"_s);
        row.remove(u"securityCode"_s);
        answerWith({row});
        backend->on("GET", "/api/rovento/orders/:id/security-code").reply(200, QJsonObject{{"success", true}, {"security_code", "7788"}});
        openPage();
        DriverOrdersListView *list = page->tabPage(0)->list();
        QVERIFY(waitUntil([&] { return list->lookAt(0).securityCode == std::optional<QString>(u"7788"_s); }));
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    void theSelectionSurvivesARefresh()
    {
        answerWith(refreshRowsNamed(u"31 32 33"_s));
        openPage();
        DriverOrdersListView *list = page->tabPage(0)->list();
        page->state()->toggleMultiSelectMode();
        page->state()->toggleOrderSelection(*list->ordersModel()->orderAt(1));
        QCOMPARE(list->lookAt(1).button, MainButton::selected);

        // 31 goes: the selected 32 moves up a row and is still drawn selected.
        answerWith(refreshRowsNamed(u"32 33 34"_s));
        reload();
        QCOMPARE(refreshIdsOf(list->ordersModel()->orders()), (QStringList{u"32"_s, u"33"_s, u"34"_s}));
        QCOMPARE(page->state()->_selectedOrderIds, QSet<QString>{u"32"_s});
        QCOMPARE(list->lookAt(0).button, MainButton::selected);
        QCOMPARE(list->lookAt(1).button, MainButton::unselected);
        // Leaving the mode redraws every card, kept records too.
        page->state()->toggleMultiSelectMode();
        QCOMPARE(list->lookAt(0).button, MainButton::navigate);
    }
};

QTEST_MAIN(TestDriverOrdersRefresh)
#include "tst_driver_orders_refresh.moc"
