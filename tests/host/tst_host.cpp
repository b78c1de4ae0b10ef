/*
 * Tests how a callback URL becomes a method call on a channel, and how one running instance takes
 * over the URLs of later starts through a local socket. The URL tests compare parsed results with
 * tables; the instance tests use real sockets and folders in a temporary directory and watch
 * urlsReceived with a spy. Two tests need other processes, so the program starts itself again with
 * --instance or --foreign-peer, and main picks that role before it creates the QApplication. Such
 * a child answers with its exit code and lines on standard output. Tests that move the working
 * folder put it back before comparing, because a failed check leaves the test at once.
 */
#include "oauth_callback.h"
#include "single_instance.h"

#include "platform/method_channel.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTest>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// QTest keeps the cells of a data column in the meta-type system, so the optional has to be known
// there. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Another account for the tests that need one; only root can make its folders and processes.
constexpr quint32 otherAccount = 65534;
// The foreign peer's exit code when this machine does not let it become that account.
constexpr int foreignPeerCannotChangeAccount = 2;

// chmod sets exactly these bits, while mkdir and open take the umask away from theirs. It follows
// links, so the link cases set the mode on the target before linking.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Looks at the path itself and not at a link's target. A failed lstat gives 0, which can never
// pass for 0700, and the mask keeps the sticky and set-id bits, so 01700 does not pass for it
// either.
mode_t modeOf(const QString &path)
{
    // The word struct is required here, because the function stat hides the type of the same name.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Joins the URL lists of all recorded signals into one list. A signal with an empty list adds
// nothing: a spy holding {} and {u} gives {u}.
QStringList nonEmpty(const QList<QList<QVariant>> &received)
{
    QStringList urls;
    for (const QList<QVariant> &arguments : received)
        urls += arguments.at(0).toStringList();
    return urls;
}

} // namespace

// QTest finds the private slots through the meta-object and runs them in order of declaration; a
// slot ending in _data fills the table for the slot without that ending. Every test builds its own
// instances and folders, so a new test must not count on anything left by an earlier one.
class TestHost : public QObject {
    Q_OBJECT

private slots:
    void codeFromUrl_data()
    {
        using Code = std::optional<QString>;
        QTest::addColumn<QString>("url");
        QTest::addColumn<Code>("code");
        // An absent code and an empty one are different results: this value never equals
        // Code(u""), so the table can tell "nothing to forward" from "forward an empty string".
        const Code none;
        QTest::newRow("code and state") << "penvira-business://oauth?code=abc&state=x" << Code(u"abc"_qs);
        // The first code item decides even when it has no equals sign; the abc after it must not
        // be picked up instead.
        QTest::newRow("first code has no value") << "penvira-business://oauth?code&code=abc" << none;
        QTest::newRow("empty value is forwarded") << "penvira-business://oauth?code=" << Code(u""_qs);
        // QUrl lower-cases the scheme while parsing, so this row holds only as long as the scheme
        // is compared in the text as it was received.
        QTest::newRow("scheme in other case") << "Penvira-Business://oauth?code=abc" << none;
        QTest::newRow("other scheme") << "https://example.com/cb?code=abc" << none;
        QTest::newRow("no host, no path") << "penvira-business:?code=abc" << Code(u"abc"_qs);
        QTest::newRow("no query") << "penvira-business://oauth" << none;
        QTest::newRow("empty query") << "penvira-business://oauth?" << none;
        QTest::newRow("no code item") << "penvira-business://oauth?state=x" << none;
        QTest::newRow("name in other case") << "penvira-business://oauth?Code=abc" << none;
        QTest::newRow("later items ignored") << "penvira-business://oauth?state=1&code=one&code=two" << Code(u"one"_qs);
        // Percent sequences are decoded but a literal plus is not turned into a space, as form
        // decoding would do: %20 gives a space, %2B gives a plus, and the last + stays.
        QTest::newRow("percent-decoded, plus kept") << "penvira-business://oauth?code=a%20b%2Bc+d" << Code(u"a b+c+d"_qs);
        // Only the first equals sign separates name and value, so codes that contain one
        // themselves arrive whole.
        QTest::newRow("split at the first =") << "penvira-business://oauth?code=a=b" << Code(u"a=b"_qs);
        QTest::newRow("fragment is not query") << "penvira-business://oauth?code=abc#code=def" << Code(u"abc"_qs);
        // %6F is the letter o, so the item's name has to be decoded before it is compared with
        // code.
        QTest::newRow("encoded name") << "penvira-business://oauth?c%6Fde=abc" << Code(u"abc"_qs);
        QTest::newRow("no scheme") << "oauth?code=abc" << none;
        // The space makes the host invalid. The URL must give nothing, although its text contains
        // a readable code=abc.
        QTest::newRow("unparsable") << "penvira-business://bad host?code=abc" << none;
        QTest::newRow("empty") << "" << none;
    }
    void codeFromUrl()
    {
        QFETCH(QString, url);
        // The type has to match the column's type exactly. The alias Code exists only inside the
        // data function, so it is spelled out here.
        QFETCH(std::optional<QString>, code);
        QCOMPARE(oauthCodeFromUrl(url), code);
    }

