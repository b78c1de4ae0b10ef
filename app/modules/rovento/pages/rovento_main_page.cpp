#include "modules/rovento/pages/rovento_main_page.h"

#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/services/app_settings.h"
#include "shared/services/driver_location_service.h"

RoventoMainPageState::RoventoMainPageState(QObject *parent) : QObject(parent)
{
    // Reports the driver's position while the shell exists; not awaited.
    startDriverLocationService();
    AppSettings &settings = AppSettings::instance();
    settings.setLastApp();
    const PreferenceStore &preferences = Platform::preferences();
    username = preferences.firstString({QStringLiteral("username"), QStringLiteral("rovento_username")})
                   .value_or(settings.userName.value_or(QString()));
    email = preferences.firstString({QStringLiteral("email"), QStringLiteral("userEmail")}).value_or(QString());
}

RoventoMainPageState::~RoventoMainPageState()
{
    stopDriverLocationService();
}

RoventoMainPage::RoventoMainPage(QWidget *parent)
    : PlaceholderPage({QStringLiteral("RoventoMainPage"), QStringLiteral("home"), QStringLiteral("Home"), {}, {}, {}},
                      parent),
      m_state(new RoventoMainPageState(this))
{
}
