#include "main.h"

#include "app_router.h"
#include "auth/pages/auto_login_page.h"
#include "auth/pages/driver_registration/driver_registration_main.h"
#include "auth/pages/login_page.h"
#include "auth/pages/register_page.h"
#include "config/api_config.h"
#include "core/async/aside.h"
#include "core/console.h"
#include "deploy_settings.h"
#include "modules/rovento/pages/rovento_main_page.h"
#include "onboarding_page.h"
#include "platform/device_locale.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/push_messaging.h"
#include "shared/appearance/appearance_controller.h"
#include "shared/appearance/brand_logo.h"
#include "shared/appearance/desktop_scroll_behavior.h"
#include "shared/navigation/navigator.h"
#include "shared/navigation/start_route.h"
#include "shared/services/app_settings.h"
#include "shared/services/push_notification_service.h"
#include "shared/widgets/keyboard_toolbar.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_style.h"
#include "shared/widgets/velkaro_theme.h"
#include "splash_screen.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {


// The leaf that stands in for a logo that cannot be loaded.
QPixmap leafIcon()
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(96, 96) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath leaf;
    leaf.moveTo(16, 80);
    leaf.cubicTo(12, 36, 44, 12, 84, 12);
    leaf.cubicTo(84, 56, 60, 84, 16, 80);
    painter.fillPath(leaf, QColor(0x2E, 0x7D, 0x32));
    painter.setPen(QPen(QColor(0xC8, 0xE6, 0xC9), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(20, 76), QPointF(64, 32));
    return pixmap;
}

// The view of the start-up: the logo and a spinner on the system's own background. It shows
// before any setting is loaded, so it follows the system and never the chosen theme.
class LoadingView final : public QWidget {
public:
    explicit LoadingView(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("loadingView"));
        // Nothing here takes input. The window's pointer events go past it, so replacing it does
        // not make the toolkit ask the display server where the pointer is (a round trip each
        // time the pointer is over the view).
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const bool dark = Platform::deviceLocale().prefersDark();
        const QColor background = dark ? Qt::black : Qt::white;
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, background);
        setPalette(palette);
        setAutoFillBackground(true);

        auto *layout = new QVBoxLayout(this);
        layout->setSpacing(24);
        layout->addStretch();
        auto *image = new QLabel(this);
        image->setObjectName(QStringLiteral("logo"));
        image->setAlignment(Qt::AlignCenter);
        const QPixmap logo = BrandLogo::forBackground(!dark);
        image->setPixmap(logo.isNull() ? leafIcon() : logo);
        layout->addWidget(image, 0, Qt::AlignHCenter);
        layout->addWidget(new PenviraLoadingIndicator(80, this), 0, Qt::AlignHCenter);
        layout->addStretch();
    }
};

void precacheLogos()
{
    const QString failed = BrandLogo::precache();
    if (!failed.isEmpty()) {
        consoleLine(QStringLiteral("[WARNING] Failed to precache logos: cannot decode ") + failed);
        return;
    }
    consoleLine(QStringLiteral("🖼️ Splash logos pre-cached"));
}

void setWindowContent(QWidget &window, QWidget *content)
{
    auto *layout = qobject_cast<QVBoxLayout *>(window.layout());
    if (layout == nullptr) {
        delete window.layout();
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    layout->addWidget(content);
}

void prepareWindow(QWidget &window)
{
    const QSize size(1400, 900);
    window.setWindowTitle(QStringLiteral("Penvira Ravevidi"));
    window.setMinimumSize(size);
    window.resize(size);
    if (QScreen *screen = window.screen()) {
        QRect frame(QPoint(), size);
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

QCoro::Task<void> startPushMessaging()
{
    PushMessaging &push = Platform::pushMessaging();
    const PushStartResult started = co_await push.start(deploy::firebaseOptions);
    if (!started.started) {
        consoleLine(QStringLiteral("[ERROR] Firebase initialization failed: ") + started.error);
        co_return;
    }
    consoleLine(QStringLiteral("[SUCCESS] Firebase initialized successfully"));
    push.setBackgroundMessageHandler(firebaseMessagingBackgroundHandler);
    co_await PushNotificationService::initialize();
    consoleLine(QStringLiteral("[SUCCESS] Push Notification Service initialized"));
}

bool hasToken(const AppSettings &settings)
{
    return settings.authToken.has_value() && !settings.authToken->isEmpty();
}

// The kit's fonts, whose first use reads the system's font configuration and lists every font
// on the machine: on a worker, so the UI thread does not wait for it.
bool fontsRegistering = false;

void registerFontsAside()
{
    if (!std::exchange(fontsRegistering, true))
        Async::runAside([] { VelkaroTheme::registerFonts(); });
}

// Once the first screen is drawn, the kit's other faces (weights, icons) open, so that a later
// banner or icon does not wait for them. A first screen that draws no text (the splash screen)
// left the fonts unregistered: they register now, on a worker, and the faces open once they
// are in; a screen that needs them sooner waits for the worker.
void prepareFontsAfterFirstFrame()
{
    if (std::exchange(fontsRegistering, true)) {
        VelkaroTheme::prepareFaces();
        return;
    }
    Async::runAside([] {
        VelkaroTheme::registerFonts();
        QMetaObject::invokeMethod(qApp, &VelkaroTheme::prepareFaces, Qt::QueuedConnection);
    });
}

// Runs `work` once, on the event loop's turn after `widget` has first been painted.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget *widget, void (*work)()) : QObject(widget), m_work(work) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, m_work);
            deleteLater();
        }
        return false;
    }

private:
    void (*m_work)();
};

} // namespace

