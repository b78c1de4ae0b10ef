/*
 * Keeps the merchant window's page table and turns an index into a table entry, a translated label
 * or a new page widget. The indexed look-ups clamp first, so an index out of range lands on an
 * existing page, while merchantPages() hands out the whole table.
 */
#include "modules/ravevidi/pages/merchant_pages.h"

#include "modules/ravevidi/pages/merchant_page_stand_in.h"
#include "modules/ravevidi/pages/messenger_page.h"
#include "modules/ravevidi/pages/orders_page.h"
#include "modules/ravevidi/pages/products_page.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/pages/ravevidi_home_page.h"
#include "modules/ravevidi/shell/desktop_tab_model.h"
#include "shared/services/app_localizations.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The position is the page index, so a change of order here must be matched by the cases of
// buildMerchantPage().
constexpr MerchantPageInfo pages[] = {
    {"home"_L1, "Home"_L1, ShellGlyph::house, ShellGlyph::houseFilled},
    {"products"_L1, "Products"_L1, ShellGlyph::cube, ShellGlyph::cubeFilled},
    {"orders"_L1, "Orders"_L1, ShellGlyph::document, ShellGlyph::documentFilled},
    {"messages"_L1, "Messages"_L1, ShellGlyph::bubble, ShellGlyph::bubbleFilled},
    {"account"_L1, "Account"_L1, ShellGlyph::person, ShellGlyph::personFilled},
};

} // namespace

std::span<const MerchantPageInfo> merchantPages()
{
    return pages;
}

const MerchantPageInfo &merchantPage(int index)
{
    return pages[DesktopTabModel::clampPage(index)];
}

QString merchantPageLabel(int index)
{
    const MerchantPageInfo &page = merchantPage(index);
    return localizedText(QString(page.labelKey), QString(page.english));
}

// One line per page: a page's own work replaces its stand-in here.
QWidget *buildMerchantPage(int index)
{
    // The index is clamped before the switch, so default stands for the account page, the last
    // table entry.
    switch (DesktopTabModel::clampPage(index)) {
    case 0:
        return new RavevidiHomePage;
    case 1:
        return new ProductsPage;
    case 2:
        return new OrdersPage;
    case 3:
        return new MessengerPage;
    default:
        return new RavevidiAccountPage;
    }
}