    // The state rides along in the same map as the code. Its key is there only if the URL gave the
    // state a value, even an empty one, and without a code there is no map content at all.
    void stateTravelsBesideTheCode_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariantMap>("arguments");
        // The order in the query does not matter, and the state is percent-decoded like the code:
        // s%2F1 becomes s/1.
        QTest::newRow("code and state") << "penvira-business://oauth?state=s%2F1&code=abc"
                                        << QVariantMap{{"code", "abc"}, {"state", "s/1"}};
        QTest::newRow("no state") << "penvira-business://oauth?code=abc" << QVariantMap{{"code", "abc"}};
        QTest::newRow("first state decides") << "penvira-business://oauth?code=abc&state=one&state=two"
                                             << QVariantMap{{"code", "abc"}, {"state", "one"}};
        // A bare name without an equals sign counts as no state, so the key is left out; the next
        // row, with the equals sign, keeps the key with an empty value.
        QTest::newRow("state without value") << "penvira-business://oauth?code=abc&state"
                                             << QVariantMap{{"code", "abc"}};
        QTest::newRow("empty state") << "penvira-business://oauth?code=abc&state=" << QVariantMap{{"code", "abc"}, {"state", ""}};
        QTest::newRow("state but no code") << "penvira-business://oauth?state=x" << QVariantMap{};
    }
    void stateTravelsBesideTheCode()
    {
        QFETCH(QString, url);
        QFETCH(QVariantMap, arguments);
        // An absent result is turned into an empty map here, so the row without a code accepts
        // either of the two.
        QCOMPARE(oauthCallbackArguments(url).value_or(QVariantMap{}), arguments);
    }

    // Three URLs go in and two calls must come out: the middle one has a state but no code and is
    // skipped without holding up the third.
    void callbacksGoOutInOrderOnTheChannel()
    {
        QList<QPair<QString, QVariant>> calls;
        QObject context;
        MethodChannel channel(QStringLiteral("penvira_ravevidi/oauth_callback"));
        channel.setMethodCallHandler(&context, [&calls](const QString &method, const QVariant &arguments) {
            calls.append({method, arguments});
        });
        // Never shown; it only serves as the main window that the forwarding asks for.
        QWidget window;
        forwardOAuthCallbacks({QStringLiteral("penvira-business://oauth?code=first&state=st"),
                               QStringLiteral("penvira-business://oauth?state=only"),
                               QStringLiteral("penvira-business://oauth?code=second")},
                              &window);
        QVERIFY(calls.isEmpty());   // delivered later, never inside the sender's call
        // Runs the event loop until both calls have arrived, which the check before it proved had
        // not happened yet.
        QTRY_COMPARE(calls.size(), 2);
        QCOMPARE(calls[0].first, QStringLiteral("onCode"));
        QCOMPARE(calls[0].second, QVariant(QVariantMap{{QStringLiteral("code"), QStringLiteral("first")},
                                                       {QStringLiteral("state"), QStringLiteral("st")}}));
        QCOMPARE(calls[1].second.toMap().value(QStringLiteral("code")), QVariant(QStringLiteral("second")));

        // Without a main window nothing is sent.
        forwardOAuthCallbacks({QStringLiteral("penvira-business://oauth?code=third")}, nullptr);
        // Delivery is deferred, so the count would still be 2 right after the call even if
        // something had been queued. The wait gives such a call time to show up.
        QTest::qWait(5);
        QCOMPARE(calls.size(), 2);
        // Puts an empty handler in place of the lambda, which holds a reference to the local list.
        channel.setMethodCallHandler(&context, {});
    }

    // Covers two ways of having no handler: one whose context object is already destroyed, and a
    // channel name that never had one. Both calls must pass without effect.
    void callWithoutHandlerIsDropped()
    {
        bool called = false;
        {
            // The inner scope ends this object's life before the call is made. The flag lives
            // outside, so a handler that still ran would have something valid to set.
            QObject gone;
            MethodChannel(QStringLiteral("probe")).setMethodCallHandler(&gone, [&called](auto &&...) { called = true; });
        }
        // A different channel object from the one that registered the handler; the two have only
        // the name in common.
        MethodChannel(QStringLiteral("probe")).invokeMethod(QStringLiteral("x"));
        MethodChannel(QStringLiteral("nobody")).invokeMethod(QStringLiteral("x"));
        QTest::qWait(5);
        QVERIFY(!called);
    }

    // Follows one socket name through its life: nobody listening, the first start serving, a
    // second start handing over its URLs, and a third with nothing to hand over.
    void secondStartHandsItsUrlsToTheFirst()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance second(name);
        // Nobody listens on the name yet, so the hand-over must report failure once its short time
        // limit has passed and not claim success.
        QVERIFY(!second.handOver({QStringLiteral("penvira-business://oauth?code=abc")}, std::chrono::milliseconds(50)));

        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QVERIFY(first.isListening());
        // Open to this user alone.
        const QFile::Permissions permissions = QFileInfo(name).permissions();
        QVERIFY(permissions & QFile::WriteOwner);
        QVERIFY(!(permissions & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther)));

        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        // The second URL checks that a hand-over passes text on as it is: %C3%A9 must come out
        // still encoded, not as the letter it stands for.
        const QStringList urls{QStringLiteral("penvira-business://oauth?code=abc&state=x"),
                               QStringLiteral("penvira-business://oauth?code=%C3%A9")};
        QCOMPARE(second.start(urls), SingleInstance::Start::HandedOver);
        // Both instances live in this thread, so the signal is waited for with the event loop
        // running.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), urls);

        // A start without a URL only wakes the running instance.
        QCOMPARE(SingleInstance(name).start({}), SingleInstance::Start::HandedOver);
        QTRY_COMPARE(received.count(), 2);
        QVERIFY(received.at(1).at(0).toStringList().isEmpty());
        // The live instance kept its socket through all of it.
        QVERIFY(first.isListening());
        QVERIFY(QFileInfo::exists(name));
    }

    // A later start whose own listen would fail (the name is taken) must not remove the live
    // instance's socket: that used to cut the first instance off from every later callback.
    void liveInstanceIsNeverTakenOver()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QSignalSpy received(&first, &SingleInstance::urlsReceived);

        SingleInstance later(name);   // the first one holds the lock
        QCOMPARE(later.start({QStringLiteral("penvira-business://oauth?code=1")}), SingleInstance::Start::HandedOver);
        QVERIFY(!later.isListening());
        QTRY_COMPARE(received.count(), 1);
        // A fresh sender must still get through by name after the later start is done, which would
        // fail if that start had removed or replaced the socket file.
        QVERIFY(SingleInstance(name).handOver({QStringLiteral("penvira-business://oauth?code=2")}));
        QTRY_COMPARE(received.count(), 2);
    }

    // Several starts at the same moment, as separate processes: exactly one serves and every
    // other one hands its URL to it.
    void startsAtTheSameMomentGiveOneInstance()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        // With 4 starts, one serves and waits for 3 URLs. If start 2 wins, it must receive codes
        // 0, 1 and 3.
        constexpr int starts = 4;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < starts; ++i) {
            // QProcess can be neither copied nor moved, so the vector holds pointers. Its
            // destructor kills a child that still runs, which cleans up when a check below ends
            // the test early.
            auto process = std::make_unique<QProcess>();
            // Only the error output is passed through to the test log; standard output stays in
            // the pipe, because it is parsed below.
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--instance"), name, QStringLiteral("penvira-business://oauth?code=%1").arg(i),
                            QString::number(starts - 1)});
            processes.push_back(std::move(process));
        }
        QStringList serving;
        QStringList handedOver;
        QStringList received;
        for (int i = 0; i < starts; ++i) {
            QProcess &process = *processes[size_t(i)];
            // The limit covers the child's two own limits together, 30 seconds for its start and
            // 30 for waiting on the others.
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            QVERIFY(!lines.isEmpty());
            const QString url = QStringLiteral("penvira-business://oauth?code=%1").arg(i);
            if (lines.first() == QLatin1String("serving")) {
                serving << url;
                // After its first line the serving process prints the URLs it received, one per
                // line, so the rest of the output is the list to compare.
                received = lines.mid(1);
            } else {
                QCOMPARE(lines.first(), QStringLiteral("handed over"));
                handedOver << url;
            }
        }
        QCOMPARE(serving.size(), 1);
        // The order in which the hand-overs arrive is open, so both lists are sorted before they
        // are compared.
        received.sort();
        handedOver.sort();
        QCOMPARE(received, handedOver);
    }

    void oversizedHandOverIsRefused()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        QLocalSocket flood;
        flood.connectToServer(name);
        QVERIFY(flood.waitForConnected(1000));
        // The data holds no line end and goes 1024 bytes past the limit, so the instance has to
        // give up on size alone while the message is still incomplete.
        flood.write(QByteArray(SingleInstance::maxMessageBytes + 1024, 'a'));
        flood.flush();
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        // The socket can be closed before a signal would be seen, so a little more time passes
        // before the count is taken as final.
        QTest::qWait(10);
        QCOMPARE(received.count(), 0);
    }

    // The folder passes only as a real directory, given by an absolute path, owned by the given
    // user, with mode exactly 0700. Each refused row breaks that rule in its own way.
    void privateFolderRule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("own, 0700") << "own 0700" << true;
        QTest::newRow("group may read") << "own 0750" << false;
        QTest::newRow("others may enter") << "own 0701" << false;
        QTest::newRow("usual folder mode") << "own 0755" << false;
        // The owner's bits are right, but the extra sticky bit already makes the mode differ from
        // 0700.
        QTest::newRow("sticky") << "own 1700" << false;
        QTest::newRow("another user's") << "other user" << false;
        QTest::newRow("a link to an own 0700 folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("relative") << "relative" << false;
        QTest::newRow("empty") << "empty" << false;
    }
    void privateFolderRule()
    {
        QFETCH(QString, kind);
        QFETCH(bool, isPrivate);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        // mkdir leaves the mode to the umask, so it is set outright; the cases below start from a
        // folder that would pass and then spoil it.
        QVERIFY(setMode(folder, 0700));
        quint32 user = SingleInstance::currentUser();
        QString path = folder;
        if (kind.startsWith(QLatin1String("own "))) {
            // The digits after "own " are read as octal: "own 0750" gives 0750, which lets the
            // group read and enter.
            QVERIFY(setMode(folder, mode_t(kind.mid(4).toUInt(nullptr, 8))));
        } else if (kind == QLatin1String("other user")) {
            user = SingleInstance::currentUser() + 1;   // the folder is someone else's to this user
        } else if (kind == QLatin1String("link")) {
            path = base.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(folder, path));
        } else if (kind == QLatin1String("file")) {
            path = base.filePath(QStringLiteral("file"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // With the mode at 0700, the refusal has to come from this being a file and not from
            // its permissions.
            QVERIFY(setMode(path, 0700));
        } else if (kind == QLatin1String("missing")) {
            path = base.filePath(QStringLiteral("missing"));
        } else if (kind == QLatin1String("relative")) {
            // From here the name "folder" does lead to a valid 0700 folder, so it can only be
            // refused for being relative.
            QVERIFY(QDir::setCurrent(base.path()));
            path = QStringLiteral("folder");
        } else if (kind == QLatin1String("empty")) {
            path.clear();
        }
        const bool result = SingleInstance::isPrivateFolder(path, user);
        // Comes before the comparison, which would leave the function on failure, and before the
        // temporary folder is deleted as the test ends.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        QCOMPARE(result, isPrivate);
    }

    // Without a usable runtime folder, socket and lock go to a folder of our own under the
    // user's cache folder, made 0700; never to a relative name, the shared temporary folder or
    // the working folder.
    void socketFolderWithoutAUsableRuntimeFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("cacheHomeSet");
        QTest::addColumn<bool>("usesRuntime");
        QTest::newRow("usable runtime folder") << "own 0700" << true << true;
        QTest::newRow("no runtime folder") << "unset" << true << false;
        QTest::newRow("no runtime folder, no cache home") << "unset" << false << false;
        QTest::newRow("relative runtime folder") << "relative" << true << false;
        QTest::newRow("missing runtime folder") << "missing" << true << false;
        QTest::newRow("runtime folder open to others") << "own 0755" << true << false;
        QTest::newRow("runtime folder open to the group") << "own 0770" << true << false;
        QTest::newRow("another user's runtime folder") << "other user" << true << false;
    }
    void socketFolderWithoutAUsableRuntimeFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, cacheHomeSet);
        QFETCH(bool, usesRuntime);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString runtimeFolder = base.filePath(QStringLiteral("runtime"));
        const QString cacheHome = base.filePath(QStringLiteral("cache"));
        const QString home = base.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkdir(runtimeFolder));
        QVERIFY(QDir().mkdir(home));
        // Starts out empty, so the XDG variables of the machine running the tests cannot influence
        // which folder is chosen.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        if (cacheHomeSet)
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        if (runtime.startsWith(QLatin1String("own "))) {
            QVERIFY(setMode(runtimeFolder, mode_t(runtime.mid(4).toUInt(nullptr, 8))));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        } else if (runtime == QLatin1String("other user")) {
            if (SingleInstance::currentUser() != 0)
                QSKIP("only root can give a folder to another user");
            // The mode is made right on purpose, leaving the owner as the only reason to refuse
            // the folder.
            QVERIFY(setMode(runtimeFolder, 0700));
            QCOMPARE(::chown(QFile::encodeName(runtimeFolder).constData(), otherAccount, otherAccount), 0);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        } else if (runtime == QLatin1String("relative")) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime"));
        } else if (runtime == QLatin1String("missing")) {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.filePath(QStringLiteral("gone")));
        }
        QVERIFY(QDir::setCurrent(base.path()));   // where a relative name would land
        const QString folder = SingleInstance::privateFolder(environment, SingleInstance::currentUser());
        QDir::setCurrent(QCoreApplication::applicationDirPath());

        // Neither the cache folder nor home/.cache was created above, so privateFolder has to make
        // the missing parents as well.
        const QString ownFolder = (cacheHomeSet ? cacheHome : home + QStringLiteral("/.cache"))
                                  + QStringLiteral("/Penvira Ravevidi");
        QCOMPARE(folder, usesRuntime ? runtimeFolder : ownFolder);
        QCOMPARE(modeOf(folder), mode_t(0700));
        QVERIFY(SingleInstance::isPrivateFolder(folder, SingleInstance::currentUser()));
        // The fallback folder must exist exactly when it is used; a usable runtime folder must not
        // leave an extra one behind.
        QCOMPARE(QFileInfo::exists(ownFolder), !usesRuntime);

        // The instance works there, lock and socket side by side in that folder.
        const QString name = QDir(folder).filePath(QStringLiteral("penvira-ravevidi.socket"));
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QVERIFY(first.isListening());
        QVERIFY(QFileInfo::exists(name + QStringLiteral(".lock")));
        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        QCOMPARE(SingleInstance(name).start({QStringLiteral("penvira-business://oauth?code=abc")}),
                 SingleInstance::Start::HandedOver);
        QTRY_COMPARE(received.count(), 1);
        // QDir::System makes sockets count as entries. The base may hold folders only, so a socket
        // or lock placed under a relative name would show up here.
        QCOMPARE(QDir(base.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList());
    }

    // Two instances started side by side with runtime folders of their own (a merchant and a
    // driver window) both run, each reached by its own later starts only.
    void ownRuntimeFoldersKeepInstancesApart()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QStringList names;
        // Both sides share one HOME and use the same socket file name; only the runtime folder
        // differs, so the separation has to come from there.
        for (const QString &side : {QStringLiteral("merchant"), QStringLiteral("driver")}) {
            const QString runtime = base.filePath(side);
            QVERIFY(QDir().mkdir(runtime));
            QVERIFY(setMode(runtime, 0700));
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("HOME"), base.path());
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            const QString folder = SingleInstance::privateFolder(environment, SingleInstance::currentUser());
            QCOMPARE(folder, runtime);
            names << QDir(folder).filePath(QStringLiteral("penvira-ravevidi.socket"));
        }
        SingleInstance merchant(names.at(0));
        SingleInstance driver(names.at(1));
        QCOMPARE(merchant.start({}), SingleInstance::Start::Serving);
        QCOMPARE(driver.start({}), SingleInstance::Start::Serving);
        QSignalSpy toMerchant(&merchant, &SingleInstance::urlsReceived);
        QSignalSpy toDriver(&driver, &SingleInstance::urlsReceived);
        QCOMPARE(SingleInstance(names.at(1)).start({QStringLiteral("penvira-business://oauth?code=d")}),
                 SingleInstance::Start::HandedOver);
        QTRY_COMPARE(toDriver.count(), 1);
        QCOMPARE(toMerchant.count(), 0);
    }

    // The fallback folder may already exist. Too wide a mode on an own folder is repaired, while a
    // link, a file or another owner makes it unusable.
    void ownFolderIsCheckedBeforeUse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("left 0755 by hand: tightened") << "own 0755" << true;
        QTest::newRow("left 0777: tightened") << "own 0777" << true;
        QTest::newRow("a link to a private folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another user's") << "other user" << false;
    }
    void ownFolderIsCheckedBeforeUse()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString cacheHome = base.filePath(QStringLiteral("cache"));
        const QString folder = cacheHome + QStringLiteral("/Penvira Ravevidi");
        QVERIFY(QDir().mkdir(cacheHome));
        if (kind.startsWith(QLatin1String("own "))) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(setMode(folder, mode_t(kind.mid(4).toUInt(nullptr, 8))));
        } else if (kind == QLatin1String("link")) {
            const QString target = base.filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkdir(target));
            QVERIFY(setMode(target, 0700));
            // The target is a proper 0700 folder of this user, so it is the link itself that must
            // be refused.
            QVERIFY(QFile::link(target, folder));
        } else if (kind == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("other user")) {
            if (SingleInstance::currentUser() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(setMode(folder, 0700));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), otherAccount, otherAccount), 0);
        }
        // With no runtime folder set, the choice has to fall on the prepared cache folder.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
        const QString chosen = SingleInstance::privateFolder(environment, SingleInstance::currentUser());
        // An unusable folder gives an empty string and no further substitute, the value that makes
        // an instance run alone.
        QCOMPARE(chosen, usable ? folder : QString());
        if (usable)
            QCOMPARE(modeOf(folder), mode_t(0700));
    }

    // No private folder at all: the process runs on its own and leaves no lock anywhere.
    void withoutAPrivateFolderTheInstanceRunsAlone()
    {
        QTemporaryDir base;
        // An empty working folder shows any file that an empty socket name might create by
        // accident.
        QVERIFY(QDir::setCurrent(base.path()));
        // Braces are needed: with parentheses the line would declare a function and not create an
        // object.
        SingleInstance alone{QString()};
        const SingleInstance::Start started = alone.start({QStringLiteral("penvira-business://oauth?code=abc")});
        const bool handed = alone.handOver({});
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        QCOMPARE(started, SingleInstance::Start::Alone);
        QVERIFY(!alone.isListening());
        QVERIFY(!handed);
        QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The running instance takes nothing from a connection of another user.
    void connectionsOfAnotherUserAreDropped()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        // No second account is needed: the connection keeps its real user, and only the
        // expectation is moved off it.
        first.setExpectedPeerUser(SingleInstance::currentUser() + 1);   // this process is "another user" now

        QLocalSocket foreign;
        foreign.connectToServer(name);
        QVERIFY(foreign.waitForConnected(1000));
        // A complete message with its line end, so it is not ignored merely for being unfinished.
        foreign.write("penvira-business://oauth?code=forged&state=x\n");
        foreign.flush();
        QTRY_COMPARE(foreign.state(), QLocalSocket::UnconnectedState);   // dropped by the instance

        first.setExpectedPeerUser(SingleInstance::currentUser());
        QVERIFY(SingleInstance(name).handOver({QStringLiteral("penvira-business://oauth?code=own")}));
        // One signal in total, holding the own URL, shows both that the forged one was never
        // reported and that dropping it left the instance working.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("penvira-business://oauth?code=own")});
    }

    // A later start hands a callback's code only to an instance of its own user.
    void noHandOverToAnotherUsersInstance()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QSignalSpy received(&first, &SingleInstance::urlsReceived);

        SingleInstance later(name);
        later.setExpectedPeerUser(SingleInstance::currentUser() + 1);   // the listener is "another user"
        // The listener answers but belongs to the wrong user, so the start neither hands over nor
        // serves: the lock and the name remain with the first instance.
        QCOMPARE(later.start({QStringLiteral("penvira-business://oauth?code=secret")}), SingleInstance::Start::Unreachable);
        QVERIFY(SingleInstance(name).handOver({QStringLiteral("penvira-business://oauth?code=own")}));
        // Signals with an empty list are left out of the comparison; what counts is that the
        // refused URL never appears among those received.
        QTRY_COMPARE(nonEmpty(received), QStringList{QStringLiteral("penvira-business://oauth?code=own")});
    }

    // The same with a real process of another account, where the socket's file modes would
    // let it through.
    void processOfAnotherAccountIsDropped()
    {
        if (SingleInstance::currentUser() != 0)
            QSKIP("only root can start a process of another account");
        QTemporaryDir dir;
        // QTemporaryDir creates its folder for the owner only, and the other account could not
        // even reach the socket through it.
        QVERIFY(setMode(dir.path(), 0755));
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        // Connecting to a local socket needs write permission on its file. Opening it to everyone
        // leaves the check of the peer's user as the only barrier.
        QVERIFY(setMode(name, 0666));
        QSignalSpy received(&first, &SingleInstance::urlsReceived);

        QProcess foreign;
        foreign.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        foreign.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--foreign-peer"), name, QStringLiteral("penvira-business://oauth?code=forged")});
        QVERIFY(foreign.waitForStarted());
        // The instance must take the connection in while the other process waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(foreign.state() == QProcess::NotRunning, 60000);
        // Some environments deny root the change of account. The child then never connected, so
        // there is nothing to judge and the test is skipped, not failed.
        if (foreign.exitCode() == foreignPeerCannotChangeAccount)
            QSKIP("this machine does not let root change its account (no CAP_SETUID)");
        QCOMPARE(foreign.exitCode(), 0);
        // Proves that the other account really got its connection and was then cut off. Without
        // this, a connection refused by file modes would look like success.
        QCOMPARE(foreign.readAllStandardOutput(), QByteArray("connected\n"));

        QVERIFY(SingleInstance(name).handOver({QStringLiteral("penvira-business://oauth?code=own")}));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("penvira-business://oauth?code=own")});
    }

    void staleSocketIsTakenOver()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        {
            // A plain file is enough: it occupies the name and nobody answers on it. The block
            // closes it before the instance starts.
            QFile stale(name);
            QVERIFY(stale.open(QIODevice::WriteOnly));   // what a crashed instance leaves behind
        }
        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QVERIFY(first.isListening());
        // Listening alone could be claimed on a name nobody can reach, so a connection is made as
        // well, with no URL to send.
        QVERIFY(SingleInstance(name).handOver({}));
    }
};

