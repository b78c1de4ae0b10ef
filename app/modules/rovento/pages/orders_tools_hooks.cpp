/*
 * Connects the order tools of the orders page's state to the sheets that carry them out. A hook
 * builds its sheet and passes it to openToolSheet, which shows it and later hands over the closing
 * value; the hook turns that value into the answer its caller expects. A sheet closed without a
 * choice yields an invalid value, and then the caller's function is not called. Page and state are
 * both held as QPointers, since either may be gone when a hook runs.
 */
#include "modules/rovento/pages/orders_tools_hooks.h"

#include "modules/rovento/orders/order_chat_state.h"
#include "modules/rovento/orders/orders_page_state.h"
#include "modules/rovento/pages/driver_order_chat_sheet.h"
#include "modules/rovento/pages/driver_order_details_sheet.h"
#include "modules/rovento/pages/driver_order_tool_sheets.h"
#include "modules/rovento/pages/rovento_orders_page.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>

namespace {

// Without a `maxHeight` the option stays unset and the limit is left to the bottom sheet.
SheetOptions toolSheetOptions(bool isLight, std::optional<double> maxHeight = std::nullopt)
{
    SheetOptions options;
    options.backgroundColor = VelkaroTheme::ink(!isLight);
    options.maxHeight = maxHeight;
    return options;
}

// Shows `sheet` over `page` and hands its closing value to `closed` (not called when the page is gone).
void openToolSheet(const QPointer<QWidget> &page, QWidget *sheet, bool isLight, std::function<void(const QVariant &)> closed,
                   std::optional<double> maxHeight = std::nullopt)
{
    // No one has taken the sheet over at this point, so it has to be deleted here.
    if (!page) {
        delete sheet;
        return;
    }
    // With the page as context the continuation is dropped when the page goes, so `closed` does
    // not reach into a view that no longer exists.
    VelkaroBottomSheet::show(page, sheet, toolSheetOptions(isLight, maxHeight)).then(page, [closed](const QVariant &value) {
        if (closed)
            closed(value);
    });
}

} // namespace

void installOrderToolsHooks(RoventoOrdersPageState &state, QWidget *page)
{
    const QPointer<QWidget> view(page);
    // The hooks are stored inside the state itself, so they refer back to it weakly and test it
    // before use.
    const QPointer<RoventoOrdersPageState> owner(&state);
    // Used during installation only; the functions below must not capture this reference, as it
    // would dangle once the state is gone.
    RoventoOrdersPageHooks &hooks = state.hooks;

    // The card's info button.
    hooks.openOrderDetails = [owner](DriverOrderRef order, bool isLight) {
        // Goes through the state's own method instead of opening the sheet from here, so the state
        // stays in charge of the opening.
        if (owner)
            owner->_openOrderDetailsModal(std::move(order), isLight);
    };
    hooks.showOrderDetailsSheet = [view, owner](DriverOrderRef order, bool isLight) {
        if (!owner || !order)
            return;
        // The empty callback means the closing value is ignored.
        openToolSheet(view, new DriverOrderDetailsSheet(owner, std::move(order), isLight), isLight, {});
    };
    hooks.showCleaningScopeDialog = [view](DriverOrderRef, bool isLight, QString sectionName,
                                           std::function<void(QString)> chosen) {
        openToolSheet(view, new CleaningScopeSheet(sectionName, isLight), isLight, [chosen](const QVariant &value) {
            // Tests validity, not the text, to tell a dismissed sheet from a chosen scope.
            if (value.isValid() && chosen)
                chosen(value.toString());
        });
    };
    hooks.showCertificateImagePicker = [view](DriverOrderRef, bool isLight, std::function<void(bool)> chosen) {
        openToolSheet(view, new CertificateSourceSheet(isLight), isLight, [chosen](const QVariant &value) {
            // True means the camera and false means another source was chosen. Dismissing the
            // sheet gives no call at all, so false must not be read as a cancel.
            if (value.isValid() && chosen)
                chosen(value.toString() == CertificateSourceSheet::cameraResult);
        });
    };
    hooks.viewCleaningCertificate = [view](QString storedUrl, bool isLight) {
        openToolSheet(view, new CertificateViewerSheet(storedUrl, isLight), isLight, {});
    };
    hooks.showReportIssueSheet = [view](DriverOrderRef order, bool isLight, QList<OrderDetailsRules::IssueKind> kinds,
                                        std::function<void(OrderDetailsRules::IssueKind)> chosen) {
        if (!order)
            return;
        openToolSheet(view, new ReportIssueSheet(order->idText(), kinds, isLight), isLight, [kinds, chosen](const QVariant &value) {
            // The sheet closes with a position in `kinds`. With three kinds, 2 picks the last one,
            // while 3 or the -1 of a dismissed sheet picks nothing. The list is captured by value
            // so that the position refers to the same kinds the sheet was given.
            const int index = value.isValid() ? value.toInt() : -1;
            if (index >= 0 && index < kinds.size() && chosen)
                chosen(kinds[index]);
        });
    };
    hooks.showTruckAccidentSheet = [view](DriverOrderRef order, bool isLight, RoventoOrdersPageHooks::Callback confirm) {
        if (!order)
            return;
        openToolSheet(view, new TruckAccidentSheet(order->idText(), isLight), isLight, [confirm](const QVariant &value) {
            // An invalid value reads as an empty string, so dismissing the sheet does not report
            // an accident.
            if (value.toString() == TruckAccidentSheet::confirmResult && confirm)
                confirm();
        });
    };
    hooks.showMessageSheet = [view, owner](DriverOrderRef order, bool isLight, QString partnerName, QString partnerType) {
        if (!owner || !order)
            return;
        // The chat works on the page's state, which is why a missing owner ends the hook before
        // anything is built.
        auto *chat = new OrderChatState(owner, std::move(order), partnerName, partnerType);
        openToolSheet(view, new DriverOrderChatSheet(chat, isLight), isLight, {});
    };
}

void installDriverOrderToolsHooks(RoventoOrdersPage &page)
{
    installOrderToolsHooks(*page.state(), &page);
}
