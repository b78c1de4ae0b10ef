#include "config/web_pages.h"

#include "deploy_settings.h"
#include "platform/platform.h"
#include "platform/url_opener.h"

namespace WebPages {

QUrl url(QStringView pathAndFragment)
{
    const QString origin = QString::fromUtf8(deploy::webOrigin.data(), qsizetype(deploy::webOrigin.size()));
    return QUrl(origin + pathAndFragment.toString());
}

void open(QStringView pathAndFragment)
{
    // A page the desktop cannot open is left alone: nothing to tell the user.
    Platform::urlOpener().open(url(pathAndFragment));
}

} // namespace WebPages
