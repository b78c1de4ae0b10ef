// The web sign-in's readers: a callback URL (from the desktop, or rebuilt from the host's
// channel arguments) gives at most a code, a state and an error, never an empty one, and the
// channel's arguments survive the rebuilding; the backend's user answer reads whatever it holds.
#include "fuzz_support.h"

#include "auth/google_sign_in.h"
#include "platform/web_authentication.h"

#include <QJsonDocument>
#include <QVariantMap>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QUrl url(input.text());
    const GoogleSignIn::Callback callback = GoogleSignIn::readCallback(url);
    for (const std::optional<QString> &item : {callback.code, callback.state, callback.error})
        FUZZ_CHECK(!item || !item->isEmpty());

    QVariantMap arguments;
    const QString code = input.text();
    const QString state = input.text();
    if (!code.isEmpty())
        arguments.insert(QStringLiteral("code"), code);
    if (!state.isEmpty())
        arguments.insert(QStringLiteral("state"), state);
    const QUrl rebuilt = BrowserWebAuthentication::callbackUrlFromChannel(GoogleSignIn::callbackScheme, arguments);
    const GoogleSignIn::Callback read = GoogleSignIn::readCallback(rebuilt);
    FUZZ_CHECK(read.code.value_or(QString()) == code);
    FUZZ_CHECK(read.state.value_or(QString()) == state);
    FUZZ_CHECK(!read.error);

    const QJsonDocument user = QJsonDocument::fromJson(input.rest());
    if (user.isObject())
        (void)GoogleSignIn::readUser(user.object());
    return 0;
}
