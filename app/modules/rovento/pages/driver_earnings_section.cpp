/*
 * Builds the earnings part of the driver's account page and the receipt that opens from a
 * waiting-time credit. A registration object at file scope supplies the factory that creates the
 * section for a page. On each refresh the section condenses what it shows into a compact JSON text
 * and rebuilds its widgets only if that text differs from the last one. A change of settings
 * raises a counter inside that text, which forces a rebuild. Each credit row keeps a copy of its
 * JSON entry and hands it to the receipt on a tap, and both read it through the same
 * `EarningsRules::readCredit`.
 */
#include "modules/rovento/pages/driver_earnings_section.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/earnings/driver_earnings.h"
#include "modules/rovento/earnings/earnings_rules.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/driver_earnings_icons.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Passes no colour, which leaves the choice to `OrderSections::text`; use `earningsColoured` where
// the colour carries meaning.
VelkaroText *earningsLabel(const QString &content, qreal size, int weight, qreal opacity = 1)
{
    return OrderSections::text(content, size, weight, std::nullopt, opacity);
}

VelkaroText *earningsColoured(const QString &content, qreal size, int weight, const QColor &colour)
{
    return OrderSections::text(content, size, weight, colour);
}

QWidget *earningsIcon(VelkaroIcon icon, qreal size, std::optional<QColor> colour = std::nullopt)
{
    auto *view = new VelkaroIconView(icon, size);
    // Without a colour the icon view keeps its default, so `setColor` must be skipped rather than
    // called with an invalid colour.
    if (colour)
        view->setColor(*colour);
    return view;
}

// Returns the view it was given, so a label can be named inside the call that adds it to a layout.
VelkaroText *earningsNamed(VelkaroText *view, const QString &name)
{
    view->setObjectName(name);
    return view;
}

// `_buildEarningsCard`: icon, caption, value, title, and the caption again in small white
// type (seen on the black card only).
QWidget *_buildEarningsCard(const QString &title, const QString &value, VelkaroIcon icon, const QString &caption,
                            bool isLight, const QString &name)
{
    // The name goes to the value's label, and the card gets the same name with "Card" appended:
    // "distanceValue" gives "distanceValueCard". Both can then be found separately.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(earningsIcon(icon, 22));
    column->addWidget(earningsLabel(caption, 13, 400, 0.6));
    column->addWidget(earningsNamed(earningsLabel(value, 24, 700), name));
    column->addWidget(earningsLabel(title, 12, 600));
    VelkaroText *again = earningsColoured(caption, 10, 400, Qt::white);
    column->addWidget(again);
    auto *card = new VelkaroCard(box);
    card->setObjectName(name + u"Card"_s);
    card->setColor(isLight ? QColor(Qt::white) : QColor(Qt::black));
    return card;
}

// The left widget takes all the spare width and pushes the right one to the edge. Both become
// children of the new row, so the caller must not delete them.
QWidget *earningsRowLine(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(left, 1);
    line->addWidget(right);
    return row;
}

// One credit: timer, order, seller and minutes, the date when it parses, the amount.
QWidget *creditRow(const QJsonObject &entry, bool isLight, qsizetype index)
{
    // Parsing happens once here for the row's texts; the raw entry is kept as well, because the
    // receipt parses it again for itself.
    const EarningsRules::WaitingChargeCredit credit =
        EarningsRules::readCredit(entry, localizedText(u"unknownLabel", u"Unknown"_s));
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 8, 0, 8);
    line->addWidget(earningsIcon(DriverEarningsIcons::timer, 22, AccentColors::systemGreen), 0, Qt::AlignTop);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(earningsLabel(localizedText(u"orderNumber", u"Order #"_s) + credit.orderId, 14, 600));
    middle->addWidget(earningsNamed(earningsLabel(localizedText(u"sellerColon", u"Seller:"_s) + u' ' + credit.seller + u" • "_s
                                             + QString::number(EarningsRules::creditMinutes(credit)) + u" Min"_s,
                                         12, 400, 0.6),
                                    u"creditSellerLine"_s));
    // The date line needs both a stored date and one that `creditDate` can parse. If either is
    // missing, the row is simply one line shorter.
    if (credit.orderDate)
        if (const std::optional<QString> date = EarningsRules::creditDate(*credit.orderDate))
            middle->addWidget(earningsNamed(earningsLabel(*date, 11, 400, 0.5), u"creditDateLine"_s));
    line->addLayout(middle, 1);
    auto *right = new QVBoxLayout;
    VelkaroText *amount = earningsColoured(u"+"_s + AppSettings::instance().formatCurrency(credit.totalCharges), 14, 700, AccentColors::systemGreen);
    right->addWidget(earningsNamed(amount, u"creditAmount"_s), 0, Qt::AlignRight);
    right->addWidget(earningsIcon(DriverEarningsIcons::description, 14), 0, Qt::AlignRight);
    line->addLayout(right);
    // The tap area wraps the whole row, so any point of it opens the receipt. The handler uses
    // this widget as the sheet's context; it is stored in the widget itself, so the pointer is
    // valid when a tap arrives.
    auto *tap = new VelkaroTap(box);
    // The index is the position in the current list, starting at 0, so "waitingCredit_0" may name
    // another credit after the list changes.
    tap->setObjectName(u"waitingCredit_"_s + QString::number(index));
    // The receipt shows the credit as it was when the row was tapped.
    tap->setOnTap([tap, entry, isLight] { DriverEarningsViews::_showWaitingChargeInvoice(tap, entry, isLight); });
    return tap;
}

