/*
 * Tests the map's tile cache, tile loader and view against a fake server and a fake clock. The
 * first tests call the cache and the standard source directly; the later ones build views with
 * berlinView(), draw them, and then check the requests the server recorded and the pixels shown.
 * Views of one test share one loader, so its memory, its disk folder and the recorded requests
 * carry over from view to view until the test clears them. Drawing a view is what makes it ask for
 * tiles, so waitUntilShown() grabs it again and again until nothing is missing or under way.
 */
#include "config/api_config.h"
#include "config/map_tiles.h"
#include "platform/map/map_tile_cache.h"
#include "platform/map/map_tile_loader.h"
#include "platform/map/map_view.h"
#include "support/fake_platform.h"
#include "support/fake_server.h"
#include "support/test_images.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The default colour is the one the pixel checks look for. PNG keeps it exactly, which JPEG does
// not promise.
QByteArray encodedImage(const QSize &size, const char *format = "PNG", QColor color = Qt::darkCyan)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return imageFileBytes(image, format);
}

// At zoom 13 the world is 8192 tiles wide: (13.404954 + 180) / 360 × 8192 ≈ 4401.04. A 256 px view
// reaches half a tile to each side, from 4400.54 to 4401.54, hence columns 4400 and 4401.
const LatLng berlin{52.520008, 13.404954};

// Berlin in a 256 × 256 view at zoom 13 needs these four tiles; (x + y) mod 2 picks the subdomain.
const QSet<QString> berlinTiles{"/tiles/a/light/13/4400/2686.png", "/tiles/b/light/13/4401/2686.png",
                                "/tiles/b/light/13/4400/2687.png", "/tiles/a/light/13/4401/2687.png"};

// A set forgets order and repeats, since tiles may be fetched in any order. Tests that must rule
// out a second request for a tile also compare the number of requests.
QSet<QString> pathsOf(const QList<FakeRequest> &requests)
{
    QSet<QString> paths;
    for (const FakeRequest &request : requests)
        paths.insert(request.path);
    return paths;
}

} // namespace

