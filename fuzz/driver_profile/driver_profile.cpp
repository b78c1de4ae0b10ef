// The driver window's readers of the profile and user-list answers: any JSON reads without a
// crash; a found user's e-mail is the one asked for in any letter case; the avatar's reading of
// `profile_image` decodes a data URL only below its limit, and an address keeps an http(s)
// reference as it is and puts anything else under the base URL.
#include "fuzz_support.h"

#include "modules/rovento/records/driver_profile_record.h"
#include "modules/rovento/shell/driver_shell_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString email = input.text();
    const QJsonObject body = QJsonDocument::fromJson(input.rest()).object();

    const DriverUserOfReply user = DriverProfileRecord::userFromReply(body);
    const QJsonValue userValue = body.value(QStringLiteral("user"));
    FUZZ_CHECK(user.wellTyped == (userValue.isObject() || userValue.isNull() || userValue.isUndefined()));
    FUZZ_CHECK(user.user.has_value() == userValue.isObject());

    const QList<DriverProfileRecord> users = DriverProfileRecord::listFromReply(body);
    const qsizetype dataSize = body.value(QStringLiteral("data")).toArray().size();
    const qsizetype usersSize = body.value(QStringLiteral("users")).toArray().size();
    FUZZ_CHECK(users.size() <= std::max(dataSize, usersSize));
    if (const auto found = DriverProfileRecord::findByEmail(users, email)) {
        FUZZ_CHECK(!email.isEmpty());
        FUZZ_CHECK(found->email().value_or(QString()).toLower() == email.toLower());
    }

    QList<DriverProfileRecord> read = users;
    if (user.user)
        read.append(*user.user);
    for (const DriverProfileRecord &record : std::as_const(read)) {
        (void)record.username();
        const QString image = record.profileImage();
        const DriverShell::AvatarSource source = DriverShell::avatarSourceFor(image);
        if (source == DriverShell::AvatarSource::DataImage)
            FUZZ_CHECK(image.size() <= DriverShell::avatarDataUrlLimit && image.startsWith(QStringLiteral("data:image")));
        if (source == DriverShell::AvatarSource::Address) {
            const QString url = DriverShell::imageUrlFor(image, QStringLiteral("https://backend.test"));
            FUZZ_CHECK(url == image || url.startsWith(QStringLiteral("https://backend.test/")));
        }
        FUZZ_CHECK(DriverShell::dataUrlPayload(image).size() <= image.size());
        (void)DriverShell::nameLine(record.username(), email, QStringLiteral("Driver"));
        (void)DriverShell::avatarInitial(record.username());
    }
    return 0;
}
