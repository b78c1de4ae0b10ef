// The real keyring layer against a real Secret Service. NEEDS_KEYRING: this suite runs inside a
// private D-Bus session with an unlocked gnome-keyring (tests/support/with-keyring.sh).
#include "platform/keychain_secure_store.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the event loop until the coroutine is done, so that the tests read as plain calls. The task
// is moved in because it has one owner.
SecretResult wait(QCoro::Task<SecretResult> task) { return QCoro::waitFor(std::move(task)); }

// Set in the child run that talks to a bus nobody listens on.
constexpr const char *deadBusVariable = "PENVIRA_TEST_DEAD_BUS";

} // namespace

// Nearly all tests go through m_store and reuse the same few keys, so they depend on init()
// emptying it first. The last test runs partly in a child process.
class TstKeychainStore : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The child has no service to clear. A failed check in init() would make QtTest skip the
        // very test the child was started for.
        if (qEnvironmentVariableIsSet(deadBusVariable))
            return;
        // The keyring outlives both a test and the process, so leftovers of an aborted run have to
        // go before each test.
        QVERIFY(wait(m_store.clear()).ok);
    }

    void writeReadOverwriteRemove()
    {
        // The accents and the check mark lie outside ASCII, so a wrong text encoding on the way in
        // or out shows up.
        const QString secret = QStringLiteral("eyJhbGciOi.payload.sig Ünïcødé ✓");
        const SecretResult written = wait(m_store.write(QStringLiteral("auth_token"), secret));
        QVERIFY2(written.ok, qPrintable(written.error));

        SecretResult read = wait(m_store.read(QStringLiteral("auth_token")));
        QVERIFY(read.ok);
        QCOMPARE(read.value, std::optional(secret));

        // A second write under the same key replaces the value; the read below must give the new
        // one.
        QVERIFY(wait(m_store.write(QStringLiteral("auth_token"), QStringLiteral("second"))).ok);
        read = wait(m_store.read(QStringLiteral("auth_token")));
        QCOMPARE(read.value, std::optional(QStringLiteral("second")));

        QVERIFY(wait(m_store.remove(QStringLiteral("auth_token"))).ok);
        read = wait(m_store.read(QStringLiteral("auth_token")));
        QVERIFY(read.ok);
        // After the removal the read still succeeds: ok says that the service answered, and the
        // missing value says that nothing is stored.
        QCOMPARE(read.value, std::nullopt);
    }

    void absentKeysAreNoFailure()
    {
        const SecretResult read = wait(m_store.read(QStringLiteral("refresh_token")));
        QVERIFY(read.ok);
        QCOMPARE(read.value, std::nullopt);
        // Removing a key that is not there counts as success, so callers need not look first.
        QVERIFY(wait(m_store.remove(QStringLiteral("refresh_token"))).ok);
    }

    void emptySecretIsKeptApartFromAbsent()
    {
        QVERIFY(wait(m_store.write(QStringLiteral("auth_token"), QString())).ok);
        const SecretResult read = wait(m_store.read(QStringLiteral("auth_token")));
        QVERIFY(read.ok);
        // This is the check that counts: a null and an empty QString compare equal, so the next
        // line alone could not tell how the empty secret came back.
        QVERIFY(read.value.has_value());
        QCOMPARE(*read.value, QString());
    }

    void clearRemovesEverySecretOfTheApplicationOnly()
    {
        // Another name in the same keyring, with the key auth_token in both. If clear() went by
        // key alone, it would delete this entry too.
        KeychainSecureStore other(QStringLiteral("Penvira_Test_Other"));
        QVERIFY(wait(other.write(QStringLiteral("auth_token"), QStringLiteral("other"))).ok);
        for (const QString &key : KeychainSecureStore::knownKeys())
            QVERIFY(wait(m_store.write(key, key + QStringLiteral("-secret"))).ok);

        QVERIFY(wait(m_store.clear()).ok);

        for (const QString &key : KeychainSecureStore::knownKeys()) {
            const SecretResult read = wait(m_store.read(key));
            QVERIFY(read.ok);
            QCOMPARE(read.value, std::nullopt);
        }
        QCOMPARE(wait(other.read(QStringLiteral("auth_token"))).value, std::optional(QStringLiteral("other")));
        // init() clears only m_store, so the second store has to be emptied here or its entry
        // would stay in the keyring.
        QVERIFY(wait(other.clear()).ok);
    }

    // Without a reachable Secret Service every operation reports a failure (it neither hangs nor
    // succeeds), the error holds no secret, and nothing is written to a plain file instead.
    // The D-Bus connection is made once per process, so the dead bus gets a run of its own.
    void unreachableServiceFailsVisibly()
    {
        // This function runs twice. Without the variable it is the parent, which starts its own
        // program again and judges the exit code; with it, it is the child that makes the real
        // checks below.
        if (!qEnvironmentVariableIsSet(deadBusVariable)) {
            QTemporaryDir home;
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The variable does two jobs: its presence marks the child, and its value tells the
            // child which directory to search at the end.
            environment.insert(QString::fromLatin1(deadBusVariable), home.path());
            // The socket path lies in the fresh directory and is not created, so a connection to
            // it must fail.
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
            // The config, data and home paths all point below the temporary directory, so a file
            // written as a fallback would land where the child looks for it.
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            environment.insert(QStringLiteral("HOME"), home.path());
            child.setProcessEnvironment(environment);
            // The child's output goes straight to the parent's, or its failed check would be seen
            // here only as an exit code.
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("unreachableServiceFailsVisibly")});
            // The limit of two minutes turns a hang into a failure. The wait must also end before
            // home goes out of scope, since its destructor deletes the directory the child is
            // using.
            QVERIFY(child.waitForFinished(120000));
            // A crash has to be ruled out first, as the exit code means something only after a
            // normal exit. QtTest returns 0 when no check failed.
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }

        const QString secret = QStringLiteral("never-in-the-clear");
        const SecretResult written = wait(m_store.write(QStringLiteral("auth_token"), secret));
        QVERIFY(!written.ok);
        qInfo("keyring error without a bus: %s", qPrintable(written.error));
        QVERIFY(!written.error.isEmpty());
        QVERIFY(!written.error.contains(secret));

        const SecretResult read = wait(m_store.read(QStringLiteral("auth_token")));
        QVERIFY(!read.ok);
        // A failed read has no value either, just like an absent key, so callers must look at ok
        // before they take a secret as missing.
        QCOMPARE(read.value, std::nullopt);
        QVERIFY(!wait(m_store.remove(QStringLiteral("auth_token"))).ok);
        QVERIFY(!wait(m_store.clear()).ok);

        // No plain-file fallback: nothing anywhere below the child's home.
        QDir home(qEnvironmentVariable(deadBusVariable));
        // Hidden entries are included because a dot file would otherwise go unnoticed. The top
        // level is enough: a deeper file needs a directory here.
        const QStringList leftBehind =
            home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(leftBehind.isEmpty(), qPrintable(leftBehind.join(u", ")));
    }

private:
    // The name keeps these entries apart from those of other stores in the keyring; init() deletes
    // what is kept under it.
    KeychainSecureStore m_store{QStringLiteral("Penvira_Ravevidi_Test")};
};

// The tests need the event loop for waiting and the application object for the path of their own
// program, but no windows.
QTEST_GUILESS_MAIN(TstKeychainStore)
#include "tst_keychain_store.moc"
