#include "oauth_callback.h"
#include "single_instance.h"

#include "platform/method_channel.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)

class TestHost : public QObject {
    Q_OBJECT

private slots:
    void codeFromUrl_data()
    {
        using Code = std::optional<QString>;
        QTest::addColumn<QString>("url");
        QTest::addColumn<Code>("code");
        const Code none;
        QTest::newRow("code and state") << "penvira-business://oauth?code=abc&state=x" << Code(u"abc"_qs);
        QTest::newRow("first code has no value") << "penvira-business://oauth?code&code=abc" << none;
        QTest::newRow("empty value is forwarded") << "penvira-business://oauth?code=" << Code(u""_qs);
        QTest::newRow("scheme in other case") << "Penvira-Business://oauth?code=abc" << none;
        QTest::newRow("other scheme") << "https://example.com/cb?code=abc" << none;
        QTest::newRow("no host, no path") << "penvira-business:?code=abc" << Code(u"abc"_qs);
        QTest::newRow("no query") << "penvira-business://oauth" << none;
        QTest::newRow("empty query") << "penvira-business://oauth?" << none;
        QTest::newRow("no code item") << "penvira-business://oauth?state=x" << none;
        QTest::newRow("name in other case") << "penvira-business://oauth?Code=abc" << none;
        QTest::newRow("later items ignored") << "penvira-business://oauth?state=1&code=one&code=two" << Code(u"one"_qs);
        QTest::newRow("percent-decoded, plus kept") << "penvira-business://oauth?code=a%20b%2Bc+d" << Code(u"a b+c+d"_qs);
        QTest::newRow("split at the first =") << "penvira-business://oauth?code=a=b" << Code(u"a=b"_qs);
        QTest::newRow("fragment is not query") << "penvira-business://oauth?code=abc#code=def" << Code(u"abc"_qs);
        QTest::newRow("encoded name") << "penvira-business://oauth?c%6Fde=abc" << Code(u"abc"_qs);
        QTest::newRow("no scheme") << "oauth?code=abc" << none;
        QTest::newRow("unparsable") << "penvira-business://bad host?code=abc" << none;
        QTest::newRow("empty") << "" << none;
    }
    void codeFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(std::optional<QString>, code);
        QCOMPARE(oauthCodeFromUrl(url), code);
    }

    void callbacksGoOutInOrderOnTheChannel()
    {
        QList<QPair<QString, QVariant>> calls;
        QObject context;
        MethodChannel channel(QStringLiteral("penvira_ravevidi/oauth_callback"));
        channel.setMethodCallHandler(&context, [&calls](const QString &method, const QVariant &arguments) {
            calls.append({method, arguments});
        });
        QWidget window;
        forwardOAuthCallbacks({QStringLiteral("penvira-business://oauth?code=first"),
                               QStringLiteral("penvira-business://oauth?state=only"),
                               QStringLiteral("penvira-business://oauth?code=second")},
                              &window);
        QVERIFY(calls.isEmpty());   // delivered later, never inside the sender's call
        QTRY_COMPARE(calls.size(), 2);
        QCOMPARE(calls[0].first, QStringLiteral("onCode"));
        QCOMPARE(calls[0].second, QVariant(QVariantMap{{QStringLiteral("code"), QStringLiteral("first")}}));
        QCOMPARE(calls[1].second.toMap().value(QStringLiteral("code")), QVariant(QStringLiteral("second")));

        // Without a main window nothing is sent.
        forwardOAuthCallbacks({QStringLiteral("penvira-business://oauth?code=third")}, nullptr);
        QTest::qWait(5);
        QCOMPARE(calls.size(), 2);
        channel.setMethodCallHandler(&context, {});
    }

    void callWithoutHandlerIsDropped()
    {
        bool called = false;
        {
            QObject gone;
            MethodChannel(QStringLiteral("probe")).setMethodCallHandler(&gone, [&called](auto &&...) { called = true; });
        }
        MethodChannel(QStringLiteral("probe")).invokeMethod(QStringLiteral("x"));
        MethodChannel(QStringLiteral("nobody")).invokeMethod(QStringLiteral("x"));
        QTest::qWait(5);
        QVERIFY(!called);
    }

    void secondStartHandsItsUrlsToTheFirst()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance second(name);
        QVERIFY(!second.handOver({QStringLiteral("penvira-business://oauth?code=abc")}));   // nobody runs yet

        SingleInstance first(name);
        QVERIFY(first.listen());
        // Open to this user alone.
        const QFile::Permissions permissions = QFileInfo(name).permissions();
        QVERIFY(permissions & QFile::WriteOwner);
        QVERIFY(!(permissions & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther)));

        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        const QStringList urls{QStringLiteral("penvira-business://oauth?code=abc&state=x"),
                               QStringLiteral("penvira-business://oauth?code=%C3%A9")};
        QVERIFY(second.handOver(urls));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), urls);

        // A start without a URL only wakes the running instance.
        QVERIFY(second.handOver({}));
        QTRY_COMPARE(received.count(), 2);
        QVERIFY(received.at(1).at(0).toStringList().isEmpty());
    }

    void oversizedHandOverIsRefused()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        SingleInstance first(name);
        QVERIFY(first.listen());
        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        QLocalSocket flood;
        flood.connectToServer(name);
        QVERIFY(flood.waitForConnected(1000));
        flood.write(QByteArray(SingleInstance::maxMessageBytes + 1024, 'a'));
        flood.flush();
        QTRY_COMPARE(flood.state(), QLocalSocket::UnconnectedState);
        QTest::qWait(10);
        QCOMPARE(received.count(), 0);
    }

    void staleSocketIsTakenOver()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        {
            QFile stale(name);
            QVERIFY(stale.open(QIODevice::WriteOnly));   // what a crashed instance leaves behind
        }
        SingleInstance first(name);
        QVERIFY(first.listen());
        QVERIFY(SingleInstance(name).handOver({}));
    }
};

QTEST_MAIN(TestHost)
#include "tst_host.moc"
