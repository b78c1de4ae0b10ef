// The Requests tab's list: a model and a view whose delegate paints the request cards, so only
// the cards in view are painted. A card's look is made once per row and state change.
#pragma once

#include "modules/rovento/pages/driver_orders_list.h"
#include "modules/rovento/pages/driver_request_card.h"
#include "modules/rovento/pages/kept_card_picture.h"
#include "platform/geo.h"

#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <optional>
#include <unordered_map>

class RoventoOrdersPageState;

class DriverRequestsListView final : public QListView {
    Q_OBJECT

public:
    explicit DriverRequestsListView(RoventoOrdersPageState *state, QWidget *parent = nullptr);

    DriverOrdersModel *requestsModel() const { return m_model; }
    void setRequests(DriverOrderList requests);
    // The settings, the language or the text size changed what cards show.
    void invalidateLooks();
    // The state changed: the looks are made again only when what they read of the state (the
    // driver's position, the rows whose accept or reject runs) is no longer what they were made
    // of; what they read of a row follows its record.
    void lookInputsMayHaveChanged();

    const DriverRequestCard::Look &lookAt(int row);
    // The card's height at the current width, kept with its look.
    int cardHeightAt(int row);
    // The card in `row` painted at `size`: painted once per look, size and mode, and kept
    // while the card is in view, so a scroll or the list shown again only draws the picture.
    const QPixmap &cardPictureAt(int row, QSize size);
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
        int heightWidth = -1;   // the width `height` was worked out at
        int height = 0;
        KeptCardPicture picture;   // while the card is in view
    };
    // What the looks read of the state.
    struct LookInputs {
        std::optional<LatLng> position;
        QSet<QString> busyIds;
        bool operator==(const LookInputs &) const = default;
    };
    LookInputs lookInputsOf() const;
    CachedRequestLook &cachedLookOf(const DriverOrderRef &request);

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
    std::optional<LookInputs> m_lookInputs;   // what the looks were made of
};
