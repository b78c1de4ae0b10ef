// The Requests tab's list: a model and a view whose delegate paints the request cards, so only
// the cards in view are painted. A card's look is made once per row and state change.
#pragma once

#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/driver_request_card.h"

#include <QHash>
#include <QListView>
#include <QPointer>
#include <unordered_map>

class RoventoOrdersPageState;

class DriverRequestsListView final : public QListView {
    Q_OBJECT

public:
    explicit DriverRequestsListView(RoventoOrdersPageState *state, QWidget *parent = nullptr);

    DriverOrdersModel *requestsModel() const { return m_model; }
    void setRequests(DriverOrderList requests);
    // The state changed what the cards show (position, busy rows, units).
    void invalidateLooks();

    const DriverRequestCard::Look &lookAt(int row);
    // The laid-out text of the card at `row`, kept while the card is in view.
    DriverRequestCard::Lines &linesAt(int row);
    // How many cards keep their laid-out text now (for tests).
    qsizetype keptLines() const { return m_lines.size(); }
    int cardWidth() const;
    // The card's buttons, in the view's coordinates.
    QRect acceptButtonRect(int row) const;
    QRect rejectButtonRect(int row) const;

signals:
    void acceptPressed(DriverOrderRef row);
    void rejectPressed(DriverOrderRef row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct CachedRequestLook {
        int revision = -1;
        int generation = -1;
        DriverRequestCard::Look look;
    };

    QPointer<RoventoOrdersPageState> m_state;
    DriverOrdersModel *m_model;
    QHash<const DriverOrderRecord *, CachedRequestLook> m_looks;
    // Only for the cards painted in view; a card scrolled out drops its text after the paint.
    struct KeptLines {
        int row = -1;
        DriverRequestCard::Lines lines;
    };
    std::unordered_map<const DriverOrderRecord *, KeptLines> m_lines;
    int m_generation = 0;
};
