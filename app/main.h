// The library's entry point and its root view.
//
// The host creates the window and hands it to `runApplication`, which prepares it, shows the
// loading view at once, probes the backend, starts push messaging and then runs `MyApp` in it.
// `MyApp` loads the settings, picks the first screen and answers every named route.
#pragma once

#include "shared/appearance/app_view.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

class AppSettings;
class Navigator;
class QStackedLayout;
class Route;
struct RouteSettings;

// The first screen ("/"), chosen once at start.
enum class InitialScreen { AutoLogin, Login, Splash };

class MyAppState final : public QObject {
    Q_OBJECT

public:
    // Starts loading the settings at once (not awaited).
    explicit MyAppState(QObject *parent = nullptr);
    ~MyAppState() override;

    AppSettings &_settings;
    bool _isLoading = true;
    std::optional<InitialScreen> _initialPage;

    // A stored token gives the automatic login; a finished onboarding or a remembered account
    // the sign-in screen; anything else the splash screen. Prints which one it chose.
    static InitialScreen _getInitialRoute(const AppSettings &settings);

signals:
    // `_isLoading` or `_initialPage` changed: the root view rebuilds.
    void changed();

private:
    QCoro::Task<void> _loadUserData();
    void _onSettingsChanged();
};

class MyApp final : public AppView {
    Q_OBJECT

public:
    explicit MyApp(QWidget *parent = nullptr);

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
