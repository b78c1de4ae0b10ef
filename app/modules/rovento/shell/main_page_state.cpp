/*
 * Keeps the selected page, the sidebar and the profile card in step with the driver signals and
 * the settings, and tells the view through `changed`. Sidebar clicks and swipe requests both go
 * through `_navigateToPage`, while `onPageSettled` takes over a page the view has reached by
 * itself. The profile load is a chain of coroutines: `_loadUserData` tries the user name, then the
 * e-mail, and the step that finds the driver applies the record and then fetches the avatar. The
 * state may be destroyed during a wait, so these coroutines hold a `QPointer` to it and test that
 * before they touch a member again.
 */
#include "modules/rovento/shell/main_page_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "modules/rovento/pages/driver_pages.h"
#include "modules/rovento/shell/driver_shell_rules.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/media/media_loader.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"
#include "shared/services/driver_location_service.h"
#include "utils/image_decoding.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The avatar is drawn 40 px wide; this leaves room for dense screens.
constexpr QSize avatarDecodeBound{160, 160};

// The raster picture of a "data:image" URL; null when it holds none.
QImage decodedDataImage(const QString &dataUrl)
{
    // Text that is not Base64 and bytes that are not a raster picture both end as a null image,
    // which `loadAvatar` tests for.
    const std::optional<QByteArray> bytes = ImageDecoding::base64(DriverShell::dataUrlPayload(dataUrl));
    const std::optional<QImage> image = bytes ? ImageDecoding::decodeRaster(*bytes, avatarDecodeBound) : std::nullopt;
    return image.value_or(QImage());
}

void printLoadError(const QString &error)
{
    consoleLine(u"❌ Error loading user data: "_s + error);
}

// How one answer of the profile load reads: usable (status 200, a JSON object whose `success`
// is true), not usable (the load tries its next source), or broken (a failed exchange or an
// undecodable answer: printed, and the load ends).
enum class ProfileAnswer { Usable, NotUsable, Broken };

// The checks run from the outside in: exchange, status, body. A 404 without an error text is
// `NotUsable`, so the load may go on to the e-mail; a 200 whose body is no JSON object is `Broken`
// and ends it. `body` is written only once an object was read.
ProfileAnswer readProfileAnswer(const HttpResponse &response, const QString &what, QJsonObject *body)
{
    if (!response.errorText.isEmpty()) {
        printLoadError(response.errorText);
        return ProfileAnswer::Broken;
    }
    if (response.status != 200)
        return ProfileAnswer::NotUsable;
    const std::optional<QJsonObject> object = response.jsonObject();
    if (!object) {
        printLoadError(what + u" is not a JSON object"_s);
        return ProfileAnswer::Broken;
    }
    *body = *object;
    // Compared as a JSON value, so only a literal true passes: 1, "true" or a missing `success` is
    // not usable.
    return body->value("success"_L1) == QJsonValue(true) ? ProfileAnswer::Usable : ProfileAnswer::NotUsable;
}

} // namespace

RoventoMainPageState::RoventoMainPageState(QObject *parent) : QObject(parent)
{
    // Not awaited: the reports run on their own process-wide timer.
    startDriverLocationService();
    // The listeners are in place before the first load starts, so a refresh asked for while that
    // load waits is not missed: it starts a second load beside it. Each signal connected here also
    // needs its entry in `dispose`.
    connect(&DriverSignals::hideDockNotifier(), &DriverSignal::changed, this,
            &RoventoMainPageState::_onDockVisibilityChanged);
    connect(&DriverSignals::bottomSheetOpenNotifier(), &DriverSignal::changed, this,
            &RoventoMainPageState::_onDockVisibilityChanged);
    connect(&DriverSignals::activeOrderNotifier(), &DriverSignal::changed, this,
            &RoventoMainPageState::_onActiveOrderChanged);
    connect(&DriverSignals::refreshUserDataNotifier(), &DriverSignal::changed, this,
            &RoventoMainPageState::_onRefreshUserData);
    connect(&DriverSignals::mapsBottomSwipeDirectionNotifier(), &DriverSignal::changed, this,
            &RoventoMainPageState::_onMapsBottomSwipeNavigation);
    // Relayed as a redraw because the name line, the avatar's initial and the page labels are not
    // stored here but worked out whenever the view asks.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RoventoMainPageState::changed);
    _saveLastApp();
    // Runs inside the constructor up to its first real wait; the rest follows from the event loop.
    // The returned task is dropped, which does not cancel the load.
    _loadUserData();
}

