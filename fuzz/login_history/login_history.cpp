// The merchant's login history as the backend sends it, the user agents and times in it, the
// second-factor entries and the answers of the password change and the deletion. Any input
// gives rows or a refusal, never a crash: at most five session rows in reply order, the current
// one where the reply marks it (else the first), one history row per entry; a code is accepted
// only as eight ASCII digits with a password; an account counts as deleted only for a 2xx.
#include "fuzz_support.h"

#include "modules/ravevidi/settings/login_history.h"
#include "modules/ravevidi/settings/security_rules.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    FakePlatform::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString agent = QString::fromUtf8(input.bytes());
    const QString code = QString::fromUtf8(input.bytes());
    const QString password = QString::fromUtf8(input.bytes());
    const int status = int(input.byte()) * 3;
    const QByteArray answerBody = input.bytes();
    const QByteArray reply = input.rest();

    FUZZ_CHECK(!LoginHistory::operatingSystem(agent).isEmpty());
    FUZZ_CHECK(!LoginHistory::browser(agent).isEmpty());
    FUZZ_CHECK(!LoginHistory::device(agent).isEmpty());
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    FUZZ_CHECK(!LoginHistory::sessionTime(agent, now).isEmpty());
    FUZZ_CHECK(!LoginHistory::loginTime(agent).isEmpty());
    FUZZ_CHECK(!LoginHistory::loginDate(agent).isEmpty());

    if (!SecurityRules::secondFactorSetupError(code, password)) {
        FUZZ_CHECK(code.size() == 8 && !password.isEmpty());
        FUZZ_CHECK(std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
    }
    HttpResponse response;
    response.status = status;
    response.body = answerBody;
    const SecurityRules::DeletionAnswer deletion = SecurityRules::deletionAnswer(response);
    FUZZ_CHECK(deletion.deleted ? (status >= 200 && status < 300) : !deletion.failure.isEmpty());
    const SecurityRules::PasswordChangeAnswer change = SecurityRules::passwordChangeAnswer(response);
    FUZZ_CHECK(change.changed ? status == 200 : !change.failure.isEmpty());

    const QJsonObject body = QJsonDocument::fromJson(reply).object();
    const std::optional<QList<LoginHistoryEntry>> entries = readLoginHistory(body);
    if (!entries)
        return 0;
    FUZZ_CHECK(body.value(QStringLiteral("success")) == QJsonValue(true));
    FUZZ_CHECK(entries->size() == body.value(QStringLiteral("loginHistory")).toArray().size());
    const QList<SessionItem> items = LoginHistory::sessionItems(*entries, now);
    FUZZ_CHECK(items.size() == std::min<qsizetype>(entries->size(), LoginHistory::maxSessionRows));
    const bool anyMarked = std::any_of(entries->begin(), entries->end(), [](const LoginHistoryEntry &e) { return e.markedCurrent; });
    for (qsizetype i = 0; i < items.size(); ++i) {
        FUZZ_CHECK(items[i].id == entries->at(i).id);
        FUZZ_CHECK(items[i].current == (anyMarked ? entries->at(i).markedCurrent : i == 0));
        FUZZ_CHECK(items[i].device.contains(QStringLiteral(" - ")));
    }
    FUZZ_CHECK(LoginHistory::historyRows(*entries).size() == entries->size());
    return 0;
}
