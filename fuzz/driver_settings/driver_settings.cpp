// The driver's account and security sheet reads the login history, the answers of the
// deletion and the password change, and the radius it stores. Any input reads or is refused,
// never crashes: a history has one entry per element of its `data`, every agent gets a label
// and an icon, every time a text; a deletion counts only for 200 with `success` true, a
// password change only for 200; a radius saved unmoved is the stored one.
#include "fuzz_support.h"

#include "modules/rovento/account/driver_security_rules.h"
#include "shared/services/account_answers.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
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
    const QString agent = input.text();
    const QString time = input.text();
    const int status = int(input.byte()) * 3;
    const QByteArray answerBody = input.bytes();
    double storedKm = 0;
    const QByteArray radiusBytes = input.bytes();
    std::memcpy(&storedKm, radiusBytes.leftJustified(sizeof(double), '\0').constData(), sizeof(double));
    const bool miles = input.flag();
    const QByteArray reply = input.rest();

    FUZZ_CHECK(!DriverLoginHistory::deviceLabel(agent).isEmpty());
    const DriverLoginHistory::DeviceIcon icon = DriverLoginHistory::deviceIcon(agent);
    FUZZ_CHECK(icon == DriverLoginHistory::DeviceIcon::phone || icon == DriverLoginHistory::DeviceIcon::laptop
               || icon == DriverLoginHistory::DeviceIcon::desktop);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    FUZZ_CHECK(!DriverLoginHistory::formatTimestamp(DriverLoginHistory::parseLoginTime(time), now).isEmpty());

    HttpResponse response;
    response.status = status;
    response.body = answerBody;
    const SecurityRules::DeletionAnswer deletion = SecurityRules::confirmedDeletionAnswer(response);
    if (deletion.deleted) {
        FUZZ_CHECK(status == 200);
        FUZZ_CHECK(QJsonDocument::fromJson(answerBody).object().value(QStringLiteral("success")) == QJsonValue(true));
    } else {
        FUZZ_CHECK(!deletion.failure.isEmpty());
    }
    const SecurityRules::PasswordChangeAnswer change = SecurityRules::passwordChangeAnswer(response);
    FUZZ_CHECK(change.changed ? status == 200 : !change.failure.isEmpty());

    if (std::isfinite(storedKm)) {
        FUZZ_CHECK(AiRadius::kmToSave(AiRadius::workingValue(storedKm, miles), miles, storedKm, false) == storedKm);
        FUZZ_CHECK(!AiRadius::fmtRadius(AiRadius::workingValue(storedKm, miles), miles).isEmpty());
    }

    const std::optional<QList<DriverLoginHistory::Entry>> entries = DriverLoginHistory::readReply(reply);
    if (!entries)
        return 0;
    const QJsonObject body = QJsonDocument::fromJson(reply).object();
    FUZZ_CHECK(entries->size() == body.value(QStringLiteral("data")).toArray().size());
    for (const DriverLoginHistory::Entry &entry : *entries) {
        FUZZ_CHECK(!DriverLoginHistory::deviceLabel(entry.userAgent).isEmpty());
        FUZZ_CHECK(!DriverLoginHistory::formatTimestamp(entry.loginTime, now).isEmpty());
    }
    return 0;
}
