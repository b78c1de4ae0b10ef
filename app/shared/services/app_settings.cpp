// Placeholder definitions so the library links; the settings object is built on top of this.
#include "shared/services/app_settings.h"

bool useGermanNumberFormat = false;

AppSettings &AppSettings::instance()
{
    static AppSettings *settings = new AppSettings;
    return *settings;
}
