// The fast reader of long list answers (`{"success": true, "orders": [...]}`) that keeps no
// parsed form: each member of the list is kept as the text it arrived in, inside the answer's
// own bytes, and read again (a few hundred bytes) when a field beyond the few read at once is
// asked for. A parsed form of a long answer is twice its size and all of it fresh memory, which
// the first answer of a session pays for in page faults; the answer's bytes are already there.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace Json {

// One object of an answer as it arrived: the answer's bytes (shared, never changed) and where
// the object lies in them.
class FastObject {
public:
    FastObject() = default;
    FastObject(QByteArray answer, qsizetype offset, qsizetype length);

    bool isNull() const { return m_answer.isNull(); }
    std::string_view text() const;
    // The value of the field `key` as the general reader makes it (the last of duplicate keys);
    // undefined when the object has none.
    QJsonValue field(QStringView key) const;
    // The whole object as the general reader's map.
    QJsonObject object() const;
    // The object written compactly, as simdjson::minify writes it.
    QByteArray minified() const;
    // Written byte for byte alike: what holds for one holds for the other.
    bool sameText(const FastObject &other) const { return text() == other.text(); }

private:
    QByteArray m_answer;
    qsizetype m_offset = 0;
    qsizetype m_length = 0;
};

// What a fast read found at the top of an answer.
struct FastListTop {
    // The last member named as the list: absent, null, a list, or something else.
    enum class List { Absent, Null, Array, Other } list = List::Absent;
    // Whether every entry of that list is an object.
    bool entriesAreObjects = true;
    // The values of the members asked for by name (the last of duplicates), undefined when absent.
    std::vector<QJsonValue> members;
};

// Told about the entries of the list while the answer is read.
class FastListVisitor {
public:
    virtual ~FastListVisitor() = default;
    // A member named as the list begins: what an earlier one brought is replaced.
    virtual void listBegins() = 0;
    // An object in the list, with the values of its fields named in `fieldNames` (the last of
    // duplicates; undefined when absent), in their order, and beside each the text it holds
    // when it is a string (null otherwise): short texts that repeat across the list (statuses,
    // kinds) are one shared string, so reading them makes nothing. The visitor may take a
    // value by swapping it for an undefined one (a copy costs a reference count, for each field
    // of every entry of a long list); the next entry's fields are read into them anew.
    virtual void entry(FastObject object, std::span<QJsonValue> fields, std::span<const QString> texts) = 0;
};

// The form a record keeps of a text that repeats across a long list (a status in lower case,
// say), made once for each text and not once for each entry. The reader hands a repeated short
// text as one shared string, so the same string is looked for first (a pointer compare each),
// then an equal one. A few texts are kept; an odd answer cannot grow this.
class RepeatedTextForms {
public:
    using Make = QString (*)(const QString &);
    explicit RepeatedTextForms(Make make) : m_make(make) {}

    // Valid until the next call.
    const QString &of(const QString &text);

private:
    Make m_make;
    // Each text held, so that no other string takes its place in memory meanwhile.
    std::vector<std::pair<QString, QString>> m_known;
    QString m_unknown;
};

// Reads `bytes`, a JSON object, checking every value as the general reader would. Nothing when
// it refuses them (not JSON, not an object, integers beyond 64 bits, nesting past 1023): the
// general reader may still take them, and the visitor's entries are then to be dropped.
// `members` and `fieldNames` are ASCII names. UI thread only.
std::optional<FastListTop> readFastList(const QByteArray &bytes, std::string_view listName,
                                        std::span<const std::string_view> members,
                                        std::span<const std::string_view> fieldNames, FastListVisitor &visitor);

// Tests: the bytes the first stage indexes at once (0: the usual), so that short answers
// cross many windows.
void setFastListWindowForTesting(size_t bytes);

// The same read in steps, each ending soon after a given moment, so that a long answer can be
// read between the frames of the window: the visitor hears of the entries in the same order as
// from readFastList, and the result is the same. Readings may overlap (each holds its own
// buffers while it runs; the buffers of a finished one serve the next). `listName`, `members`
// and `fieldNames` must outlive the reading. UI thread only.
class FastListReading {
public:
    using Clock = std::chrono::steady_clock;

    FastListReading(QByteArray bytes, std::string_view listName, std::span<const std::string_view> members,
                    std::span<const std::string_view> fieldNames, FastListVisitor &visitor);
    ~FastListReading();
    FastListReading(const FastListReading &) = delete;
    FastListReading &operator=(const FastListReading &) = delete;

    // Reads on until `until` has passed (at least one step) or the end; true at the end.
    bool advance(Clock::time_point until);
    bool finished() const;
    // What readFastList would have given; meaningful once finished.
    const std::optional<FastListTop> &result() const;

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};

} // namespace Json
