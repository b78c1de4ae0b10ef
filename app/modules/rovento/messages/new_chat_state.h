// The new-chat flow's two states: the search sheet (the field's text, the results of the newest
// search, whether it waits) and the direct-chat page opened on a result (its messages, reloaded
// after each send).
#pragma once

#include "modules/rovento/records/user_search_result_record.h"
#include "shared/messages/message_record.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class RoventoMessagesPageState;

class NewChatSearchState final : public QObject {
    Q_OBJECT

public:
    using Search = std::function<QCoro::Task<QList<UserSearchResultRecord>>(QString text)>;
    explicit NewChatSearchState(Search search, QObject *parent = nullptr);

    // Every change of the field: an empty text empties the results without a request; any
    // other text is searched as typed. Only the reply to the newest text is shown: a slower
    // reply to an older text is dropped.
    void setQuery(const QString &text);
    const QString &query() const { return m_query; }
    const QList<UserSearchResultRecord> &results() const { return m_results; }
    bool isSearching() const { return m_searching; }

signals:
    void changed();

private:
    QCoro::Task<void> run(QString text, int generation);

    Search m_search;
    QString m_query;
    QList<UserSearchResultRecord> m_results;
    bool m_searching = false;
    int m_generation = 0;
};

// The direct-chat page with one user found by the search.
class DirectChatState final : public QObject {
    Q_OBJECT

public:
    DirectChatState(RoventoMessagesPageState *page, UserSearchResultRecord user, QObject *parent = nullptr);

    const UserSearchResultRecord &user() const { return m_user; }
    bool isLoading() const { return m_loading; }
    const QList<MessageRecord> &messages() const { return m_messages; }
    int reloadCount() const { return m_reloads; }
    bool isOwn(const MessageRecord &message) const;

    QCoro::Task<void> load();
    // Sends the trimmed text; nothing for a blank one. True once the backend stored it (then the
    // messages load again); false keeps the text with the caller.
    QCoro::Task<bool> send(QString text);

signals:
    void changed();

private:
    QPointer<RoventoMessagesPageState> m_page;
    UserSearchResultRecord m_user;
    QList<MessageRecord> m_messages;
    bool m_loading = false;
    int m_reloads = 0;
};
