/*
 * Holds one slot per machine service and fills it on first use, unless a setter has put another
 * implementation there before. Accessors return references into the slots, while setters move
 * ownership in. Most defaults need no arguments and go through one template; the secure store and
 * the location are built by hand. The device's language codes and dark preference are worked out
 * here too, from the environment, the desktop portal and the palette.
 */
#include "platform/platform.h"

#include "platform/absence_aware_secure_store.h"
#include "platform/clock.h"
#include "platform/device_locale.h"
#include "platform/device_owner_auth.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/haptics.h"
#include "platform/image_picker.h"
#include "platform/keychain_secure_store.h"
#include "platform/location.h"
#include "platform/notifications.h"
#include "platform/portal_color_scheme.h"
#include "platform/push_messaging.h"
#include "platform/qr_scanner.h"
#include "platform/settings_preference_store.h"
#include "platform/url_opener.h"
#include "platform/web_authentication.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace {

// The default behind the clock slot; code that asks the slot for the time can be given a fixed one
// through the setter.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

struct Services {
    // Declared before the secure store and so destroyed after it at exit, since that store's
    // default is given a way to reach the preferences.
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Haptics> haptics;
    std::unique_ptr<DeviceLocale> deviceLocale;
    std::unique_ptr<PushMessaging> pushMessaging;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<WebAuthentication> webAuthentication;
    std::unique_ptr<QrScanning> qrScanning;
    std::unique_ptr<DeviceOwnerAuth> deviceOwnerAuth;
    std::unique_ptr<Location> location;
    std::unique_ptr<FileOpener> fileOpener;
    std::unique_ptr<ImagePicker> imagePicker;
    std::unique_ptr<FilePicker> filePicker;
    std::unique_ptr<Notifications> notifications;
};

// Built on the first call, which avoids depending on the order of static initialization across
// source files. Filling a slot takes no lock, so first uses and setters must not run at the same
// time.
Services &services()
{
    static Services s;
    return s;
}

// `T` is the type callers see and `Default` the one created while the slot is empty. Both may be
// the same class when it serves as its own default.
template<typename T, typename Default>
T &lazy(std::unique_ptr<T> &slot)
{
    if (!slot)
        slot = std::make_unique<Default>();
    return *slot;
}

} // namespace

DeviceLocale::Codes DeviceLocale::codes() const
{
    // The POSIX variables keep the codes as written ("de_DD.UTF-8@euro"); QLocale::system()
    // would already have replaced or dropped them.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString name = qEnvironmentVariable(variable);
        // Cuts the encoding, then the modifier: "de_AT.UTF-8@euro" becomes "de_AT", and "de@euro"
        // becomes "de".
        name = name.section(u'.', 0, 0).section(u'@', 0, 0);
        // A variable that is unset or empty passes the choice to the next one; the first with a
        // name left decides alone.
        if (name.isEmpty())
            continue;
        // The C locale names a language of sorts (its texts are English) but no country.
        if (name == u"C" || name == u"POSIX")
            return {QStringLiteral("en"), QString()};
        // "de_AT" gives "de" and "AT". Without an underscore the second part is empty, so "fr"
        // gives a language and no country.
        return {name.section(u'_', 0, 0), name.section(u'_', 1, 1)};
    }
    // Reached just when none of the three variables yields a name.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return {QStringLiteral("en"), QString()};
    return {QLocale::languageToCode(system.language()), QLocale::territoryToCode(system.territory())};
}

