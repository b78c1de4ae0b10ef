// The browser sign-in layer and the application's temporary folder.
#include "platform/app_directories.h"
#include "platform/method_channel.h"
#include "platform/web_authentication.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

using namespace std::chrono_literals;

namespace {

// Enters through the host's channel and not through `deliver`, so the session's own listening on
// that channel is tested too.
void sendCallback(const QVariantMap &items)
{
    MethodChannel(QStringLiteral("penvira_ravevidi/oauth_callback")).invokeMethod(QStringLiteral("onCode"), items);
}

// True only if the file could be created and took its one byte, so a test cannot go on with a file
// that was never made.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class TestWebAuthentication : public QObject {
    Q_OBJECT

private:
    // Renewed by `init` before each test, so a changed fake, such as an opener told to fail, does
    // not affect the next one.
    FakePlatform fakes;
    std::unique_ptr<BrowserWebAuthentication> session;

private slots:
    void init()
    {
        fakes = FakePlatform::install();
        // Created after the fakes are installed, so the session works with those of this test.
        session = std::make_unique<BrowserWebAuthentication>();
    }
    // Ends the session before the next test begins, so that it cannot pick up a callback meant for
    // the next one.
    void cleanup() { session.reset(); }

    void callbackFromTheHostEndsTheSession()
    {
        const QUrl authorize(QStringLiteral("https://accounts.test/o/oauth2/v2/auth?state=abc"));
        auto running = session->authenticate(authorize, QStringLiteral("penvira-business"), 5s);
        // `authenticate` opens the browser before it first waits: the address is there although
        // nobody has awaited the result yet.
        QCOMPARE(fakes.urlOpener->opened, QList<QUrl>{authorize});
        QVERIFY(session->isWaiting());

        ConsoleCapture console;
        sendCallback({{"code", "4/0A b&c"}, {"state", "abc"}});
        const WebAuthenticationResult result = QCoro::waitFor(running);
        QVERIFY(result.callbackUrl);
        QCOMPARE(result.callbackUrl->scheme(), QStringLiteral("penvira-business"));
        // The items are percent-encoded when they are joined into the query. Left bare, the & in
        // "4/0A b&c" would end the code early and start another item. The map is sorted by key, so
        // code comes before state.
        QCOMPARE(result.callbackUrl->query(QUrl::FullyEncoded), QStringLiteral("code=4%2F0A%20b%26c&state=abc"));
        QVERIFY(result.error.isEmpty());
        QVERIFY(!session->isWaiting());
        // The sign-in code is a secret and must not reach the log.
        QVERIFY(!console.all().contains(QStringLiteral("4/0A")));
    }

    void callbackWithoutAWaitingSessionIsDropped()
    {
        ConsoleCapture console;
        sendCallback({{"code", "stale"}, {"state", "old"}});
        // The log line shows that the callback has been handled. Without waiting for it, the next
        // check could pass just because nothing had happened yet.
        QVERIFY(waitUntil([&] { return console.all().contains(QStringLiteral("dropped")); }));
        QVERIFY(!console.all().contains(QStringLiteral("stale")));

        // A later session does not get it: it waits until it ends by itself.
        const WebAuthenticationResult result
            = QCoro::waitFor(session->authenticate(QUrl(QStringLiteral("https://a.test/")), QStringLiteral("penvira-business"), 50ms));
        QVERIFY(!result.callbackUrl);
        QCOMPARE(result.error, QStringLiteral("The sign-in timed out"));
        // Once the session has timed out, a fitting callback is refused as well.
        QVERIFY(!session->deliver(QUrl(QStringLiteral("penvira-business://late?code=x"))));
    }

    void onlyTheAwaitedSchemeEndsTheSession()
    {
        auto running = session->authenticate(QUrl(QStringLiteral("https://a.test/")), QStringLiteral("penvira-business"), 5s);
        // A foreign scheme is refused and leaves the session waiting, so another callback cannot
        // end the sign-in.
        QVERIFY(!session->deliver(QUrl(QStringLiteral("other-app://cb?code=x"))));
        QVERIFY(session->isWaiting());
        // Schemes are case-insensitive, and QUrl turns them to lower case when it parses the
        // address.
        QVERIFY(session->deliver(QUrl(QStringLiteral("Penvira-Business://cb?code=x"))));
        QCOMPARE(QCoro::waitFor(running).callbackUrl->query(), QStringLiteral("code=x"));
    }

    void cancelAndASecondSessionEndTheFirst()
    {
        auto first = session->authenticate(QUrl(QStringLiteral("https://a.test/1")), QStringLiteral("penvira-business"), 5s);
        // Starting again cancels the first sign-in, with the same error as `cancel()`.
        auto second = session->authenticate(QUrl(QStringLiteral("https://a.test/2")), QStringLiteral("penvira-business"), 5s);
        QCOMPARE(QCoro::waitFor(first).error, QStringLiteral("The sign-in was cancelled"));
        // The end of the first must not clear the state of the second, which is still waiting.
        QVERIFY(session->isWaiting());
        session->cancel();
        QCOMPARE(QCoro::waitFor(second).error, QStringLiteral("The sign-in was cancelled"));
    }

    // A browser that does not open ends the sign-in with its own error, not with the timeout's,
    // and leaves no session waiting.
    void noBrowserFailsAtOnce()
    {
        fakes.urlOpener->succeeds = false;
        const WebAuthenticationResult result
            = QCoro::waitFor(session->authenticate(QUrl(QStringLiteral("https://a.test/")), QStringLiteral("penvira-business"), 5s));
        QCOMPARE(result.error, QStringLiteral("No web browser could be opened"));
        QVERIFY(!session->isWaiting());
    }

    void givingUpEmptiesOnlyTheApplicationsTemporaryFolder()
    {
        QTemporaryDir root;
        // Only the path is chosen here; the folder itself is left for `AppDirectories` to create.
        const QString temporary = root.filePath(QStringLiteral("tmp"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(touch(outside + QStringLiteral("/keep.txt")));
        AppDirectories::setTemporaryForTesting(temporary);
        QCOMPARE(AppDirectories::temporary(), temporary);
        QVERIFY(QFileInfo(temporary).isDir());
        // Keeps just the read rights of the group and of others, and expects neither to be set.
        QCOMPARE(QFile::permissions(temporary) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        QVERIFY(touch(temporary + QStringLiteral("/receipt.pdf")));
        // A hidden file is left out of a plain directory listing, so emptying must ask for hidden
        // entries too.
        QVERIFY(touch(temporary + QStringLiteral("/.hidden")));
        QVERIFY(QDir().mkpath(temporary + QStringLiteral("/chat/images")));
        QVERIFY(touch(temporary + QStringLiteral("/chat/images/a.jpg")));
        // A link to a folder looks like a folder. A recursive removal that followed it would
        // delete keep.txt outside.
        QVERIFY(QFile::link(outside, temporary + QStringLiteral("/link")));

        QVERIFY(AppDirectories::emptyTemporary());
        // The filter names hidden and system entries, so a leftover .hidden or a broken link would
        // be noticed.
        QVERIFY(QDir(temporary).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));   // the link went, not its target
        // The setting outlives this test, while `root` and the folder in it are deleted when the
        // method ends.
        AppDirectories::setTemporaryForTesting({});
    }
};

// The fake opener takes the browser's place, so no display is needed.
QTEST_GUILESS_MAIN(TestWebAuthentication)
#include "tst_web_authentication.moc"
