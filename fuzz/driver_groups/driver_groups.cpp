// The driver's group answers: any JSON reads as a group list (or is refused) without a crash,
// every group and member reads, an id is text of a whole number or a non-blank text, a code
// made of any number is 8 digits, and the chat's time labels, join dates and runs answer for
// any message list.
#include "fuzz_support.h"

#include "modules/rovento/groups/group_rules.h"
#include "modules/rovento/records/driver_group_record.h"
#include "shared/messages/message_record.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    // Any 64 bits as a number (a cast of the double would be undefined for NaN and the huge ones).
    const double raw = input.number();
    qint64 number = 0;
    std::memcpy(&number, &raw, sizeof number);
    const QString stamp = input.text();
    const QByteArray bytes = input.rest();

    const QString code = DriverGroupRules::joinCodeFrom(number);
    FUZZ_CHECK(code.size() == 8);
    for (QChar digit : code)
        FUZZ_CHECK(digit.isDigit());

    HttpResponse response;
    response.status = 200;
    response.body = bytes;
    const std::optional<QList<QJsonObject>> groups = DriverGroupRules::userGroupsFrom(response);
    const QJsonObject body = QJsonDocument::fromJson(bytes).object();
    if (groups)
        FUZZ_CHECK(body.value(QStringLiteral("success")) == QJsonValue(true));
    (void)DriverGroupRules::codeIsFree(response);
    (void)DriverGroupRules::joinBanner(response);

    const QDateTime now = QDateTime::currentDateTime();
    for (const QJsonObject &json : groups.value_or(QList<QJsonObject>{body})) {
        const DriverGroupRecord group = DriverGroupRecord::fromJson(json);
        FUZZ_CHECK(group.memberCount >= 0);
        if (const std::optional<QString> id = DriverGroupRecord::leaveIdOf(json))
            FUZZ_CHECK(!id->trimmed().isEmpty());
        for (const DriverGroupMember &member : group.members) {
            (void)DriverGroupRules::formatJoinDate(member.joinedAt.value_or(QString()), now,
                                                   [](const QDateTime &at) { return at.toString(Qt::ISODate); });
        }
        (void)DriverGroupRules::transferCandidates(group.members, group.groupId);
    }

    QList<DriverGroupRules::ChatEntry> entries;
    for (const QJsonValue &item : body.value(QStringLiteral("messages")).toArray()) {
        const MessageRecord message = MessageRecord::fromJson(item.toObject());
        entries.append({message.text, message.senderId == stamp, message.senderName, message.sentAt});
    }
    for (int i = 0; i < entries.size(); ++i) {
        const DriverGroupRules::RunPlace place = DriverGroupRules::runPlace(entries, i);
        if (i == 0)
            FUZZ_CHECK(place.first);
        if (i == entries.size() - 1)
            FUZZ_CHECK(place.last);
        (void)DriverGroupRules::formatMessageTime(entries.at(i).timestamp, now);
    }
    const QString label = DriverGroupRules::formatMessageTime(stamp, now);
    FUZZ_CHECK(label.size() <= 12);
    return 0;
}
