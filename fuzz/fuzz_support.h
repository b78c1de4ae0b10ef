// Helpers of the fuzz targets: reading typed values out of the fuzzer's bytes, and property
// checks that stop the run with the failed condition (libFuzzer then keeps the input).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A property that must hold for every input, checked in every build.
#define FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                                \
        }                                                                                                \
    } while (false)

// The fuzzer's bytes read front to back; an exhausted input reads as zeros and empty texts.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(reinterpret_cast<const char *>(data)), m_size(qsizetype(size))
    {
    }

    bool atEnd() const { return m_pos >= m_size; }

    std::uint8_t byte() { return atEnd() ? 0 : std::uint8_t(m_data[m_pos++]); }
    bool flag() { return byte() & 1; }

    // Any bit pattern: NaN, infinities, subnormals and huge values included.
    double number()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A piece whose length is the next byte (so one input holds several fields).
    QByteArray bytes()
    {
        // The length byte first: as two arguments of one call, the order of the reads is unspecified.
        const qsizetype wanted = byte();
        const qsizetype length = std::min<qsizetype>(wanted, m_size - m_pos);
        const QByteArray piece(m_data + m_pos, length);
        m_pos += length;
        return piece;
    }
    QString text() { return QString::fromUtf8(bytes()); }

    // Everything not read yet.
    QByteArray rest()
    {
        const QByteArray piece(m_data + m_pos, m_size - m_pos);
        m_pos = m_size;
        return piece;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// The same JSON whatever Qt keeps it as: a whole number that one reader keeps as an integer
// and another as a double is the same number (QJsonObject's == tells them apart), and objects
// are compared member by member as walked (QJsonObject::value can miss a key that Qt 6.4's own
// reader stored when it mixes Latin-1 and wider characters).
inline bool sameJson(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        if (x.size() != y.size())
            return false;
        QHash<QString, QJsonValue> members;
        for (auto j = y.begin(); j != y.end(); ++j)
            members.insert(j.key(), j.value());
        for (auto i = x.begin(); i != x.end(); ++i) {
            const auto found = members.constFind(i.key());
            if (found == members.cend() || !sameJson(i.value(), *found))
                return false;
        }
        return true;
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameJson(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    return a == b;
}