namespace {

// One start of the program's instance logic, in a child process of the test above:
//   tst_host --instance <socket> <url> <how many others to wait for>
int runInstance(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    SingleInstance instance(arguments.at(2));
    const QString url = arguments.at(3);
    const int others = arguments.at(4).toInt();
    QTextStream out(stdout);
    // The outcome decides the exit code: handing over and serving may end with 0, while the other
    // two count as failures, since every start must find or become the one instance.
    switch (instance.start({url}, std::chrono::seconds(30))) {
    case SingleInstance::Start::HandedOver:
        out << "handed over\n";
        return 0;
    case SingleInstance::Start::Unreachable:
        out << "unreachable\n";
        return 1;
    case SingleInstance::Start::Alone:
        out << "alone\n";
        return 1;
    case SingleInstance::Start::Serving:
        break;
    }
    out << "serving\n";
    QStringList received;
    // Counts only URLs signalled from here on; qWaitFor below runs the event loop in which they
    // come in.
    QObject::connect(&instance, &SingleInstance::urlsReceived, &instance,
                     [&received](const QStringList &urls) { received += urls; });
    // The process must stay until the others have delivered, or they would lose the instance they
    // hand over to. If too few URLs come within 30 seconds it ends with 1, which the parent
    // reports as a failure.
    if (!QTest::qWaitFor([&] { return received.size() >= others; }, 30000))
        return 1;
    // The stream is flushed when it is destroyed on return, and the parent reads the lines after
    // the process has ended.
    for (const QString &handed : received)
        out << handed << '\n';
    return 0;
}

// A process of another account connecting to the instance under test:
//   tst_host --foreign-peer <socket> <url>
// Prints "connected" once its connection was made and then ended by the other side.
int runForeignPeer(int argc, char *argv[])
{
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Both happen before any Qt object exists, so the connection is made wholly under the other
    // account.
    if (::setgid(otherAccount) != 0 || ::setuid(otherAccount) != 0)
        ::_exit(foreignPeerCannotChangeAccount);
    // Stays 1 if the connection is not made or the other side does not end it in time, which keeps
    // it apart from the code for a refused change of account.
    int code = 1;
    {
        // The block destroys the socket and the application before _exit, which runs no
        // destructors.
        QCoreApplication application(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        QLocalSocket socket;
        socket.connectToServer(arguments.at(2));
        if (socket.waitForConnected(30000)) {
            socket.write(arguments.at(3).toUtf8() + '\n');
            socket.flush();
            // The state is checked first because waitForDisconnected returns false on a socket
            // that is already closed, and the instance may have dropped it during the flush.
            if (socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(30000)) {
                QTextStream(stdout) << "connected\n";
                code = 0;
            }
        }
    }
    // Past the change of account the leak check at exit cannot inspect this process.
    std::fflush(stdout);
    ::_exit(code);
}

} // namespace

// The count includes the program name: flag, socket and URL make 4, and the number of others makes
// 5. Any other command line goes to QTest, so its usual options keep working.
int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--foreign-peer") == 0)
        return runForeignPeer(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--instance") == 0)
        return runInstance(argc, argv);
    // Created only for the test role: a process may have one application object, and each child
    // makes its own. It has to be a QApplication because one test creates a QWidget.
    QApplication application(argc, argv);
    TestHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_host.moc"
