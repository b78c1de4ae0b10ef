// Request bodies written in the order their members were given.
//
// QJsonDocument writes an object's keys sorted, and some backends read a body's members in the
// order they were sent. `Ordered` keeps its members in insertion order and writes them as they
// stand; every value is written at the moment it is given (`OrderedValue`), so a body costs one
// byte array per member and one join. Escaping and numbers are QJsonDocument's own: an object
// whose members were given in sorted order is written byte for byte as QJsonDocument writes it.
//
// Readers stay on QJsonObject; `toObject()` reads a body back where one is needed.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace Json {

class Ordered;
class OrderedArray;

// A JSON text as QJsonDocument's compact writer would give it: the value, or, for a QString
// holding a lone surrogate, "\uXXXX" in its place. Containers are written with their keys in
// QJsonObject's (sorted) order.
QByteArray compactText(const QJsonValue &value);
// A string as a JSON string literal (quotes included).
QByteArray quotedText(QStringView text);

// One value, already written as JSON text.
class OrderedValue
{
public:
    OrderedValue() : m_json(QByteArrayLiteral("null")) {}
    OrderedValue(std::nullptr_t) : OrderedValue() {}
    // Anything QJsonValue takes: texts, numbers, booleans, QJsonObject, QJsonArray, QJsonValue.
    template <typename T>
        requires(std::constructible_from<QJsonValue, T &&> && !std::same_as<std::remove_cvref_t<T>, std::nullptr_t>)
    OrderedValue(T &&value) : m_json(compactText(QJsonValue(std::forward<T>(value))))
    {
    }
    OrderedValue(const Ordered &object);
    OrderedValue(const OrderedArray &array);

    const QByteArray &json() const { return m_json; }
    // The value read back.
    QJsonValue toValue() const;

private:
    QByteArray m_json;
};

// An object whose members are written in the order they were inserted.
class Ordered
{
public:
    using Member = std::pair<QString, OrderedValue>;

    Ordered() = default;
    Ordered(std::initializer_list<Member> members);
    // A body built as a QJsonObject keeps that object's (sorted) order.
    Ordered(const QJsonObject &object);

    // A key already present keeps its place and takes the new value, as QJsonObject::insert does.
    Ordered &insert(const QString &key, OrderedValue value);
    void remove(QStringView key);
    bool contains(QStringView key) const;
    bool isEmpty() const { return m_members.isEmpty(); }
    qsizetype size() const { return m_members.size(); }
    // The keys in the order they will be written.
    QStringList keys() const;

    QByteArray toJson() const;
    QJsonObject toObject() const;

private:
    QList<std::pair<QString, QByteArray>> m_members;
};

// An array of values written in the order they were appended.
class OrderedArray
{
public:
    OrderedArray() = default;
    OrderedArray(std::initializer_list<OrderedValue> values);
    OrderedArray(const QJsonArray &array);

    OrderedArray &append(OrderedValue value);
    bool isEmpty() const { return m_values.isEmpty(); }
    qsizetype size() const { return m_values.size(); }

    QByteArray toJson() const;
    QJsonArray toArray() const;

private:
    QList<QByteArray> m_values;
};

} // namespace Json
