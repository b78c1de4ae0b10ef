// The INI-backed preference store: every value kind must read back as written, from the same
// instance and after a restart (a new instance on the same file).
#include "platform/settings_preference_store.h"

#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <memory>

// The first store is often still alive when `reopened()` reads, so a write must be visible to
// another store without waiting for the writer to be destroyed.
class TstSettingsPreferenceStore : public QObject {
    Q_OBJECT

private:
    QString iniPath() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }
    std::unique_ptr<SettingsPreferenceStore> reopened() const
    {
        return std::make_unique<SettingsPreferenceStore>(iniPath());
    }

private slots:
    // Runs before each test and each data row, so a value left by an earlier row cannot pass for
    // the one just written.
    void init() { QFile::remove(iniPath()); }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("Dark");
        // Must come back as a present, empty text and not as an absent key. A null and an empty
        // QString compare equal, so either will do.
        QTest::newRow("empty") << QString();
        // In Qt's INI format a bare comma separates list entries, so an unprotected "1.234,56"
        // would come back as two.
        QTest::newRow("number format with comma") << QStringLiteral("1.234,56");
        QTest::newRow("comma and space") << QStringLiteral("a, b");
        // Spaces at the ends are part of the value and must not be trimmed.
        QTest::newRow("padded") << QStringLiteral("  Extra Large ");
        QTest::newRow("looks like a bool") << QStringLiteral("true");
        // Read as a number and written back, this would lose its zeros and become "7".
        QTest::newRow("looks like a number") << QStringLiteral("007");
        // Qt's INI format uses a leading @ to mark special values, and this very text for an
        // invalid one, so it has to be escaped to stay text.
        QTest::newRow("at sign first") << QStringLiteral("@Invalid()");
        QTest::newRow("query string") << QStringLiteral("userId=1&userName=A%26B%3D%25");
        QTest::newRow("non-ASCII") << QStringLiteral("Ünïcødé Ελληνικά 😀");
        // Both kinds of line break must survive as they are, without ending the entry or turning
        // into each other.
        QTest::newRow("line break") << QStringLiteral("one\ntwo\r\nthree");
        QTest::newRow("INI comment characters") << QStringLiteral("#not a comment; nor this");
        QTest::newRow("quotes and backslash") << QStringLiteral("say \"hi\" \\ bye");
        QTest::newRow("brackets") << QStringLiteral("[General]");
    }
    void textRoundTrip()
    {
        QFETCH(QString, value);
        SettingsPreferenceStore store(iniPath());
        store.setString(QStringLiteral("key"), value);
        QCOMPARE(store.string(QStringLiteral("key")), std::optional(value));
        QCOMPARE(reopened()->string(QStringLiteral("key")), std::optional(value));
    }

    // Names and e-mail addresses live in the file: its owner alone may read it, from the first
    // write on, and a file that an older version left readable is narrowed.
    void fileIsReadableByItsOwnerOnly()
    {
        // Qt reports the rights of the owner and of the current user separately. The test owns the
        // file, so both pairs are set and both are needed for an exact match.
        constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        // Neither folder exists yet; the store has to create them on its way to the file.
        const QString nested = m_dir.filePath(QStringLiteral("new/folder/prefs.ini"));
        {
            SettingsPreferenceStore store(nested);
            store.setString(QStringLiteral("user_email"), QStringLiteral("a@b.test"));
            // A second write, because saving may replace the file, and the replacement must be
            // just as narrow.
            store.setString(QStringLiteral("user_name"), QStringLiteral("A"));
        }
        QCOMPARE(QFile(nested).permissions(), ownerOnly);
        QCOMPARE(*SettingsPreferenceStore(nested).string(QStringLiteral("user_email")), QStringLiteral("a@b.test"));

        {
            // The block closes the file, so its text is on disk before the rights change and the
            // store opens it.
            QFile old(iniPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[General]\nuser_email=a@b.test\n");
        }
        // Set explicitly, since the rights of a new file depend on the umask and might be narrow
        // already.
        QVERIFY(QFile::setPermissions(iniPath(), ownerOnly | QFile::ReadGroup | QFile::ReadOther));
        SettingsPreferenceStore store(iniPath());
        // Opening the store is enough to narrow the file, before anything is read or written
        // through it.
        QCOMPARE(QFile(iniPath()).permissions(), ownerOnly);
        QCOMPARE(*store.string(QStringLiteral("user_email")), QStringLiteral("a@b.test"));
        store.setString(QStringLiteral("user_name"), QStringLiteral("B"));
        QCOMPARE(QFile(iniPath()).permissions(), ownerOnly);
    }

    void booleanRoundTrip()
    {
        SettingsPreferenceStore store(iniPath());
        store.setBoolean(QStringLiteral("on"), true);
        store.setBoolean(QStringLiteral("off"), false);
        const auto again = reopened();
        QCOMPARE(again->boolean(QStringLiteral("on")), std::optional(true));
        QCOMPARE(again->boolean(QStringLiteral("off")), std::optional(false));
        // An absent key differs from a stored false, so a caller can apply its own default.
        QCOMPARE(again->boolean(QStringLiteral("absent")), std::nullopt);
    }

    void integerRoundTrip_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-5);
        // This is 2^53 + 1. Passed through a double it would become 9007199254740992.
        QTest::newRow("beyond double precision") << qint64(9007199254740993);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        // Its digits without the sign, 9223372036854775808, are one more than the largest qint64,
        // so parsing them first and negating afterwards would overflow.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }
    void integerRoundTrip()
    {
        QFETCH(qint64, value);
        // The temporary store is gone at the end of this statement, so the next line reads as
        // after a restart.
        SettingsPreferenceStore(iniPath()).setInteger(QStringLiteral("n"), value);
        QCOMPARE(reopened()->integer(QStringLiteral("n")), std::optional(value));
    }

    void realRoundTrip_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("radius") << 10.0;
        QTest::newRow("miles converted") << 5 * 1.60934;
        QTest::newRow("a tenth") << 0.1;
        QTest::newRow("negative") << -273.15;
        // Needs an exponent: written with a fixed number of decimals it would become 0.
        QTest::newRow("tiny") << 1e-300;
        // The largest finite double. Rounded to 16 digits it would be written as
        // 1.797693134862316e308, which is out of range when read back.
        QTest::newRow("huge") << 1.7976931348623157e308;
    }
    void realRoundTrip()
    {
        QFETCH(double, value);
        SettingsPreferenceStore(iniPath()).setReal(QStringLiteral("d"), value);
        const auto read = reopened()->real(QStringLiteral("d"));
        QVERIFY(read.has_value());
        QCOMPARE(*read, value);   // bit for bit: the radius must not drift over restarts
    }

    void listRoundTrip_data()
    {
        QTest::addColumn<QStringList>("value");
        // A stored empty list is present with no entries, unlike a key that was never written.
        QTest::newRow("empty") << QStringList();
        // A list of one must not come back as a plain text.
        QTest::newRow("one") << QStringList{QStringLiteral("userId=1")};
        QTest::newRow("one with comma") << QStringList{QStringLiteral("a,b")};
        // One empty entry must stay distinct from no entries at all.
        QTest::newRow("one empty text") << QStringList{QString()};
        QTest::newRow("several") << QStringList{QStringLiteral("a=1&b=2"), QStringLiteral("c"),
                                                QStringLiteral("d e")};
        // The empty text at the end counts: three entries go in and three must come out.
        QTest::newRow("commas and quotes") << QStringList{QStringLiteral("x, y"), QStringLiteral("\"q\""),
                                                          QString()};
        QTest::newRow("non-ASCII") << QStringList{QStringLiteral("Ünïcødé"), QStringLiteral("😀")};
    }
    void listRoundTrip()
    {
        QFETCH(QStringList, value);
        SettingsPreferenceStore store(iniPath());
        store.setStringList(QStringLiteral("list"), value);
        QCOMPARE(store.stringList(QStringLiteral("list")), std::optional(value));
        QCOMPARE(reopened()->stringList(QStringLiteral("list")), std::optional(value));
    }

    // Asking for the wrong kind gives nothing instead of a converted value: "System" is not false
    // or 0, and a list read as text is neither joined nor cut to its first entry.
    void absentAndMismatchedKindsReadAsNothing()
    {
        SettingsPreferenceStore store(iniPath());
        store.setString(QStringLiteral("text"), QStringLiteral("System"));
        store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("b")});
        const auto again = reopened();
        QCOMPARE(again->string(QStringLiteral("absent")), std::nullopt);
        QCOMPARE(again->stringList(QStringLiteral("absent")), std::nullopt);
        QCOMPARE(again->boolean(QStringLiteral("text")), std::nullopt);
        QCOMPARE(again->integer(QStringLiteral("text")), std::nullopt);
        QCOMPARE(again->real(QStringLiteral("text")), std::nullopt);
        QCOMPARE(again->string(QStringLiteral("list")), std::nullopt);
        QCOMPARE(again->real(QStringLiteral("list")), std::nullopt);
    }

    void removeAndClear()
    {
        SettingsPreferenceStore store(iniPath());
        store.setString(QStringLiteral("a"), QStringLiteral("1"));
        store.setBoolean(QStringLiteral("b"), true);
        store.remove(QStringLiteral("a"));
        QVERIFY(!reopened()->contains(QStringLiteral("a")));
        // Removing one key leaves the others alone.
        QCOMPARE(reopened()->keys(), QStringList{QStringLiteral("b")});
        store.clear();
        QVERIFY(reopened()->keys().isEmpty());
    }

private:
    // One folder for the whole run, deleted with the test object; `init` removes just prefs.ini
    // from it.
    QTemporaryDir m_dir;
};

// The store needs no window system, so this runs without a display.
QTEST_GUILESS_MAIN(TstSettingsPreferenceStore)
#include "tst_settings_preference_store.moc"