// Shows the state of its page and stores no figures of its own. `refresh()` may be called as often
// as wanted, since it returns early when nothing it shows has changed.
class DriverEarningsSection final : public DriverAccountSectionView {
public:
    explicit DriverEarningsSection(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverEarningsSection"_s);
        // The layout must exist before the first `refresh()`, which empties and fills it without a
        // null check.
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
        // Rebuilt when the currency, the units or the date format change.
        connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
            // The counter has to rise before `refresh()`. Otherwise the figures would give the
            // same text as before, and the old currency or unit would stay on screen.
            ++m_settingsChanges;
            refresh();
        });
        // The first fill. If the page has no state yet, `refresh()` leaves `m_shown` empty, so a
        // later call still builds the section.
        refresh();
    }

private:
    void refresh() override
    {
        // Both can be null, and everything below dereferences them. Returning before `m_shown` is
        // touched keeps the last drawn widgets as they are.
        RoventoAccountPageState *state = this->state();
        if (!state || !page())
            return;
        // The page redraws on every change of its state; this section only when what it shows
        // changed (the page's figures, the credits, the look, the language or the settings).
        const QByteArray shown = shownInputs(*state);
        if (shown == m_shown)
            return;
        // Stored before the widgets are built, so a refresh arriving during the rebuild with the
        // same inputs stops at the check above. It also covers the early return for an empty
        // credit list further down.
        m_shown = shown;
        // Taking index 0 until null empties the layout, because the remaining items move up after
        // each removal.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                // Out of the tree at once (a redraw may come from one of its own rows); gone later.
                widget->hide();
                // A widget without a parent is a window of its own, which is why it is hidden
                // first. Detaching it also keeps a lookup by name from finding the old row beside
                // its replacement.
                widget->setParent(nullptr);
                // Deletion waits for the event loop, because the handler of a tap on this very
                // widget may still be running further up the call stack.
                widget->deleteLater();
            }
            // `takeAt` hands over the layout item, and deleting that item doesn't delete the
            // widget it wraps. Both need their own cleanup.
            delete item;
        }
        const bool isLight = page()->isLight();
        // Null while no account record is loaded. The section is still drawn then, with 0 for the
        // amount and the distance and "0" for the orders, so each use below has to check it.
        const DriverAccountDataRecord *data = state->_userData.get();
        const AppSettings &settings = AppSettings::instance();
        m_column->addWidget(new VelkaroSectionHeader(localizedText(u"earnings", u"Earnings"_s)));

        auto *inner = new QWidget;
        auto *card = new QVBoxLayout(inner);
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(12);
        // The role box appears only when the rules find a group role in the record. `groupRole`
        // gets the pointer as it is, null included.
        if (const std::optional<EarningsRules::GroupRole> role = EarningsRules::groupRole(data)) {
            auto *box = new QWidget;
            box->setObjectName(u"groupRoleBox"_s);
            auto *line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(earningsIcon(role->host ? VelkaroIcons::star : VelkaroIcons::info, 22), 0, Qt::AlignTop);
            auto *words = new QVBoxLayout;
            words->addWidget(earningsLabel(role->host ? localizedText(u"groupHost", u"Group Host"_s)
                                             : localizedText(u"groupMember", u"Group Member"_s),
                                  14, 700));
            VelkaroText *roleLine = earningsNamed(earningsLabel(role->line, 12, 400, 0.7), u"groupRoleLine"_s);
            // The role line is free text of unknown length; wrapping lets it grow downwards
            // instead of widening the card.
            roleLine->setWordWrap(true);
            words->addWidget(roleLine);
            line->addLayout(words, 1);
            card->addWidget(box);
        }
        // The same number feeds the card titled as this month and captioned as the pending payout;
        // it is one stored figure, not a sum made here.
        const double pending = data ? data->number(u"pendingPayout") : 0.0;
        card->addWidget(_buildEarningsCard(localizedText(u"thisMonth", u"This Month"_s), settings.formatCurrency(pending),
                                           DriverEarningsIcons::showChart,
                                           localizedText(u"pendingPayout", u"Pending payout"_s), isLight,
                                           u"pendingPayoutValue"_s));
        // Both cards get stretch 1, so they share the spare width evenly however long their values
        // are.
        auto *pair = new QHBoxLayout;
        pair->setSpacing(12);
        pair->addWidget(_buildEarningsCard(localizedText(u"distance", u"Distance"_s),
                                           settings.formatDistance(data ? data->number(u"totalDistance") : 0.0),
                                           DriverEarningsIcons::map, localizedText(u"totalDriven", u"Total driven"_s),
                                           isLight, u"distanceValue"_s),
                        1);
        pair->addWidget(_buildEarningsCard(localizedText(u"orders", u"Orders"_s),
                                           data ? data->textOr(u"totalAccepted", u"0"_s) : u"0"_s, VelkaroIcons::inventory,
                                           localizedText(u"acceptedLabel", u"Accepted"_s), isLight, u"acceptedValue"_s),
                        1);
        card->addLayout(pair);
        auto *strip = new QHBoxLayout;
        strip->addWidget(earningsIcon(DriverEarningsIcons::schedule, 20));
        auto *stripWords = new QVBoxLayout;
        stripWords->addWidget(earningsLabel(localizedText(u"nextPayout", u"Next Payout"_s), 12, 400, 0.6));
        // A date stored in the record wins and is shown as it is written there. Only without one
        // does `DriverPayouts` work out the next payout date.
        const std::optional<QString> stored = data ? data->text(u"nextPayoutDate") : std::nullopt;
        const QString next = stored ? *stored : state->part<DriverPayouts>()._getNextPayoutDate();
        stripWords->addWidget(earningsNamed(earningsLabel(next, 14, 700), u"nextPayoutValue"_s));
        strip->addLayout(stripWords, 1);
        card->addLayout(strip);
        auto *outerCard = new VelkaroCard(inner);
        outerCard->setColor(isLight ? QColor(Qt::white) : QColor(Qt::black));
        m_column->addWidget(outerCard);

        const QList<QJsonObject> &credits = state->_waitingChargeCredits;
        // Without credits the whole compensation block is left out, heading and total included.
        // Anything to be shown for every driver must be added above this line.
        if (credits.isEmpty())
            return;
        auto *block = new QWidget;
        block->setObjectName(u"waitingCompensation"_s);
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *heading = new QHBoxLayout;
        heading->addWidget(earningsIcon(DriverEarningsIcons::timer, 20, AccentColors::systemGreen));
        heading->addWidget(earningsLabel(localizedText(u"waitingTimeCompensation", u"Waiting Time Compensation"_s), 16, 700), 1);
        column->addLayout(heading);
        column->addWidget(earningsLabel(localizedText(u"compensationForSellerWaiting", u"Compensation for waiting time at sellers"_s),
                               12, 400, 0.6));
        // The total comes from `EarningsRules::totalReceived` over the full list rather than from
        // adding up the rows, so the rule for what counts stays in one place.
        VelkaroText *total = earningsColoured(u"+"_s + settings.formatCurrency(EarningsRules::totalReceived(credits)), 16,
                                          700, AccentColors::systemGreen);
        auto *totalCard = new VelkaroCard(
            earningsRowLine(earningsLabel(localizedText(u"totalReceived", u"Total received"_s), 14, 600),
                            earningsNamed(total, u"totalReceivedValue"_s)));
        // A copy of the accent colour, made 12 % opaque, so the shared constant is untouched and
        // the green total stays readable on its tint.
        QColor lightGreen = AccentColors::systemGreen;
        lightGreen.setAlphaF(0.12f);
        totalCard->setColor(lightGreen);
        column->addWidget(totalCard);
        for (qsizetype i = 0; i < credits.size(); ++i)
            column->addWidget(creditRow(credits.at(i), isLight, i));
        m_column->addWidget(block);
    }

    // Collects everything `refresh()` draws from. A new figure in the section must be added here
    // too, or a change to it alone would not reach the screen. QJsonObject keeps its keys sorted,
    // so equal inputs give equal bytes whatever the order of insertion.
    QByteArray shownInputs(const RoventoAccountPageState &state) const
    {
        QJsonObject inputs;
        if (const DriverAccountDataRecord *data = state._userData.get()) {
            // The first four keys are those `refresh()` reads by name. `groupAggregation` isn't
            // read there directly, but a change to it redraws the section as well, group role box
            // included.
            for (QStringView key : {u"pendingPayout", u"totalDistance", u"totalAccepted", u"nextPayoutDate", u"groupAggregation"})
                inputs.insert(key.toString(), data->value(key));
        }
        // Whole entries go in, so a change to any field of a credit, or to the order of the list,
        // causes a rebuild. That also renews the copies the rows hold for their receipts.
        QJsonArray credits;
        for (const QJsonObject &credit : state._waitingChargeCredits)
            credits.append(credit);
        inputs.insert(u"credits"_s, credits);
        inputs.insert(u"isLight"_s, page() && page()->isLight());
        // The translated heading stands in for the language, so no language code has to be read.
        inputs.insert(u"language"_s, localizedText(u"earnings", u"Earnings"_s));
        // A count is enough here: going from 0 to 1 changes the text, whichever setting was
        // altered.
        inputs.insert(u"settings"_s, m_settingsChanges);
        // The local date makes the first refresh after midnight rebuild even with unchanged data.
        // This matters for the calculated next payout date, which is not among the inputs above.
        // It starts no refresh by itself.
        inputs.insert(u"day"_s, Platform::clock().now().toLocalTime().date().toString(Qt::ISODate));
        return QJsonDocument(inputs).toJson(QJsonDocument::Compact);
    }

    QVBoxLayout *m_column;
    // The inputs of the last build. Empty means nothing was built yet, and it can't match a real
    // text, which holds at least the braces of a JSON object.
    QByteArray m_shown;
    int m_settingsChanges = 0;
};

