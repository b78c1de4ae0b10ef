// The state of one open group chat sheet of the account page: the group's header facts, the
// message entries and the loading flag. The messages load once, when the sheet opens; a send
// appends its entry at once (kept whatever the backend answers, with nothing shown about the
// outcome). A load that answers after a send keeps the sent entries its answer lacks, after
// the answer's. A failed load keeps the list (empty at first) and ends the loading.
#pragma once

#include "core/json/ordered_json.h"
#include "modules/rovento/groups/group_rules.h"
#include "modules/rovento/records/driver_account_data_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class GroupChatSheetState final : public QObject {
    Q_OBJECT

public:
    GroupChatSheetState(QJsonObject group, DriverAccountData userData, QObject *parent = nullptr);

    const QJsonObject groupJson;
    const QString groupId;          // `groupId`, else ""
    const QString groupName;        // `name`, else "Unnamed Group"
    const qint64 memberCount;       // `memberCount`, else the members listed, else 0

    QList<DriverGroupRules::ChatEntry> messages;
    bool isLoading = true;

    // The driver's id (`userId`, else `id`) and the sender name (`firstName`, else "(You)").
    QString driverId() const;
    QString senderName() const;
    Json::Ordered sendBody(const QString &text) const;

    QCoro::Task<void> loadMessages();
    // Nothing for a blank text; otherwise the trimmed text is appended and sent.
    QCoro::Task<void> send(QString text);

    static int requestsInFlight() { return s_inFlight; }

signals:
    void changed();
    // An entry was appended by a send (the list scrolls to its end).
    void appended();

private:
    DriverAccountData m_userData;
    QList<DriverGroupRules::ChatEntry> m_sentSinceLoad;
    static inline int s_inFlight = 0;
};