RoventoMainPageState::~RoventoMainPageState()
{
    dispose();
}

void RoventoMainPageState::dispose()
{
    // The exchange lets the body run once, so the one start in the constructor is matched by one
    // stop, even when the destructor follows an explicit call.
    if (std::exchange(m_disposed, true))
        return;
    stopDriverLocationService();
    // The signals outlive this object. Qt would cut the connections on destruction, but after an
    // early `dispose` the state still exists and must no longer react.
    for (DriverSignal *signal : std::initializer_list<DriverSignal *>{
             &DriverSignals::hideDockNotifier(), &DriverSignals::bottomSheetOpenNotifier(),
             &DriverSignals::activeOrderNotifier(), &DriverSignals::refreshUserDataNotifier(),
             &DriverSignals::mapsBottomSwipeDirectionNotifier()})
        disconnect(signal, nullptr, this, nullptr);
    disconnect(&AppSettings::instance(), nullptr, this, nullptr);
}

QList<NavItem> RoventoMainPageState::_navItems() const
{
    QList<NavItem> items;
    for (int i = 0; i < DriverShell::pageCount; ++i) {
        const DriverPageInfo &page = driverPage(i);
        items.append({page.icon, page.activeIcon, driverPageLabel(i)});
    }
    return items;
}

void RoventoMainPageState::_navigateToPage(int index, bool animate)
{
    if (index == _currentIndex || index < 0 || index >= DriverShell::pageCount)
        return;
    // The index moves before either signal goes out, so listeners already read the new page, and
    // the view's later `onPageSettled` for it finds the same index and does nothing.
    _currentIndex = index;
    emit changed();
    emit pageRequested(index, animate);
    Platform::haptics().selectionClick();
}

void RoventoMainPageState::onSidebarItemClicked(int index)
{
    _navigateToPage(index, false);
}

void RoventoMainPageState::onPageSettled(int index)
{
    if (index == _currentIndex || index < 0 || index >= DriverShell::pageCount)
        return;
    // No `pageRequested` here: the view already rests on this page, and asking again would send it
    // back to where it is.
    _currentIndex = index;
    emit changed();
}

bool RoventoMainPageState::swipeEnabled() const
{
    return DriverShell::swipesBetweenPages(_currentIndex);
}

void RoventoMainPageState::tapResizeHandle()
{
    sidebar.tapHandle();
    emit changed();
}

void RoventoMainPageState::dragResizeHandle(double dx)
{
    // Set even when the step leaves the width as it was, so that `endResizeDrag` still reports the
    // end of the drag.
    m_resizeDragging = true;
    if (sidebar.dragBy(dx))
        emit changed();
}

void RoventoMainPageState::endResizeDrag()
{
    // Cleared before the signals, so a listener to `changed` already finds `isResizeDragging`
    // false. A release without an earlier drag step sends no `resizeDragEnded`.
    const bool wasDragging = std::exchange(m_resizeDragging, false);
    if (sidebar.endDrag())
        emit changed();
    if (wasDragging)
        emit resizeDragEnded();
}

void RoventoMainPageState::setResizeHandleHovered(bool hovered)
{
    // `std::exchange` returns the former value, so repeated reports of the same hover state cause
    // no redraw.
    if (std::exchange(_resizeHandleHovered, hovered) != hovered)
        emit changed();
}

QString RoventoMainPageState::nameLine() const
{
    return DriverShell::nameLine(_userData ? _userData->username() : std::nullopt, AppSettings::instance().userName,
                                 localizedText(u"driverLabel", u"Driver"_s));
}

