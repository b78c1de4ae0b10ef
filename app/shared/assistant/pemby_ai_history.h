// The PembyAI conversations kept on this machine: one history per variant of the assistant
// (the driver's and the merchant's never mix), each the JSON text of an array of
// {"role", "text"} objects, oldest first, at most 100 of them.
#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <optional>

// One turn of the conversation.
struct PembyChatMessage {
    QString role;            // "user" or "model"
    QString text;
    // A note that stands in for an answer that did not come (a refusal, a time-out): shown
    // like an answer, but neither stored nor sent back to the assistant as one of its turns.
    bool isErrorNote = false;

    bool isUser() const { return role == QLatin1StringView("user"); }
    bool operator==(const PembyChatMessage &) const = default;
};

namespace PembyAiHistory {

inline constexpr QLatin1StringView driverKey{"pemby_ai_chat_history"};
inline constexpr QLatin1StringView merchantKey{"pemby_ai_chat_history_ravevidi"};
inline constexpr int limit = 100;

// The messages of a stored history, the last `limit` of them; nothing when the text is not
// JSON, not an array, or holds an element that is not an object of texts with `role` and
// `text`.
std::optional<QList<PembyChatMessage>> decode(const QString &text, QString *error = nullptr);
// The stored form of the last `limit` messages that are not error notes.
QString encode(const QList<PembyChatMessage> &messages);

} // namespace PembyAiHistory
