/*
 * Holds one child page and swaps it when the stored user type changes between driver and anything
 * else.
 */
#include "app_router.h"

#include "modules/ravevidi/pages/main_navigation.h"
#include "modules/rovento/pages/rovento_home_page.h"
#include "shared/services/app_settings.h"

#include <QVBoxLayout>

AppRouter::AppRouter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AppRouter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &AppRouter::update);
    // Needs the layout made above, because update() adds the first page to it.
    update();
}

bool AppRouter::showsDriverHome(const QString &userType)
{
    return userType == QLatin1String("Driver");
}

void AppRouter::update()
{
    const bool driver = showsDriverHome(AppSettings::instance().userType);
    if (m_page && driver == m_driver)
        return;
    m_driver = driver;
    if (m_page) {
        layout()->removeWidget(m_page);
        m_page->hide();
        // A handler of the old page may still be running, so it is hidden now and deleted once
        // control is back in the event loop.
        m_page->deleteLater();
    }
    m_page = driver ? static_cast<QWidget *>(new RoventoHomePage(this)) : new MainNavigationPage(this);
    layout()->addWidget(m_page);
}
