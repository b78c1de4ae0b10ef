// The payment settings sheet's "History": the latest five earnings or payouts behind a two-way
// switch, and a payout's invoice PDF, fetched by swiping its row (or from its context menu),
// saved in the application's temporary folder and opened in the desktop's viewer. Earnings
// carry no invoice, so their rows offer none.
#include "core/json/iso_date_time.h"
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_actions.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_settings_state.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/ravevidi/payments/payout_invoice.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_slider.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using OrderSections::text;

namespace PayoutInvoice {

// The entry is taken by value because the coroutine outlives the swipe that started it, and the
// history list may have been replaced by then. The page can be closed during any wait, so it is
// watched through `self`.
QCoro::Task<void> download(RavevidiAccountPage &page, QJsonObject entry)
{
    QPointer<RavevidiAccountPage> self(&page);
    RavevidiAccountPageState *state = page.state();
    // The id is checked before the token is asked for, so a payout without one costs no request.
    const std::optional<QString> id = Json::text(entry, {u"id"});
    if (!id || id->isEmpty()) {
        emit state->notice(NotificationType::error, localizedText(u"payoutIdNotFound", u"Payout ID not found"_s));
        co_return;
    }
    const std::optional<QString> token = co_await state->_getStoredToken();
    // The state was taken from the page, so it must not be touched once the page is gone.
    if (!self)
        co_return;
    if (!token) {
        emit state->notice(NotificationType::error,
                           localizedText(u"authenticationRequired", u"Authentication required"_s));
        co_return;
    }
    // Shown only once the id and the token are there; the early refusals above need no loading
    // sheet.
    FlowLoadingSheet loading(&page, localizedText(u"downloadingInvoice", u"Downloading invoice..."_s), 40);
    const PaymentActions::Outcome outcome = co_await PaymentActions::fetchPayoutInvoice(*state, token, *id);
    loading.close();
    // Nothing is left to say in these cases: a stopped outcome carries no message, and a
    // successful one has already opened the file. Only a real failure reaches the notice below.
    if (!self || outcome.stopped || outcome.ok)
        co_return;
    emit state->notice(NotificationType::error, outcome.message);
}

// The date in the user's format. A text that cannot be parsed or formatted is shown as it was
// written, so "soon" stays "soon"; an empty one gives no date at all.
QString rowDate(const QJsonValue &text)
{
    const QString written = Json::asText(text).value_or(QString());
    if (written.isEmpty())
        return {};
    const std::optional<IsoDateTime> parsed = parseIsoDateTime(written);
    const QString shown = parsed ? AppSettings::instance().formatDate(parsed->toLocal()) : QString();
    return shown.isEmpty() ? written : shown;
}

} // namespace PayoutInvoice

namespace {

// Counted from the front of the list, so which entries appear depends on the order the page state
// keeps them in.
constexpr int shownEntries = 5;

// Draws one of two lists of the page state, chosen by `selectedHistoryTab` in the settings state.
// `refresh()` is the only place that builds rows; it remembers what it drew last and leaves the
// rows alone while tab and entries are the same, so a repeated refresh does not disturb a row in
// use.
class HistorySection final : public PaymentSheetSectionView {
public:
    explicit HistorySection(PaymentSettingsSheet &sheet)
        : PaymentSheetSectionView(sheet)
    {
        setObjectName(u"historySection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *header = new QHBoxLayout;
        m_title = text(QString(), 22, 700);
        header->addWidget(m_title, 1);
        // The callback only records the chosen tab in the settings state. The rows are not touched
        // here; `refresh()` reads the tab from there, so the state stays the one source for it.
        m_tabs = new VelkaroSlider({localizedText(u"earnings", u"Earnings"_s), localizedText(u"payouts", u"Payouts"_s)},
                                   sheet.state()->selectedHistoryTab == 0 ? 0 : 1,
                                   [this](int index) {
                                       if (PaymentSettingsState *values = state())
                                           values->selectHistoryTab(index);
                                   },
                                   std::nullopt, 40, 12, this);
        m_tabs->setObjectName(u"historyTabs"_s);
        header->addWidget(m_tabs);
        column->addLayout(header);
        m_list = new QWidget(this);
        m_list->setObjectName(u"historyList"_s);
        m_rows = new QVBoxLayout(m_list);
        m_rows->setContentsMargins(0, 0, 0, 0);
        m_rows->setSpacing(12);
        column->addWidget(m_list);
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(200)));
        // The effect is looked up at each step instead of being kept in a member, because the list
        // owns it and deletes it when it is replaced or removed.
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_list->graphicsEffect()))
                effect->setOpacity(value.toDouble());
        });
        // Removing the effect deletes it, and the list is again painted directly instead of
        // through an opacity layer.
        connect(m_fade, &QVariantAnimation::finished, this, [this] { m_list->setGraphicsEffect(nullptr); });
        // Must stay last: it uses the title, the slider, the rows layout and the fade created
        // above.
        refresh();
    }

