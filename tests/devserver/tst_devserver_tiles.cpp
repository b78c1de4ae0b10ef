// The development server's map tiles, asked for the way the map view asks.
#include "core/net/http_client.h"
#include "support/dev_server_fixture.h"

#include <QImage>
#include <QtTest>

// Fetches map tiles over HTTP from a development server and checks status, headers and decoded
// pixels. Qt Test runs init and cleanup around each data row, so each row gets a newly started
// server. A slot ending in _data fills the table that the slot of the same name fetches, so the
// column names in both must agree.
class TestDevServerTiles : public QObject {
    Q_OBJECT

private:
    DevServerFixture dev;

private slots:
    void init() { QVERIFY2(dev.start({.fakePlatform = false}), qPrintable(dev.errorString())); }
    void cleanup() { dev.stop(); }

    void everyTileOfTheGridIsAnImage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("side");
        QTest::newRow("light") << "/tiles/a/rastertiles/voyager/13/4401/2686.png" << 256;
        // The @2x suffix keeps zoom, column and row and doubles the side from 256 to 512 pixels.
        QTest::newRow("dark, high density") << "/tiles/d/dark_all/13/4401/2686@2x.png" << 512;
        QTest::newRow("the whole world") << "/tiles/b/rastertiles/voyager/0/0/0.png" << 256;
        // Zoom z has 2^z columns and rows counted from 0, so the last index at 22 is 4194304 - 1 =
        // 4194303.
        QTest::newRow("deepest corner") << "/tiles/c/dark_all/22/4194303/4194303.png" << 256;
    }
    void everyTileOfTheGridIsAnImage()
    {
        QFETCH(QString, path);
        QFETCH(int, side);
        const HttpResponse response = dev.get(path);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.header("Content-Type"), QByteArray("image/png"));
        QVERIFY(response.header("Cache-Control").startsWith("max-age="));
        QVERIFY(!response.header("ETag").isEmpty());
        const QImage image = QImage::fromData(response.body, "PNG");
        QCOMPARE(image.size(), QSize(side, side));
    }

    void darkAndLightDiffer()
    {
        const QImage light = QImage::fromData(dev.get("/tiles/a/rastertiles/voyager/5/17/10.png").body);
        const QImage dark = QImage::fromData(dev.get("/tiles/a/dark_all/5/17/10.png").body);
        QVERIFY(qGray(light.pixel(10, 100)) > 200);
        QVERIFY(qGray(dark.pixel(10, 100)) < 60);
    }

    void aKnownTileIsNotSentAgain()
    {
        const HttpResponse first = dev.get("/tiles/a/dark_all/7/66/42.png");
        // The tag was issued under letter a and goes back under letter b, so it must depend on the
        // tile and not on that letter.
        const HttpResponse again = dev.get("/tiles/b/dark_all/7/66/42.png", {}, {{"If-None-Match", first.header("ETag")}});
        QCOMPARE(again.status, 304);
        QVERIFY(again.body.isEmpty());
        // Another size of the same tile is another picture.
        QCOMPARE(dev.get("/tiles/b/dark_all/7/66/42@2x.png", {}, {{"If-None-Match", first.header("ETag")}}).status, 200);
    }

    void pathsOutsideTheGridAreNotFound_data()
    {
        QTest::addColumn<QString>("path");
        // Zoom 2 has columns 0 to 3, so column 4 is the first one outside.
        QTest::newRow("column past the edge") << "/tiles/a/s/2/4/0.png";
        QTest::newRow("negative row") << "/tiles/a/s/2/0/-1.png";
        QTest::newRow("too deep") << "/tiles/a/s/23/0/0.png";
        // Larger than a 32-bit int can hold, so it must be refused rather than wrap round to some
        // other column.
        QTest::newRow("beyond int") << "/tiles/a/s/3/99999999999/0.png";
        QTest::newRow("not a number") << "/tiles/a/s/3/x/0.png";
        QTest::newRow("another file type") << "/tiles/a/s/3/1/1.jpg";
        QTest::newRow("no style") << "/tiles/a/3/1/1.png";
    }
    void pathsOutsideTheGridAreNotFound()
    {
        QFETCH(QString, path);
        QCOMPARE(dev.get(path).status, 404);
    }
};

QTEST_MAIN(TestDevServerTiles)
#include "tst_devserver_tiles.moc"
