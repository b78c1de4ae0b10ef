#include "core/json/fast_list_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <array>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::array<std::string_view, 2> members{"success", "stats"};
constexpr std::array<std::string_view, 2> fieldNames{"id", "status"};

// What the reader told: the entries of the last list, as their texts and asked fields.
struct Collector : Json::FastListVisitor {
    // Takes each value as the orders' reader does, swapping it for an undefined one.
    bool takes = false;
    int listsBegun = 0;
    QList<Json::FastObject> objects;
    QList<QJsonArray> fields;

    void listBegins() override
    {
        ++listsBegun;
        objects.clear();
        fields.clear();
    }

    void entry(Json::FastObject object, std::span<QJsonValue> values, std::span<const QString> texts) override
    {
        objects.append(object);
        QJsonArray asked;
        for (size_t i = 0; i < values.size(); ++i) {
            const QJsonValue &value = values[i];
            asked.append(value.isUndefined() ? QJsonValue(u"<absent>"_s) : value);
            // The text beside a value is the string it holds, and null for any other value.
            QCOMPARE(texts[i], value.isString() ? value.toString() : QString());
            QCOMPARE(texts[i].isNull(), !value.isString());
        }
        fields.append(asked);
        if (takes) {
            for (QJsonValue &value : values) {
                QJsonValue taken(QJsonValue::Undefined);
                taken.swap(value);
            }
        }
    }
};

// The same bytes, once as they come (no room past their end) and once with the room the HTTP
// layer leaves, which the reader reads in place.
QList<QByteArray> bothLayouts(const QByteArray &answer)
{
    QByteArray roomy;
    roomy.reserve(answer.size() + 128);
    roomy.append(answer);
    return {QByteArray(answer.constData(), answer.size()), roomy};
}

// Everything a reading tells: its result and the visitor's entries.
struct Told {
    std::optional<Json::FastListTop> top;
    int listsBegun = 0;
    QList<QByteArray> texts;
    QList<QJsonArray> fields;
};

Told readWithWindow(const QByteArray &answer, size_t window)
{
    Json::setFastListWindowForTesting(window);
    Collector collector;
    Told told;
    told.top = Json::readFastList(answer, "orders", members, fieldNames, collector);
    Json::setFastListWindowForTesting(0);
    told.listsBegun = collector.listsBegun;
    for (const Json::FastObject &object : std::as_const(collector.objects))
        told.texts.append(QByteArray(object.text().data(), qsizetype(object.text().size())));
    told.fields = collector.fields;
    return told;
}

// Orders whose texts hold what a window must not be cut inside of.
QByteArray awkwardOrders(int count)
{
    QByteArray answer = "{\"success\":true,\"stats\":{\"total_orders\":" + QByteArray::number(count) + "},\"orders\":[";
    for (int i = 0; i < count; ++i) {
        answer += (i ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i * 1000003) + ",\"amount\":-12345.678e-2"
                + ",\"status\":\"a,b}c]d\\\",e\\\\\",\"note\":\"Stra\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac, \xf0\x9f\x98\x80,\""
                + ",\"items\":[{\"n\":[1,{\"m\":\"]},{\"}],\"ok\":true,\"none\":null}]}";
    }
    return answer + "],\"more\":[1,2]}";
}

} // namespace

