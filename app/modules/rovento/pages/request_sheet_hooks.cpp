/*
 * Fills two hooks on the page state, each of which builds a sheet and shows it over the page. Each
 * hook remembers its last sheet through a guarded pointer and tries to focus it first; a new one
 * is built when that sheet is gone or cannot be focused.
 */
#include "modules/rovento/pages/request_sheet_hooks.h"

#include "modules/rovento/pages/join_order_sheet.h"
#include "modules/rovento/pages/request_pricing_sheet.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>

#include <memory>

namespace {

SheetOptions requestSheetOptions(const QWidget *page, bool isLight, std::optional<double> heightShare)
{
    SheetOptions options;
    options.backgroundColor = VelkaroTheme::ink(!isLight);
    // A share of 0.82 in a window 800 high caps the sheet at 656. Without a share or a window the
    // default limit stays.
    if (heightShare && page && page->window())
        options.maxHeight = page->window()->height() * *heightShare;
    return options;
}

} // namespace

void installDriverRequestSheetHooks(RoventoOrdersPage &page)
{
    const QPointer<RoventoOrdersPage> view(&page);
    // Shared, because copying a hook must not copy the memory of which sheet is open.
    const auto pricingSheet = std::make_shared<QPointer<QWidget>>();
    const auto joinSheet = std::make_shared<QPointer<QWidget>>();
    RoventoOrdersPageHooks &hooks = page.state()->hooks;
    hooks.showRequestPricingSettingsSheet = [view, pricingSheet](bool isLight) {
        if (!view)
            return;
        if (*pricingSheet && VelkaroBottomSheet::focus(*pricingSheet))
            return;
        auto *sheet = new RequestPricingSheet(view->state(), isLight);
        *pricingSheet = sheet;
        VelkaroBottomSheet::show(view, sheet, requestSheetOptions(view, isLight, 0.82));
    };
    hooks.showJoinOrderDialog = [view, joinSheet](bool isLight) {
        if (!view)
            return;
        if (*joinSheet && VelkaroBottomSheet::focus(*joinSheet))
            return;
        auto *sheet = new JoinOrderSheet(view->state(), isLight);
        *joinSheet = sheet;
        VelkaroBottomSheet::show(view, sheet, requestSheetOptions(view, isLight, std::nullopt));
    };
}
