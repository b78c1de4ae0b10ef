// The ordered body writer: any members (texts of any UTF-16 units, lone surrogates included;
// numbers of any bit pattern; nested documents) are written as JSON that reads back to the same
// values with the keys in the order given, and an object given in QJsonObject's order is
// written byte for byte as QJsonDocument writes it.
#include "fuzz_support.h"

#include "core/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace {

// Any UTF-16 units: pairs of bytes taken as they come.
QString anyUnits(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

qint64 anyInteger(FuzzInput &input)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | input.byte();
    return qint64(bits);
}

QByteArray qtWritten(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    Json::Ordered ordered;
    QJsonObject expected;
    QStringList order;
    bool wholeCodePoints = true;
    const int members = input.byte() % 8;
    for (int i = 0; i < members; ++i) {
        const QString key = anyUnits(input.bytes());
        QJsonValue value;
        switch (input.byte() % 5) {
        case 0: value = anyUnits(input.bytes()); break;
        case 1: value = input.number(); break;
        case 2: value = input.flag(); break;
        case 3: value = QJsonValue(anyInteger(input)); break;
        default: value = QJsonValue(); break;
        }
        // Compared only when Qt's reader can give them back: whole code points, and no text that
        // starts with U+FEFF (the reader takes it for a byte-order mark and drops it).
        const auto readable = [](const QString &text) {
            return QStringView(text).isValidUtf16() && !text.startsWith(QChar(0xfeff));
        };
        wholeCodePoints = wholeCodePoints && readable(key) && (!value.isString() || readable(value.toString()));
        if (value.isDouble() && !std::isfinite(value.toDouble()))
            value = QJsonValue(); // JSON has no such numbers: both writers send null
        if (!order.contains(key))
            order.append(key);
        ordered.insert(key, value);
        expected.insert(key, value);
    }
    FUZZ_CHECK(ordered.keys() == order);
    const QByteArray written = ordered.toJson();
    QJsonParseError error{};
    const QJsonDocument read = QJsonDocument::fromJson(written, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && read.isObject());
    if (wholeCodePoints)
        FUZZ_CHECK(sameJson(read.object(), expected));
    // In QJsonObject's own order the bytes are QJsonDocument's.
    FUZZ_CHECK(Json::Ordered(expected).toJson() == qtWritten(expected));

    const QJsonDocument rest = QJsonDocument::fromJson(input.rest());
    if (rest.isObject()) {
        FUZZ_CHECK(Json::Ordered(rest.object()).toJson() == qtWritten(rest.object()));
        // Nested under a key of its own, in front of the members above.
        Json::Ordered outer{{QStringLiteral("nested"), rest.object()}};
        outer.insert(QStringLiteral("after"), ordered);
        const QJsonObject back = QJsonDocument::fromJson(outer.toJson()).object();
        FUZZ_CHECK(back.value(QLatin1StringView("nested")).toObject() == rest.object());
    } else if (rest.isArray()) {
        FUZZ_CHECK(Json::OrderedArray(rest.array()).toJson() == QJsonDocument(rest.array()).toJson(QJsonDocument::Compact));
    }
    return 0;
}