bool DeviceLocale::prefersDark() const
{
    // Without a GUI application there is no palette to judge by, so the answer is light.
    if (qGuiApp == nullptr)
        return false;
    // The condition tests whether the portal has answered, not what it said: an answer of false
    // returns here and does not fall through to the palette.
    if (const std::optional<bool> portal = PortalColorScheme::instance().prefersDark())
        return *portal;
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so the middle divides dark from light: a window colour of
    // #202020 has 32 and counts as dark, #f0f0f0 has 240 and counts as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace Platform {

PreferenceStore &preferences() { return lazy<PreferenceStore, SettingsPreferenceStore>(services().preferences); }
SecureStore &secureStore()
{
    // Written out because the default takes constructor arguments. It gets a function rather than
    // a reference to the preferences, so each call of that function finds the store the slot holds
    // at that moment.
    if (!services().secureStore)
        services().secureStore = std::make_unique<AbsenceAwareSecureStore>(std::make_unique<KeychainSecureStore>(),
                                                                           [] () -> PreferenceStore & { return preferences(); });
    return *services().secureStore;
}
Clock &clock() { return lazy<Clock, SystemClock>(services().clock); }
Haptics &haptics() { return lazy<Haptics, Haptics>(services().haptics); }
DeviceLocale &deviceLocale() { return lazy<DeviceLocale, DeviceLocale>(services().deviceLocale); }
// The default is the unavailable variant; another implementation has to be installed through the
// setter.
PushMessaging &pushMessaging() { return lazy<PushMessaging, UnavailablePushMessaging>(services().pushMessaging); }
UrlOpener &urlOpener() { return lazy<UrlOpener, SystemUrlOpener>(services().urlOpener); }
WebAuthentication &webAuthentication()
{
    return lazy<WebAuthentication, BrowserWebAuthentication>(services().webAuthentication);
}
QrScanning &qrScanning() { return lazy<QrScanning, QrScanning>(services().qrScanning); }
Location &location()
{
    // A factory supplies the default here, so the concrete type is not named and the template does
    // not fit.
    if (!services().location)
        services().location = makeDefaultLocation();
    return *services().location;
}
ImagePicker &imagePicker() { return lazy<ImagePicker, DesktopImagePicker>(services().imagePicker); }
FilePicker &filePicker() { return lazy<FilePicker, DesktopFilePicker>(services().filePicker); }
Notifications &notifications() { return lazy<Notifications, FreedesktopNotifications>(services().notifications); }
DeviceOwnerAuth &deviceOwnerAuth() { return lazy<DeviceOwnerAuth, UnsupportedDeviceOwnerAuth>(services().deviceOwnerAuth); }
FileOpener &fileOpener() { return lazy<FileOpener, SystemFileOpener>(services().fileOpener); }

// As with the other setters, the previous service is destroyed at once and references to it become
// invalid. Passing null empties the slot, and the next access creates the default again.
void setPreferences(std::unique_ptr<PreferenceStore> store) { services().preferences = std::move(store); }
void setSecureStore(std::unique_ptr<SecureStore> store) { services().secureStore = std::move(store); }
void setClock(std::unique_ptr<Clock> clock) { services().clock = std::move(clock); }
void setHaptics(std::unique_ptr<Haptics> haptics) { services().haptics = std::move(haptics); }
void setDeviceLocale(std::unique_ptr<DeviceLocale> locale) { services().deviceLocale = std::move(locale); }
void setPushMessaging(std::unique_ptr<PushMessaging> messaging) { services().pushMessaging = std::move(messaging); }
void setUrlOpener(std::unique_ptr<UrlOpener> opener) { services().urlOpener = std::move(opener); }
void setWebAuthentication(std::unique_ptr<WebAuthentication> authentication)
{
    services().webAuthentication = std::move(authentication);
}
void setQrScanning(std::unique_ptr<QrScanning> scanning) { services().qrScanning = std::move(scanning); }
void setDeviceOwnerAuth(std::unique_ptr<DeviceOwnerAuth> auth) { services().deviceOwnerAuth = std::move(auth); }
void setLocation(std::unique_ptr<Location> location) { services().location = std::move(location); }
void setFileOpener(std::unique_ptr<FileOpener> opener) { services().fileOpener = std::move(opener); }
void setImagePicker(std::unique_ptr<ImagePicker> picker) { services().imagePicker = std::move(picker); }
void setFilePicker(std::unique_ptr<FilePicker> picker) { services().filePicker = std::move(picker); }
void setNotifications(std::unique_ptr<Notifications> notifications) { services().notifications = std::move(notifications); }

} // namespace Platform
