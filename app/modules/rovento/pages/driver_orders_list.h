// One tab page of the driver's orders: the loading indicator, the error view, the empty view,
// or the list of order cards with pull to refresh. The list is a model and a view: only the
// cards in view are painted, each entering once under its key.
#pragma once

#include "modules/rovento/orders/order_card_rules.h"
#include "modules/rovento/pages/kept_card_picture.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class DriverRequestsListView;
class PenviraSliverRefreshControl;
class QStackedLayout;
class QTimer;
class RoventoOrdersPageState;
class VelkaroButton;
class VelkaroText;

class DriverOrdersModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setOrders(DriverOrderList orders);
    const DriverOrderList &orders() const { return m_orders; }
    DriverOrderRef orderAt(int row) const { return m_orders.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    DriverOrderList m_orders;
};

class DriverOrdersListView final : public QListView {
    Q_OBJECT

public:
    DriverOrdersListView(RoventoOrdersPageState *state, QString filter, QWidget *parent = nullptr);

    DriverOrdersModel *ordersModel() const { return m_model; }
    void setOrders(DriverOrderList orders);
    // The settings, the language or the text size changed what cards show.
    void invalidateLooks();
    // The state changed: the looks are made again only when what they read of the state
    // (multi-select, the selection, the running navigation) is no longer what they were made
    // of; what they read of an order follows its record.
    void lookInputsMayHaveChanged();

    // What the delegate needs.
    const DriverOrderCardRules::Look &lookAt(int row);
    // The card's height at the current width, kept with its look.
    int cardHeightAt(int row);
    // The card in `row` painted at `size`: painted once per look, size and mode, and kept
    // while the card is in view, so a scroll or an entrance step only draws the picture.
    const QPixmap &cardPictureAt(int row, QSize size);
    // 0 to 1: where the entrance of the card in `row` stands (it starts when first painted).
    double entranceAt(int row);
    int cardWidth() const;

    // The card's buttons, in the view's coordinates; empty when the row has none.
    QRect infoButtonRect(int row) const;
    QRect mainButtonRect(int row) const;

signals:
    void infoPressed(DriverOrderRef order);
    void mainPressed(DriverOrderRef order);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // A frame of the entrances: the cards still entering are painted again.
    void repaintEnteringCards();

    struct CachedLook {
        int revision = -1;
        int generation = -1;
        DriverOrderCardRules::Look look;
        int heightWidth = -1;   // the width `height` was worked out at
        int height = 0;
        KeptCardPicture picture;   // while the card is in view
    };
    CachedLook &cachedLookOf(const DriverOrderRef &order);

    QPointer<RoventoOrdersPageState> m_state;
    QString m_filter;
    DriverOrdersModel *m_model;
    QHash<const DriverOrderRecord *, CachedLook> m_looks;
    int m_generation = 0;
    std::optional<DriverOrderCardRules::LookInputs> m_lookInputs;   // what the looks were made of
    QHash<QString, qint64> m_entranceStarts;   // by entrance key: when it began
    QElapsedTimer m_clock;
    QTimer *m_entranceTick;
    // The cards painted while entering, by entrance key, with their row: frames are asked for
    // them until their entrance has run.
    QHash<QString, int> m_entering;
    // The records whose card has a picture now, with the row it was painted in.
    QHash<const DriverOrderRecord *, int> m_pictured;
};

class DriverOrdersTabPage final : public QWidget {
    Q_OBJECT

public:
    DriverOrdersTabPage(RoventoOrdersPageState *state, QString filter, QWidget *parent = nullptr);

    const QString &filter() const { return m_filter; }
    // The order cards; none on the Requests tab, which shows `requestsList` instead.
    DriverOrdersListView *list() const { return m_list; }
    DriverRequestsListView *requestsList() const { return m_requests; }
    PenviraSliverRefreshControl *refreshControl() const { return m_refresh; }
    // Shows what the state holds for this page.
    void refresh();
    // The settings or the text size changed: every card is drawn anew.
    void invalidateLooks();
    void retranslate();
    // 0 loading, 1 error, 2 empty, 3 list.
    int shownView() const;

signals:
    void infoPressed(DriverOrderRef order);
    void mainPressed(DriverOrderRef order);

private:
    QPointer<RoventoOrdersPageState> m_state;
    QString m_filter;
    QStackedLayout *m_stack;
    VelkaroText *m_errorTitle;
    VelkaroText *m_errorText;
    VelkaroText *m_emptyTitle;
    VelkaroText *m_emptyHint;
    VelkaroButton *m_retry;
    PenviraSliverRefreshControl *m_refresh;
    DriverOrdersListView *m_list = nullptr;
    DriverRequestsListView *m_requests = nullptr;
};