// --- UserDataLoad -------------------------------------------------------------------------

UserDataLoad::UserDataLoad(QObject *parent) : QObject(parent) {}

void UserDataLoad::start()
{
    if (std::exchange(m_started, true))
        return;
    run();
}

QCoro::Task<void> UserDataLoad::run()
{
    QPointer<UserDataLoad> self(this);
    const SessionResult result = co_await AppSettings::instance().loadUserData();
    if (!self)
        co_return;
    m_result = result;
    m_done = true;
    emit finished();
}

QCoro::Task<SessionResult> UserDataLoad::result()
{
    start();
    if (!m_done)
        co_await qCoro(this, &UserDataLoad::finished);
    co_return m_result;
}

// --- MyAppState ---------------------------------------------------------------------------

MyAppState::MyAppState(QObject *parent, UserDataLoad *load)
    : QObject(parent), _settings(AppSettings::instance()), m_load(load ? load : new UserDataLoad(this))
{
    m_load->setParent(this);
    _loadUserData();
}

MyAppState::~MyAppState()
{
    disconnect(&_settings, nullptr, this, nullptr);
}

QCoro::Task<void> MyAppState::_loadUserData()
{
    QPointer<MyAppState> self(this);
    const SessionResult loaded = co_await m_load->result();
    if (!self)
        co_return;
    // A keyring that cannot be reached must not keep the window on the loading view: the
    // first screen follows from what could be read.
    if (!loaded.ok)
        consoleLine(QStringLiteral("[WARNING] User data only partly loaded: ") + loaded.error);

    if (hasToken(_settings) && !_settings.onboardingCompleted) {
        // Sessions from before the onboarding existed; the in-memory flag stays as it is.
        Platform::preferences().setBoolean(QStringLiteral("onboarding_completed"), true);
        consoleLine(QStringLiteral("[DEBUG] onboarding_completed back-filled (token exists)"));
    }
    precacheLogos();
    _initialPage = _getInitialRoute(_settings);
    connect(&_settings, &AppSettings::changed, this, &MyAppState::_onSettingsChanged);

    // After the frame that follows: the loading view gets painted once before the first screen.
    QTimer::singleShot(0, this, [this] {
        _isLoading = false;
        emit changed();
        consoleLine(QStringLiteral("[SUCCESS] User data loaded - Token available: ")
                    + (hasToken(_settings) ? QStringLiteral("true") : QStringLiteral("false")));
    });
}

InitialScreen MyAppState::initialScreenFor(const AppSettings &settings)
{
    if (hasToken(settings))
        return InitialScreen::AutoLogin;
    if (settings.onboardingCompleted || !settings.storedAccounts().isEmpty())
        return InitialScreen::Login;
    return InitialScreen::Splash;
}

InitialScreen MyAppState::_getInitialRoute(const AppSettings &settings)
{
    const InitialScreen screen = initialScreenFor(settings);
    switch (screen) {
    case InitialScreen::AutoLogin:
        consoleLine(QStringLiteral("[DEBUG] App Start: Token found, showing AutoLoginPage"));
        break;
    case InitialScreen::Login:
        consoleLine(QStringLiteral("[DEBUG] App Start: No token, showing LoginPage"));
        break;
    case InitialScreen::Splash:
        consoleLine(QStringLiteral("🔍 App Start: Showing Onboarding"));
        break;
    }
    return screen;
}

void MyAppState::_onSettingsChanged()
{
    // Until the first screen is up the loading view shows, which follows no setting.
    if (!_isLoading)
        AppearanceController::instance().scheduleApply();
}

// --- MyApp --------------------------------------------------------------------------------

MyApp::MyApp(QWidget *parent, UserDataLoad *load)
    : AppView(parent), m_state(new MyAppState(this, load)), m_stack(new QStackedLayout),
      m_loadingView(new LoadingView(this))
{
    // Every screen, the loading view included, under the keyboard's Done key.
    auto *content = new QWidget;
    content->setLayout(m_stack);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new KeyboardToolbar(content, this));
    setObjectName(QStringLiteral("MyApp"));
    DesktopScrollBehavior::install();
    m_stack->addWidget(m_loadingView);
    connect(m_state, &MyAppState::changed, this, &MyApp::rebuild);
}