QString RoventoMainPageState::avatarInitial() const
{
    return DriverShell::avatarInitial(AppSettings::instance().userName);
}

QString RoventoMainPageState::_getImageUrl(const QString &reference)
{
    return DriverShell::imageUrlFor(reference, ApiConfig::baseUrl());
}

void RoventoMainPageState::_saveLastApp()
{
    AppSettings::instance().setLastApp();
}

QCoro::Task<void> RoventoMainPageState::_loadUserData()
{
    QPointer<RoventoMainPageState> self(this);
    const PreferenceStore &preferences = Platform::preferences();
    // The signed-in name stands in only when neither preference key gives one. An empty name or
    // e-mail skips its step below; with both empty the load goes straight to the console line and
    // still counts as ended.
    const QString username = preferences.firstString({u"username"_s, u"rovento_username"_s})
                                 .value_or(AppSettings::instance().userName.value_or(QString()));
    const QString email = preferences.firstString({u"email"_s, u"userEmail"_s}).value_or(QString());
    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;

    if (!username.isEmpty()) {
        const Step step = co_await loadByUsername(username, token);
        // Tested before `step`: the sub-steps also return `Ended` when the state is gone, and
        // `endLoad` must not run on a destroyed object.
        if (!self)
            co_return;
        if (step == Step::Ended) {
            endLoad();
            co_return;
        }
    }
    if (!email.isEmpty()) {
        const Step step = co_await loadByEmail(email, token);
        if (!self)
            co_return;
        if (step == Step::Ended) {
            endLoad();
            co_return;
        }
    }
    consoleLine(u"❌ Could not load user data"_s);
    endLoad();
}

// The arguments are taken by value, so the coroutine's frame owns them across its waits.
QCoro::Task<RoventoMainPageState::Step> RoventoMainPageState::loadByUsername(QString username,
                                                                             std::optional<QString> token)
{
    QPointer<RoventoMainPageState> self(this);
    // One encoded segment: the name cannot reach another path.
    const QString path = u"/api/rovento/profile/"_s + Http::segment(username);
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!self)
        co_return Step::Ended;
    QJsonObject body;
    const ProfileAnswer reading = readProfileAnswer(response, u"the profile answer"_s, &body);
    // Only an answer that arrived but is not usable leads on to the e-mail. A broken one ends the
    // whole load, with the card left as it was.
    if (reading != ProfileAnswer::Usable)
        co_return reading == ProfileAnswer::Broken ? Step::Ended : Step::Continue;
    const DriverUserOfReply user = DriverProfileRecord::userFromReply(body);
    if (!user.wellTyped) {
        printLoadError(u"the profile's user is not an object"_s);
        co_return Step::Ended;
    }
    consoleLine(u"✅ Driver profile loaded"_s);
    // Applied before the avatar is awaited, so the name appears without waiting for the picture.
    applyUserData(user.user);
    co_await loadAvatar();
    co_return Step::Ended;
}

QCoro::Task<RoventoMainPageState::Step> RoventoMainPageState::loadByEmail(QString email, std::optional<QString> token)
{
    QPointer<RoventoMainPageState> self(this);
    const HttpResponse response = co_await BackendApi::get(u"/api/driver/all-users"_s, token);
    if (!self)
        co_return Step::Ended;
    QJsonObject body;
    const ProfileAnswer reading = readProfileAnswer(response, u"the user list"_s, &body);
    if (reading != ProfileAnswer::Usable)
        co_return reading == ProfileAnswer::Broken ? Step::Ended : Step::Continue;
    // The server is asked for the whole list and the match is made here; no match lets
    // `_loadUserData` print its final failure line.
    const std::optional<DriverProfileRecord> entry =
        DriverProfileRecord::findByEmail(DriverProfileRecord::listFromReply(body), email);
    if (!entry)
        co_return Step::Continue;
    // An entry without a user name would wipe the name the other pages find the driver by.
    if (const QString name = entry->username().value_or(QString()); !name.isEmpty()) {
        // Both keys are the ones `_loadUserData` reads, so the next load can ask for the profile
        // by name first.
        PreferenceStore &preferences = Platform::preferences();
        preferences.setString(u"username"_s, name);
        preferences.setString(u"rovento_username"_s, name);
    }
    consoleLine(u"✅ Driver found in the user list by e-mail"_s);
    applyUserData(entry);
    co_await loadAvatar();
    co_return Step::Ended;
}