class TestFastListReader : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Json::setFastListWindowForTesting(0); }

    // Every object of the list is found where it lies and reads as the general reader reads
    // it, whatever its nesting, its strings and its blanks hold.
    void entriesAreFoundWhereTheyLie_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("flat") << QByteArray("{\"success\":true,\"orders\":[{\"id\":1,\"status\":\"pending\"},{\"id\":\"2\"}]}");
        QTest::newRow("nested lists and objects")
            << QByteArray("{\"orders\":[{\"id\":1,\"items\":[{\"a\":[1,{\"b\":[]}],\"c\":{}}],\"x\":{\"y\":[[],[{}]]}},{\"id\":2,\"status\":\"done\"}]}");
        QTest::newRow("brackets and quotes inside strings")
            << QByteArray("{\"orders\":[{\"status\":\"a}]\\\"{[\",\"id\":\"x\\\\\"},{\"note\":\"]},{\",\"id\":3},{\"address\":\"{\\\"street\\\": \\\"Ring\\\"}\"}]}");
        QTest::newRow("blanks everywhere")
            << QByteArray("{ \"orders\" :\n [ { \"id\" : 1 ,\t\"status\" : \"a\" } , { } ,{\"id\":[ 1 , 2 ] } ] , \"success\" : true }");
        QTest::newRow("a list of the same name inside a member")
            << QByteArray("{\"stats\":{\"orders\":[{\"id\":9}]},\"orders\":[{\"id\":1}],\"more\":[{\"orders\":[{\"id\":8}]}],\"success\":true}");
        QTest::newRow("escaped names") << QByteArray("{\"ord\\u0065rs\":[{\"st\\u0061tus\":\"ok\",\"id\":1}]}");
        QTest::newRow("duplicate fields") << QByteArray("{\"orders\":[{\"id\":1,\"status\":\"a\",\"id\":2,\"status\":null}]}");
        QTest::newRow("empty objects") << QByteArray("{\"orders\":[{},{},{\"id\":0}]}");
        // Each entry three structural characters longer than the one before: the bracket that
        // closes an entry falls on every place of the four the walk counts at once.
        QByteArray growing = "{\"orders\":[";
        for (int k = 0; k < 9; ++k)
            growing += (k ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(k) + ",\"n\":[" + QByteArray("[],").repeated(k) + "0]}";
        QTest::newRow("entries of every length") << growing + "]}";
        QTest::newRow("numbers and literals") << QByteArray("{\"orders\":[{\"id\":-1.5e3,\"status\":true,\"n\":null},{\"id\":18446744073709551615,\"status\":false}]}");
    }

    void entriesAreFoundWhereTheyLie()
    {
        QFETCH(QByteArray, answer);
        const QJsonArray general = QJsonDocument::fromJson(answer).object().value("orders"_L1).toArray();
        for (const QByteArray &bytes : bothLayouts(answer)) {
            // A visitor that takes the values finds the next entry's as one that leaves them.
            for (const bool takes : {false, true}) {
                Collector collector;
                collector.takes = takes;
                const std::optional<Json::FastListTop> top = Json::readFastList(bytes, "orders", members, fieldNames, collector);
                QVERIFY(top);
                QCOMPARE(top->list, Json::FastListTop::List::Array);
                QVERIFY(top->entriesAreObjects);
                QCOMPARE(collector.objects.size(), general.size());
                for (qsizetype i = 0; i < general.size(); ++i) {
                    const std::string_view text = collector.objects[i].text();
                    const QByteArray own(text.data(), qsizetype(text.size()));
                    QVERIFY2(own.startsWith('{') && own.endsWith('}'), own.constData());
                    QCOMPARE(QJsonDocument::fromJson(own).object(), general[i].toObject());
                    // A field beyond the asked ones is read again from that text.
                    const QJsonObject entry = general[i].toObject();
                    for (auto field = entry.begin(); field != entry.end(); ++field)
                        QCOMPARE(collector.objects[i].field(field.key()), field.value());
                    QCOMPARE(collector.objects[i].field(u"absent"), QJsonValue(QJsonValue::Undefined));
                    // As values (a whole number written with a fraction is an integer to Qt's
                    // reader, a double to the fast one, and a list compares the types too).
                    const QJsonArray &told = collector.fields[i];
                    QCOMPARE(told.size(), 2);
                    QCOMPARE(told[0], entry.contains("id"_L1) ? entry.value("id"_L1) : QJsonValue(u"<absent>"_s));
                    QCOMPARE(told[1], entry.contains("status"_L1) ? entry.value("status"_L1) : QJsonValue(u"<absent>"_s));
                }
            }
        }
    }

    // Entries that are no objects are not told, and the top says so; only the last list of a
    // name counts, as in the general reader's map.
    void theTopSaysWhatTheListWas_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("list");
        QTest::addColumn<bool>("objects");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("listsBegun");
        using List = Json::FastListTop::List;
        QTest::newRow("mixed entries") << QByteArray("{\"orders\":[1,\"s\",[{\"id\":1}],{\"id\":2},null,{\"id\":3}]}") << int(List::Array)
                                       << false << QStringList{u"{\"id\":2}"_s, u"{\"id\":3}"_s} << 1;
        QTest::newRow("the last list") << QByteArray("{\"orders\":[{\"id\":1}],\"x\":0,\"orders\":[{\"id\":2},{\"id\":3}]}") << int(List::Array)
                                       << true << QStringList{u"{\"id\":2}"_s, u"{\"id\":3}"_s} << 2;
        QTest::newRow("a list, then null") << QByteArray("{\"orders\":[{\"id\":1}],\"orders\":null}") << int(List::Null) << true
                                           << QStringList{u"{\"id\":1}"_s} << 1;
        QTest::newRow("an object") << QByteArray("{\"orders\":{\"id\":1}}") << int(List::Other) << true << QStringList{} << 0;
        QTest::newRow("absent") << QByteArray("{\"success\":true}") << int(List::Absent) << true << QStringList{} << 0;
        QTest::newRow("empty") << QByteArray("{\"orders\":[]}") << int(List::Array) << true << QStringList{} << 1;
    }

    void theTopSaysWhatTheListWas()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, list);
        QFETCH(bool, objects);
        QFETCH(QStringList, texts);
        QFETCH(int, listsBegun);
        Collector collector;
        const std::optional<Json::FastListTop> top = Json::readFastList(answer, "orders", members, fieldNames, collector);
        QVERIFY(top);
        QCOMPARE(int(top->list), list);
        QCOMPARE(top->entriesAreObjects, objects);
        QCOMPARE(collector.listsBegun, listsBegun);
        QStringList told;
        for (const Json::FastObject &object : std::as_const(collector.objects))
            told.append(QString::fromUtf8(object.text().data(), qsizetype(object.text().size())));
        QCOMPARE(told, texts);
    }

    void membersAreReadAsTheGeneralReaderReadsThem()
    {
        const QByteArray answer = "{\"success\":false,\"stats\":{\"total_orders\":3,\"revenue\":1.5},\"orders\":[],\"success\":true}";
        Collector collector;
        const std::optional<Json::FastListTop> top = Json::readFastList(answer, "orders", members, fieldNames, collector);
        QVERIFY(top);
        const QJsonObject general = QJsonDocument::fromJson(answer).object();
        QCOMPARE(top->members.size(), size_t(2));
        QCOMPARE(top->members[0], general.value("success"_L1));
        QCOMPARE(top->members[1], general.value("stats"_L1));
        const std::optional<Json::FastListTop> none = Json::readFastList("{\"orders\":[]}", "orders", members, fieldNames, collector);
        QVERIFY(none);
        QVERIFY(none->members[0].isUndefined() && none->members[1].isUndefined());
    }

    // Read in steps (one each call, the moment to stop always past), with another reading in
    // steps and a whole one between them, each tells the entries of its own answer, in order,
    // and ends as a reading at once ends: the readings' buffers do not mix.
    void aReadingInStepsTellsWhatAReadingAtOnceTells_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<size_t>("window");
        QByteArray many = "{\"success\":true,\"orders\":[";
        for (int i = 0; i < 3000; ++i) {
            if (i > 0)
                many += ',';
            many += "{\"id\":" + QByteArray::number(i) + ",\"status\":\"s" + QByteArray::number(i % 7)
                  + "\",\"note\":\"" + QByteArray(i % 50, 'x') + "\",\"items\":[{\"n\":[1,{\"m\":\"]}\"}]}]}";
        }
        many += "],\"stats\":{\"total_orders\":3000}}";
        const std::pair<const char *, QByteArray> answers[] = {
            {"thousands of entries, many pieces", many},
            {"two lists of the name", "{\"orders\":[{\"id\":1}],\"x\":0,\"orders\":[{\"id\":2},{\"id\":3}]}"},
            {"an empty list, then one", "{\"orders\":[],\"orders\":[{\"id\":4}]}"},
            {"mixed entries", "{\"orders\":[1,{\"id\":2},null,{\"id\":3}]}"},
            {"refused: cut short", many.left(many.size() - 40)},
            {"refused: a bad number late in the list", QByteArray(many).replace("\"id\":2999", "\"id\":02999")},
        };
        // Indexed in the usual windows, and in windows of a few entries.
        for (const auto &[name, answer] : answers) {
            for (const size_t window : {size_t(0), size_t(997)})
                QTest::addRow("%s, windows of %zu bytes", name, window) << answer << window;
        }
    }

    void aReadingInStepsTellsWhatAReadingAtOnceTells()
    {
        QFETCH(QByteArray, answer);
        QFETCH(size_t, window);
        Json::setFastListWindowForTesting(window);
        const QByteArray other = "{\"success\":true,\"orders\":[{\"id\":\"other\",\"status\":\"o\"},{\"id\":\"other 2\"}]}";
        Collector atOnce;
        const std::optional<Json::FastListTop> whole = Json::readFastList(answer, "orders", members, fieldNames, atOnce);

        Collector inSteps;
        Collector otherInSteps;
        Json::FastListReading reading(answer, "orders", members, fieldNames, inSteps);
        Json::FastListReading otherReading(other, "orders", members, fieldNames, otherInSteps);
        int steps = 0;
        bool done = false;
        bool otherDone = false;
        while (!done || !otherDone) {
            if (!done)
                done = reading.advance(Json::FastListReading::Clock::now());
            if (!otherDone)
                otherDone = otherReading.advance(Json::FastListReading::Clock::now());
            // A whole reading between the steps.
            Collector between;
            QVERIFY(Json::readFastList(other, "orders", members, fieldNames, between));
            QCOMPARE(between.objects.size(), 2);
            ++steps;
        }
        QVERIFY(reading.finished() && otherReading.finished());
        if (whole && answer.size() > 100000)
            QVERIFY2(steps > 10, "a long answer is read in many steps");
        QCOMPARE(bool(reading.result()), bool(whole));
        QVERIFY(otherReading.result() && otherInSteps.objects.size() == 2);
        QCOMPARE(otherInSteps.fields[0][0], QJsonValue(u"other"_s));
        if (!whole)
            return;
        QCOMPARE(int(reading.result()->list), int(whole->list));
        QCOMPARE(reading.result()->entriesAreObjects, whole->entriesAreObjects);
        QCOMPARE(reading.result()->members, whole->members);
        QCOMPARE(inSteps.listsBegun, atOnce.listsBegun);
        QCOMPARE(inSteps.fields, atOnce.fields);
        QCOMPARE(inSteps.objects.size(), atOnce.objects.size());
        for (qsizetype i = 0; i < atOnce.objects.size(); ++i)
            QVERIFY(inSteps.objects[i].sameText(atOnce.objects[i]));
    }

    // Indexed in windows of a few bytes, an answer tells what it tells indexed whole, wherever
    // a window ends: inside strings, escapes, UTF-8 sequences and numbers, within an entry
    // longer than a window and nesting deeper than one. What is refused whole (also where only
    // a later window shows it) is refused in windows.
    void windowsTellWhatAWholeReadingTells_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read");
        const QByteArray awkward = awkwardOrders(40);
        QTest::newRow("strings, escapes, UTF-8 and numbers") << awkward << true;
        QByteArray deep = "{\"orders\":[{\"id\":1,\"n\":" + QByteArray(300, '[') + "\"x,y\"" + QByteArray(300, ']') + "},{\"id\":2}]}";
        QTest::newRow("nesting deeper than a window") << deep << true;
        QByteArray longText = "{\"orders\":[{\"id\":1,\"status\":\"" + QByteArray(",]}\\\"").repeated(3000) + "\"},{\"id\":2}],\"success\":true}";
        QTest::newRow("a string of commas far longer than a window") << longText << true;
        QTest::newRow("two lists of the name") << QByteArray("{\"orders\":[{\"id\":1},{\"id\":5}],\"x\":[0,{}],\"orders\":[{\"id\":2},{\"id\":3}]}") << true;
        QTest::newRow("mixed entries") << QByteArray("{\"orders\":[1,\"s,\",[{\"id\":1}],{\"id\":2},null,{\"id\":3}]}") << true;
        QTest::newRow("trailing blanks") << QByteArray("{\"orders\":[{\"id\":1}]}   \n\t  ") << true;
        QTest::newRow("refused: cut short in a later window") << awkward.left(awkward.size() - 30) << false;
        QTest::newRow("refused: a string left open at the end") << QByteArray(awkward).append(" \"") << false;
        QTest::newRow("refused: no UTF-8 in a later window") << QByteArray(awkward).replace(awkward.size() - 200, 1, "\xff") << false;
        // The general reader takes this one; the fast one leaves it to it.
        QTest::newRow("refused: a control character in a later window")
            << QByteArray(awkward).replace(awkward.lastIndexOf("Stra"), 1, "\x01") << false;
        QTest::newRow("refused: a bad number in a later window") << QByteArray(awkward).replace("\"id\":39000117", "\"id\":039000117") << false;
        QTest::newRow("refused: trailing text after the last window") << QByteArray(awkward).append(" ,x") << false;
        QTest::newRow("refused: a bad member after the list") << QByteArray(awkward).replace("\"more\":[1,2]", "\"more\":[1,2") << false;
        QTest::newRow("refused: a list that never closes") << QByteArray("{\"orders\":[{\"id\":1},{\"id\":2},{\"id\":3}") << false;
    }

    void windowsTellWhatAWholeReadingTells()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        const Told whole = readWithWindow(answer, size_t(answer.size()) + 1);
        QCOMPARE(bool(whole.top), read);
        if (read) {
            // And the whole reading tells what the general reader reads.
            const QJsonArray general = QJsonDocument::fromJson(answer).object().value("orders"_L1).toArray();
            qsizetype objects = 0;
            for (const QJsonValue &entry : general)
                objects += entry.isObject();
            QCOMPARE(whole.texts.size(), objects);
        }
        for (const size_t window : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(16), size_t(61), size_t(256), size_t(1000)}) {
            for (const QByteArray &bytes : bothLayouts(answer)) {
                const Told windowed = readWithWindow(bytes, window);
                const QByteArray where = "window " + QByteArray::number(qulonglong(window));
                QVERIFY2(bool(windowed.top) == read, where.constData());
                if (!read)
                    continue;
                QVERIFY2(windowed.top->list == whole.top->list, where.constData());
                QVERIFY2(windowed.top->entriesAreObjects == whole.top->entriesAreObjects, where.constData());
                QVERIFY2(windowed.top->members == whole.top->members, where.constData());
                QVERIFY2(windowed.listsBegun == whole.listsBegun, where.constData());
                QCOMPARE(windowed.texts, whole.texts);
                QCOMPARE(windowed.fields, whole.fields);
            }
        }
    }

    // With any one byte of an answer left out (a quote, a backslash, a bracket, part of a
    // UTF-8 sequence), windows of a few bytes read or refuse it as a whole reading does.
    void windowsAgreeWhateverByteIsMissing()
    {
        const QByteArray answer = awkwardOrders(2);
        for (qsizetype missing = 0; missing < answer.size(); ++missing) {
            const QByteArray cut = QByteArray(answer).remove(missing, 1);
            const Told whole = readWithWindow(cut, size_t(cut.size()) + 1);
            for (const size_t window : {size_t(1), size_t(4), size_t(29)}) {
                const Told windowed = readWithWindow(cut, window);
                const QByteArray where = "byte " + QByteArray::number(missing) + " left out, window " + QByteArray::number(qulonglong(window));
                QVERIFY2(bool(windowed.top) == bool(whole.top), where.constData());
                if (!whole.top)
                    continue;
                QVERIFY2(windowed.top->list == whole.top->list && windowed.top->members == whole.top->members
                             && windowed.top->entriesAreObjects == whole.top->entriesAreObjects,
                         where.constData());
                QVERIFY2(windowed.listsBegun == whole.listsBegun && windowed.texts == whole.texts && windowed.fields == whole.fields,
                         where.constData());
            }
        }
    }

    // A field that is not asked for is still checked as the asked ones are: an entry whose
    // unread parts hold anything the first reading refused is refused, and one that holds only
    // what it takes tells its asked fields as the general reader reads them, wherever the
    // windows end. Each value stands once beside the asked fields and once deep in a list.
    void unreadFieldsAreCheckedAsReadOnes_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("read");
        const QByteArray deep = QByteArray("[").repeated(80) + QByteArray("]").repeated(80);
        const std::pair<QByteArray, bool> values[] = {
            {"\"plain\"", true},
            {"\"an escaped \\\" quote\"", true},
            {"\"{\\\"street\\\": \\\"Ring\\\", \\\"zip\\\": \\\"10999\\\", \\\"city\\\": \\\"Berlin\\\"}\"", true},
            {"\"runs \\\\\\\" \\\\\\\\\"", true},
            {"\"fifteen bytes \\\" then a quote across sixteen: 0123456789abcd\\\"ef\\\"\"", true},
            {"\"\\/\\b\\f\\n\\r\\t\"", true},
            {"\"\\u00e9 \\ud83d\\ude00\"", true},
            {"-0", true},
            {"0.5", true},
            {"-12.250", true},
            {"123456789012345678", true},
            {"9223372036854775807", true},
            {"1e5", true},
            {"-2.5E-3", true},
            {"true", true},
            {"[false,null,{},[],{\"a\":[{\"b\":\"c\"}]}]", true},
            {deep, true},
            {"tru", false},
            {"nul", false},
            {"falsey", false},
            {"01", false},
            {"1.", false},
            {".5", false},
            {"-", false},
            {"1e", false},
            {"123456789012345678901234", false},
            {"\"\\x\"", false},
            {"\"\\u12\"", false},
            {"\"\\ud800\"", false},
            {"[1,]", false},
            {"[1 2]", false},
            {"{\"a\":1,}", false},
            {"{\"a\" 1}", false},
            {"{1:2}", false},
            {"{\"a\":}", false},
            {"[}", false},
        };
        for (const auto &[value, read] : values)
            QTest::addRow("%s", value == deep ? "lists 80 deep" : value.constData()) << value << read;
    }

    void unreadFieldsAreCheckedAsReadOnes()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, read);
        const QByteArray answer = "{\"success\":true,\"orders\":[{\"id\":1,\"x\":" + value + ",\"status\":\"s\"},{\"id\":\"2\",\"status\":"
                                + "\"t\",\"y\":[1,{\"z\":" + value + "}]},{\"id\":3,\"status\":null,\"note\":\"n\"}],\"more\":0}";
        const QJsonDocument general = QJsonDocument::fromJson(answer);
        if (read)
            QVERIFY(general.isObject());
        for (const size_t window : {size_t(answer.size()) + 1, size_t(1), size_t(7), size_t(40)}) {
            for (const QByteArray &bytes : bothLayouts(answer)) {
                const Told told = readWithWindow(bytes, window);
                const QByteArray where = "window " + QByteArray::number(qulonglong(window));
                QVERIFY2(bool(told.top) == read, where.constData());
                if (!read)
                    continue;
                const QJsonArray orders = general.object().value("orders"_L1).toArray();
                QCOMPARE(told.fields.size(), orders.size());
                for (qsizetype i = 0; i < orders.size(); ++i) {
                    const QJsonObject entry = orders[i].toObject();
                    QCOMPARE(told.fields[i], (QJsonArray{entry.value("id"_L1), entry.value("status"_L1)}));
                    QCOMPARE(QJsonDocument::fromJson(told.texts[i]).object(), entry);
                }
            }
        }
    }

    // What the general reader refuses, the fast one refuses too.
    void refusesWhatIsNoJsonObject_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a list") << QByteArray("[{\"id\":1}]");
        QTest::newRow("trailing text") << QByteArray("{\"orders\":[]} x");
        QTest::newRow("cut short") << QByteArray("{\"orders\":[{\"id\":1}");
        QTest::newRow("a bad number in an entry") << QByteArray("{\"orders\":[{\"id\":1,\"n\":01}]}");
        QTest::newRow("a bad literal in an entry") << QByteArray("{\"orders\":[{\"id\":1,\"n\":tru}]}");
        QTest::newRow("text that is no UTF-8") << QByteArray("{\"orders\":[{\"id\":\"\xff\"}]}");
        QTest::newRow("a missing comma") << QByteArray("{\"orders\":[{\"id\":1} {\"id\":2}]}");
    }

    void refusesWhatIsNoJsonObject()
    {
        QFETCH(QByteArray, answer);
        QVERIFY(!QJsonDocument::fromJson(answer).isObject());
        Collector collector;
        QVERIFY(!Json::readFastList(answer, "orders", members, fieldNames, collector));
    }
};

QTEST_GUILESS_MAIN(TestFastListReader)
#include "tst_fast_list_reader.moc"
