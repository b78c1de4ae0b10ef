#include "core/json/fast_json_values.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <array>

namespace Json {

QJsonValue fromFastElement(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        QJsonObject object;
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element))
            object.insert(QString::fromUtf8(field.key.data(), qsizetype(field.key.size())), fromFastElement(field.value));
        return object;
    }
    case Type::ARRAY: {
        QJsonArray array;
        for (const simdjson::dom::element entry : simdjson::dom::array(element))
            array.append(fromFastElement(entry));
        return array;
    }
    case Type::STRING: {
        const std::string_view text = std::string_view(element);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case Type::INT64:
        return qint64(int64_t(element));
    case Type::UINT64:
        return double(uint64_t(element));
    case Type::DOUBLE:
        return double(element);
    case Type::BOOL:
        return bool(element);
    case Type::NULL_VALUE:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

std::optional<FastAnswer> parseFast(const QByteArray &bytes)
{
    static simdjson::dom::parser parser;
    static std::array<std::shared_ptr<simdjson::dom::document>, 2> spare;
    std::shared_ptr<simdjson::dom::document> document;
    for (std::shared_ptr<simdjson::dom::document> &kept : spare) {
        if (!kept)
            kept = std::make_shared<simdjson::dom::document>();
        if (kept.use_count() == 1) {
            document = kept;
            break;
        }
    }
    if (!document)
        document = std::make_shared<simdjson::dom::document>();
    simdjson::dom::element root;
    // The parser copies the bytes into its own padded buffer, kept from answer to answer.
    if (parser.parse_into_document(*document, bytes.constData(), size_t(bytes.size())).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return FastAnswer{std::move(document), root};
}

} // namespace Json
