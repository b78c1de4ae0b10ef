// The table generator refuses faulty translation files with the file and line, so a broken
// file fails the build instead of shipping.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray englishSource = "cancel\tT\t\n"
                                 "errorDeletingChat\tS\t\n"
                                 "selectLabel\t-\tSelect {0}\n"
                                 "delete\tT\t\n";

// What one call of the generator gave: its exit code and its standard error output. An exit code
// of -1 marks a call without a result, which neither the accepting test (0) nor the rejecting one
// (1) takes for its own.
struct Run {
    int exitCode;
    QString errors;
};

} // namespace

class TestL10nGen : public QObject {
    Q_OBJECT

    QString m_generator;
    QTemporaryDir m_dir;

    // Replaces a file that an earlier test or data row left under the same name. The function has
    // to stay void, because QVERIFY leaves it with a plain return.
    void write(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.start(m_generator, arguments);
        // False when the program could not be started as well as when the default time limit
        // passes. This function returns a value and so cannot use QVERIFY; the caller's check of
        // the exit code reports the trouble.
        if (!process.waitForFinished())
            return {-1, u"did not finish"_s};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    QByteArray read(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        // A file that cannot be opened reads as empty, so the contains() checks on it fail.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Tests and tools share one build tree: tests/ next to tools/.
        m_generator = QCoreApplication::applicationDirPath() + u"/../tools/l10n_gen/l10n_gen"_s;
        // A skip in initTestCase() skips every test of the class, so a build without the tools
        // does not count as a failure.
        if (!QFile::exists(m_generator))
            QSKIP("l10n_gen is not built next to the tests");
        QVERIFY(m_dir.isValid());
    }

    void acceptsValidFiles()
    {
        write(u"en.tsv"_s, englishSource);
        // Translations have two columns, key and text, and may leave keys out: errorDeletingChat
        // and delete are absent here without an error.
        write(u"de.tsv"_s, "cancel\tAbbrechen\nselectLabel\t{0} w\xC3\xA4hlen\n");
        const Run table = run({u"table"_s, m_dir.filePath(u"table.inc"_s), m_dir.filePath(u"en.tsv"_s),
                               m_dir.filePath(u"de.tsv"_s)});
        // Compared before the exit code, so that a failure prints the generator's own message.
        QCOMPARE(table.errors, QString());
        QCOMPARE(table.exitCode, 0);
        const QByteArray data = read(u"table.inc"_s);
        QVERIFY(data.contains("u\"Cancel\""));
        QVERIFY(data.contains("u\"Error deleting chat\""));
        QVERIFY(data.contains("u\"{0} w\\u00E4hlen\""));

        const Run accessors = run({u"accessors"_s, m_dir.filePath(u"accessors.inc"_s),
                                   m_dir.filePath(u"list.inc"_s), m_dir.filePath(u"en.tsv"_s)});
        QCOMPARE(accessors.exitCode, 0);
        const QByteArray header = read(u"accessors.inc"_s);
        QVERIFY(header.contains("QString cancel() const { return textAt(0); }"));
        // delete is a C++ keyword, so its accessor takes an underscore, while the list below still
        // pairs it with the plain key.
        QVERIFY(header.contains("QString delete_() const { return textAt(3); }"));
        QVERIFY(read(u"list.inc"_s).contains("{&AppLocalizations::delete_, u\"delete\"}"));
    }

    void rejectsFaultyFiles_data()
    {
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QByteArray>("german");
        QTest::addColumn<QString>("error");

        QTest::newRow("unknown key") << englishSource << QByteArray("cancel\tAbbrechen\ncancle\tX\n")
                                     << u"de.tsv:2: error: unknown key 'cancle'"_s;
        QTest::newRow("duplicate") << englishSource << QByteArray("cancel\tA\n\ncancel\tB\n")
                                   << u"de.tsv:3: error: duplicate key 'cancel' (first on line 1)"_s;
        QTest::newRow("empty text") << englishSource << QByteArray("cancel\t\n") << u"de.tsv:1: error: empty text"_s;
        QTest::newRow("blank text") << englishSource << QByteArray("cancel\t  \n")
                                    << u"de.tsv:1: error: empty text"_s;
        QTest::newRow("tab in text") << englishSource << QByteArray("cancel\tAb\tbrechen\n")
                                     << u"de.tsv:1: error: expected key<TAB>text"_s;
        QTest::newRow("placeholder lost") << englishSource << QByteArray("cancel\tA\nselectLabel\tW\xC3\xA4hlen\n")
                                          << u"de.tsv:2: error: placeholders of 'selectLabel' differ"_s;
        QTest::newRow("placeholder renamed") << englishSource << QByteArray("selectLabel\t{1} w\xC3\xA4hlen\n")
                                             << u"de.tsv:1: error: placeholders of 'selectLabel' differ"_s;
        // A lone E4 is ä in Latin-1. In UTF-8 it opens a sequence of three bytes, which the letter
        // h cannot continue.
        QTest::newRow("invalid UTF-8") << englishSource << QByteArray("cancel\tW\xE4hlen\n")
                                       << u"de.tsv:1: error: invalid UTF-8"_s;
        // From here on the German file is empty, so the error has to come from the English one.
        QTest::newRow("English duplicate") << englishSource + "cancel\tT\t\n" << QByteArray()
                                           << u"en.tsv:5: error: duplicate key 'cancel'"_s;
        QTest::newRow("English empty text") << QByteArray("cancel\t-\t\n") << QByteArray()
                                            << u"en.tsv:1: error: empty text"_s;
        QTest::newRow("English rule") << QByteArray("cancel\tX\t\n") << QByteArray()
                                      << u"en.tsv:1: error: rule must be T, S or -"_s;
        QTest::newRow("English key") << QByteArray("Cancel\tT\t\n") << QByteArray()
                                     << u"en.tsv:1: error: key 'Cancel' is not an identifier"_s;
        // Every key names an accessor: one that a macro or a member of the class would take
        // must fail here, at its line, not in the generated header.
        QTest::newRow("Qt's debug macro") << englishSource + "qDebug\tT\t\n" << QByteArray()
                                          << u"en.tsv:5: error: key 'qDebug' is taken by Qt"_s;
        QTest::newRow("Qt's printable macro") << "qPrintable\tT\t\n" + englishSource << QByteArray()
                                              << u"en.tsv:1: error: key 'qPrintable' is taken by Qt"_s;
        QTest::newRow("Qt keyword macro") << englishSource + "emit\tT\t\n" << QByteArray()
                                          << u"en.tsv:5: error: key 'emit' is a macro of Qt or of the C library"_s;
        QTest::newRow("C library macro") << QByteArray("errno\tT\t\n") << QByteArray()
                                         << u"en.tsv:1: error: key 'errno' is a macro"_s;
        QTest::newRow("member of the class") << englishSource + "\ntr\tT\t\n" << QByteArray()
                                             << u"en.tsv:6: error: key 'tr' is a member of AppLocalizations"_s;
        // The key delete already has the accessor delete_(), so a key of that name would declare
        // the same function twice.
        QTest::newRow("accessor name taken") << englishSource + "delete_\tT\t\n" << QByteArray()
                                             << u"en.tsv:5: error: the accessor of 'delete' would be delete_()"_s;
    }

    void rejectsFaultyFiles()
    {
        QFETCH(QByteArray, english);
        QFETCH(QByteArray, german);
        QFETCH(QString, error);
        write(u"en.tsv"_s, english);
        write(u"de.tsv"_s, german);
        // The rows share one output name, so a bad.inc left behind by one row would also fail the
        // rows after it.
        const Run result = run({u"table"_s, m_dir.filePath(u"bad.inc"_s), m_dir.filePath(u"en.tsv"_s),
                                m_dir.filePath(u"de.tsv"_s)});
        QCOMPARE(result.exitCode, 1);
        // Only a part of the output has to match, so a row may leave out the folder before the
        // file name and the end of the message.
        QVERIFY2(result.errors.contains(error), qPrintable(result.errors));
        QVERIFY(!QFile::exists(m_dir.filePath(u"bad.inc"_s)));
    }
};

// Creates the QCoreApplication that applicationDirPath() in initTestCase() depends on.
QTEST_GUILESS_MAIN(TestL10nGen)
#include "tst_l10n_gen.moc"
