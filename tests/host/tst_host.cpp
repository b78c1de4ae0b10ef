#include "oauth_callback.h"
#include "single_instance.h"

#include "platform/method_channel.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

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

    void stateTravelsBesideTheCode_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariantMap>("arguments");
        QTest::newRow("code and state") << "penvira-business://oauth?state=s%2F1&code=abc"
                                        << QVariantMap{{"code", "abc"}, {"state", "s/1"}};
        QTest::newRow("no state") << "penvira-business://oauth?code=abc" << QVariantMap{{"code", "abc"}};
        QTest::newRow("first state decides") << "penvira-business://oauth?code=abc&state=one&state=two"
                                             << QVariantMap{{"code", "abc"}, {"state", "one"}};
        QTest::newRow("state without value") << "penvira-business://oauth?code=abc&state"
                                             << QVariantMap{{"code", "abc"}};
        QTest::newRow("empty state") << "penvira-business://oauth?code=abc&state=" << QVariantMap{{"code", "abc"}, {"state", ""}};
        QTest::newRow("state but no code") << "penvira-business://oauth?state=x" << QVariantMap{};
    }
    void stateTravelsBesideTheCode()
    {
        QFETCH(QString, url);
        QFETCH(QVariantMap, arguments);
        QCOMPARE(oauthCallbackArguments(url).value_or(QVariantMap{}), arguments);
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
        forwardOAuthCallbacks({QStringLiteral("penvira-business://oauth?code=first&state=st"),
                               QStringLiteral("penvira-business://oauth?state=only"),
                               QStringLiteral("penvira-business://oauth?code=second")},
                              &window);
        QVERIFY(calls.isEmpty());   // delivered later, never inside the sender's call
        QTRY_COMPARE(calls.size(), 2);
        QCOMPARE(calls[0].first, QStringLiteral("onCode"));
        QCOMPARE(calls[0].second, QVariant(QVariantMap{{QStringLiteral("code"), QStringLiteral("first")},
                                                       {QStringLiteral("state"), QStringLiteral("st")}}));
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
        QVERIFY(!second.handOver({QStringLiteral("penvira-business://oauth?code=abc")}, std::chrono::milliseconds(50)));

        SingleInstance first(name);
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QVERIFY(first.isListening());
        // Open to this user alone.
        const QFile::Permissions permissions = QFileInfo(name).permissions();
        QVERIFY(permissions & QFile::WriteOwner);
        QVERIFY(!(permissions & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadGroup | QFile::ReadOther)));

        QSignalSpy received(&first, &SingleInstance::urlsReceived);
        const QStringList urls{QStringLiteral("penvira-business://oauth?code=abc&state=x"),
                               QStringLiteral("penvira-business://oauth?code=%C3%A9")};
        QCOMPARE(second.start(urls), SingleInstance::Start::HandedOver);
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
        QVERIFY(SingleInstance(name).handOver({QStringLiteral("penvira-business://oauth?code=2")}));
        QTRY_COMPARE(received.count(), 2);
    }

    // Several starts at the same moment, as separate processes: exactly one serves and every
    // other one hands its URL to it.
    void startsAtTheSameMomentGiveOneInstance()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("instance.socket"));
        constexpr int starts = 4;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < starts; ++i) {
            auto process = std::make_unique<QProcess>();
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
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
            const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            QVERIFY(!lines.isEmpty());
            const QString url = QStringLiteral("penvira-business://oauth?code=%1").arg(i);
            if (lines.first() == QLatin1String("serving")) {
                serving << url;
                received = lines.mid(1);
            } else {
                QCOMPARE(lines.first(), QStringLiteral("handed over"));
                handedOver << url;
            }
        }
        QCOMPARE(serving.size(), 1);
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
        QCOMPARE(first.start({}), SingleInstance::Start::Serving);
        QVERIFY(first.isListening());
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
    switch (instance.start({url}, std::chrono::seconds(30))) {
    case SingleInstance::Start::HandedOver:
        out << "handed over\n";
        return 0;
    case SingleInstance::Start::Unreachable:
        out << "unreachable\n";
        return 1;
    case SingleInstance::Start::Serving:
        break;
    }
    out << "serving\n";
    QStringList received;
    QObject::connect(&instance, &SingleInstance::urlsReceived, &instance,
                     [&received](const QStringList &urls) { received += urls; });
    if (!QTest::qWaitFor([&] { return received.size() >= others; }, 30000))
        return 1;
    for (const QString &handed : received)
        out << handed << '\n';
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--instance") == 0)
        return runInstance(argc, argv);
    QApplication application(argc, argv);
    TestHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_host.moc"
