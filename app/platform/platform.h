// The seam between the application and the machine. Each service has a real implementation,
// created on first use; tests install fakes before touching anything that reads them.
#pragma once

#include <memory>

// Declares one accessor and one setter for each service, all working on process-wide slots. An
// accessor creates the default if its slot is empty; a setter hands over ownership of a
// replacement, which later accesses return. The service types are just declared, so including this
// header pulls in none of their headers, but code that calls a service's methods must include that
// service's own.
class Clock;
class DeviceLocale;
class DeviceOwnerAuth;
class FileOpener;
class FilePicker;
class Haptics;
class ImagePicker;
class Location;
class Notifications;
class PreferenceStore;
class PushMessaging;
class QrScanning;
class SecureStore;
class UrlOpener;
class WebAuthentication;

namespace Platform {

// Ask again at each use rather than keeping the reference: it is valid until the matching setter
// replaces the service.
PreferenceStore &preferences();
SecureStore &secureStore();
Clock &clock();
Haptics &haptics();
DeviceLocale &deviceLocale();
PushMessaging &pushMessaging();
UrlOpener &urlOpener();
WebAuthentication &webAuthentication();
QrScanning &qrScanning();
DeviceOwnerAuth &deviceOwnerAuth();
Location &location();
FileOpener &fileOpener();
ImagePicker &imagePicker();
FilePicker &filePicker();
Notifications &notifications();

// Callers need the complete service type, because destroying the passed pointer requires it.
void setPreferences(std::unique_ptr<PreferenceStore> store);
void setSecureStore(std::unique_ptr<SecureStore> store);
void setClock(std::unique_ptr<Clock> clock);
void setHaptics(std::unique_ptr<Haptics> haptics);
void setDeviceLocale(std::unique_ptr<DeviceLocale> locale);
void setPushMessaging(std::unique_ptr<PushMessaging> messaging);
void setUrlOpener(std::unique_ptr<UrlOpener> opener);
void setWebAuthentication(std::unique_ptr<WebAuthentication> authentication);
void setQrScanning(std::unique_ptr<QrScanning> scanning);
void setDeviceOwnerAuth(std::unique_ptr<DeviceOwnerAuth> auth);
void setLocation(std::unique_ptr<Location> location);
void setFileOpener(std::unique_ptr<FileOpener> opener);
void setImagePicker(std::unique_ptr<ImagePicker> picker);
void setFilePicker(std::unique_ptr<FilePicker> picker);
void setNotifications(std::unique_ptr<Notifications> notifications);

} // namespace Platform