// Only the value carries the name, so a lookup reads the figure without its translated label.
QWidget *receiptRow(const QString &label, const QString &value, const QString &name)
{
    VelkaroText *valueView = earningsLabel(value, 13, 600);
    valueView->setObjectName(name);
    return earningsRowLine(earningsLabel(label, 13, 400, 0.6), valueView);
}

// A constant at file scope is constructed at program start, so the factory is registered before a
// page asks for it. The section itself, and with it all widgets, is made only when the factory
// runs.
const DriverAccountSectionRegistration driverEarnings(DriverAccountSection::earningsDashboard,
                                                      [](RoventoAccountPage &page) -> QWidget * {
                                                          return new DriverEarningsSection(page);
                                                      });

} // namespace

namespace DriverEarningsViews {

QWidget *waitingChargeReceipt(const QJsonObject &entry, bool isLight)
{
    Q_UNUSED(isLight);
    const AppSettings &settings = AppSettings::instance();
    // Reads the entry afresh instead of taking the row's parsed credit, so the receipt can be
    // built from a JSON object alone.
    const EarningsRules::WaitingChargeCredit credit =
        EarningsRules::readCredit(entry, localizedText(u"unknownLabel", u"Unknown"_s));
    // Seconds waited at the seller and at the buyer. They are shown below as pickup and delivery
    // waiting, and their sum as the total: 600 and 300 give a total of 900 seconds.
    const qint64 s = credit.sellerSeconds;
    const qint64 b = credit.buyerSeconds;
    QVBoxLayout *column = nullptr;
    // `sheetColumn` returns the content widget and sets `column` to its layout through the
    // pointer, so nothing may be added before this call.
    QWidget *content = AccountRows::sheetColumn(u"waitingChargeReceipt"_s, &column);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(earningsIcon(DriverEarningsIcons::description, 26, AccentColors::systemGreen));
    auto *titles = new QVBoxLayout;
    titles->addWidget(earningsLabel(localizedText(u"Waiting Charges Receipt", u"Waiting Charges Receipt"_s), 18, 700));
    titles->addWidget(earningsLabel(localizedText(u"orderNumber", u"Order #"_s) + credit.orderId, 13, 400, 0.6));
    header->addLayout(titles, 1);
    // The paid flag decides the badge's word and colour here, and again the sign, colour and label
    // of the amount below. The places must agree, or the receipt would contradict itself.
    VelkaroText *badge = earningsColoured(credit.paid ? localizedText(u"Paid", u"Paid"_s) : localizedText(u"Pending", u"Pending"_s), 12, 700, Qt::white);
    badge->setObjectName(u"receiptBadge"_s);
    auto *badgeCard = new VelkaroCard(badge);
    badgeCard->setColor(credit.paid ? AccentColors::systemGreen : AccentColors::systemOrange);
    header->addWidget(badgeCard);
    column->addLayout(header);

    // Today comes from the platform clock, turned into local time as in `shownInputs`, so both
    // follow the same source of time. `receiptDate` gets it along with the credit.
    const QDate today = Platform::clock().now().toLocalTime().date();
    column->addWidget(receiptRow(localizedText(u"Date", u"Date"_s), EarningsRules::receiptDate(credit, today), u"receiptDate"_s));
    column->addWidget(receiptRow(localizedText(u"Seller", u"Seller"_s), credit.seller, u"receiptSeller"_s));
    column->addWidget(receiptRow(localizedText(u"freeWaiting", u"Free Waiting"_s),
                                 QString::number(credit.freeMinutes) + u" min"_s, u"receiptFree"_s));
    column->addWidget(receiptRow(localizedText(u"Total Waited", u"Total Waited"_s), EarningsRules::fmtSec(s + b),
                                 u"receiptTotalWaited"_s));
    // A part with no waiting is left out rather than shown as zero. With 600 seconds at the seller
    // and 0 at the buyer, only the pickup row appears, and it equals the total above.
    if (s > 0)
        column->addWidget(receiptRow(localizedText(u"Pickup Waiting", u"Pickup Waiting"_s), EarningsRules::fmtSec(s),
                                     u"receiptPickup"_s));
    if (b > 0)
        column->addWidget(receiptRow(localizedText(u"Delivery Waiting", u"Delivery Waiting"_s), EarningsRules::fmtSec(b),
                                     u"receiptDelivery"_s));
    // The chargeable time is worked out by the rules and shown even when it is zero, unlike the
    // two parts above.
    column->addWidget(receiptRow(localizedText(u"Chargeable Time", u"Chargeable Time"_s),
                                 EarningsRules::fmtSec(EarningsRules::chargeableSeconds(credit)), u"receiptChargeable"_s));
    // A rate of zero is treated as not known and gets no row; the amount below comes from the
    // credit itself and doesn't depend on this one.
    if (credit.ratePerHour > 0)
        column->addWidget(receiptRow(localizedText(u"Rate/hr", u"Rate/hr"_s), settings.formatCurrency(credit.ratePerHour),
                                     u"receiptRate"_s));
    column->addWidget(new VelkaroDivider);
    // Only a paid credit has been received; an unpaid one says it is still pending.
    VelkaroText *amount = earningsColoured((credit.paid ? u"+"_s : QString()) + settings.formatCurrency(credit.totalCharges), 22, 800, credit.paid ? AccentColors::systemGreen : AccentColors::systemOrange);
    amount->setObjectName(u"receiptReceived"_s);
    VelkaroText *label = earningsLabel(credit.paid ? localizedText(u"You received", u"You received"_s)
                                          : localizedText(u"Pending", u"Pending"_s),
                              15, 700);
    label->setObjectName(u"receiptReceivedLabel"_s);
    column->addWidget(earningsRowLine(label, amount));
    // The explanation speaks of money already transferred, so an unpaid credit must not show it.
    if (credit.paid) {
        VelkaroText *note = earningsLabel(localizedText(u"This amount was transferred to you for waiting beyond the free waiting time.",
                                               u"This amount was transferred to you for waiting beyond the free waiting time."_s),
                                 12, 400, 0.6);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    column->addSpacing(12);
    return content;
}

void _showWaitingChargeInvoice(const QWidget *context, const QJsonObject &credit, bool isLight)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"waitingChargeReceiptScroll"_s);
    // The scroll area takes ownership of the receipt, which is therefore deleted together with it.
    scroll->setWidget(waitingChargeReceipt(credit, isLight));
    // Lets the receipt follow the width of the view, so the long note wraps. With the horizontal
    // bar switched off, content of a fixed greater width would be cut off with no way to reach it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area can shrink far below its content, so this floor keeps a useful part of the
    // receipt in view; the rest is reached by scrolling.
    scroll->setMinimumHeight(420);
    VelkaroBottomSheet::show(context, scroll);
}

} // namespace DriverEarningsViews
