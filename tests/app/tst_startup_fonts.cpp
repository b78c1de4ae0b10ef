// When a start registers the kit's fonts. A fresh user's first screen, the splash screen, draws
// no text: its start leaves the fonts (and the system's font configuration) for after its first
// frame, and the widgets made before that still draw in the kit's fonts once they are in.
// Fonts register once per process, so this suite starts the application once, in its own process.
#include "config/api_config.h"
#include "core/net/http_client.h"
#include "main.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"

#include "support/fake_location.h"
#include "support/fake_platform.h"
#include "support/fake_push.h"
#include "support/fake_server.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

namespace {

bool kitFontsRegistered()
{
    return QFontDatabase::families().contains(QStringLiteral("Poppins"));
}

// Tells whether `widget` has been painted.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

class TestStartupFonts : public QObject {
    Q_OBJECT

private slots:
    void splashStartRegistersTheFontsAfterItsFirstFrame()
    {
        FakePlatform fakes = FakePlatform::install();
        fakes.clock->scale = 1.0;   // the splash stays up while the fonts come in
        FakePushMessaging::install();
        FakeLocation::install();
        AppSettings::instance().resetForTesting();
        FakeServer backend;
        backend.on("GET", "/api/health").reply(200, QJsonObject{{"status", "ok"}});
        ApiConfig::resetForTesting();
        ApiConfig::setCandidatesForTesting({backend.origin()}, {});
        QVERIFY(!kitFontsRegistered());

        auto window = std::make_unique<QWidget>();
        auto task = runApplication(window.get());
        MyApp *app = nullptr;
        QVERIFY(waitUntil([&] {
            app = window->findChild<MyApp *>();
            return app != nullptr && app->navigator() != nullptr;
        }));
        QWidget *splash = app->navigator()->currentPage();
        QCOMPARE(splash->objectName(), QStringLiteral("SplashScreen"));
        PaintWatch watch(splash);
        // Up to its first frame, nothing has asked for them.
        QVERIFY(!kitFontsRegistered());

        QVERIFY(waitUntil([&] { return watch.painted; }));
        QVERIFY(waitUntil([] { return kitFontsRegistered(); }));
        // Long before the splash screen hands over to the onboarding, whose texts need them.
        QCOMPARE(app->navigator()->currentPage(), splash);
        // A widget made before the fonts were in (the keyboard's Done key, under every screen)
        // draws in the kit's font, not in a fallback face it settled on earlier.
        auto *done = window->findChild<QWidget *>(QStringLiteral("keyboardDone"));
        QVERIFY(done != nullptr);
        QCOMPARE(QFontInfo(done->font()).family(), QStringLiteral("Poppins"));
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Poppins"));

        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(Http::exchangesInFlight(), 0);
    }
};

QTEST_MAIN(TestStartupFonts)
#include "tst_startup_fonts.moc"