private:
    void refresh() override
    {
        const RavevidiAccountPageState *page = pageState();
        if (!page)
            return;
        m_title->setText(localizedText(u"history", u"History"_s));
        // Any value other than 0 counts as the payouts tab, the same reading the constructor uses
        // for the slider.
        const int tab = state()->selectedHistoryTab == 0 ? 0 : 1;
        // The slider follows the state, which matters when the tab was changed by something other
        // than the slider.
        if (m_tabs->selectedIndex() != tab)
            m_tabs->setSelectedIndex(tab);
        const QList<QJsonObject> &entries = tab == 0 ? page->_earningsHistory : page->_recentPayouts;
        const QList<QJsonObject> first = entries.mid(0, shownEntries);
        // Compares contents, not just counts, so a changed status or amount redraws the rows.
        // Before the first draw `m_drawnTab` is -1 and never matches, so an empty list still gets
        // its empty state.
        if (m_drawnTab == tab && first == m_shown)
            return;
        // Only a real switch of tabs fades. The first draw (-1) and new entries on the same tab
        // appear at once.
        const bool tabChanged = m_drawnTab >= 0 && m_drawnTab != tab;
        m_drawnTab = tab;
        m_shown = first;
        // A row may be the one being swiped: it goes once that is over.
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            // Hidden right away, because `deleteLater()` leaves the widget a visible child of the
            // list until the event loop runs, where it would overlap the new rows. The layout item
            // does not own the widget and is deleted separately.
            item->widget()->hide();
            item->widget()->deleteLater();
            delete item;
        }
        if (first.isEmpty()) {
            m_rows->addWidget(tab == 0 ? PaymentSheetWidgets::emptyState(
                                  localizedText(u"noEarningsYet", u"No earnings yet"_s),
                                  localizedText(u"earningsWillAppearHere", u"Your earnings will appear here"_s))
                                       : PaymentSheetWidgets::emptyState(
                                  localizedText(u"noPayoutsYet", u"No payouts yet"_s),
                                  localizedText(u"payoutsWillAppearHere", u"Your payouts will appear here"_s)));
        }
        for (const QJsonObject &entry : first)
            m_rows->addWidget(tab == 0 ? earningRow(entry) : payoutRow(entry));
        if (tabChanged) {
            // The effect has to be in place before the fade starts, since the value handler only
            // acts on an effect it finds on the list. Setting it also deletes one left from an
            // earlier fade.
            m_list->setGraphicsEffect(new QGraphicsOpacityEffect(m_list));
            m_fade->start();
        }
    }

    QWidget *earningRow(const QJsonObject &entry)
    {
        // The history reader always writes a description, so the plain "Order" label only serves
        // entries where it cannot be read as text.
        const QString title = Json::text(entry, {u"description"}).value_or(localizedText(u"orderLabel", u"Order"_s));
        return historyItem(title, PayoutInvoice::rowDate(entry.value("created_at"_L1)),
                           EarningsRecords::decimalOf(entry.value("amount"_L1)), true, entry);
    }

    QWidget *payoutRow(const QJsonObject &entry)
    {
        // The payout date goes before the creation date: an entry with both shows `payout_date`.
        const std::optional<QJsonValue> date = Json::value(entry, {u"payout_date", u"created_at"});
        return historyItem(localizedText(u"payoutLabel", u"Payout"_s), date ? PayoutInvoice::rowDate(*date) : QString(),
                           EarningsRecords::decimalOf(entry.value("amount"_L1)), false, entry);
    }

    // The common row of both tabs: icon, title with an optional date, and amount, wrapped in a
    // swipe action. `isEarning` decides colour, icon and sign, and whether an invoice may be
    // offered; the entry itself is only needed for the download.
    QWidget *historyItem(const QString &title, const QString &date, double amount, bool isEarning, const QJsonObject &entry)
    {
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(12);
        const QColor tint = isEarning ? PaymentSheetWidgets::green : PaymentSheetWidgets::blue;
        line->addWidget(OrderSections::iconBox(isEarning ? PaymentIcons::arrowDownward : PaymentIcons::arrowUpward, tint,
                                               40, 20, 20, true));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(title, 16, 600));
        if (!date.isEmpty())
            texts->addWidget(text(date, 13, 400, std::nullopt, 0.45));
        line->addLayout(texts, 1);
        // The sign comes from the kind of row, not from the amount, so a payout stored as 25 is
        // shown with a leading minus.
        const QString figure = (isEarning ? u"+"_s : u"-"_s) + PaymentSheetWidgets::formatCurrency(amount);
        VelkaroText *shown = text(figure, 16, 700, isEarning ? std::optional(PaymentSheetWidgets::green) : std::nullopt);
        shown->setObjectName(u"historyAmount"_s);
        // The amount keeps to one line; a long title gives way instead, as the text column takes
        // the remaining width.
        shown->setWordWrap(false);
        line->addWidget(shown);

        // Only a payout has an invoice to fetch.
        std::optional<VelkaroSwipeSpec> download;
        // The same condition `download()` checks again, so a payout without an id offers no swipe
        // that could only end in an error.
        if (!isEarning && Json::text(entry, {u"id"}).value_or(QString()).size() > 0) {
            // The handler may run after the sheet has closed, so it holds a guarded pointer to the
            // sheet and its own copy of the entry.
            QPointer<PaymentSettingsSheet> owner(sheet());
            download = VelkaroSwipeSpec(PaymentIcons::downloadCircle, localizedText(u"download", u"Download"_s),
                                        [owner, entry] {
                                            // The task is not awaited: the coroutine runs on by
                                            // itself and reports through the page's notices.
                                            if (owner && owner->page())
                                                PayoutInvoice::download(*owner->page(), entry);
                                        });
        }
        auto *row = new VelkaroSwipeAction(box, std::nullopt, download);
        // A payout without an id is named like an earning, so `payoutRow` marks just the rows that
        // have a download.
        row->setObjectName(download ? u"payoutRow"_s : u"historyRow"_s);
        return row;
    }

    VelkaroText *m_title;
    VelkaroSlider *m_tabs;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QVariantAnimation *m_fade;
    // The tab the rows were last built for; -1 until the first draw.
    int m_drawnTab = -1;
    // The entries now on screen, already cut to `shownEntries`, so a change further down the list
    // causes no redraw.
    QList<QJsonObject> m_shown;
};

QWidget *buildHistory(PaymentSettingsSheet &sheet)
{
    return new HistorySection(sheet);
}

// Constructed at program start, it ties the builder to its section of the sheet; nothing else in
// this file calls `buildHistory`.
const PaymentSheetSectionRegistration historySection(PaymentSheetSection::history, buildHistory);

} // namespace
