// The delivery's parts of the navigation screen: the delivery sheet with its QR and the button
// that opens it again.
//
// The sheet is what the driver shows the buyer: the stop's state, the QR the buyer scans with
// their own device (check-in, then check-out) and the section to unload. It is composed once
// when it opens; only its two timer cards tick. The state keeps the sheet's handle to close it
// (the trip's end closes it with the screen); its Close button stops the buyer-scan poll, any
// other dismissal leaves the poll running.
#include "modules/rovento/pages/navigation_stop_views.h"

#include "modules/rovento/navigation/navigation_guidance_rules.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/navigation/stop_rules.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/pages/stop_sheet_cards.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/qr_code_view.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The panel is the code's side plus the 16 of padding left and right that deliveryQrPanel() sets:
// 220 + 2 * 16 = 252. Change one and the other has to follow.
constexpr int deliveryQrSide = 220;
constexpr int deliveryQrMargin = 10;
constexpr int deliveryQrPanelWidth = 252;
// Share of the window's height that the sheet may take: in a window 800 high it stops at 680 and
// its content scrolls.
constexpr double deliverySheetHeightShare = 0.85;

// The kit's ink style with its colour replaced by a fixed one. It is for text on a fill that does
// not follow the theme, such as the white QR panel or the blue order pill, where the theme's ink
// could vanish. The values are captured by copy, since the style is asked for long after this call
// returns.
VelkaroText::Style deliveryInk(qreal size, int weight, QColor colour)
{
    return [size, weight, colour](const QWidget *context) {
        return VelkaroText::inkStyle(size, weight)(context).withColor(colour);
    };
}

// Made without a parent; the layout it is added to gives it one.
VelkaroIconView *deliveryIcon(VelkaroIcon icon, qreal size, QColor colour)
{
    auto *view = new VelkaroIconView(icon, size);
    view->setColor(colour);
    return view;
}

// A box with a tinted fill and rounded corners around `child`.
QWidget *deliveryTinted(QWidget *child, QColor fill, qreal radius, const QString &name = {})
{
    // The card wraps `child`, so callers place the returned card in their layout and not the
    // child.
    auto *card = new VelkaroCard(child);
    card->setColor(fill);
    card->setBorderRadius(radius);
    if (!name.isEmpty())
        card->setObjectName(name);
    return card;
}

// Accepts a null order. A missing order and an order without an id both read "N/A", so the pill is
// never blank.
QString deliveryOrderNumber(const DriverOrderRecord *order)
{
    const QString id = order ? order->idText() : QString();
    return id.isEmpty() ? u"N/A"_s : id;
}

QString deliveryCustomer(const DriverOrderRecord *order)
{
    if (order) {
        // The first key with text wins: an order with both gives customer_name, one with only
        // username gives that. With neither, or with no order at all, the fixed word below is
        // used.
        for (QStringView key : {u"customer_name", u"username"}) {
            if (order->hasText(key))
                return order->textOf(key);
        }
    }
    return u"Customer"_s;
}

QWidget *deliveryHeader(const DriverOrderRecord *order)
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new VelkaroText(localizedText(u"deliveryConfirmation", u"Delivery Confirmation"_s), VelkaroText::inkStyle(20, 700));
    title->setObjectName(u"deliverySheetTitle"_s);
    titles->addWidget(title);
    auto *line = new VelkaroText(localizedText(u"showQrCodeTo", u"Show QR code to"_s) + u' ' + deliveryCustomer(order),
                                 VelkaroText::inkStyle(13, 500, 0.6));
    line->setObjectName(u"deliverySheetCustomer"_s);
    line->setWordWrap(true);
    titles->addWidget(line);
    // The stretch goes to the titles, so a long customer name wraps in the space left over while
    // the order pill keeps its own width.
    row->addLayout(titles, 1);
    auto *number = new VelkaroText(localizedText(u"orderNumber", u"Order #"_s) + deliveryOrderNumber(order),
                                   deliveryInk(12, 700, Qt::white));
    number->setObjectName(u"deliverySheetOrderNumber"_s);
    auto *pillBody = new QWidget;
    auto *pillRow = new QHBoxLayout(pillBody);
    pillRow->setContentsMargins(10, 6, 10, 6);
    pillRow->addWidget(number);
    // Aligned to the top so that the pill stays beside the title and does not grow when the
    // customer line wraps.
    row->addWidget(deliveryTinted(pillBody, AccentColors::systemBlue, 12), 0, Qt::AlignTop);
    return header;
}

