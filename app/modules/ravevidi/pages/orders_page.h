// The merchant's Orders page: the header, the revenue summary, the filter chips and the order
// cards (or the empty state), reloaded every 30 s by its state. A card is pinned by a swipe
// (or its context menu); a tap marks the order read and opens its details sheet. The cards are
// a kit list: a busy merchant's ten thousand orders cost what the screenful in view costs.
#pragma once

#include "modules/ravevidi/orders/order_card.h"
#include "modules/ravevidi/orders/orders_page_state.h"
#include "shared/appearance/app_view.h"

#include <QCache>

class FilterChips;
class RevenueSummary;
class PageEntrance;
class VelkaroCardList;
class VelkaroText;

class OrdersPage final : public AppView {
    Q_OBJECT

public:
    explicit OrdersPage(QWidget *parent = nullptr);

    OrdersPageState *state() const { return m_state; }
    VelkaroCardList *scrollArea() const { return m_list; }
    // The cards in view (and just beyond it), in list order.
    QList<OrderCard *> cards() const;
    // What the list shows, in its order.
    const OrderList &shownOrders() const { return m_shown; }

    void _showRevenueChart();

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshList();
    OrderCard *makeCard();
    void bindCard(OrderCard *card, int row);
    void openOrder(const OrderRef &order);
    void applyColours();
    const OrderCard::Look &lookFor(const OrderRef &order);
    QString moneyText(double usd);
    void forgetLooks();

    OrdersPageState *m_state;
    VelkaroCardList *m_list;
    PageEntrance *m_entrance;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    RevenueSummary *m_summary;
    FilterChips *m_chips;
    QWidget *m_notes;   // the entering holder of the error and the empty view
    QWidget *m_error;
    VelkaroText *m_errorText;
    QWidget *m_empty;
    VelkaroText *m_emptyTitle;
    VelkaroText *m_emptyText;
    OrderList m_shown;
    QList<int> m_shownRevisions;   // of m_shown's records when the list last measured them

    // Each order's look as last made, kept while its record, revision, pin and read mark stay
    // and the settings and language do not change: a card bound again to an order it or
    // another card showed before (a scroll back, a filter chosen again) makes nothing anew.
    struct CachedLook {
        std::weak_ptr<MerchantOrderRecord> record;   // the record itself, not one born at its address
        int revision = -1;
        int generation = -1;
        bool pinned = false;
        bool isNew = false;
        OrderCard::Look look;
    };
    // The least recently bound go first, one for each new one: a scroll through a long list
    // never drops the whole cache in one frame.
    QCache<const MerchantOrderRecord *, CachedLook> m_looks;
    // Amounts as the settings write money: a merchant's orders share a few dozen amounts.
    QHash<double, QString> m_moneyTexts;
    int m_lookGeneration = 0;
    std::optional<bool> m_colouredLight;   // the colours last applied: light or dark
};
