// The development server as any local program meets it: a running penvira-devserver process
// on a loopback port, sent bytes over a plain socket. Whatever arrives, it answers 400, 413 or
// 431 and closes, and keeps serving the next connection; every file of its seed comes back whole.
#include "dev_seed.h"
#include "support/fake_server.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The unit for the size rows below: the smallest body length they expect to be refused is 16 of
// these plus one byte, 16777217.
constexpr qsizetype mebibyte = 1024 * 1024;

// What came back on one connection. A failed connect gives a default one, with an empty answer and
// `closed` false, so checks of the status line fail on it too.
struct Exchange {
    QByteArray answer;   // everything received until the server closed
    // True only if the socket reached the unconnected state within the limit, which tells a server
    // that closed from one that went silent.
    bool closed = false;
};

// Appends `chunks` exactly as given: sizes, CRLFs and the closing zero chunk are up to the caller,
// so a row can break any of them.
QByteArray chunked(QByteArray chunks)
{
    return "POST /api/health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks;
}

// Takes the length as text so that a row can declare "+5" or "0x5". Nothing ties it to the size of
// `body`, which lets a request promise more than it sends.
QByteArray withLength(const QByteArray &length, const QByteArray &body = {})
{
    return "POST /api/health HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

} // namespace

// All tests share one server process: initTestCase() starts it and reads its port, each test then
// opens its own connections through exchange(), and cleanupTestCase() checks how the process ends.
// Since state carries over from test to test, expectHealthy() follows each hostile request, so
// damage shows up at the request that caused it.
class TestDevServer : public QObject {
    Q_OBJECT

    QProcess m_server;
    // Stays 0 until initTestCase() has parsed the port from the server's output.
    quint16 m_port = 0;
    // Collects standard output across reads, because the line with the address may arrive in
    // pieces.
    QByteArray m_output;

    // Sends `bytes` on a fresh connection (in pieces, as a socket would carry a large body)
    // and reads until the server closes it or `limit` passes.
    Exchange exchange(const QByteArray &bytes, std::chrono::milliseconds limit = 20s)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (!socket.waitForConnected(5000))
            return {};
        Exchange result;
        constexpr qsizetype piece = 256 * 1024;
        // Stops early once the server has closed, as it may refuse a large body before all of it
        // is sent. A 17 MiB body with its header takes up to 69 pieces, the last one short.
        for (qsizetype at = 0; at < bytes.size() && socket.state() == QAbstractSocket::ConnectedState; at += piece) {
            socket.write(bytes.mid(at, piece));
            // Empties the write buffer before the next piece is queued. The short wait makes the
            // loop look at the socket state again every 100 ms, so a close ends it.
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
                socket.waitForBytesWritten(100);
            // Picks up a refusal that arrives while the body is still being sent.
            result.answer += socket.readAll();
        }
        result.closed = waitUntil([&] {
            result.answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, limit);
        // Takes what arrived between the last read in the loop and the change of state.
        result.answer += socket.readAll();
        return result;
    }

