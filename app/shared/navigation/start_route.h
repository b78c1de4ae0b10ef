// The start screen, "/": the first screen the application chose when it started (automatic
// login, sign-in or splash, by the stored session). Pushed with `freshStart` as its argument,
// the root view chooses that screen anew from the settings as they are now, as a new start of
// the application would (after the account's data has been wiped).
#pragma once

#include <QString>

namespace StartRoute {
inline const QString name = QStringLiteral("/");
inline const QString freshStart = QStringLiteral("fresh-start");
} // namespace StartRoute
