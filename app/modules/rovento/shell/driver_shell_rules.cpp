/*
 * Makes small stateless decisions for the driver shell: where a swipe leads, and which picture,
 * address or name stands for the driver. The results depend only on the arguments and fixed
 * constants.
 */
#include "modules/rovento/shell/driver_shell_rules.h"

using namespace Qt::Literals::StringLiterals;

namespace DriverShell {

bool swipesBetweenPages(int shownPage)
{
    return shownPage != mapsPage;
}

MapsSwipe mapsSwipeOutcome(int currentPage, int direction)
{
    // Without a direction, or on another page, the default outcome goes back. On the map page the
    // first member is true even if no neighbouring page exists.
    if (direction == 0 || currentPage != mapsPage)
        return {};
    MapsSwipe outcome{true, std::nullopt};
    if (direction < 0 && currentPage > 0)
        outcome.page = currentPage - 1;
    else if (direction > 0 && currentPage < pageCount - 1)
        outcome.page = currentPage + 1;
    return outcome;
}

QString imageUrlFor(const QString &reference, const QString &baseUrl)
{
    if (reference.isEmpty())
        return {};
    if (reference.startsWith("http://"_L1) || reference.startsWith("https://"_L1))
        return reference;
    if (reference.startsWith(u'/'))
        return baseUrl + reference;
    // `/a.png` and `a.png` both become the base followed by `/a.png`, provided the base has no
    // trailing slash.
    return baseUrl + u'/' + reference;
}

AvatarSource avatarSourceFor(const QString &profileImage)
{
    if (profileImage.isEmpty() || profileImage.startsWith("<svg"_L1))
        return AvatarSource::Initial;
    // Decided before the fallback below, so an inline image over the limit shows the initial and
    // is not taken for an address.
    if (profileImage.startsWith("data:image"_L1))
        return profileImage.size() > avatarDataUrlLimit ? AvatarSource::Initial : AvatarSource::DataImage;
    return AvatarSource::Address;
}

QStringView dataUrlPayload(QStringView dataUrl)
{
    // `data:image/png;base64,AAAA` gives `AAAA`. The result is a view into the caller's text,
    // which must outlive it.
    const qsizetype comma = dataUrl.lastIndexOf(u',');
    return comma < 0 ? dataUrl : dataUrl.mid(comma + 1);
}

QString nameLine(const std::optional<QString> &profileUsername, const std::optional<QString> &signedInName,
                 const QString &driverLabel)
{
    if (profileUsername && !profileUsername->isEmpty())
        return u'@' + *profileUsername;
    if (signedInName && !signedInName->isEmpty())
        return *signedInName;
    return driverLabel;
}

QString avatarInitial(const std::optional<QString> &signedInName)
{
    if (!signedInName || signedInName->isEmpty())
        return u"D"_s;
    // A whole character, also one outside the basic plane.
    return signedInName->left(signedInName->at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

} // namespace DriverShell