    void expectHealthy()
    {
        // "Connection: close" matters: exchange() reads until the connection ends, and a
        // connection kept alive would hold it until the limit.
        const Exchange health = exchange("GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY2(health.answer.startsWith("HTTP/1.1 200 "), health.answer.constData());
        QVERIFY(health.answer.contains(R"("service":"penvira-devserver")"));
        QCOMPARE(m_server.state(), QProcess::Running);
    }

private slots:
    void initTestCase()
    {
        // The path is resolved from the test binary, not from the working directory, so the test
        // can be started from anywhere.
        const QString program = QCoreApplication::applicationDirPath() + u"/../devserver/penvira-devserver"_s;
        if (!QFile::exists(program))
            QSKIP("penvira-devserver is not built next to the tests");
        // Errors go straight to the test's own error stream, which leaves standard output for the
        // address line alone to be searched in.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0 lets the system pick a free port, so parallel runs don't collide; the real number
        // is read from the output below.
        m_server.start(program, {u"--port"_s, u"0"_s, u"--token-key"_s, QString()});
        QVERIFY(m_server.waitForStarted());
        const bool listening = waitUntil([this] {
            m_output += m_server.readAllStandardOutput();
            return m_output.contains("listening on http://127.0.0.1:") && m_output.contains('\n');
        }, 30s);
        QVERIFY2(listening, m_output.constData());
        const QByteArray line = m_output.mid(m_output.indexOf("http://127.0.0.1:") + 17);
        m_port = quint16(line.left(line.indexOf('\n')).trimmed().toUInt());
        // toUInt() yields 0 for text that is no number, so this catches a failed parse as well.
        QVERIFY(m_port != 0);
    }

    void cleanupTestCase()
    {
        // A process that never started or has already ended can't be stopped, and the exit checks
        // are passed over with it.
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        QVERIFY(m_server.waitForFinished(30000));
        // A clean stop, leak checks included when the sanitizers are on.
        QCOMPARE(m_server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_server.exitCode(), 0);
    }

    // Each row pairs raw bytes with the status they must get: 400 for framing or syntax that can't
    // be accepted, 413 for a size that is readable but too large, 431 for too much header.
    void malformedRequestsAreAnsweredAndClosed_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");

        QTest::newRow("negative length") << withLength("-1000") << 400;
        QTest::newRow("signed length") << withLength("+5", "hello") << 400;
        QTest::newRow("length in hex") << withLength("0x5", "hello") << 400;
        QTest::newRow("non-numeric length") << withLength("five", "hello") << 400;
        QTest::newRow("length list") << withLength("5, 5", "hello") << 400;
        QTest::newRow("two lengths that differ")
            << QByteArray("POST /api/health HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!") << 400;
        // 2^63 - 1 still fits a signed 64-bit integer, so it has to fail on the limit and not on
        // parsing.
        QTest::newRow("largest signed length") << withLength("9223372036854775807") << 413;
        // This is 2^64 times 10000, which would wrap to 0 in 64-bit arithmetic and pass for an
        // empty body.
        QTest::newRow("length past 64 bits") << withLength("184467440737095516160000") << 413;
        // One byte over the limit with no body behind it: the refusal has to come from the header
        // alone.
        QTest::newRow("length past the limit") << withLength(QByteArray::number(16 * mebibyte + 1)) << 413;
        QTest::newRow("body past the limit")
            << withLength(QByteArray::number(17 * mebibyte), QByteArray(17 * mebibyte, 'x')) << 413;

        QTest::newRow("negative chunk") << chunked("-6\r\nabcdef\r\n0\r\n\r\n") << 400;
        QTest::newRow("signed chunk") << chunked("+6\r\nabcdef\r\n0\r\n\r\n") << 400;
        QTest::newRow("chunk size not hex") << chunked("zz\r\nabcdef\r\n0\r\n\r\n") << 400;
        QTest::newRow("blank chunk size") << chunked("\r\nabc\r\n0\r\n\r\n") << 400;
        // Sixteen f digits are 2^64 - 1, which read as a signed number would be -1.
        QTest::newRow("oversized chunk") << chunked("ffffffffffffffff\r\nabc") << 413;
        // The low 64 bits of this size are all zero, so a parser that wrapped would take it for
        // the last chunk.
        QTest::newRow("chunk past 64 bits") << chunked("10000000000000000000000\r\nabc") << 413;
        QTest::newRow("chunk data without its CRLF") << chunked("3\r\nabcX\r\n0\r\n\r\n") << 400;
        // The size line never ends, so the server has to give up on its length instead of waiting
        // for a CRLF.
        QTest::newRow("chunk size line without an end") << chunked(QByteArray(8192, '1')) << 400;
        QByteArray manyChunks;
        // Hex 100000 is exactly 1 MiB. Each chunk is acceptable by itself; only the running total
        // of 17 MiB passes the limit.
        for (int i = 0; i < 17; ++i)
            manyChunks += "100000\r\n" + QByteArray(mebibyte, 'y') + "\r\n";
        QTest::newRow("chunks past the limit") << chunked(manyChunks + "0\r\n\r\n") << 413;
        // The two headers disagree about where the body ends: a length of 3 would stop after the
        // first size line, the chunks only after the zero chunk.
        QTest::newRow("length and chunks")
            << QByteArray("POST /api/health HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\nabc\r\n0\r\n\r\n")
            << 400;
        QTest::newRow("other transfer coding")
            << QByteArray("POST /api/health HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n") << 400;
        QTest::newRow("malformed trailer") << chunked("0\r\nno colon here\r\n\r\n") << 400;

        QTest::newRow("request line") << QByteArray("NONSENSE\r\n\r\n") << 400;
        QTest::newRow("version") << QByteArray("GET /api/health HTTP/2.0\r\n\r\n") << 400;
        QTest::newRow("target with a space") << QByteArray("GET /api/ health HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("folded header") << QByteArray("GET /api/health HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n") << 400;
        QTest::newRow("blank before the colon") << QByteArray("GET /api/health HTTP/1.1\r\nHost : x\r\n\r\n") << 400;
        QTest::newRow("bare LF in a header") << QByteArray("GET /api/health HTTP/1.1\r\nX-A: 1\nX-B: 2\r\n\r\n") << 400;
        // The NUL is added as a single character because a string literal converted to QByteArray
        // would end there.
        QTest::newRow("NUL in a header") << QByteArray("GET /api/health HTTP/1.1\r\nX-A: 1") + '\0' + "2\r\n\r\n" << 400;
        // About 80 KiB of valid header lines without the closing blank line, so the refusal can't
        // wait for the end of the block.
        QByteArray endless = "GET /api/health HTTP/1.1\r\n";
        while (endless.size() < 80 * 1024)
            endless += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
        QTest::newRow("header block without an end") << endless << 431;
    }
    void malformedRequestsAreAnsweredAndClosed()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);

