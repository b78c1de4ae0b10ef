#include "core/json/fast_json_values.h"

#include <QAnyStringView>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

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

QJsonValue fastField(simdjson::dom::element object, QStringView key)
{
    if (!object.is_object())
        return QJsonValue(QJsonValue::Undefined);
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair field : simdjson::dom::object(object)) {
        if (QAnyStringView::equal(QUtf8StringView(field.key.data(), qsizetype(field.key.size())), key))
            found = field.value;
    }
    return found ? fromFastElement(*found) : QJsonValue(QJsonValue::Undefined);
}

} // namespace Json
