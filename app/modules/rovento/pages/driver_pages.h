// The five pages of the driver window, by index: what the sidebar shows for each, and the
// factory that creates a page (once per window, without arguments of its own).
#pragma once

#include "shared/widgets/shell_glyphs.h"

#include <QLatin1StringView>
#include <QString>
#include <span>

class QWidget;

struct DriverPageInfo {
    QLatin1StringView className;
    QLatin1StringView labelKey;
    QLatin1StringView english;
    ShellGlyph icon;            // not selected
    ShellGlyph activeIcon;
};

// Home, maps, orders, messages, account.
std::span<const DriverPageInfo> driverPages();
// The entry of `index`, clamped to 0..4.
const DriverPageInfo &driverPage(int index);
// The page's label in the language on screen.
QString driverPageLabel(int index);

// A new instance of the page at `index` (clamped), a child of `parent`.
QWidget *buildDriverPage(int index, QWidget *parent);