void RoventoMainPageState::applyUserData(std::optional<DriverProfileRecord> user)
{
    _userData = std::move(user);
    // Without a record the reference is empty, which also drops a picture shown before.
    const QString reference = _userData ? _userData->profileImage() : QString();
    // A new picture: the initial stands in until it is drawn. The same one stays while it is
    // fetched again (a refresh after the driver stored a new picture under the same address).
    if (reference != m_avatarReference) {
        m_avatarReference = reference;
        avatarImage = QImage();
    }
    emit changed();
}

QCoro::Task<void> RoventoMainPageState::loadAvatar()
{
    QPointer<RoventoMainPageState> self(this);
    // A copy, because another load may replace the member during the fetch; the two are compared
    // once the picture arrives.
    const QString reference = m_avatarReference;
    const DriverShell::AvatarSource source = DriverShell::avatarSourceFor(reference);
    if (source == DriverShell::AvatarSource::Initial) {
        avatarImage = QImage();
    } else if (source == DriverShell::AvatarSource::DataImage) {
        // A picture that cannot be decoded leaves a null image, so the initial is shown.
        avatarImage = decodedDataImage(reference);
        if (avatarImage.isNull())
            consoleLine(u"❌ The profile picture could not be decoded"_s);
    } else {
        // The media loader fetches only http(s) addresses of the backend and its storage.
        const QStringList candidates{_getImageUrl(reference)};
        const QImage image = co_await MediaLoader::fetchImage(candidates, MediaLoader::Use::Avatar, avatarDecodeBound);
        if (!self)
            co_return;
        // A later load may have moved on to another picture meanwhile.
        if (reference != m_avatarReference)
            co_return;
        // A failed fetch keeps what is shown: the earlier picture when the reference is unchanged,
        // or the initial when `applyUserData` has just cleared the image for a new one.
        if (image.isNull())
            consoleLine(u"❌ The profile picture could not be loaded"_s);
        else
            avatarImage = image;
    }
    emit changed();
}

void RoventoMainPageState::endLoad()
{
    // Counted before the signal, so a listener reads a total that includes this load.
    ++m_loadsEnded;
    emit userDataLoadEnded();
}

void RoventoMainPageState::_onDockVisibilityChanged()
{
    // The desktop layout has no dock: a redraw, nothing visible changes.
    emit changed();
}

void RoventoMainPageState::_onActiveOrderChanged()
{
    // When the flag was true, this `set` comes back through `_onDockVisibilityChanged` as a
    // redraw; when it was already false, nobody is notified.
    if (_currentIndex == DriverShell::mapsPage)
        DriverSignals::bottomSheetOpenNotifier().set(false);
}

void RoventoMainPageState::_onRefreshUserData()
{
    _loadUserData();
}

void RoventoMainPageState::_onMapsBottomSwipeNavigation()
{
    DriverValue<int> &signal = DriverSignals::mapsBottomSwipeDirectionNotifier();
    const DriverShell::MapsSwipe outcome = DriverShell::mapsSwipeOutcome(_currentIndex, signal.value());
    if (!outcome.acts)
        return;
    // Set back before navigating, since a second request with the same value would otherwise equal
    // the held one and notify nobody. The reset itself raises `changed` and enters this slot
    // again; 0 does not act, so the nested call returns at once. With the map page (1) shown, +1
    // thus resets the signal and then slides to page 2.
    signal.set(0);
    if (outcome.page)
        _navigateToPage(*outcome.page, true);
}
