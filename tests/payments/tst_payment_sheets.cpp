// The payment settings sheet's wallet, shipping, driver-payment, bank account and card
// sections on a page in a window, against the fake backend: what they show, the wallet
// document through the PDF layer, authorising a shipping payment (once, however often it is
// pressed), the top-up sheet sending the tile shown as selected, and the add sheet's save.
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/bank_face.h"
#include "modules/ravevidi/payments/payment_method_views.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "payments/payments_fixture.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "support/console_capture.h"

#include <QLabel>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The account holder name differs from ravevidiName on purpose of the checks below: the add sheet
// test expects "Demo Bakery GmbH" in the cardholder field, so a field filled from "Demo Bakery"
// would fail.
const QJsonObject merchant{{"username", "demo-merchant"}, {"email", "merchant@demo.test"}, {"ravevidiName", "Demo Bakery"},
                           {"account_holder_name", "Demo Bakery GmbH"}};

// A failing QVERIFY returns from this helper only. A null widget is recorded as a failure and no
// click is sent, but the calling test runs on, so callers that go on to use the widget check it
// themselves.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// QObject has to stay the first base, since moc requires it. Qt Test runs each private slot as a
// test, except init, cleanup and the _data function, and wraps every run in init and cleanup.
class TestPaymentSheets : public QObject, private PaymentsFixture {
    Q_OBJECT

private:
    // Owns the navigator and, through it, what the tests look up by object name. The raw pointers
    // the helpers hand out are therefore not the tests' to delete, and none may be used after
    // cleanup resets the window.
    std::unique_ptr<QWidget> window;

    RavevidiAccountPage *openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        auto *navigator = new Navigator(window.get());
        navigator->setGeometry(0, 0, 1400, 900);
        auto *page = new RavevidiAccountPage(new RavevidiAccountPageState({}, nullptr));
        navigator->push(std::make_unique<PageRoute>(page, RouteSettings{u"/account"_s, {}}));
        window->show();
        // QVERIFY expands to a bare return, which would not compile in a function that returns a
        // pointer, so it sits in a void lambda called on the spot. On failure only the lambda
        // returns. Both conditions are needed: the load flag may also be down before a load has
        // begun, while the user data shows that one has delivered.
        [&] { QVERIFY(waitUntil([&] { return !page->state()->isProfileLoadRunning() && page->state()->_userData; })); }();
        return page;
    }

    // Opens the sheet and holds the test until both saved methods have a row. A test that replaces
    // the payment-methods answer from init must keep card 31 and bank account 32, or this wait
    // times out.
    PaymentSettingsSheet *openSheet(RavevidiAccountPage *page)
    {
        PaymentSettings::open(*page);
        PaymentSettingsSheet *sheet = nullptr;
        [&] { QVERIFY(waitUntil([&] { return (sheet = window->findChild<PaymentSettingsSheet *>()) != nullptr; })); }();
        // Both method lists have their answers (so no request outlives a test).
        [&] {
            QVERIFY(waitUntil([&] {
                return sheet->findChild<VelkaroSwipeAction *>(u"card_31"_s) && sheet->findChild<VelkaroSwipeAction *>(u"bank_32"_s);
            }));
        }();
        return sheet;
    }

    // Searches the whole window rather than one sheet, so it also reaches dialogs and sheets
    // opened on top. The outcome of the wait is ignored: after 3 seconds without a match the
    // caller gets nullptr and has to check it or pass it to click, which does.
    template<typename T>
    T *find(const QString &name)
    {
        T *found = nullptr;
        waitUntil([&] { return (found = window->findChild<T *>(name)) != nullptr; }, 3s);
        return found;
    }

