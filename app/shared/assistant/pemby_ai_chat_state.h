// The conversation with the PembyAI assistant behind its chat page, in the merchant's and the
// driver's variant: the turns of the open page, one question at a time to
// `POST /api/rovento/pemby-ai/chat`, every outcome shown as the assistant's turn, and the
// history each variant keeps on this machine.
//
// A note that stands in for a missing answer (a refusal, a time-out, no reply) is shown like
// an answer but is never stored and never sent back to the assistant as one of its turns.
#pragma once

#include "core/net/http_client.h"
#include "shared/assistant/pemby_ai_history.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <optional>

enum class PembyAiVariant { Driver, Merchant };

class PembyAiChatState final : public QObject {
    Q_OBJECT

public:
    // Reads the user name and the variant's stored history.
    explicit PembyAiChatState(PembyAiVariant variant, QObject *parent = nullptr);

    const PembyAiVariant variant;
    QList<PembyChatMessage> _messages;
    bool _isSending = false;
    std::optional<int> _typingIndex;     // the newest answer, revealed letter by letter
    QSet<int> _animatedIndices;          // bubbles whose entrance has not played yet
    QString _username;

    // Sends the question typed in `input` (trimmed); nothing while one is pending or for a
    // blank text. Ends once the outcome is appended and the history stored.
    QCoro::Task<void> _sendMessage(QString input);
    // Removes the stored history and empties the conversation (after the user confirmed).
    void clearHistory();
    // The bubble views report these; nothing is redrawn for them.
    void typingFinished();
    void entranceFinished(int index);

    QString historyKey() const;
    // The merchant's name as sent: trimmed, with "@" in front; empty for none or blank.
    static QString _normalizeUsername(const std::optional<QString> &name);
    // `history` of a request asked after `earlier`: the turns that are not error notes, the
    // last 10 of them for the merchant and the last 100 for the driver.
    QJsonArray historyFor(const QList<PembyChatMessage> &earlier) const;
    // `language` of a request (see the variants in the implementation).
    QString language() const;

    // The assistant turn a reply gives.
    struct Outcome {
        QString text;
        bool isErrorNote = false;
    };
    static Outcome outcomeOf(PembyAiVariant variant, const HttpResponse &response);

    static constexpr int merchantHistoryTurns = 10;

signals:
    void changed();
    // The question was taken from the input: the field empties.
    void inputConsumed();
    // The list scrolls to its end after the next frame.
    void scrollRequested();
    void notice(NotificationType type, const QString &message);

private:
    void load();
    void store() const;
    QString viewLanguageCode() const;
};