// The white QR panel: the code once it is known, else the wait for it.
QWidget *deliveryQrPanel(const NavigationModalState &state)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    const QString payload = state._generateDeliveryQRData();
    if (!payload.isEmpty()) {
        auto *code = new QrCodeView;
        code->setObjectName(u"deliveryQrCode"_s);
        // The lowest correction level needs the fewest modules for a payload. At a fixed side that
        // makes each module larger and easier for the buyer's camera to read.
        code->setCorrection(QrCode::Correction::Low);
        code->setQuietMargin(deliveryQrMargin);
        code->setFixedSize(deliveryQrSide, deliveryQrSide);
        code->setText(payload);
        column->addWidget(code, 0, Qt::AlignCenter);
    } else {
        auto *waiting = new QWidget;
        waiting->setObjectName(u"deliveryQrWaiting"_s);
        // The same side as the code, so the panel measures the same whether it shows the code or
        // the wait.
        waiting->setFixedSize(deliveryQrSide, deliveryQrSide);
        auto *inner = new QVBoxLayout(waiting);
        inner->addStretch(1);
        // A code the backend does not have is said as such: no spinner that never ends.
        const bool missing = state._securityCode == "Code not found"_L1;
        if (!missing)
            inner->addWidget(new PenviraLoadingIndicator(32), 0, Qt::AlignHCenter);
        auto *label = new VelkaroText(missing ? state._securityCode : localizedText(u"loading", u"Loading..."_s),
                                      deliveryInk(13, 600, QColor(0x75, 0x75, 0x75)));
        label->setObjectName(u"deliveryQrWaitingText"_s);
        label->setAlignment(Qt::AlignHCenter);
        inner->addWidget(label, 0, Qt::AlignHCenter);
        inner->addStretch(1);
        column->addWidget(waiting, 0, Qt::AlignCenter);
    }
    QWidget *panel = deliveryTinted(body, Qt::white, 20, u"deliveryQrPanel"_s);
    panel->setFixedWidth(deliveryQrPanelWidth);
    return panel;
}

} // namespace

namespace {

// The sheet's content, composed from the state of this moment.
QWidget *buildDeliverySheetContent(NavigationModalState &state, bool light)
{
    // In a batch the entry at the current index is the stop's order. Once the index has reached
    // the end, for example 3 with 3 orders, at() would be out of range, so deliveryStopOrder()
    // decides as it does outside a batch. The result may be null, which the header and the section
    // card below both allow for.
    const bool batchEntry = state._isMultiOrderMode && state._currentDeliveryIndex < state._allOrders.size();
    const DriverOrderRef sheetOrder = batchEntry ? state._allOrders.at(state._currentDeliveryIndex) : state.deliveryStopOrder();

    auto *content = new QWidget;
    content->setObjectName(u"deliverySheet"_s);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new DragHandle);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);

    column->addWidget(deliveryHeader(sheetOrder.get()));
    column->addWidget(StopSheetCards::scanPhaseStatusCard(state, light, true));
    // At most one timer card appears: one for the wait before unloading, one for the unloading. In
    // other phases the QR panel follows the status card directly.
    if (state._scanPhase == "waiting"_L1)
        column->addWidget(StopSheetCards::waitingTimeCard(state, light));
    else if (state._scanPhase == "loading"_L1)
        column->addWidget(StopSheetCards::loadingTimerCard(state, light));
    column->addWidget(deliveryQrPanel(state), 0, Qt::AlignHCenter);

    // The buyer scans twice. Until the phase is "loading" the line asks for the check-in scan; in
    // it the line turns green and bold and asks for the second scan, the check-out.
    const bool loading = state._scanPhase == "loading"_L1;
    auto *instruction = new VelkaroText(
        loading ? localizedText(u"buyerScanAgainCheckout", u"Buyer: scan again for check-out"_s)
                : localizedText(u"customerScansThisCode", u"Customer scans this code (Check-in)"_s),
        loading ? deliveryInk(14, 700, AccentColors::green800) : VelkaroText::inkStyle(14, 600, 0.7));
    instruction->setObjectName(u"deliveryInstruction"_s);
    instruction->setAlignment(Qt::AlignHCenter);
    instruction->setWordWrap(true);
    column->addWidget(instruction);

    const QString code = state._securityCode;
    // The state keeps its placeholder in the same field as the code, so "Loading..." has to be
    // filtered out here or it would be drawn in the large spaced type meant for the code.
    if (!code.isEmpty() && code != "Loading..."_L1) {
        auto *codeRow = new QHBoxLayout;
        codeRow->addStretch(1);
        codeRow->addWidget(deliveryIcon(VelkaroIcons::lock, 18, QColor(128, 128, 128)));
        codeRow->addWidget(new VelkaroText(localizedText(u"securityCode", u"Security Code"_s), VelkaroText::inkStyle(13, 600, 0.6)));
        auto *value = new VelkaroText(code, VelkaroText::inkStyle(24, 800, 1, 6));
        value->setObjectName(u"deliverySecurityCode"_s);
        codeRow->addWidget(value);
        codeRow->addStretch(1);
        // The widgets of the row get their parent here, when the row joins a layout that already
        // belongs to `inner`.
        column->addLayout(codeRow);
    }

    // Without an order the card gets an empty object, so it is still built and has no fields to
    // read.
    column->addWidget(StopSheetCards::vehicleSectionCard(sheetOrder ? sheetOrder->fields() : QJsonObject(), light,
                                                         StopSheetCards::deliverySectionLook()));
    auto *hint = new VelkaroText(localizedText(u"deliveryCompleteAuto", u"Delivery will complete automatically when customer scans the QR code"_s),
                                 VelkaroText::inkStyle(12, 500, 0.55));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);

    // The button may be pressed after the state is gone. The sheet then still closes; only the
    // call to the state is skipped.
    QPointer<NavigationModalState> guard(&state);
    // Capturing `content` as a plain pointer is enough because the button lives inside it and
    // cannot outlive it. The state is told first, as this button, unlike other ways of dismissing
    // the sheet, also ends the buyer-scan poll.
    auto *close = new VelkaroButton(localizedText(u"close", u"Close"_s), [guard, content] {
        if (guard)
            guard->deliverySheetCloseButton();
        VelkaroBottomSheet::close(content);
    });
    close->setObjectName(u"deliverySheetClose"_s);
    close->setSecondary(true);
    close->setButtonHeight(48);
    close->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(close);
    column->addStretch(1);
    // Set once `inner` has its layout and all its rows, as QScrollArea expects the layout to be in
    // place before it takes the widget.
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    return content;
}

