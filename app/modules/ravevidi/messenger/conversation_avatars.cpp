/*
 * Turns what is stored about a chat partner into something an avatar can draw, without loading
 * anything. The two factories convert picture references as a profile is built, `avatarSource`
 * picks one of them, and `lookFor` decides between picture, SVG text and letter. `lookFor` applies
 * its own address rules, so it also accepts references that were never converted. The address
 * rules share `profileImageFolder` as the target for stored files.
 */
#include "modules/ravevidi/messenger/conversation_avatars.h"

#include "config/api_config.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Empty becomes nothing, so a profile built by the factories never holds an empty address.
std::optional<QString> converted(const QString &reference)
{
    const QString address = ConversationAvatars::_convertToGcsUrl(reference);
    return address.isEmpty() ? std::nullopt : std::optional(address);
}

QString lastSegment(const QString &reference)
{
    // "/uploads/profile-images/a.png" gives "a.png"; a reference without a slash comes back whole.
    return reference.section(u'/', -1);
}

// An address that names a development backend's host and port gets the base URL's origin
// instead: such pictures were stored while the backend ran on a developer's machine.
QString withoutDevelopmentOrigin(const QString &address)
{
    const QUrl url(address);
    for (const QString &local : ApiConfig::localBackendUrls()) {
        // A local URL without a port counts as port 80, so its authority is still compared as
        // host:port.
        const QUrl origin(local);
        const QString authority = origin.host() + u':' + QString::number(origin.port(80));
        if (!address.contains(authority))
            continue;
        const QString path = url.path(QUrl::FullyEncoded) + (url.hasQuery() ? u'?' + url.query(QUrl::FullyEncoded) : QString());
        return ApiConfig::baseUrl() + path;
    }
    return address;
}

} // namespace

ConversationProfile ConversationProfile::fromDriver(const ChatPartnerRecord &driver)
{
    // `isRavevidi` stays false, so `avatarSource` goes to the profile picture for a driver.
    ConversationProfile entry;
    entry.found = Found::Driver;
    entry.profilePic = converted(driver.profileImage);
    entry.firstName = driver.firstName;
    entry.lastName = driver.lastName;
    return entry;
}

ConversationProfile ConversationProfile::fromRavevidi(const RavevidiProfileRecord &profile)
{
    ConversationProfile entry;
    entry.found = Found::Ravevidi;
    entry.isRavevidi = profile.isRavevidi;
    entry.profilePic = converted(profile.profilePic);
    entry.ravevidiLogo = converted(profile.ravevidiLogo);
    entry.firstName = profile.firstName;
    entry.lastName = profile.lastName;
    return entry;
}

std::optional<QString> ConversationProfile::role() const
{
    // `found` says which look-up answered, `isRavevidi` what the profile says. A profile that was
    // found but is no business has no role.
    if (found == Found::Driver)
        return u"driver"_s;
    if (found == Found::Ravevidi && isRavevidi)
        return u"ravevidi"_s;
    return std::nullopt;
}

namespace ConversationAvatars {

QString profileImageFolder()
{
    return ApiConfig::storagePublicOrigin() + u'/' + ApiConfig::uploadsBucket() + u"/profile-images/"_s;
}

QString _convertToGcsUrl(const QString &reference)
{
    // Tested first, because markup or inline data could itself contain an upload path and would
    // then be cut to a file name.
    if (reference.isEmpty() || reference.startsWith("<svg"_L1) || reference.startsWith("data:"_L1))
        return reference;
    if (reference.contains("/uploads/profile-images/"_L1) || reference.startsWith("/uploads/"_L1))
        return profileImageFolder() + lastSegment(reference);
    if (reference.startsWith("http"_L1))
        return reference;
    return profileImageFolder() + reference;
}

std::optional<QString> avatarSource(const ConversationProfile *entry)
{
    if (entry == nullptr)
        return std::nullopt;
    if (entry->isRavevidi && entry->ravevidiLogo && !entry->ravevidiLogo->isEmpty())
        return entry->ravevidiLogo;
    if (entry->profilePic && !entry->profilePic->isEmpty())
        return entry->profilePic;
    return std::nullopt;
}

QString firstLetter(const QString &name)
{
    return name.isEmpty() ? u"U"_s : name.left(1).toUpper();
}

QString _getInitials(const QString &name, const QString &firstName, const QString &lastName)
{
    // "Ana" and "Lima" give "AL". A last name alone is not used; the result then comes from
    // `name`.
    if (!firstName.isEmpty() && !lastName.isEmpty())
        return (firstName.left(1) + lastName.left(1)).toUpper();
    if (!firstName.isEmpty())
        return firstName.left(1).toUpper();
    return firstLetter(name);
}

QString svgAvatarText(const QString &markup, const QString &name)
{
    // Compiled once and reused. The text must follow the opening tag directly, so a `text` element
    // that starts with a child element is passed over.
    static const QRegularExpression firstText(u"<text[^>]*>([^<]+)</text>"_s);
    const QRegularExpressionMatch match = firstText.match(markup);
    return match.hasMatch() ? match.captured(1) : firstLetter(name);
}

AvatarLook lookFor(const QString &reference, const QString &name)
{
    // Starts as the fallback with its letter already set, so the early return below is complete.
    AvatarLook look;
    look.text = firstLetter(name);
    if (reference.startsWith("<svg"_L1)) {
        look.kind = AvatarLook::Kind::SvgText;
        look.text = svgAvatarText(reference, name);
        return look;
    }
    // An inline picture has no address to load: the letter stands in for it.
    if (reference.isEmpty() || reference.startsWith("data:"_L1))
        return look;
    // The order matters: absolute addresses first, then paths, then bare names. Unlike
    // `_convertToGcsUrl`, this cuts any path that starts with "/" to its file name and replaces
    // development origins.
    look.kind = AvatarLook::Kind::Image;
    if (reference.startsWith("http"_L1)) {
        look.url = reference.contains("/uploads/profile-images/"_L1) ? profileImageFolder() + lastSegment(reference)
                                                                     : withoutDevelopmentOrigin(reference);
        look.spinnerWhileLoading = true;
    } else if (reference.startsWith(u'/')) {
        look.url = profileImageFolder() + lastSegment(reference);
    } else {
        look.url = profileImageFolder() + reference;
    }
    return look;
}

} // namespace ConversationAvatars
