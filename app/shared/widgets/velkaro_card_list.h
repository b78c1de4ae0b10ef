// A long list of cards kept as data. Only the rows in view, plus a margin above and below, have a
// widget: a small pool of cards is bound to rows as the list scrolls, so a list of ten thousand
// costs what a screenful costs. Heights are asked once per width and kept (a changed row asks
// again); an optional header (the refresh control, titles, filters, the empty view) scrolls
// above the cards. A row first shown enters once under its key (fading in, sliding up, the rows
// of one screen staggered), swipes reveal its actions (the context menu holds them on the
// desktop), a tap reports the row, and the keys scroll it (arrows, Page Up/Down, Home/End).
//
// How to use it:
//     VelkaroCardList::Cards cards;
//     cards.create = [] { return new OrderCard; };                  // a card for the pool
//     cards.bind = [this](QWidget *card, int row) { ... };          // shows `row` on a pooled card
//     cards.height = [this](int row, int width) { return ...; };    // the card's height at `width`
//     cards.key = [this](int row) { return m_ids.at(row); };        // identity: entrance, reuse
//     cards.leading = [this](int row) { return VelkaroSwipeSpec(...); };   // optional
//     auto *list = new VelkaroCardList(std::move(cards), this);
//     list->setHeader(header);
//     list->setCount(m_ids.size());                 // after every change of the rows
//     connect(list, &VelkaroCardList::rowClicked, this, [this](int row) { ... });
// `setCount` binds the rows in view again and asks every height anew; `rowChanged` does it for
// one row; `rebindRows` binds the rows in view again and keeps every height (the rows are the
// same, only what their cards show may differ). `bind` may be called for a card that showed
// another row before: set everything.
#pragma once

#include "shared/widgets/velkaro_swipe_action.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class TransformEffect;

class VelkaroCardList : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Cards {
        std::function<QWidget *()> create;
        std::function<void(QWidget *card, int row)> bind;
        std::function<int(int row, int width)> height;
        std::function<QString(int row)> key;
        std::function<std::optional<VelkaroSwipeSpec>(int row)> leading;
        std::function<std::optional<VelkaroSwipeSpec>(int row)> trailing;
        // Rows are wrapped for swipes and taps; a card that handles its own presses says no.
        bool tappable = true;
    };

    explicit VelkaroCardList(Cards cards, QWidget *parent = nullptr);
    ~VelkaroCardList() override;

    // Scrolls above the cards, as wide as they are. The list takes it.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }
    // Around the header and cards, inside a column at most `maximumWidth` wide, centred.
    void setContentMargins(QMargins margins);
    void setMaximumContentWidth(int width);
    // Between two cards, and between the header and the first card.
    void setSpacing(int spacing);
    // Rows entering: `duration` each, `stagger` after the one above in one screen, and the rows
    // shown first wait `firstDelay` (so they follow the page's own entrance). Zero duration: none.
    // Rows scrolled into view later enter too when `scrolledRowsEnter`, else they simply show
    // (an entering row is drawn aside, which a long fast scroll would pay on every frame).
    void setEntrance(std::chrono::milliseconds duration, std::chrono::milliseconds stagger,
                     std::chrono::milliseconds firstDelay = {}, bool scrolledRowsEnter = false);

    void setCount(int count);
    int count() const { return m_count; }
    void rowChanged(int row);
    void rebindRows();

    // The cards bound to rows (in view or in the margin), in row order.
    QList<QWidget *> boundCards() const;
    int rowOf(const QWidget *card) const;   // -1 for a card bound to no row
    QWidget *cardAt(int row) const;          // null unless `row` is bound
    // The widget standing for `row` in the viewport (the swipe row around the card, or the card).
    QWidget *rowWidgetAt(int row) const;
    // Every card the pool has made.
    int pooledCards() const { return int(m_slots.size()); }
    // Where `row` is in the viewport's coordinates (whether bound or not).
    QRect rowRect(int row) const;
    void scrollToRow(int row);
    // How far the entrance of `key` has run (0 … 1; 1 also when it never entered).
    double entranceOf(const QString &key) const;
    // The number of times a height was asked (for tests of the cache).
    int heightQueries() const { return m_heightQueries; }

signals:
    void rowClicked(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        QWidget *outer = nullptr;   // the swipe row, or the card itself
        QWidget *card = nullptr;
        VelkaroSwipeAction *swipe = nullptr;
        TransformEffect *effect = nullptr;
        QString key;
        int row = -1;
        int boundGeneration = -1;
    };

    int contentLeft() const;
    int contentWidth() const;
    void ensureHeights(int width);
    int headerHeight(int width);
    int rowsTop(int width);
    int acquireSlot();
    void releaseSlot(int index, bool hide = true);
    void bindSlot(Slot &slot, int row, const QString &key);
    void layoutCards();
    void applyEntrances();

    Cards m_cards;
    QPointer<QWidget> m_header;
    QMargins m_margins;
    int m_maximumWidth = QWIDGETSIZE_MAX;
    int m_spacing = 0;
    int m_count = 0;
    int m_generation = 0;

    QList<int> m_heights;         // per row, at m_heightsWidth; -1 unknown
    QList<qint64> m_tops;         // per row, from the first card's top; one more for the end
    int m_heightsWidth = -1;
    bool m_topsStale = true;
    int m_heightQueries = 0;
    int m_headerHeight = -1;
    int m_headerWidth = -1;

    QList<Slot> m_slots;
    QList<int> m_freeSlots;
    QHash<QString, int> m_slotByKey;
    QHash<int, int> m_slotByRow;

    std::chrono::milliseconds m_entranceDuration{0};
    std::chrono::milliseconds m_entranceStagger{0};
    std::chrono::milliseconds m_entranceFirstDelay{0};
    bool m_scrolledRowsEnter = false;
    QHash<QString, qint64> m_entranceStarts;   // by key: when it begins (it may lie ahead)
    QElapsedTimer m_clock;
    QTimer *m_entranceTick;
    bool m_laying = false;
};
