// The five pages of the merchant window, by index: what the sidebar, the tab chips and the page
// area show for each, and the factory that creates a page (each one anew, without arguments).
#pragma once

#include "shared/widgets/shell_glyphs.h"

#include <QLatin1StringView>
#include <QString>
#include <span>

class QWidget;

struct MerchantPageInfo {
    QLatin1StringView labelKey;
    QLatin1StringView english;
    ShellGlyph icon;            // not selected
    ShellGlyph selectedIcon;
};

// Home, products, orders, messages, account.
std::span<const MerchantPageInfo> merchantPages();
// The entry of `index`, clamped to 0..4.
const MerchantPageInfo &merchantPage(int index);
// The page's label in the language on screen.
QString merchantPageLabel(int index);

// A new instance of the page at `index` (clamped); the caller owns it.
QWidget *buildMerchantPage(int index);
