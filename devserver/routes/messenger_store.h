// The messenger's message store as the other chat routes reach it: one store, so the driver's
// and the merchant's routes show the same conversation.
#pragma once

#include "support/fake_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DevSeed;

namespace MessengerStore {

// The name an account shows in chats: its name, else its user name.
QString chatNameOf(const QJsonObject &account);
// Every stored message, the seeded ones timed on first use.
QJsonArray &messages(DevSeed &seed);
// A stored message as its parties see it (names of today, no account ids).
QJsonObject shown(const DevSeed &seed, const QJsonObject &message);
// The stored messages `caller` is a party to, in the order they were written.
QJsonArray messagesOfCaller(DevSeed &seed, const QJsonObject &caller);
// Stores a message of `caller` to the shown name `receiver` (see the messenger's rules on whom
// a name reaches); `attachment` adds the file keys of an image or PDF message. 201 with the
// message as `data`, or the refusal.
FakeResponse send(DevSeed &seed, const QJsonObject &caller, const QString &receiver, const QString &text,
                  const QJsonValue &orderId, const QString &receiverType, const QJsonObject &attachment = {});

} // namespace MessengerStore

// The driver groups and their messages (seed `driverGroups`, `groupMessages`), which the
// driver's messages page and the account page's group sheets share. A stored group holds
// `groupId`, `name`, `host` and `members` (user names), and may hold `joinCode`,
// `groupImage`, `createdAt` and `joined` (user name to the ISO time of joining).
namespace DriverGroupStore {

QJsonArray &groups(DevSeed &seed);
// Every group message, the seeded ones timed on first use.
QJsonArray &messages(DevSeed &seed);
bool isMember(const QJsonObject &group, const QJsonObject &caller);
bool isHost(const QJsonObject &group, const QJsonObject &caller);
// The group as its members' list shows it (`DriverGroupRecord`'s keys), for `caller`.
QJsonObject listed(const DevSeed &seed, const QJsonObject &group, const QJsonObject &caller);

} // namespace DriverGroupStore
