/*
 * Holds the merchant window's state and tells its listeners through one changed signal when to
 * redraw. User actions are passed on to the tab or sidebar model, and for most of them the signal
 * goes out only if the model reports a change. The constructor also starts a coroutine chain that
 * finds a username, fetches the profile with it and then loads the avatar. The window may be
 * closed during any of these waits, so each coroutine checks a QPointer to this object before it
 * touches members again.
 */
#include "modules/ravevidi/shell/main_navigation_state.h"

#include "config/api_config.h"
#include "core/console.h"
#include "deploy_settings.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/media/media_loader.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/services/backend_api.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString usernameKey = u"username"_s;
// The sidebar's user card draws the avatar this many pixels wide.
constexpr qreal shellAvatarSide = 34;

struct ResolvedName {
    QString name;
    QString source;
};

// The order of the candidates is their priority, and the first one that sanitizeUsername accepts
// wins. The cleaned name is returned, not the raw candidate, together with its source for the
// console line.
std::optional<ResolvedName> firstUsable(std::initializer_list<std::pair<std::optional<QString>, QString>> candidates)
{
    for (const auto &[candidate, source] : candidates) {
        if (auto name = AppSettings::sanitizeUsername(candidate))
            return ResolvedName{*name, source};
    }
    return std::nullopt;
}

} // namespace

MainNavigationPageState::MainNavigationPageState(QObject *parent)
    : QObject(parent), _settings(AppSettings::instance())
{
    connect(&_settings, &AppSettings::changed, this, &MainNavigationPageState::changed);
    consoleLine(u"🏠 [MainNavigation] Merchant window opened"_s);
    // The task is not awaited: it runs at once up to its first real wait and carries on from the
    // event loop after the constructor has returned.
    _loadUserData();
}

MainNavigationPageState::~MainNavigationPageState()
{
    // QObject drops its connections only after this class's members are destroyed. Cutting this
    // one first keeps a late settings change from reaching listeners that would read them.
    disconnect(&_settings, nullptr, this, nullptr);
}

void MainNavigationPageState::changedIf(bool changed)
{
    if (changed)
        emit this->changed();
}

void MainNavigationPageState::_onBottomNavTapped(int index)
{
    changedIf(tabs.select(index));
}

void MainNavigationPageState::tapResizeHandle()
{
    sidebar.tapHandle();
    emit changed();
}

void MainNavigationPageState::dragResizeHandle(double dx)
{
    changedIf(sidebar.dragBy(dx));
}

void MainNavigationPageState::endResizeDrag()
{
    changedIf(sidebar.endDrag());
}

void MainNavigationPageState::setResizeHandleHovered(bool hovered)
{
    // The exchange stores the new value and yields the old one, so repeated reports of the same
    // hover state cause no redraw.
    changedIf(std::exchange(_isResizeHandleHovered, hovered) != hovered);
}

void MainNavigationPageState::addDesktopTab()
{
    tabs.addTab();
    emit changed();
}

void MainNavigationPageState::_openDesktopTab(int position)
{
    changedIf(tabs.openTab(position));
}

void MainNavigationPageState::_closeDesktopTab(int position)
{
    changedIf(tabs.closeTab(position));
}

void MainNavigationPageState::_startDesktopSplit(int dragged, int target)
{
    changedIf(tabs.startSplit(dragged, target));
}

void MainNavigationPageState::openRecordedTab(int position, int page)
{
    changedIf(tabs.openRecordedTab(position, page));
}

void MainNavigationPageState::splitLeft(int position)
{
    changedIf(tabs.splitWithTabOnLeft(position));
}

void MainNavigationPageState::splitRight(int position)
{
    changedIf(tabs.splitWithTabOnRight(position));
}

void MainNavigationPageState::exitSplit()
{
    changedIf(tabs.exitSplit());
}

void MainNavigationPageState::dragSplitDivider(double dx, double width)
{
    changedIf(tabs.dragDivider(dx, width));
}

QString MainNavigationPageState::userCardHandle() const
{
    if (_userData && _userData->userName)
        return u'@' + *_userData->userName;
    return u'@' + _settings.userName.value_or(u"Ravevidi"_s);
}

QString MainNavigationPageState::userCardBusinessName() const
{
    if (_userData && _userData->ravevidiName)
        return *_userData->ravevidiName;
    return localizedText(u"ravevidi", u"Ravevidi"_s);
}

QString MainNavigationPageState::avatarInitial() const
{
    // Only the settings name counts here, not the profile's, so the letter can differ from the
    // handle. "anna" gives "A"; a missing and an empty name both give "B".
    const QString name = _settings.userName.value_or(QString());
    return name.isEmpty() ? u"B"_s : name.left(1).toUpper();
}