// Both pointers are taken by value so that the coroutine's frame owns them across the wait.
// References could be left dangling, since the screen and the state may be destroyed while the
// sheet is open.
QCoro::Task<void> showDeliverySheetOn(QPointer<NavigationModal> screen, QPointer<NavigationModalState> state)
{
    if (!screen || !state)
        co_return;
    const bool light = AppSettings::instance().isLightMode(screen);
    QWidget *content = buildDeliverySheetContent(*state, light);
    QPointer<QWidget> handle(content);
    // Set before the wait, so the state can close the sheet for as long as it is open. It holds a
    // guarded pointer: a call after the sheet has been destroyed does nothing.
    state->closeDeliverySheet = [handle] {
        if (handle)
            VelkaroBottomSheet::close(handle);
    };
    SheetOptions options;
    if (const QWidget *window = screen->window())
        options.maxHeight = window->height() * deliverySheetHeightShare;
    // Resumes when the sheet has closed, by whatever way. The state may have gone in the meantime,
    // so it is checked again before the closer is cleared.
    co_await VelkaroBottomSheet::show(screen, content, options);
    // One delivery sheet is open at a time: the closer that goes is this sheet's.
    if (state)
        state->closeDeliverySheet = nullptr;
}

} // namespace

QWidget *NavigationStopViews::deliverySheetButton(NavigationModal &, NavigationModalState &state)
{
    QPointer<NavigationModalState> guard(&state);
    auto *button = new VelkaroButton(u"Open delivery sheet"_s, [guard] {
        if (guard)
            guard->_showDeliveryBottomSheet();
    });
    button->setObjectName(u"navigationDeliverySheet"_s);
    button->setSecondary(true);
    button->setIcon(NavigationGuidanceRules::Icons::badge);
    button->setButtonHeight(48);
    // Works out the button's visibility afresh from the state's fields and keeps nothing between
    // calls, so it can run on any change in any order.
    const auto follow = [button, guard] {
        if (!guard)
            return;
        const NavigationModalState &s = *guard;
        // The batch phase counts only while the multi-order mode is on; a single delivery needs
        // its own phase.
        const bool deliveryPhase = s._currentPhase == NavigationPhase::toDelivery
                                   || (s._isMultiOrderMode && s._currentPhase == NavigationPhase::multiOrderDeliveries);
        // The driver counts as being at the stop once a waiting time has started or the unloading
        // is under way. During the drive there the button stays hidden.
        const bool atStop = s._waitingStartTime.has_value() || s._scanPhase == "loading"_L1;
        // Each of these is another step or view that takes the button's place, among them the
        // delivery sheet itself. One of them is enough to hide it.
        const bool blocked = s._showArrivedButton || s._showQRScanner || s._showSecurityCode || s._isDeliverySheetOpen;
        button->setVisible(deliveryPhase && atStop && !blocked);
    };
    // With the button as the context object the connection ends when the button is destroyed, so
    // `follow` never runs with a dead button.
    QObject::connect(&state, &NavigationModalState::changed, button, follow);
    // The signal tells only of later changes, so the first visibility has to be set by hand.
    follow();
    return button;
}

void NavigationStopViews::installDeliverySheets(NavigationModal &screen, NavigationModalState &state)
{
    QPointer<NavigationModal> screenGuard(&screen);
    QPointer<NavigationModalState> stateGuard(&state);
    // The state keeps this function, which may outlast the screen. The guarded pointers let a late
    // call end at once in showDeliverySheetOn() instead of reaching a destroyed screen.
    state.showDeliverySheet = [screenGuard, stateGuard] { return showDeliverySheetOn(screenGuard, stateGuard); };
}
