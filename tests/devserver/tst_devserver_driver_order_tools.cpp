// The development server's order tools, as the driver's orders page uses them: the cleaning
// certificate upload (typed by its bytes, written on the order the acceptances show, its
// picture served back), the issue and accident reports (an accident releases the order), the
// order chat that is the merchant's conversation too, and what each refuses: no token, another
// driver's id or sender, an order of another driver, a file that is no picture.
#include "core/json/json_fields.h"
#include "core/net/http_client.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "support/dev_server_fixture.h"
#include "support/fake_image_picker.h"
#include "support/task_result.h"
#include "support/test_images.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The pixels are left unset, since the tests here need only bytes that start as a JPEG does and
// compare no picture with another.
QByteArray jpegBytes()
{
    return imageFileBytes(QImage(8, 8, QImage::Format_RGB32), "JPEG");
}

} // namespace

// Qt Test calls init() and cleanup() around each slot and around each data row, so every case
// meets a newly started server. The cases count on that: one slot writes a certificate on order
// 7104, and the refusal rows expect 7104 to have none.
class TestDevServerDriverOrderTools : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;
    // Renewed by init() for each case. It belongs to demo-driver, whom the requests below name
    // either by that user name or by the id 2.
    QString driverToken;

    // Sends the multipart form by hand rather than through the page, so that a case can pair an
    // order, a driver id and a token that the page would not put together. An empty token stands
    // for a caller who is not signed in.
    HttpResponse upload(const QString &orderId, const QString &driverId, const QByteArray &picture, const QString &token)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(dev.origin() + u"/api/rovento/cleaning-certificate/upload"_s);
        request.bearerToken = token;
        // The file part claims image/jpeg and the same name whatever the bytes are. A script
        // answered with 415, or a PNG that is taken, therefore shows that the bytes decide and not
        // the claim. The "../" in the name lets the upload test check that none of it reaches the
        // served address.
        request.parts = {HttpPart{u"orderId"_s, orderId.toUtf8(), {}, {}},
                         HttpPart{u"driverId"_s, driverId.toUtf8(), {}, {}},
                         HttpPart{u"cleaningScope"_s, "Front", {}, {}},
                         HttpPart{u"certificate"_s, picture, u"../cleaning_cert.jpg"_s, "image/jpeg"}};
        // waitFor runs an event loop until the coroutine is done, so the tests can read the reply
        // as if the call were synchronous.
        return QCoro::waitFor(Http::send(request));
    }

    // Looks the order up in the list the driver's app would read, always as demo-driver, whoever
    // made the request under test. An order that is not in the list gives an empty object, which
    // reports() uses to tell that the order was handed back.
    QJsonObject acceptanceRow(const QString &orderId)
    {
        const HttpResponse reply = dev.get(u"/api/rovento/driver-acceptances/2"_s, driverToken);
        // Ids are compared as text through Json::asText, so the lookup does not depend on a
        // QString conversion of the raw JSON value, which would be empty for a number.
        for (const QJsonValue &row : dev.json(reply).value("acceptances"_L1).toArray()) {
            if (Json::asText(row.toObject().value("order_id"_L1)).value_or(QString()) == orderId)
                return row.toObject();
        }
        return {};
    }

