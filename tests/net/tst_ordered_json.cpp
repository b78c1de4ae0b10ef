/*
 * Checks that Json::Ordered and Json::OrderedArray write members in the order given, while
 * escaping and numbers come out as QJsonDocument writes them. Expected bytes are either spelled
 * out or produced by Qt itself through qtCompact, which makes Qt the reference for the format. The
 * last test sends such a body through Http::send to a FakeServer and compares the raw bytes
 * received there. It changes the shared ApiConfig settings, so it resets them before and after.
 */
#include "core/json/ordered_json.h"
#include "core/net/http_client.h"
#include "config/api_config.h"
#include "support/fake_server.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// QJsonDocument takes an array or object at its top level, so a bare value is wrapped in a
// one-element array and the outer brackets are cut off again: 12.34 becomes [12.34], seven bytes,
// and mid(1, 5) gives 12.34.
QByteArray qtCompact(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

class TestOrderedJson : public QObject {
    Q_OBJECT

private slots:
    void membersKeepTheOrderGiven()
    {
        const Json::Ordered body{{u"zeta"_s, 1}, {u"alpha"_s, true}, {u"mid"_s, u"x"_s}};
        QCOMPARE(body.toJson(), QByteArray(R"({"zeta":1,"alpha":true,"mid":"x"})"));
        QCOMPARE(body.keys(), (QStringList{u"zeta"_s, u"alpha"_s, u"mid"_s}));
    }

    void aKeyInsertedAgainKeepsItsPlace()
    {
        Json::Ordered body{{u"b"_s, 1}, {u"a"_s, 2}};
        // Inserting a key that is present replaces the value in its slot, even by one of another
        // type: b turns from 1 into a string and stays ahead of a, while the new key c goes to the
        // end.
        body.insert(u"b"_s, u"again"_s);
        body.insert(u"c"_s, nullptr);
        QCOMPARE(body.toJson(), QByteArray(R"({"b":"again","a":2,"c":null})"));
        body.remove(u"b");
        QCOMPARE(body.toJson(), QByteArray(R"({"a":2,"c":null})"));
        QVERIFY(!body.contains(u"b"));
    }

    void nestingKeepsOrderAtEveryLevel()
    {
        const Json::Ordered body{
            {u"z"_s, Json::Ordered{{u"y"_s, 1}, {u"x"_s, Json::OrderedArray{3, Json::Ordered{{u"q"_s, 0}, {u"p"_s, 0}}}}}},
            {u"a"_s, Json::OrderedArray{}},
            {u"m"_s, Json::Ordered{}}};
        QCOMPARE(body.toJson(), QByteArray(R"({"z":{"y":1,"x":[3,{"q":0,"p":0}]},"a":[],"m":{}})"));
        // Plain Qt containers inside are written as QJsonDocument writes them.
        const QJsonObject inner{{u"b"_s, 1}, {u"a"_s, QJsonArray{u"s"_s, QJsonValue()}}};
        QCOMPARE(Json::Ordered({{u"k"_s, inner}}).toJson(), "{\"k\":" + qtCompact(inner) + '}');
    }

    void textsAreEscapedAsQtWritesThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote and backslash") << u"say \"hi\" \\ bye"_s;
        QTest::newRow("controls") << u"\b\f\n\r\t"_s + QChar(0x01) + QChar(0x1f) + QChar(0x7f);
        QTest::newRow("nul") << QString(QChar(0));
        QTest::newRow("slash kept") << u"a/b</script>"_s;
        QTest::newRow("two-byte") << u"Grüße, ñ"_s;
        QTest::newRow("three-byte") << u"€ 中文 \u2028"_s;
        QTest::newRow("pair") << u"😀 emoji"_s;
        // A surrogate without its partner has no valid UTF-8 form. These three rows pin down that
        // the replacement Qt writes is matched byte for byte.
        QTest::newRow("lone high") << QString(QChar(0xd83d)) + u"x"_s;
        QTest::newRow("lone low") << u"x"_s + QChar(0xde00);
        QTest::newRow("high at end") << u"x"_s + QChar(0xd83d);
        QTest::newRow("empty") << QString();
    }

    void textsAreEscapedAsQtWritesThem()
    {
        QFETCH(QString, text);
        QCOMPARE(Json::quotedText(text), qtCompact(text));
        // As a key and as a value; whole code points read back to the same text.
        const Json::Ordered body{{text, text}};
        const QJsonObject read = QJsonDocument::fromJson(body.toJson()).object();
        // Text with a lone surrogate cannot come back unchanged from UTF-8, so the read-back check
        // is skipped for it; the byte comparison below still runs.
        if (QStringView(text).isValidUtf16())
            QCOMPARE(read.value(text).toString(), text);
        QCOMPARE(body.toJson(), qtCompact(QJsonObject{{text, text}}));
    }

    void numbersAreWrittenAsQtWritesThem_data()
    {
        QTest::addColumn<QJsonValue>("number");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("zero") << QJsonValue(0) << QByteArray("0");
        QTest::newRow("negative") << QJsonValue(-42) << QByteArray("-42");
        QTest::newRow("whole double") << QJsonValue(12.0) << QByteArray("12");
        QTest::newRow("cents") << QJsonValue(12.34) << QByteArray("12.34");
        QTest::newRow("tenth") << QJsonValue(0.1) << QByteArray("0.1");
        // This is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992. The
        // row passes only while the value stays an integer all the way.
        QTest::newRow("big integer") << QJsonValue(qint64(9007199254740993)) << QByteArray("9007199254740993");
        // The expected text comes from Qt here, so the row does not depend on how an exponent is
        // spelled.
        QTest::newRow("tiny") << QJsonValue(1e-300) << qtCompact(1e-300);
        QTest::newRow("huge") << QJsonValue(1.5e300) << qtCompact(1.5e300);
        // JSON has no notation for infinity or NaN, so both are written as null.
        QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity()) << QByteArray("null");
        QTest::newRow("not a number") << QJsonValue(std::nan("")) << QByteArray("null");
    }

    void numbersAreWrittenAsQtWritesThem()
    {
        QFETCH(QJsonValue, number);
        QFETCH(QByteArray, expected);
        QCOMPARE(Json::OrderedValue(number).json(), expected);
        QCOMPARE(Json::OrderedValue(number).json(), qtCompact(number));
    }

    void nullBooleansAndUndefined()
    {
        // An undefined value keeps its key and is written as null. QJsonObject differs here:
        // inserting an undefined value there removes the key.
        const Json::Ordered body{{u"n"_s, nullptr}, {u"q"_s, QJsonValue()}, {u"u"_s, QJsonValue(QJsonValue::Undefined)},
                                 {u"t"_s, true}, {u"f"_s, false}, {u"d"_s, Json::OrderedValue()}};
        QCOMPARE(body.toJson(), QByteArray(R"({"n":null,"q":null,"u":null,"t":true,"f":false,"d":null})"));
    }

    void aQtObjectKeepsItsSortedOrderByteForByte()
    {
        // QJsonObject sorts its keys, so the converted body starts with email and ends with
        // password although password is listed first here.
        const QJsonObject object{{u"password"_s, u"p\"w"_s}, {u"email"_s, u"ä@b"_s}, {u"n"_s, 1.25},
                                 {u"nested"_s, QJsonObject{{u"z"_s, QJsonArray{1, u"two"_s}}, {u"a"_s, QJsonValue()}}}};
        QCOMPARE(Json::Ordered(object).toJson(), QJsonDocument(object).toJson(QJsonDocument::Compact));
        QCOMPARE(Json::Ordered(object).toObject(), object);
        QCOMPARE(Json::OrderedArray(QJsonArray{object, 3}).toArray(), (QJsonArray{object, 3}));
    }

    // The HTTP layer sends the bytes as written: the order reaches the server.
    void theHttpLayerSendsMembersInOrder()
    {
        ApiConfig::resetForTesting();
        FakeServer backend;
        ApiConfig::setCandidatesForTesting({backend.origin()}, {});
        backend.on("POST", "/api/things").reply(200, QJsonObject{});
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(backend.origin() + u"/api/things"_s);
        request.json = Json::Ordered{{u"second"_s, 2}, {u"first"_s, 1}};
        // waitFor runs a nested event loop until the coroutine has finished, so the test can stay
        // an ordinary function while the exchange takes place.
        const HttpResponse response = QCoro::waitFor(Http::send(std::move(request)));
        QCOMPARE(response.status, 200);
        QCOMPARE(backend.requests().first().body, QByteArray(R"({"second":2,"first":1})"));
        QCOMPARE(backend.requests().first().jsonKeys(), (QStringList{u"second"_s, u"first"_s}));
        QCOMPARE(backend.requests().first().header("Content-Type"), QByteArray("application/json"));
        ApiConfig::resetForTesting();
    }
};

// A QCoreApplication is enough here: the tests need an event loop for the HTTP exchange but no
// window system.
QTEST_GUILESS_MAIN(TestOrderedJson)
#include "tst_ordered_json.moc"
