// The driver window's rules as plain functions: which page the page view may be swiped from,
// what a request of the map page to show a neighbouring page does, and how the sidebar's user
// card reads the profile.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace DriverShell {

// The five pages, by index.
inline constexpr int homePage = 0;
inline constexpr int mapsPage = 1;
inline constexpr int ordersPage = 2;
inline constexpr int messagesPage = 3;
inline constexpr int accountPage = 4;
inline constexpr int pageCount = 5;

// Every page but the map, where drags move the map.
bool swipesBetweenPages(int shownPage);

// What `mapsBottomSwipeDirectionNotifier` holding `direction` does while `currentPage` is
// shown: nothing unless the map page is shown and the value is not 0 (the value then stays);
// otherwise the value is set back to 0 and, where there is one, the page before (-1) or after
// (+1) the current one is shown.
struct MapsSwipe {
    bool acts = false;
    std::optional<int> page;
};
MapsSwipe mapsSwipeOutcome(int currentPage, int direction);

// The address of a stored image reference: empty stays empty, "http://" and "https://"
// addresses are kept, a path beginning with "/" follows `baseUrl`, any other path follows
// `baseUrl` and "/".
QString imageUrlFor(const QString &reference, const QString &baseUrl);

// How the avatar shows `profile_image`.
enum class AvatarSource {
    Initial,     // missing, empty, SVG markup, or a data URL past `avatarDataUrlLimit`
    DataImage,   // a "data:image" URL: its Base64 part decoded as a raster picture
    Address,     // anything else: loaded from `imageUrlFor`
};
// Data URLs longer than this are not decoded: a picture for a 40 px circle needs far less.
inline constexpr qsizetype avatarDataUrlLimit = 4 * 1024 * 1024;
AvatarSource avatarSourceFor(const QString &profileImage);
// The Base64 text of a data URL: what follows its last ",", the whole text without one.
QStringView dataUrlPayload(QStringView dataUrl);

// The card's first line: "@" and the profile's user name when it has one, else the signed-in
// user's name, else `driverLabel`.
QString nameLine(const std::optional<QString> &profileUsername, const std::optional<QString> &signedInName,
                 const QString &driverLabel);
// The first character of the signed-in user's name in upper case, "D" without one.
QString avatarInitial(const std::optional<QString> &signedInName);

} // namespace DriverShell
