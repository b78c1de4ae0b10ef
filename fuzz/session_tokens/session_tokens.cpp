// The development server's session tokens come back in every request's Authorization header:
// only a token it signed names an account, and a token it issued always does.
#include "fuzz_support.h"

#include "dev_seed.h"
#include "dev_session.h"

#include <QJsonArray>

namespace {

DevSeed &seed()
{
    static DevSeed instance = [] {
        DevSeed made;
        made.accounts().append(QJsonObject{{"id", 1}, {"username", "demo-merchant"}, {"userType", "Ravevidi"}});
        made.tokenKey = QByteArray(32, 'k');
        return made;
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString token = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QJsonObject> account = DevSession::accountForToken(seed(), token);
    if (account)
        FUZZ_CHECK(account->value(QStringLiteral("id")).toInteger() == 1);
    const QString issued = DevSession::issueToken(seed(), seed().accounts().first().toObject());
    FUZZ_CHECK(DevSession::accountForToken(seed(), issued).has_value());
    if (token != issued)
        FUZZ_CHECK(!DevSession::accountForToken(seed(), issued + token.left(1)) || token.isEmpty());
    return 0;
}