QWidget *MyApp::buildInitialPage(InitialScreen screen)
{
    switch (screen) {
    case InitialScreen::AutoLogin:
        return new AutoLoginPage;
    case InitialScreen::Login:
        return new LoginPage;
    case InitialScreen::Splash:
        break;
    }
    return new SplashScreen;
}

std::unique_ptr<Route> MyApp::generateRoute(const RouteSettings &settings, InitialScreen initialScreen)
{
    const QString &name = settings.name;
    QWidget *page = nullptr;
    if (name == StartRoute::name) {
        const bool fresh = settings.arguments.toString() == StartRoute::freshStart;
        page = buildInitialPage(fresh ? MyAppState::_getInitialRoute(AppSettings::instance()) : initialScreen);
    }
    else if (name == QLatin1String("/onboarding"))
        page = new OnboardingPage;
    else if (name == QLatin1String("/login"))
        page = new LoginPage;
    else if (name == QLatin1String("/auto-login"))
        page = new AutoLoginPage;
    else if (name == QLatin1String("/register"))
        page = new RegisterPage;
    else if (name == QLatin1String("/main"))
        page = new AppRouter;
    else if (name == QLatin1String("/rovento-main"))
        page = new RoventoMainPage;
    else if (name == QLatin1String("/driver-registration"))
        page = new DriverRegistrationMain;
    if (page == nullptr)
        return nullptr;
    return std::make_unique<PageRoute>(page, settings);
}

void MyApp::rebuild()
{
    if (m_state->_isLoading || !m_state->_initialPage || m_navigator != nullptr)
        return;
    // The first build with the settings: theme, language and text size before any page exists.
    AppearanceController::instance().apply();
    const InitialScreen initial = *m_state->_initialPage;
    // Every first screen but the splash screen draws text, its plain Qt widgets in the
    // application font: the fonts are in before it is built (the worker has mostly done it).
    if (initial != InitialScreen::Splash)
        VelkaroTheme::registerFonts();
    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    m_navigator->setRouteFactory([initial](const RouteSettings &settings) { return generateRoute(settings, initial); });
    m_navigator->pushNamed(QStringLiteral("/"));
    m_stack->addWidget(m_navigator);
    m_stack->setCurrentWidget(m_navigator);
    m_stack->removeWidget(m_loadingView);
    m_loadingView->deleteLater();
    m_loadingView = nullptr;
    // The page itself: an opaque page (the splash screen) covers the navigator, which then
    // gets no paint of its own.
    QWidget *firstPage = m_navigator->currentPage();
    new AfterFirstPaint(firstPage ? firstPage : m_navigator, &prepareFontsAfterFirstFrame);
    retranslate();
    emit firstScreenShown();
}

void MyApp::retranslate()
{
    if (m_navigator != nullptr)
        window()->setWindowTitle(translated(u"penviraRavevidi", QStringLiteral("Penvira Ravevidi")));
}

// --- start-up -----------------------------------------------------------------------------

namespace {

// The logos the first screen draws, decoded while the keyring and the backend are awaited
// (the window waits idle then); pixmaps belong to the UI thread.
void prepareFirstScreen()
{
    BrandLogo::precache();
}

} // namespace

QCoro::Task<void> runApplication(QWidget *window)
{
    // The settings come from the stores, not from the backend: they load while the window
    // opens and the backend is probed. The keyring's answer is the slowest step of a start.
    auto *userData = new UserDataLoad;
    userData->start();
    const auto dropLoad = qScopeGuard([&userData] { delete userData; });
    // The fonts register from the start while the window opens and the keyring is awaited,
    // unless the settings are in already and the first screen is the splash screen, which
    // draws no text: its start leaves the font configuration unread until after its frame.
    if (!userData->isFinished() || MyAppState::initialScreenFor(AppSettings::instance()) != InitialScreen::Splash)
        registerFontsAside();

    QPointer<QWidget> guard(window);
    prepareWindow(*window);
    setWindowContent(*window, new LoadingView);
    window->show();
    window->raise();
    window->activateWindow();
    QTimer::singleShot(0, window, prepareFirstScreen);

    co_await ApiConfig::initializeNetworking();
    if (!guard)
        co_return;

    // Push messages are a nicety: whatever goes wrong here, the application starts.
    co_await startPushMessaging();
    if (!guard)
        co_return;

    setWindowContent(*window, new MyApp(nullptr, std::exchange(userData, nullptr)));
}

int runApplication(int argc, char **argv)
{
    QApplication application(argc, argv);
    VelkaroStyle::install();
    QWidget window;
    auto startup = runApplication(&window);
    return QApplication::exec();
}
