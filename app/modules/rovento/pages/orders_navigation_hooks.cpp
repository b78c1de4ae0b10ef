/*
 * Fills the navigation callbacks of the orders page's state with functions that open real screens.
 * Each captures the page as a QPointer and checks it at the moment of the call, because the hooks
 * can outlive the page. The two trip sheets share one slot that records the open sheet and go
 * through openTripSheet, while the navigation screen is opened as a route and reports its end
 * through `closed`.
 */
#include "modules/rovento/pages/orders_navigation_hooks.h"

#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/navigation_trip_sheets.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>

#include <memory>

namespace {

SheetOptions tripSheetOptions(bool isLight)
{
    // The background is the ink of the opposite mode, which contrasts with the sheet's own ink
    // texts.
    SheetOptions options;
    options.backgroundColor = VelkaroTheme::ink(!isLight);
    return options;
}

// Opens `sheet` over `page` unless a trip sheet is already up (a second tap on the same
// button); `confirm` runs once the sheet closed with `confirmValue`.
void openTripSheet(const QPointer<QWidget> &page, const std::shared_ptr<QPointer<QWidget>> &openSheet, QWidget *sheet,
                   bool isLight, const QString &confirmValue, const RoventoOrdersPageHooks::Callback &confirm)
{
    // The sheet was built before this check and has no owner yet, so a refused one must be deleted
    // here or it would leak.
    if (!page || *openSheet) {
        delete sheet;
        return;
    }
    *openSheet = sheet;
    // The page is the context of the continuation, so `confirm` does not run for a page that is
    // gone. A cancelled sheet closes without a value, which reads as an empty string and does not
    // match.
    VelkaroBottomSheet::show(page, sheet, tripSheetOptions(isLight)).then(page, [confirm, confirmValue](const QVariant &value) {
        if (value.toString() == confirmValue && confirm)
            confirm();
    });
}

} // namespace

void installOrdersNavigationHooks(RoventoOrdersPageHooks &hooks, QWidget *page)
{
    const QPointer<QWidget> view(page);
    // One slot for both trip hooks, so an open sheet of either kind blocks the other. The QPointer
    // empties itself when the sheet is destroyed, which frees the slot without a reset.
    const auto openSheet = std::make_shared<QPointer<QWidget>>();

    hooks.pushNavigation = [view](DriverOrderRef order, RoventoOrdersPageHooks::Callback started,
                                  RoventoOrdersPageHooks::Callback completed, RoventoOrdersPageHooks::Callback closed) {
        // The route's end is awaited without a context: the page may be gone by then, and the
        // shell's flag must still be cleared.
        if (!view) {
            if (closed)
                closed();
            return;
        }
        // `closed` is not handed to the modal with the other two callbacks; it is kept for the
        // continuation below, which runs when the route ends.
        auto *modal = new NavigationModal(std::move(order), std::move(started), std::move(completed));
        NavigationModal::open(view, modal).then(nullptr, [closed](const QVariant &) {
            if (closed)
                closed();
        });
    };
    hooks.showAddToRouteSheet = [view, openSheet](DriverOrderRef order, DriverOrderList currentTrip, bool isLight,
                                                  RoventoOrdersPageHooks::Callback confirm) {
        if (!order)
            return;
        auto *sheet = new AddToRouteSheet(int(currentTrip.size()), order->tripLabel(), isLight);
        openTripSheet(view, openSheet, sheet, isLight, AddToRouteSheet::confirmResult, confirm);
    };
    hooks.showMultiOrderSheet = [view, openSheet](DriverOrderList selected, bool isLight,
                                                  RoventoOrdersPageHooks::Callback confirm) {
        // The labels keep the order of `selected`, which becomes the numbering on the sheet. Each
        // entry is dereferenced, so the list must hold no null orders.
        QStringList labels;
        for (const DriverOrderRef &order : selected)
            labels << order->tripLabel();
        auto *sheet = new MultiOrderConfirmationSheet(labels, isLight);
        openTripSheet(view, openSheet, sheet, isLight, MultiOrderConfirmationSheet::confirmResult, confirm);
    };
}

void installDriverOrdersNavigationHooks(RoventoOrdersPage &page)
{
    installOrdersNavigationHooks(page.state()->hooks, &page);
}