private slots:
    void init()
    {
        QVERIFY2(dev.start({.resetApiConfig = true}), qPrintable(dev.errorString()));
        driverToken = dev.signIn(u"demo-driver"_s);
    }
    // The server stops first; then the wait lets page loads still under way come to their end, so
    // that none of them runs on into the next case.
    void cleanup()
    {
        dev.stop();
        QVERIFY(waitUntil([] { return RoventoOrdersPageState::loadsInFlight() == 0; }));
    }

    void certificateIsStoredOnTheOrder()
    {
        // The flag has to be the number 1: toInt() on a JSON true gives 0 and would fail here. It
        // also makes sure that 7104 is an order that asks for a certificate before one is
        // uploaded.
        QVERIFY(acceptanceRow(u"7104"_s).value("requires_cleaning_certificate"_L1).toInt() == 1);
        const HttpResponse reply = upload(u"7104"_s, u"2"_s, jpegBytes(), driverToken);
        QCOMPARE(reply.status, 200);
        const QJsonObject body = dev.json(reply);
        QCOMPARE(body.value("success"_L1), QJsonValue(true));
        QCOMPARE(body.value("cleaningScope"_L1).toString(), u"Front"_s);
        const QString url = body.value("certificateUrl"_L1).toString();
        QVERIFY(url.startsWith(u"/uploads/"_s));
        QVERIFY(!url.contains(u".."_s));
        // The address in the answer and the one on the order must be the same. The picture is then
        // fetched without a token, as an image address is loaded.
        QCOMPARE(acceptanceRow(u"7104"_s).value("cleaning_certificate_url"_L1).toString(), url);
        QCOMPARE(dev.get(url).status, 200);
        // A driver-only order carries it too.
        QCOMPARE(upload(u"7201"_s, u"demo-driver"_s, pngBytes(), driverToken).status, 200);
        QVERIFY(acceptanceRow(u"7201"_s).value("cleaning_certificate_url"_L1).isString());
    }

    // Each row spoils one thing about an upload that would otherwise pass, so the status can be
    // traced to that one thing. The user column is a name, turned into a token in the test; an
    // empty name means no token.
    void certificateRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("driverId");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<int>("status");
        QTest::newRow("no token") << "" << "7104" << "2" << jpegBytes() << 401;
        // Id 6 is demo-driver-2fa. Naming another driver is refused with 403 even though the order
        // does belong to the caller.
        QTest::newRow("another driver's id") << "demo-driver" << "7104" << "6" << jpegBytes() << 403;
        // The driver id is left empty so that the check on the named driver has nothing to object
        // to and the order itself decides. The answer is 404, the same as for an order that does
        // not exist.
        QTest::newRow("another driver's order") << "demo-driver-2fa" << "7104" << "" << jpegBytes() << 404;
        QTest::newRow("a script") << "demo-driver" << "7104" << "2" << QByteArray("#!/bin/sh\nrm -rf /\n") << 415;
        QTest::newRow("a pdf") << "demo-driver" << "7104" << "2" << QByteArray("%PDF-1.4\n") << 415;
        // A file part is still sent, but with no bytes in it. That counts as a missing file (400),
        // not as a file of the wrong type (415).
        QTest::newRow("no file") << "demo-driver" << "7104" << "2" << QByteArray() << 400;
        QTest::newRow("a merchant") << "demo-merchant" << "7104" << "" << jpegBytes() << 403;
    }
    void certificateRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, orderId);
        QFETCH(QString, driverId);
        QFETCH(QByteArray, picture);
        const QString token = user.isEmpty() ? QString() : dev.tokenOf(user);
        // QTEST compares with the "status" column of the current row, which is why that column is
        // not fetched above.
        QTEST(upload(orderId, driverId, picture, token).status, "status");
        // Nothing was written on the order.
        QVERIFY(!acceptanceRow(u"7104"_s).contains("cleaning_certificate_url"_L1));
    }

    // The two paths answer success differently: 200 for an issue, 201 for an accident. reports()
    // relies on the 201 to know when the order must be gone.
    void reports_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        const QString issue = u"/api/rovento/report-issue"_s;
        const QString accident = u"/api/rovento/truck-accident"_s;
        QTest::newRow("issue") << issue << QJsonObject{{"orderId", 7105}, {"driverId", "2"}, {"issueType", "Did Not Receive Money"}}
                               << 200;
        QTest::newRow("issue, other driver") << issue << QJsonObject{{"orderId", 7105}, {"driverId", "6"}, {"issueType", "x"}} << 403;
        QTest::newRow("issue, unknown order") << issue << QJsonObject{{"orderId", 1}, {"driverId", "2"}, {"issueType", "x"}} << 404;
        QTest::newRow("issue, no type") << issue << QJsonObject{{"orderId", 7105}, {"driverId", "2"}} << 400;
        // Null coordinates count as no position and the report is still taken. The order id is
        // text here and a number in the other rows; both forms have to work.
        QTest::newRow("accident, no position") << accident << QJsonObject{{"orderId", "7105"}, {"driverId", "2"},
                                                                          {"latitude", QJsonValue::Null}, {"longitude", QJsonValue::Null}}
                                               << 201;
        // Latitude ends at 90, so 95 is out of range, while longitude 13 is valid and cannot be
        // the cause of the 400.
        QTest::newRow("accident, bad latitude") << accident << QJsonObject{{"orderId", 7105}, {"driverId", "2"}, {"latitude", 95},
                                                                           {"longitude", 13}}
                                                << 400;
        // The other driver is given by user name here and by id 6 in the issue row; both forms
        // lead to 403.
        QTest::newRow("accident, other driver") << accident << QJsonObject{{"orderId", 7105}, {"driverId", "demo-driver-2fa"}} << 403;
    }
    void reports()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QCOMPARE(dev.post(path, body, driverToken).status, status);
        // The same body without a token gets 401 in every row, even where the body is faulty as
        // well, so the token is checked before the content.
        QCOMPARE(dev.post(path, body).status, 401);
        // Only an accepted accident hands the order back.
        const bool released = path.endsWith(u"truck-accident"_s) && status == 201;
        // For the accident row with status 201, released is true and 7105 must have left the list.
        // For the accepted issue (200) and for each refusal it is false and the order must still
        // be there.
        QCOMPARE(acceptanceRow(u"7105"_s).isEmpty(), released);
    }

    // The driver reads and writes through one pair of paths and the merchant reads through another
    // (orders/7104, not order/7104). A message sent by the driver must turn up on the merchant's
    // side, which shows that both read one store.
    void orderChatIsTheMerchantsConversation()
    {
        const HttpResponse chat = dev.get(u"/api/messages/order/7104"_s, driverToken);
        QCOMPARE(chat.status, 200);
        const QJsonArray messages = dev.json(chat).value("messages"_L1).toArray();
        QVERIFY(!messages.isEmpty());
        bool fromMara = false;
        for (const QJsonValue &message : messages) {
            fromMara = fromMara || message.toObject().value("sender"_L1).toString() == "Mara Demo"_L1;
            QVERIFY(message.toObject().value("created_at"_L1).isString());
        }
        QVERIFY(fromMara);

        const QJsonObject sent{{"sender_id", "2"}, {"sender_type", "driver"}, {"recipient_type", "seller"},
                               {"order_id", 7104}, {"message", "At the counter now"}};
        QCOMPARE(dev.post(u"/api/messages/send"_s, sent, driverToken).status, 201);
        const HttpResponse merchantSide = dev.get(u"/api/messages/orders/7104"_s, dev.tokenOf(u"demo-merchant"_s));
        QCOMPARE(merchantSide.status, 200);
        // The answer is searched as serialized text, so the check does not depend on where the
        // merchant's view places the message.
        QVERIFY(QJsonDocument(dev.json(merchantSide)).toJson().contains("At the counter now"));
    }

    void orderChatRefusals()
    {
        QCOMPARE(dev.get(u"/api/messages/order/7104"_s).status, 401);
        QCOMPARE(dev.get(u"/api/messages/order/7104"_s, dev.tokenOf(u"demo-driver-2fa"_s)).status, 404);
        // The sender id does not match the token, which gives 403 before the order matters.
        // Further down the same sender uses its own token; then the order is what fails, with 404.
        QJsonObject other{{"sender_id", "6"}, {"sender_type", "driver"}, {"recipient_type", "seller"},
                          {"order_id", 7104}, {"message", "hi"}};
        QCOMPARE(dev.post(u"/api/messages/send"_s, other, driverToken).status, 403);
        other.insert(u"sender_id"_s, u"6"_s);
        QCOMPARE(dev.post(u"/api/messages/send"_s, other, dev.tokenOf(u"demo-driver-2fa"_s)).status, 404);
        // Sender, token and order are all valid in this one, so the 400 comes from the recipient
        // type alone.
        QJsonObject unknown{{"sender_id", "2"}, {"sender_type", "driver"}, {"recipient_type", "admin"},
                            {"order_id", 7104}, {"message", "hi"}};
        QCOMPARE(dev.post(u"/api/messages/send"_s, unknown, driverToken).status, 400);
    }

    void thePageUsesTheTools()
    {
        // The ids must be stored before the page state is made, because making it is enough to
        // start the first load.
        dev.fakes().preferences->setString(u"user_id"_s, u"2"_s);
        dev.fakes().preferences->setString(u"driver_id"_s, u"2"_s);
        dev.fakes().clock->scale = 1.0;
        FakeImagePicker *picker = FakeImagePicker::install();
        RoventoOrdersPageState state;
        QSignalSpy finished(&state, &RoventoOrdersPageState::loadFinished);
        QVERIFY(waitUntil([&] { return finished.count() >= 1; }));
        // Stays null if 7104 is not among the loaded orders, and the check after the loop ends the
        // test before anything uses it.
        DriverOrderRef order;
        for (const DriverOrderRef &row : state._allOrders) {
            if (row->idText() == "7104"_L1)
                order = row;
        }
        QVERIFY(order);
        QList<DriverOrderRef> opened;
        // Replaces the sheet with a recorder, so opening the details can be checked without
        // showing anything.
        state.hooks.showOrderDetailsSheet = [&opened](DriverOrderRef shown, bool) { opened << shown; };
        finish(state._openOrderDetailsModal(order, true));
        QCOMPARE(opened.size(), 1);
        // The code has to be on the shared order object by the time the task is finished, not only
        // in what the sheet shows.
        QCOMPARE(order->textOf(u"securityCode"), u"4821"_s);

        // The answer is queued before the upload starts, since the page asks the picker during
        // that call.
        picker->answers << PickedImage{false, jpegBytes(), {}};
        finish(state._pickAndUploadCertificate(order, u"Front"_s, true));
        // Read from the same order object without loading the list again, so the upload itself has
        // to update it.
        QVERIFY(order->hasCleaningCertificate());

        const QList<MessageRecord> before = resultOf(state._fetchOrderMessages(order->idValue(), u"seller"_s));
        QVERIFY(!before.isEmpty());
        QVERIFY(resultOf(state._sendMessage(u"Five minutes"_s, order->idValue(), u"seller"_s)));
        // The first fetch names the seller and this one the customer, yet the count must grow by
        // exactly one: both calls read the order's one conversation.
        const QList<MessageRecord> after = resultOf(state._fetchOrderMessages(order->idValue(), u"customer"_s));
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after.last().text, u"Five minutes"_s);
        // The message has been to the server and back, so its sender must still be recognised as
        // this driver.
        QVERIFY(OrderDetailsRules::isOwnMessage(after.last()));
    }
};

QTEST_MAIN(TestDevServerDriverOrderTools)
#include "tst_devserver_driver_order_tools.moc"
