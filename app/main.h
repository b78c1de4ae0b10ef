// The library's entry point and its root view.
//
// The host creates the window and hands it to `runApplication`, which prepares it, shows the
// loading view at once, probes the backend, starts push messaging and then runs `MyApp` in it.
// `MyApp` loads the settings, picks the first screen and answers every named route.
#pragma once

#include "shared/appearance/app_view.h"
#include "shared/services/app_settings.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

class Navigator;
class QStackedLayout;
class Route;
struct RouteSettings;

// The first screen ("/"), chosen once at start.
enum class InitialScreen { AutoLogin, Login, Splash };

// One load of the settings from the stores, started early and awaited later: the start-up
// reads the keyring while the backend is probed, as neither needs the other.
class UserDataLoad final : public QObject {
    Q_OBJECT

public:
    explicit UserDataLoad(QObject *parent = nullptr);
    // Starts the load once; later calls do nothing.
    void start();
    // The load's result, starting it when nobody has.
    QCoro::Task<SessionResult> result();
    // The settings are loaded (a start that needs no keyring has them at once).
    bool isFinished() const { return m_done; }

signals:
    void finished();

private:
    QCoro::Task<void> run();

    bool m_started = false;
    bool m_done = false;
    SessionResult m_result;
};

class MyAppState final : public QObject {
    Q_OBJECT

public:
    // Starts loading the settings at once (not awaited), or takes over a load under way.
    explicit MyAppState(QObject *parent = nullptr, UserDataLoad *load = nullptr);
    ~MyAppState() override;

    AppSettings &_settings;
    bool _isLoading = true;
    std::optional<InitialScreen> _initialPage;

    // A stored token gives the automatic login; a finished onboarding or a remembered account
    // the sign-in screen; anything else the splash screen.
    static InitialScreen initialScreenFor(const AppSettings &settings);
    // initialScreenFor, printing which one it chose.
    static InitialScreen _getInitialRoute(const AppSettings &settings);

signals:
    // `_isLoading` or `_initialPage` changed: the root view rebuilds.
    void changed();

private:
    QCoro::Task<void> _loadUserData();
    void _onSettingsChanged();

    UserDataLoad *m_load;
};

class MyApp final : public AppView {
    Q_OBJECT

public:
    explicit MyApp(QWidget *parent = nullptr, UserDataLoad *load = nullptr);

    MyAppState *state() const { return m_state; }
    // The window's navigator; nullptr until the first screen is shown.
    Navigator *navigator() const { return m_navigator; }

    // The named routes of the application; nullptr for a name it does not know.
    static std::unique_ptr<Route> generateRoute(const RouteSettings &settings, InitialScreen initialScreen);
    static QWidget *buildInitialPage(InitialScreen screen);

signals:
    // The first screen is on screen (the loading view is gone).
    void firstScreenShown();

protected:
    void retranslate() override;

private:
    void rebuild();

    MyAppState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loadingView;
    Navigator *m_navigator = nullptr;
};

// Runs the start-up in `window` (owned by the host). Completes when `MyApp` runs in it; the
// first screen follows once the settings are loaded.
QCoro::Task<void> runApplication(QWidget *window);

// For a host that needs nothing but the window: the application object, the window, the
// start-up and the event loop. Returns the exit status.
int runApplication(int argc, char **argv);