QString MainNavigationPageState::_getImageUrl(const QString &reference)
{
    if (reference.isEmpty())
        return {};
    QString url = reference;
    // Images of a development backend name its loopback host, which only the machine that
    // serves them can reach.
    const QString developmentAddress = QString::fromUtf8(deploy::developmentNetworkAddress.data(),
                                                         qsizetype(deploy::developmentNetworkAddress.size()));
    // Without a configured address the replacement is skipped, since it would otherwise cut the
    // host name out of the URL.
    if (!developmentAddress.isEmpty())
        url.replace(u"localhost"_s, developmentAddress);
    if (url.startsWith(u"http"_s))
        return url;
    return ApiConfig::baseUrl() + url;
}

QCoro::Task<void> MainNavigationPageState::_loadUserData()
{
    QPointer<MainNavigationPageState> self(this);
    co_await loadProfile();
    // loadProfile returns normally both when it fails and when this object has gone, so both cases
    // are tested before the avatar is tried.
    if (self && _userData)
        co_await loadAvatar();
    if (!self)
        co_return;
    // Set before the signal, so a slot that asks userDataLoadEnded() already gets true. Whoever
    // connects too late for the signal can ask it as well.
    m_userDataLoadEnded = true;
    emit userDataLoaded();
}

// Each early return leaves _userData unset. The avatar step is then skipped and the user card
// keeps its fallbacks.
QCoro::Task<void> MainNavigationPageState::loadProfile()
{
    QPointer<MainNavigationPageState> self(this);
    consoleLine(u"🔍 [MainNavigation] Loading user data"_s);
    PreferenceStore &preferences = Platform::preferences();
    consoleLine(u"🔍 [MainNavigation] Preference keys: "_s + preferences.keys().join(u", "_s));

    const std::optional<QString> token = co_await BackendApi::storedAuthToken();
    if (!self)
        co_return;
    // Only the token's presence and length are printed, not its text.
    consoleLine(u"🔑 [MainNavigation] Token stored: "_s + (token ? u"true, length "_s + QString::number(token->size())
                                                                 : u"false"_s));

    std::optional<ResolvedName> resolved;
    // A name found in the token outranks the stored ones and replaces the saved preference, so a
    // later start without a usable token can still find it.
    if (auto fromToken = AppSettings::extractUsernameFromToken(token)) {
        // The write lands before the request goes out.
        preferences.setString(usernameKey, *fromToken);
        resolved = ResolvedName{*fromToken, u"token"_s};
    } else {
        resolved = firstUsable({{preferences.string(usernameKey), u"preference username"_s},
                                {_settings.userName, u"settings user name"_s},
                                {_settings.userId, u"settings user id"_s}});
    }
    if (!resolved) {
        consoleLine(u"❌ [MainNavigation] No username available: profile not loaded"_s);
        co_return;
    }
    consoleLine(u"👤 [MainNavigation] Username "_s + resolved->name + u" from "_s + resolved->source);

    // The name only ever travels as a query value, encoded.
    const QString path = u"/api/ravevidi/profile?username="_s
        + QString::fromLatin1(QUrl::toPercentEncoding(resolved->name));
    consoleLine(u"🌐 [MainNavigation] GET "_s + ApiConfig::baseUrl() + path);
    const HttpResponse response = co_await BackendApi::get(path, token);
    if (!self)
        co_return;
    // A request that failed outright is sorted out first, then any status other than 200, and only
    // then is the body parsed.
    if (!response.errorText.isEmpty()) {
        consoleLine(u"❌ [MainNavigation] Profile request failed: "_s + response.errorText);
        co_return;
    }
    consoleLine(u"📡 [MainNavigation] Profile status: "_s + QString::number(response.status));
    if (response.status != 200)
        co_return;
    const std::optional<QJsonObject> body = response.jsonObject();
    if (!body) {
        consoleLine(u"❌ [MainNavigation] Profile reply is not a JSON object"_s);
        co_return;
    }
    // The profile holds contact data: only its keys are printed.
    consoleLine(u"✅ [MainNavigation] Profile loaded, keys: "_s + body->keys().join(u", "_s));
    _userData = RavevidiProfileRecord::fromJson(*body);
    // Announced before the avatar is fetched, so the names can appear while the initial still
    // stands in for the picture.
    emit changed();
}

QCoro::Task<void> MainNavigationPageState::loadAvatar()
{
    QPointer<MainNavigationPageState> self(this);
    const QString reference = _userData ? _userData->profilePic : QString();
    // SVG avatars are not drawn: the initial stands in for them.
    if (reference.isEmpty() || reference.startsWith(u"<svg"_s))
        co_return;
    // A data URI is decoded from its own text; an address only where the media loader may go.
    QStringList sources(MediaLoader::isDataUrl(reference) ? reference : _getImageUrl(reference));
    const QSize shown = MediaLoader::devicePixels(QSizeF(shellAvatarSide, shellAvatarSide));
    const QImage image = co_await MediaLoader::fetchImage(std::move(sources), MediaLoader::Use::Avatar, shown);
    // A failed load leaves avatarImage as it was, so the initial stays and no redraw is asked for.
    if (!self || image.isNull())
        co_return;
    avatarImage = image;
    emit changed();
}
