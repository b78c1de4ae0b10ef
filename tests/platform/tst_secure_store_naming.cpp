// Which keyring service an instance keeps its secrets under, by its configuration folder.
#include "platform/keychain_secure_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString usualService = QStringLiteral("Penvira_Ravevidi");

bool isHashedService(const QString &name)
{
    const QString prefix = usualService + QLatin1Char('_');
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 12)
        return false;
    for (const QChar c : name.mid(prefix.size()))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace

class TstSecureStoreNaming : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_base.isValid());
        m_home = m_base.filePath(QStringLiteral("home"));
        m_usual = m_home + QStringLiteral("/.config");
        QVERIFY(QDir().mkpath(m_usual));
    }

    // The user's usual folder keeps the one name stored tokens were written under, however
    // the folder is spelled.
    void usualFolderKeepsTheExistingName_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::newRow("as is") << "as is";
        QTest::newRow("trailing slash") << "slash";
        QTest::newRow("dot segments") << "dots";
        QTest::newRow("through a link") << "link";
        QTest::newRow("no folder given") << "empty";
    }
    void usualFolderKeepsTheExistingName()
    {
        QFETCH(QString, spelling);
        QString folder = m_usual;
        if (spelling == QLatin1String("slash")) {
            folder += QLatin1Char('/');
        } else if (spelling == QLatin1String("dots")) {
            folder = m_home + QStringLiteral("/./x/../.config");
        } else if (spelling == QLatin1String("link")) {
            folder = m_base.filePath(QStringLiteral("config-link"));
            QVERIFY(QFile::link(m_usual, folder));
        } else if (spelling == QLatin1String("empty")) {
            folder.clear();
        }
        QCOMPARE(KeychainSecureStore::serviceNameFor(folder, m_usual), usualService);
    }

    void ownFolderGetsANameOfItsOwn()
    {
        const QString first = m_base.filePath(QStringLiteral("merchant/config"));
        const QString second = m_base.filePath(QStringLiteral("driver/config"));
        const QString firstName = KeychainSecureStore::serviceNameFor(first, m_usual);
        const QString secondName = KeychainSecureStore::serviceNameFor(second, m_usual);
        QVERIFY2(isHashedService(firstName), qPrintable(firstName));
        QVERIFY2(isHashedService(secondName), qPrintable(secondName));
        QVERIFY(firstName != secondName);

        // Stable: the same once the folder exists (an instance makes it on its first write),
        // and the same through a link to it.
        QVERIFY(QDir().mkpath(first));
        QCOMPARE(KeychainSecureStore::serviceNameFor(first, m_usual), firstName);
        const QString link = m_base.filePath(QStringLiteral("merchant-link"));
        QVERIFY(QFile::link(m_base.filePath(QStringLiteral("merchant")), link));
        QCOMPARE(KeychainSecureStore::serviceNameFor(link + QStringLiteral("/config/"), m_usual), firstName);

        // The usual folder of another home is not this user's usual folder.
        QVERIFY(isHashedService(KeychainSecureStore::serviceNameFor(m_usual, first)));
    }

    // The name is kept in the user's keyring: it must not change between versions.
    void nameIsFixedAcrossVersions()
    {
        QCOMPARE(KeychainSecureStore::serviceNameFor(QStringLiteral("/penvira-no-such-folder/second/config"), m_usual),
                 QStringLiteral("Penvira_Ravevidi_c75e45eef687"));
    }

private:
    QTemporaryDir m_base;
    QString m_home;
    QString m_usual;
};

QTEST_GUILESS_MAIN(TstSecureStoreNaming)
#include "tst_secure_store_naming.moc"
