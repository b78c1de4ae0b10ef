// The platform's own web pages (legal texts, help), opened in the desktop's browser. Their
// addresses are the deployment's web site origin followed by a path and fragment.
#pragma once

#include <QStringView>
#include <QUrl>

namespace WebPages {

// The web site origin + `pathAndFragment` ("/us/us_help").
QUrl url(QStringView pathAndFragment);
// Opens the page when the desktop can; nothing happens otherwise.
void open(QStringView pathAndFragment);

} // namespace WebPages