private slots:
    void init()
    {
        // Has to come before the backend->on calls, because cleanup has reset the backend of the
        // previous run.
        setUp(merchant);
        AppSettings::instance().selectedTheme = u"Light"_s;
        NavigationVisibility::show();
        // Type and id together give the row names used throughout: the card becomes card_31 and
        // the SEPA debit bank_32.
        backend->on("GET", "/api/ravevidi/payment-methods").reply(200, parseObject(R"({"methods": [
            {"id": "31", "type": "card", "brand": "visa", "last4": "4242"},
            {"id": "32", "type": "sepa_debit", "bank_name": "Commerzbank", "last4": "3000"}]})"));
        // Five entries, one more than the rows the sheet is expected to show. Entry 6 comes first,
        // and the document test relies on that when it clicks the first document link.
        backend->on("GET", "/api/wallet").reply(200, parseObject(R"({"success": true, "wallet": {"balance": 250}, "transactions": [
            {"id": 6, "amount": 100, "type": "topup", "description": "Top-up", "created_at": "2024-06-14T09:00:00Z"},
            {"id": 5, "amount": -12.5, "type": "payment", "reference_type": "shipping_payment", "reference_id": 7103},
            {"id": 4, "amount": 8, "type": "refund"}, {"id": 3, "amount": -3, "type": "fee"},
            {"id": 2, "amount": 50, "type": "topup"}]})"));
        // The order id ends up in the button name authorize_7108. Its cost of 14.9 taken from the
        // balance of 250 gives the 235.1 that the payment test answers with.
        backend->on("GET", "/api/wallet/pending-shipping").reply(200, parseObject(R"({"success": true, "pending_payments": [
            {"order_id": 7108, "product_name": "Sourdough", "shipping_cost": 14.9, "incoterm": "DAP"}]})"));
        backend->on("GET", "/api/wallet/defaults").reply(200, QJsonObject{{"default_payment_shipping", "wallet"}});
    }
    // Runs after failed tests too. The window goes first, while the backend still exists for
    // whatever the widgets do on their way out, and the backend goes last.
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        // Outside a running event loop processEvents leaves deleteLater objects alone, so their
        // deletion is forced here, before the backend they may refer to is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.reset();
    }

    void sectionsShowTheLoadedState()
    {
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<VelkaroText *>(u"walletBalance"_s)->text(), u"$250.00"_s);
        // The wallet answer holds five transactions; the section stops at four.
        QCOMPARE(sheet->findChildren<QWidget *>(u"walletTransaction"_s).size(), 4);
        QCOMPARE(sheet->findChildren<QWidget *>(u"shippingInvoice"_s).size(), 1);
        QVERIFY(sheet->findChild<VelkaroButton *>(u"authorize_7108"_s));
        // Follows the default_payment_shipping value "wallet" from the defaults answer. The card
        // option is not the selected default but must remain usable.
        QVERIFY(sheet->findChild<VelkaroTap *>(u"payDriverWith_wallet"_s)->property("selected").toBool());
        QVERIFY(sheet->findChild<VelkaroTap *>(u"payDriverWith_card"_s)->isEnabled());
        QVERIFY(find<VelkaroSwipeAction>(u"card_31"_s));
        auto *bank = find<VelkaroSwipeAction>(u"bank_32"_s);
        QVERIFY(bank);
        auto *face = bank->findChild<BankFace *>();
        // The face is derived from the method's JSON: sepa_debit gives the SEPA badge, last4 the
        // masked number, and "Commerzbank" is shown in capitals.
        QCOMPARE(face->badge(), u"SEPA"_s);
        QCOMPARE(face->maskedNumber(), u"•••• 3000"_s);
        QCOMPARE(face->bankName(), u"COMMERZBANK"_s);
        QVERIFY(!sheet->findChild<QWidget *>(u"addCardTile"_s));
    }

    void documentOpensThroughThePdfLayer()
    {
        backend->on("GET", "/api/wallet/receipt/:id").replyRaw(200, "%PDF-1.4 receipt", "application/pdf");
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        // value(0) yields nullptr for an empty list, so a missing link becomes a recorded failure
        // in click instead of an out-of-range access.
        click(sheet->findChildren<VelkaroTap *>(u"walletDocument"_s).value(0));
        QVERIFY(waitUntil([&] { return !fakes.fileOpener->opened.isEmpty(); }));
        const QString path = fakes.fileOpener->opened.first();
        // The 6 is the id of the first transaction, which ties the file to the row that was
        // clicked. Reading the file back then shows that the response body reached the disk
        // unchanged.
        QVERIFY(path.contains(u"wallet_document_6_"_s));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "%PDF-1.4 receipt");
        QCOMPARE(backend->requests("GET", u"/api/wallet/receipt/6"_s).size(), 1);
    }

    void authorisingPaysOnce()
    {
        // The delay keeps the payment in flight long enough to see the loading state and press the
        // button a second time.
        backend->on("POST", "/api/wallet/pay-shipping/:id").delay(150ms).reply(200, QJsonObject{{"success", true}, {"balance", 235.1}});
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        click(sheet->findChild<VelkaroButton *>(u"authorize_7108"_s));
        click(find<VelkaroButton>(u"questionConfirm"_s));
        QVERIFY(backend->waitForRequests(1));
        QVERIFY(waitUntil([&] {
            // Looked up afresh on every pass, so the wait doesn't depend on one button object
            // surviving an update of the sheet.
            auto *button = sheet->findChild<VelkaroButton *>(u"authorize_7108"_s);
            return button && button->isLoading();
        }));
        click(sheet->findChild<VelkaroButton *>(u"authorize_7108"_s));   // busy: nothing happens
        // The fake goes on listing order 7108 as pending, so a reload would bring it back; the
        // list empties because the payment was answered with success. Only then is the number of
        // requests final enough to count.
        QVERIFY(waitUntil([&] { return page->state()->_pendingShippingPayments.isEmpty(); }));
        QCOMPARE(backend->requests("POST", u"/api/wallet/pay-shipping/7108"_s).size(), 1);
        QVERIFY(!sheet->findChild<VelkaroButton *>(u"authorize_7108"_s));
    }

    void insufficientBalanceOffersTheTopUp()
    {
        // Status 402 is what leads from the confirmed payment to the top-up sheet.
        backend->on("POST", "/api/wallet/pay-shipping/:id").reply(402, QJsonObject{{"success", false}});
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        click(sheet->findChild<VelkaroButton *>(u"authorize_7108"_s));
        click(find<VelkaroButton>(u"questionConfirm"_s));
        QWidget *topUp = find<QWidget>(u"walletTopUpSheet"_s);
        QVERIFY(topUp);
        QVERIFY(waitUntil([&] { return topUp->findChild<QWidget *>(u"topUpMethod_31"_s) != nullptr; }));
        // A refused payment must leave the invoice in place, so that it can be authorised again
        // after topping up.
        QCOMPARE(page->state()->_pendingShippingPayments.size(), 1);
    }

    void topUpSendsThePresetAndTheSelectedTile()
    {
        backend->on("POST", "/api/wallet/topup-checkout").reply(200, QJsonObject{{"success", true}, {"balance", 500}, {"amount", 250}});
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        click(sheet->findChild<VelkaroButton *>(u"walletTopUp"_s));
        QWidget *topUp = find<QWidget>(u"walletTopUpSheet"_s);
        QVERIFY(topUp);
        QVERIFY(waitUntil([&] { return topUp->findChild<QWidget *>(u"topUpMethod_32"_s) != nullptr; }));
        // Picks the second method of the list, so a request that simply took the first one would
        // carry "31" and fail the comparison below.
        click(topUp->findChild<QWidget *>(u"topUpMethod_32"_s));
        click(topUp->findChild<VelkaroButton *>(u"topUpPreset250"_s));
        QCOMPARE(topUp->findChild<VelkaroTextField *>(u"topUpAmount"_s)->text(), u"250"_s);
        click(topUp->findChild<VelkaroButton *>(u"topUpPayNow"_s));
        QVERIFY(waitUntil([&] { return !backend->requests("POST", u"/api/wallet/topup-checkout"_s).isEmpty(); }));
        // Compares the whole body, so an extra field fails as well. The amount typed as text must
        // arrive as the number 250, while the method id stays a string.
        QCOMPARE(backend->requests("POST", u"/api/wallet/topup-checkout"_s).first().jsonObject(),
                 parseObject(R"({"amount": 250, "payment_method_id": "32"})"));
        QVERIFY(waitUntil([&] { return !window->findChild<QWidget *>(u"walletTopUpSheet"_s); }));
        QVERIFY(sheet);   // the payment settings sheet below stays
    }

    void addSheetSavesACardAndForgetsIt()
    {
        backend->on("POST", "/api/stripe/create-customer-payment-method")
            .reply(200, QJsonObject{{"success", true}, {"customer_id", "cus_1"}});
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        click(sheet->findChild<VelkaroTap *>(u"addCardPill"_s));
        QWidget *add = find<QWidget>(u"addPaymentMethodSheet"_s);
        QVERIFY(add);
        // The profile's holder name fills both names; the US form opens without a payment system.
        QCOMPARE(add->findChild<VelkaroTextField *>(u"cardholderName"_s)->text(), u"Demo Bakery GmbH"_s);
        // findChild also returns hidden widgets, so finding the field proves nothing about the
        // form shown. isVisibleTo asks whether it would be visible whenever the sheet is, which
        // separates the routing number form from the IBAN form.
        QVERIFY(add->findChild<QWidget *>(u"routingNumberField"_s)->isVisibleTo(add));
        QVERIFY(!add->findChild<QWidget *>(u"ibanField"_s)->isVisibleTo(add));
        QCOMPARE(add->findChild<VelkaroTextField *>(u"cvc"_s)->lineEdit()->echoMode(), QLineEdit::Password);
        // A routing number names its bank in the (hidden) bank name field.
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"routingNumber"_s)->lineEdit(), "021000089");
        QVERIFY(waitUntil([&] { return add->findChild<VelkaroTextField *>(u"bankName"_s)->text() == u"Citibank"_s; }));
        // Starts before the first digit of the card number is typed, so output written while
        // typing is captured along with that of the save.
        ConsoleCapture console;
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"cardNumber"_s)->lineEdit(), "4242424242424242");
        // Read as month 12 and year 30, which the request must carry as the full year 2030.
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"expiry"_s)->lineEdit(), "1230");
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"cvc"_s)->lineEdit(), "123");
        QStringList notices;
        // Connected before the save is pressed, so no notice of the save can be missed.
        connect(page->state(), &RavevidiAccountPageState::notice, this,
                [&](NotificationType, const QString &message) { notices.append(message); });
        // Turns null when the sheet is destroyed. From the click on, the plain add pointer may
        // dangle and must not be used.
        QPointer<QWidget> guard(add);
        click(add->findChild<VelkaroButton *>(u"savePaymentSettings"_s));
        QVERIFY(waitUntil([&] { return !backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).isEmpty(); }));
        const QJsonObject data = backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s)
                                     .first().jsonObject().value("payment_data"_L1).toObject();
        QCOMPARE(data.value("card_number"_L1).toString(), u"4242424242424242"_s);
        QCOMPARE(data.value("exp_year"_L1).toInt(), 2030);
        QVERIFY(waitUntil([&] { return guard.isNull(); }));   // the inputs went with the sheet
        QVERIFY(!console.all().contains(u"4242424242424242"_s));
        // The save goes on after the sheet: the verification, the profile, then its banner.
        QVERIFY(waitUntil([&] { return notices.contains(u"Payment settings saved to Stripe successfully!"_s); }));
        // The count can be checked without another wait, because the success notice comes after
        // the verification request.
        QCOMPARE(backend->requests("POST", u"/api/ravevidi-groups/update-verification"_s).size(), 1);
    }
    void addSheetSavesOnceHoweverOftenPressed()
    {
        // The first save must still be running when the second sheet's save is pressed. If the
        // steps in between outlast it, that press starts a save of its own and the count of one
        // fails.
        backend->on("POST", "/api/stripe/create-customer-payment-method")
            .delay(200ms).reply(200, QJsonObject{{"success", true}, {"customer_id", "cus_1"}});
        RavevidiAccountPage *page = openPage();
        PaymentSettingsSheet *sheet = openSheet(page);
        click(sheet->findChild<VelkaroTap *>(u"addCardPill"_s));
        QWidget *add = find<QWidget>(u"addPaymentMethodSheet"_s);
        QVERIFY(add);
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"cardNumber"_s)->lineEdit(), "4242424242424242");
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"expiry"_s)->lineEdit(), "1230");
        QTest::keyClicks(add->findChild<VelkaroTextField *>(u"cvc"_s)->lineEdit(), "123");
        // A QPointer rather than an address: once the first sheet is destroyed it compares as
        // null, so a new sheet allocated at the same address isn't mistaken for the old one.
        QPointer<QWidget> first = add;
        // The first press may already destroy the button, in which case there is nothing left to
        // press again.
        QPointer<VelkaroButton> save = add->findChild<VelkaroButton *>(u"savePaymentSettings"_s);
        click(save);
        if (save)
            click(save);   // the sheet is on its way out
        // A new add sheet while the first save runs saves nothing either.
        SingleFlight &money = page->state()->_moneyActions;
        // The sheet's entry is released before the save itself ends. The two checks together pin
        // down that moment: no sheet open for this key, its save still in flight.
        QVERIFY(waitUntil([&] { return !money.openSheet(RavevidiAccountPageState::paymentMethodSaveKey); }));
        QVERIFY(money.isInFlight(RavevidiAccountPageState::paymentMethodSaveKey));
        PaymentMethodViews::showAddPaymentMethodModal(*page, false);
        QWidget *again = nullptr;
        QVERIFY(waitUntil([&] {
            // The first sheet may still be in the widget tree under the same name, so findChild
            // could return the wrong one.
            for (QWidget *candidate : window->findChildren<QWidget *>(u"addPaymentMethodSheet"_s)) {
                if (candidate != first)
                    again = candidate;
            }
            return again != nullptr;
        }));
        QTest::keyClicks(again->findChild<VelkaroTextField *>(u"cardNumber"_s)->lineEdit(), "4242424242424242");
        QTest::keyClicks(again->findChild<VelkaroTextField *>(u"expiry"_s)->lineEdit(), "1230");
        QTest::keyClicks(again->findChild<VelkaroTextField *>(u"cvc"_s)->lineEdit(), "123");
        click(again->findChild<VelkaroButton *>(u"savePaymentSettings"_s));
        QVERIFY(waitUntil([&] { return !money.isInFlight(RavevidiAccountPageState::paymentMethodSaveKey); }));
        // Three presses on two sheets, one request: the presses made during the save were dropped.
        QCOMPARE(backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).size(), 1);
        // Once the save has ended another may start.
        click(again->findChild<VelkaroButton *>(u"savePaymentSettings"_s));
        // Uses the second sheet as it stands, so the press that was turned away must have left it
        // open with its inputs.
        QVERIFY(waitUntil([&] { return backend->requests("POST", u"/api/stripe/create-customer-payment-method"_s).size() == 2; }));
        // Lets the second save finish, so it doesn't run into cleanup.
        QVERIFY(waitUntil([&] { return !money.isInFlight(RavevidiAccountPageState::paymentMethodSaveKey); }));
    }

    // The two rows cover both answers and both kinds of method. Each runs between its own init and
    // cleanup, so the deletion in the first can't affect the second.
    void swipeDeleteAsksThenReopensTheSheet_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::newRow("card, confirmed") << "card_31" << true << "Delete Card";
        QTest::newRow("bank, cancelled") << "bank_32" << false << "Delete Bank Account";
    }
    void swipeDeleteAsksThenReopensTheSheet()
    {
        QFETCH(QString, row);
        QFETCH(bool, confirm);
        QFETCH(QString, title);
        // Cards are deleted through the bank-account route as well, so one handler serves both
        // rows.
        backend->on("DELETE", "/api/stripe/bank-account/:id").replyRaw(204, {});
        RavevidiAccountPage *page = openPage();
        // Guarded, because the swipe is expected to destroy this sheet while the test still
        // watches it.
        QPointer<PaymentSettingsSheet> sheet = openSheet(page);
        auto *swipe = find<VelkaroSwipeAction>(row);
        QVERIFY(swipe);
        QWidget *target = swipe->row();
        const QPoint start = target->rect().center();
        QTest::mousePress(target, Qt::LeftButton, {}, start);
        // Ten moves of 15 pixels to the left, 20 ms apart, make a drag of 150 pixels that ends
        // where the button is released. The steps give the row a continuous movement to follow
        // instead of a single jump.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(target, start - QPoint(step * 15, 0), 20);
        QTest::mouseRelease(target, Qt::LeftButton, {}, start - QPoint(150, 0));
        QVERIFY(waitUntil([&] { return sheet.isNull(); }));   // the payment settings sheet gave way
        auto *answer = find<VelkaroButton>(confirm ? u"questionConfirm"_s : u"questionCancel"_s);
        QVERIFY(answer);
        // The question's title is looked for among all texts of the window, whichever widget holds
        // it.
        const QList<VelkaroText *> texts = window->findChildren<VelkaroText *>();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [&](VelkaroText *text) { return text->text() == title; }));
        click(answer);
        // Confirmed or not, the sheet opens again.
        QVERIFY(waitUntil([&] { return window->findChild<PaymentSettingsSheet *>() != nullptr; }, 5s));
        // Its lists load again.
        QVERIFY(waitUntil([&] {
            // This is a new sheet, found again on each pass. Both rows are expected even after a
            // confirmed delete, as the fake's list of methods doesn't change.
            auto *reopened = window->findChild<PaymentSettingsSheet *>();
            return reopened && reopened->findChild<VelkaroSwipeAction *>(u"card_31"_s)
                   && reopened->findChild<VelkaroSwipeAction *>(u"bank_32"_s);
        }));
        // The part after the underscore is the method id: "card_31" gives 31. The confirmed row
        // expects exactly one DELETE for it, the cancelled row none for 32.
        QCOMPARE(backend->requests("DELETE", u"/api/stripe/bank-account/"_s + row.section(u'_', 1)).size(), confirm ? 1 : 0);
    }
};

// The moc include after it is needed because a Q_OBJECT class defined in a .cpp file has no header
// for moc's output to be built from.
QTEST_MAIN(TestPaymentSheets)
#include "tst_payment_sheets.moc"
