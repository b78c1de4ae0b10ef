/*
 * Writes JSON as UTF-8 text piece by piece, so that an object's members can go out in insertion
 * order. Each value is turned into text when it is handed over, by one recursive writer, and the
 * containers hold only those texts, which toJson joins without parsing them. That rests on each
 * stored text being one complete JSON value, which holds because the containers take text only
 * from OrderedValue or compactText. Reading back goes through QJsonDocument's parser.
 */
#include "core/json/ordered_json.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

char orderedHexDigit(unsigned value)
{
    return "0123456789abcdef"[value & 0xf];
}

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    out += "\\u";
    out += orderedHexDigit(unit >> 12);
    out += orderedHexDigit(unit >> 8);
    out += orderedHexDigit(unit >> 4);
    out += orderedHexDigit(unit);
}

void appendQuoted(QByteArray &out, QStringView text)
{
    // One byte per unit and two quotes is exact for plain ASCII; escapes and longer sequences make
    // the array grow further.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    const char16_t *unit = text.utf16();
    const char16_t *const end = unit + text.size();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                    appendUnicodeEscape(out, u);
                else
                    out += char(u);
            }
        } else if (u < 0x800) {
            // Two bytes, the upper five bits and the lower six: U+00E9 becomes c3 a9.
            out += char(0xc0 | (u >> 6));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            // The second half is consumed here, so the loop does not meet it again as a lone one:
            // d83d de00 is U+1F600, written f0 9f 98 80.
            const char32_t point = QChar::surrogateToUcs4(u, *unit++);
            out += char(0xf0 | (point >> 18));
            out += char(0x80 | ((point >> 12) & 0x3f));
            out += char(0x80 | ((point >> 6) & 0x3f));
            out += char(0x80 | (point & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            // A lone half of a pair has no UTF-8 form; JSON can still carry it.
            appendUnicodeEscape(out, u);
        } else {
            // Three bytes. The branches above have taken the surrogates out, which would give
            // invalid UTF-8 here; U+20AC becomes e2 82 ac.
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        }
    }
    out += '"';
}

void appendCompact(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // An undefined value has no JSON form; null keeps the surrounding text well formed.
    case QJsonValue::Undefined:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::String:
        appendQuoted(out, value.toString());
        return;
    case QJsonValue::Double: {
        // Numbers exactly as QJsonDocument writes them (integers whole, doubles shortest,
        // non-finite values as null): the one writer the backends have always read.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Drops the brackets of the one-element array: "[1.5]" leaves "1.5".
        out += QByteArrayView(wrapped).sliced(1, wrapped.size() - 2);
        return;
    }
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue element : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            appendCompact(out, element);
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out += '{';
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it != object.constBegin())
                out += ',';
            appendQuoted(out, it.key());
            out += ':';
            appendCompact(out, it.value());
        }
        out += '}';
        return;
    }
    }
}

// Reads back a value of any kind: QJsonDocument parses only containers.
QJsonValue parseOrderedValue(const QByteArray &json)
{
    // Text that does not parse gives an empty array, and at(0) then answers an undefined value.
    const QJsonDocument document = QJsonDocument::fromJson('[' + json + ']');
    return document.array().at(0);
}

} // namespace

namespace Json {

QByteArray compactText(const QJsonValue &value)
{
    QByteArray out;
    appendCompact(out, value);
    return out;
}

QByteArray quotedText(QStringView text)
{
    QByteArray out;
    appendQuoted(out, text);
    return out;
}

// The object is written out here, so later changes to it do not reach this value, and its member
// order survives nesting.
OrderedValue::OrderedValue(const Ordered &object) : m_json(object.toJson()) {}

OrderedValue::OrderedValue(const OrderedArray &array) : m_json(array.toJson()) {}

QJsonValue OrderedValue::toValue() const
{
    return parseOrderedValue(m_json);
}

Ordered::Ordered(std::initializer_list<Member> members)
{
    m_members.reserve(qsizetype(members.size()));
    // Through insert, so a repeated key is folded: a:1, b:2, a:3 ends as a:3, b:2.
    for (const Member &member : members)
        insert(member.first, member.second);
}

Ordered::Ordered(const QJsonObject &object)
{
    m_members.reserve(object.size());
    // Keys of a QJsonObject are unique, so the members are appended without insert's search.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        m_members.append({it.key(), compactText(it.value())});
}

Ordered &Ordered::insert(const QString &key, OrderedValue value)
{
    // A linear search keeps the keys unique; each insert costs more as the object grows.
    for (auto &member : m_members) {
        if (member.first == key) {
            member.second = value.json();
            return *this;
        }
    }
    m_members.append({key, value.json()});
    return *this;
}

void Ordered::remove(QStringView key)
{
    m_members.removeIf([key](const auto &member) { return member.first == key; });
}

bool Ordered::contains(QStringView key) const
{
    return std::any_of(m_members.cbegin(), m_members.cend(), [key](const auto &member) { return member.first == key; });
}

QStringList Ordered::keys() const
{
    QStringList keys;
    keys.reserve(m_members.size());
    for (const auto &member : m_members)
        keys.append(member.first);
    return keys;
}

QByteArray Ordered::toJson() const
{
    QByteArray out;
    out += '{';
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += ',';
        appendQuoted(out, m_members[i].first);
        out += ':';
        // Already JSON text: quoting it again would turn it into a string.
        out += m_members[i].second;
    }
    out += '}';
    return out;
}

QJsonObject Ordered::toObject() const
{
    // QJsonObject sorts its keys, so the insertion order is lost in the result.
    return QJsonDocument::fromJson(toJson()).object();
}

OrderedArray::OrderedArray(std::initializer_list<OrderedValue> values)
{
    m_values.reserve(qsizetype(values.size()));
    for (const OrderedValue &value : values)
        m_values.append(value.json());
}

OrderedArray::OrderedArray(const QJsonArray &array)
{
    m_values.reserve(array.size());
    for (const QJsonValue value : array)
        m_values.append(compactText(value));
}

OrderedArray &OrderedArray::append(OrderedValue value)
{
    // An OrderedArray given here becomes one nested element; its values are not merged in.
    m_values.append(value.json());
    return *this;
}

QByteArray OrderedArray::toJson() const
{
    QByteArray out;
    out += '[';
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += m_values[i];
    }
    out += ']';
    return out;
}

QJsonArray OrderedArray::toArray() const
{
    return QJsonDocument::fromJson(toJson()).array();
}

} // namespace Json
