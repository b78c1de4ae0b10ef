// The merchant's Orders page: the header, the revenue summary, the filter chips and the order
// cards (or the empty state), reloaded every 30 s by its state. A card is pinned by a swipe
// (or its context menu); a tap marks the order read and opens its details sheet.
#pragma once

#include "modules/ravevidi/orders/orders_page_state.h"
#include "shared/appearance/app_view.h"

#include <QHash>

class FilterChips;
class OrderCard;
class QScrollArea;
class QVBoxLayout;
class RevenueSummary;
class PageEntrance;
class VelkaroSwipeAction;
class VelkaroText;

class OrdersPage final : public AppView {
    Q_OBJECT

public:
    explicit OrdersPage(QWidget *parent = nullptr);

    OrdersPageState *state() const { return m_state; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The cards on screen, in list order.
    QList<OrderCard *> cards() const;

    void _showRevenueChart();

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row {
        VelkaroSwipeAction *swipe = nullptr;
        OrderCard *card = nullptr;
        bool pinned = false;
    };

    void refresh();
    void refreshList();
    Row makeRow(const OrderRef &order, bool pinned);
    void openOrder(const OrderRef &order);
    void applyColours();

    OrdersPageState *m_state;
    QScrollArea *m_scroll;
    PageEntrance *m_entrance;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    RevenueSummary *m_summary;
    FilterChips *m_chips;
    QWidget *m_error;
    VelkaroText *m_errorText;
    QWidget *m_empty;
    VelkaroText *m_emptyTitle;
    VelkaroText *m_emptyText;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QHash<QString, Row> m_rowsById;
    QList<QString> m_order;
    bool m_looksStale = true;   // the settings or language changed: every card's look anew
};