        const Exchange refused = exchange(request);
        // Checked before the status, so that a server which answers but holds the connection open
        // fails too.
        QVERIFY2(refused.closed, refused.answer.left(200).constData());
        QVERIFY2(refused.answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 refused.answer.left(200).constData());
        QCOMPARE(refused.answer.count("HTTP/1.1 "), 1);   // nothing of the request was served
        expectHealthy();
    }

    // Every file the seed names, fetched from the server program itself: a route needing what
    // only a GUI application has (fonts) aborts the whole process there, while the suites that
    // serve the routes inside a test application never notice.
    void everySeededFileIsServed()
    {
        QString error;
        const std::optional<DevSeed> seed = DevSeed::load(u":/devserver/seed"_s, &error);
        QVERIFY2(seed, qPrintable(error));
        QStringList paths;
        for (const QJsonValue &message : seed->collection(u"chatMessages"_s)) {
            const QString url = message.toObject().value("fileUrl"_L1).toString();
            if (!url.isEmpty())
                paths.append(url);
        }
        for (const QString &name : seed->object(u"chatFiles"_s).keys())
            paths.append(u"/uploads/chat-files/"_s + name);
        for (const QString &name : seed->object(u"merchantLogos"_s).keys())
            paths.append(u"/uploads/merchant-logos/"_s + name);
        paths.removeDuplicates();
        // Known names guard the loop below, which would pass without a single fetch if the seed
        // yielded no paths.
        QVERIFY(paths.contains(u"/uploads/chat-files/pickup-7105.png"_s));
        QVERIFY(paths.contains(u"/uploads/chat-files/purchase-order-7103.pdf"_s));
        paths.append(u"/tiles/a/dark_all/3/5/2@2x.png"_s);   // generated, not seeded, but drawn as well

        for (const QString &path : std::as_const(paths)) {
            const Exchange fetched = exchange("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            QVERIFY2(fetched.answer.startsWith("HTTP/1.1 200 "), qPrintable(path));
            // The blank line ends the header; the body starts four bytes further on and runs to
            // the end of the connection.
            const qsizetype headEnd = fetched.answer.indexOf("\r\n\r\n");
            QVERIFY2(headEnd > 0, qPrintable(path));
            const QByteArray body = fetched.answer.mid(headEnd + 4);
            // A PDF is checked at both ends, so a truncated one fails; the other files have to
            // decode as images.
            if (path.endsWith(".pdf"_L1))
                QVERIFY2(body.startsWith("%PDF-") && body.trimmed().endsWith("%%EOF"), qPrintable(path));
            else
                QVERIFY2(!QImage::fromData(body).isNull(), qPrintable(path));
            // Checked per path, so the failure names the file whose route brought the process
            // down.
            QVERIFY2(m_server.state() == QProcess::Running, qPrintable(path));
        }
        expectHealthy();
    }

    // A client that stops in the middle of a request leaves nothing behind that blocks others.
    void abandonedRequestsDoNotBlockOthers()
    {
        {
            // Lives only in this block: the first health check runs while the connection is still
            // open, the second after its destructor has dropped it.
            QTcpSocket half;
            half.connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(half.waitForConnected(5000));
            // Promises 100 bytes and sends 15, which leaves the server waiting for the rest.
            half.write(withLength("100", "only part of it"));
            QVERIFY(half.waitForBytesWritten(5000));
            expectHealthy();
        }
        expectHealthy();
    }
};

QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"