class TestMapTiles : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so each starts with an empty disk folder, an
    // empty memory and no recorded requests.
    void init()
    {
        m_platform = FakePlatform::install();
        m_platform.clock->scale = 1;   // tile requests keep their real time-out
        m_server = std::make_unique<FakeServer>();
        // The tag and the one-hour lifetime matter to the tests of stale tiles: they move the
        // clock two hours on and expect "v1" back, quotes included.
        m_server->on("GET", "/tiles/*").handle([](const FakeRequest &) {
            FakeResponse response = FakeResponse::raw(200, encodedImage({256, 256}), "image/png");
            response.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
            response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
            return response;
        });
        m_cacheDirectory = std::make_unique<QTemporaryDir>();
        m_loader = std::make_unique<MapTileLoader>();
        m_loader->setDiskDirectory(m_cacheDirectory->path());
    }
    void cleanup()
    {
        // The views hold a plain pointer to the loader, so they go first. The loader goes next,
        // while the server its workers may be talking to still stands. The temporary folder stays
        // until the next init() replaces it.
        m_views.clear();
        m_loader.reset();   // waits for its workers
        m_server.reset();
        // Undoes the base URL and candidates one test sets. Done here, it also happens when that
        // test fails half-way.
        ApiConfig::resetForTesting();
    }

    void cacheEntriesReadBackWhole()
    {
        // The odd 123 ms show that the expiry is kept to the millisecond, not cut to seconds.
        const TileCacheEntry entry{QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC), "\"abc\"", encodedImage({8, 8})};
        QCOMPARE(TileCacheEntry::decode(entry.encoded()), entry);
        // The smallest valid entry: expiry at the epoch, no tag and a single byte of data. None of
        // these may be mistaken for a broken file.
        const TileCacheEntry untagged{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), {}, "x"};
        QCOMPARE(TileCacheEntry::decode(untagged.encoded()), untagged);
    }

    void brokenCacheFilesReadAsMissing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The cuts below count on a header of 15 bytes (5 + 8 + 2, as the last row builds it),
        // then the 5 bytes of the quoted tag, then 4 of data. So left(18) ends three bytes into
        // the tag, and dropping 4 leaves a whole tag with nothing after it.
        const QByteArray whole = TileCacheEntry{QDateTime::currentDateTimeUtc(), "\"tag\"", "data"}.encoded();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("foreign file") << encodedImage({8, 8});
        QTest::newRow("header only") << whole.left(15);
        QTest::newRow("torn inside the tag") << whole.left(18);
        QTest::newRow("tag without data") << whole.left(whole.size() - 4);
        // Claims a tag of 65535 bytes where only three follow; a decoder that took the length on
        // faith would read past the end. Both length bytes are equal, so byte order plays no part.
        QTest::newRow("tag length past the end") << QByteArray("PVMT\x01", 5) + QByteArray(8, '\0') + QByteArray("\xff\xff", 2) + "abc";
    }
    void brokenCacheFilesReadAsMissing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!TileCacheEntry::decode(bytes));
    }

    void expiryFollowsCacheControl_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<qint64>("seconds");   // -1: not to be stored
        QTest::newRow("none: a week") << QByteArray() << qint64(7 * 24 * 3600);
        QTest::newRow("max-age") << QByteArray("public, max-age=86400") << qint64(86400);
        QTest::newRow("max-age held to 30 days") << QByteArray("max-age=999999999") << qint64(30 * 24 * 3600);
        // Zero differs from -1: the tile gets an expiry, which is now, so it may be stored but has
        // to be revalidated.
        QTest::newRow("no-cache: stale at once") << QByteArray("no-cache") << qint64(0);
        // no-store wins over a max-age beside it, and is recognised in any letter case.
        QTest::newRow("no-store") << QByteArray("max-age=60, No-Store") << qint64(-1);
        QTest::newRow("garbage max-age ignored") << QByteArray("max-age=soon") << qint64(7 * 24 * 3600);
    }
    void expiryFollowsCacheControl()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(qint64, seconds);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        const std::optional<QDateTime> expires = TileCache::expiryOf(cacheControl, now);
        QCOMPARE(expires.has_value(), seconds >= 0);
        if (expires)
            QCOMPARE(now.secsTo(*expires), seconds);
    }

    void cachePathsNeverTakeUrlText()
    {
        const QString path = TileCache::pathFor("/cache", "https://a.example/../../etc/passwd?x=/../y");
        QVERIFY(path.startsWith("/cache/"));
        QVERIFY(!path.contains(".."));
        // The length is the same for every URL: 7 + 2 + 1 + 62 + 5 = 77 characters here, however
        // long the address is.
        QCOMPARE(path.size(), QString("/cache/").size() + 2 + 1 + 62 + 5);
        QCOMPARE(TileCache::pathFor("/cache", "u"), TileCache::pathFor("/cache", "u"));
        QVERIFY(TileCache::pathFor("/cache", "u") != TileCache::pathFor("/cache", "v"));
    }

    void onlyTileSizedImagesDecode_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("png") << encodedImage({256, 256}) << true;
        QTest::newRow("jpeg @2x") << encodedImage({512, 512}, "JPEG") << true;
        // Only 32768 pixels, half as many as a plain 256 × 256 tile, so a limit on the pixel count
        // alone would let it through.
        QTest::newRow("too wide") << encodedImage({2048, 16}) << false;
        QTest::newRow("an error page") << QByteArray("<html>Not found</html>") << false;
        QTest::newRow("svg") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='256' height='256'/>") << false;
        // Sixty bytes still hold the PNG signature (8) and the chunk with the size (25), so the
        // size reads well and only the pixels are missing.
        QTest::newRow("truncated png") << encodedImage({256, 256}).left(60) << false;
    }
    void onlyTileSizedImagesDecode()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, decodes);
        const QImage image = TileCache::decodeImage(data);
        QCOMPARE(!image.isNull(), decodes);
        // QPainter draws these two formats without converting them first, which would otherwise
        // cost time in every frame.
        if (decodes)
            QVERIFY(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied);
    }

    void standardSourceFollowsTheDevelopmentBackend()
    {
        ApiConfig::setCandidatesForTesting({"https://api.penvira.example"}, {"http://127.0.0.1:3006"});
        ApiConfig::setBaseUrlForTesting("http://127.0.0.1:3006");
        const MapTileSource local = MapTiles::standardSource(MapTileStyle::Dark);
        QCOMPARE(local.urlTemplate, QString("http://127.0.0.1:3006/tiles/{s}/dark_all/{z}/{x}/{y}{r}.png"));
        QCOMPARE(local.subdomains, (QStringList{"a", "b", "c", "d"}));
        QCOMPARE(local.userAgent, QByteArray("com.penvira.ravevidi"));
        QCOMPARE(local.highDensity, HighDensityTiles::ResolutionSuffix);

        ApiConfig::setBaseUrlForTesting("https://api.penvira.example");
        const MapTileSource hosted = MapTiles::standardSource(MapTileStyle::Light, HighDensityTiles::DeeperZoom);
        QCOMPARE(hosted.urlTemplate, QString("https://{s}.basemaps.penvira.example/rastertiles/voyager/{z}/{x}/{y}.png"));
        // Four subdomains: (17 + 10) mod 4 = 3 picks the fourth, "d".
        QCOMPARE(hosted.tileUrl({5, 17, 10}, false).toString(), QString("https://d.basemaps.penvira.example/rastertiles/voyager/5/17/10.png"));
    }

    void viewRequestsTheTilesOfItsCamera()
    {
        MapView &view = berlinView();
        QVERIFY(waitUntilShown(view));
        QCOMPARE(pathsOf(m_server->requests()), berlinTiles);
        // Together with the set above: each of the four tiles was asked for exactly once.
        QCOMPARE(m_server->requests().size(), 4);
        for (const FakeRequest &request : m_server->requests()) {
            QCOMPARE(request.method, QByteArray("GET"));
            QCOMPARE(request.header("User-Agent"), QByteArray("com.penvira.test"));
            QVERIFY(!request.hasHeader("Authorization"));
            QVERIFY(!request.hasHeader("If-None-Match"));
        }
        // What the view shows: the tiles' colour, not the background.
        QCOMPARE(view.grab().toImage().pixelColor(128, 128), QColor(Qt::darkCyan));
    }

    void cacheHitsAvoidASecondRequest()
    {
        QVERIFY(waitUntilShown(berlinView()));
        QCOMPARE(m_server->requests().size(), 4);

        // From memory: at once, with nothing to do.
        MapView &again = berlinView();
        again.grab();
        // Checked straight after one grab, without waiting: had the view asked for anything, the
        // loader would still be at it.
        QVERIFY(!m_loader->isBusy());
        QVERIFY(allTilesInMemory(again));

        // From disk, after the memory has been emptied.
        m_loader->clearMemory();
        QVERIFY(waitUntilShown(berlinView()));
        // The requests were not cleared since the first view, so four still means that nothing new
        // went out.
        QCOMPARE(m_server->requests().size(), 4);
        QCOMPARE(QDir(m_cacheDirectory->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(), false);
    }

    // Where the user looked stays the user's: 0700 folders and 0600 files, also for a cache an
    // older version left open to everyone.
    void cacheFilesAreTheUsersAlone_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("new cache") << false;
        QTest::newRow("cache left open") << true;
    }
    void cacheFilesAreTheUsersAlone()
    {
        QFETCH(bool, leftOpen);
        const QString directory = m_cacheDirectory->filePath(QStringLiteral("Penvira/map-tiles"));   // not there yet
        m_loader->setDiskDirectory(directory);
        QVERIFY(waitUntilShown(berlinView()));
        if (leftOpen) {
            const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            // Folders keep their execute bits, or the iterator could not enter those it has yet to
            // visit.
            const QFile::Permissions openFolder = open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            QDirIterator entries(directory, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QFileInfo entry(entries.next());
                QVERIFY(QFile::setPermissions(entry.filePath(), entry.isDir() ? openFolder : open));
            }
            // The iterator lists only what lies inside the folder, so the top one is opened up
            // separately.
            QVERIFY(QFile::setPermissions(directory, openFolder));
            // Past max-age: every tile is asked for again and written anew.
            m_loader->clearMemory();
            m_server->clearRequests();
            m_platform.clock->current = QDateTime::currentDateTime().addSecs(2 * 3600);
            QVERIFY(waitUntilShown(berlinView()));
            QCOMPARE(pathsOf(m_server->requests()), berlinTiles);
        }

        const QFile::Permissions folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions fileMode = QFile::ReadOwner | QFile::WriteOwner;
        const auto modeOf = [](const QString &path) {
            // Only the owner/group/other bits: the "user" ones repeat the owner's for the test's user.
            return QFileInfo(path).permissions()
                   & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        QCOMPARE(modeOf(directory), folderMode);
        int tiles = 0;
        QDirIterator entries(directory, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            QCOMPARE(modeOf(entry.filePath()), entry.isDir() ? folderMode : fileMode);
            if (!entry.isDir())
                ++tiles;
        }
        // Shows that the loop did see the files, and that nothing but the four tiles was left
        // behind.
        QCOMPARE(tiles, 4);
    }

    void aViewStandingStillGetsBackTilesTheMemoryLetGo()
    {
        MapView &view = berlinView();
        QVERIFY(waitUntilShown(view));
        m_loader->clearMemory();
        view.update();
        QVERIFY(waitUntilShown(view));   // read from disk again
        QCOMPARE(m_server->requests().size(), 4);
    }

    void staleTilesShowAndAreRevalidated()
    {
        QVERIFY(waitUntilShown(berlinView()));
        m_loader->clearMemory();
        m_server->clearRequests();
        // Only the right tag earns a 304. Neither answer sets a Cache-Control, so the renewal
        // checked at the end has to work without one.
        m_server->on("GET", "/tiles/*").handle([](const FakeRequest &request) {
            return request.header("If-None-Match") == "\"v1\"" ? FakeResponse::raw(304, {}, {})
                                                              : FakeResponse::raw(200, encodedImage({256, 256}), "image/png");
        });
        m_platform.clock->current = QDateTime::currentDateTime().addSecs(2 * 3600);   // past max-age

        MapView &view = berlinView();
        // Stale tiles show before the server has answered; the wait also lasts until the loader is
        // idle, so the requests are complete when they are compared.
        QVERIFY(waitUntilShown(view));
        QCOMPARE(pathsOf(m_server->requests()), berlinTiles);
        for (const FakeRequest &request : m_server->requests())
            QCOMPARE(request.header("If-None-Match"), QByteArray("\"v1\""));
        QCOMPARE(view.grab().toImage().pixelColor(128, 128), QColor(Qt::darkCyan));

        // The answers renewed the entries: a new session asks nothing.
        m_loader->clearMemory();
        m_server->clearRequests();
        QVERIFY(waitUntilShown(berlinView()));
        QCOMPARE(m_server->requests().size(), 0);
    }

    void failedTilesWaitBeforeTheyAreAskedAgain()
    {
        m_server->on("GET", "/tiles/*").reply(404);
        MapView &view = berlinView();
        view.grab();
        // waitUntilShown() would never succeed here, as no tile arrives; an idle loader is the
        // sign that all four have failed.
        QVERIFY(waitUntil([this] { return !m_loader->isBusy(); }));
        for (int frame = 0; frame < 5; ++frame) {
            view.update();
            view.grab();
        }
        QCOMPARE(m_server->requests().size(), 4);
        QCOMPARE(view.grab().toImage().pixelColor(128, 128), QColor(0xe0, 0xe0, 0xe0));   // the background
    }

    void failedTilesAreAskedAgainLater()
    {
        // Shrinks the wait before a retry to a thousandth, so the test need not sit through it.
        m_platform.clock->scale = 0.001;
        m_server->on("GET", "/tiles/*").reply(503);
        MapView &view = berlinView();
        view.grab();
        // Four tiles make four first requests; eight can only come about by asking again, and the
        // test draws no further frame to prompt it.
        QVERIFY(m_server->waitForRequests(8));
        QCOMPARE(pathsOf(m_server->requests()), berlinTiles);
    }

    void tilesNobodyWantsAnyMoreAreNotFetched()
    {
        m_loader->setDiskDirectory({});
        // With one request at a time the other three must queue, which gives the move something to
        // drop.
        m_loader->setMaxRequests(1);
        MapView &view = berlinView();
        view.grab();   // the first of Berlin's tiles goes out, three wait
        view.controller()->move({48.137154, 11.576124}, 13);   // Munich
        view.grab();
        QVERIFY(waitUntil([&] { return allTilesInMemory(view); }));
        qsizetype berlinRequests = 0;
        for (const FakeRequest &request : m_server->requests())
            berlinRequests += berlinTiles.contains(request.path) ? 1 : 0;
        QCOMPARE(berlinRequests, 1);
        // One request for Berlin plus one for each tile of the new place: none of those was
        // fetched twice.
        QCOMPARE(m_server->requests().size(), 1 + view.tileGrid().tiles.size());
    }

    void missingTilesBorrowFromTheLevelAbove()
    {
        QVERIFY(waitUntilShown(berlinView()));
        m_server->on("GET", "/tiles/*").noAnswer();
        MapView &view = berlinView();
        view.controller()->setZoom(14);
        // Level 14 never arrives; the level-13 tiles in memory stand in, enlarged.
        QCOMPARE(view.grab().toImage().pixelColor(128, 128), QColor(Qt::darkCyan));
    }

private:
    // Each call makes another view, kept in m_views until cleanup(). The reference stays good when
    // the vector grows, because only the owning pointers move. The view is never shown; grab()
    // draws it.
    MapView &berlinView()
    {
        MapTileSource source;
        source.urlTemplate = m_server->origin() + "/tiles/{s}/light/{z}/{x}/{y}{r}.png";
        source.subdomains = {"a", "b"};
        source.userAgent = "com.penvira.test";
        // No tiles beyond the visible edge, or the requests would be more than the four of
        // berlinTiles.
        source.panBuffer = 0;
        auto *view = new MapView();
        m_views.emplace_back(view);
        view->setTileLoader(m_loader.get());
        view->setTileSource(source);
        view->controller()->move(berlin, 13);
        view->resize(256, 256);
        return *view;
    }

    // Grabs first, because drawing brings the grid up to date and asks for what is missing. An
    // empty grid counts as not ready; the loop would otherwise pass without having checked a tile.
    bool allTilesInMemory(MapView &view)
    {
        view.grab();
        const TileGrid &grid = view.tileGrid();
        if (grid.tiles.isEmpty())
            return false;
        for (const TileId &tile : grid.tiles) {
            // The loader finds images by URL, so this must build the same one the view does:
            // column wrapped around the world, and the same resolution.
            if (m_loader->image(view.tileSource().tileUrl(TileGrid::wrapped(tile), grid.doubleResolution).toString()).isNull())
                return false;
        }
        return true;
    }

    bool waitUntilShown(MapView &view)
    {
        return waitUntil([&] { return allTilesInMemory(view) && !m_loader->isBusy(); });
    }

    FakePlatform m_platform;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cacheDirectory;
    std::unique_ptr<MapTileLoader> m_loader;
    // Declared last, so destroyed first, ahead of the loader the views point to.
    std::vector<std::unique_ptr<MapView>> m_views;
};

QTEST_MAIN(TestMapTiles)
#include "tst_map_tiles.moc"
