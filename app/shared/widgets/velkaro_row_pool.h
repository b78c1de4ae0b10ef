// A long column of widget rows of which only those in view (and a margin) exist: rows are
// built when they scroll near, and let go when they scroll away. For lists whose rows are
// small widget trees (selectable text, pictures through the media loader, swipe actions).
//
// A row's height is measured once it is built (its height for the column's width) and kept
// by its key and width; a row not built yet counts with the owner's estimate. A row keeps its
// widget while its key stays the same, so a change to one record rebuilds one row.
//
// The column sits in a scroll area `host`, either as part of its content (the column tells
// the layout its whole height) or as the host's own widget: then it sizes itself to the
// host's width, and with `Anchor::Bottom` the rows sit at the bottom of a short list and the
// view keeps its distance from the end when heights above it become known, so what is on
// screen never moves because an estimate was wrong.
//
// The rows in view are built at once; the margin beyond them a few rows a pass, and not while
// the view jumps (moves more than its height in one pass, as a run to the end of a long chat
// does): it follows in a pass after the frame.
//
// A list may keep the rows it let go of (`setSpareRows`): hidden and no longer rows of the list,
// they are given back when their key comes near again, or, where the owner can show another row
// in a widget of the same kind (`Rows::kind`, `Rows::rebind`), given another row to show. A view
// that moves back and forth (a scroll and a run to the end in one frame) keeps its bubbles.
// A spare is hidden once the event loop has turned twice (the frame that let go of it and the
// next), or at once should the view come over it first: one taken back or given another row
// before then is never hidden and shown again (every child shown under the pointer asks the
// display server where the pointer is, a round trip each).
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <vector>

class QScrollArea;

class VelkaroRowPool final : public QWidget {
    Q_OBJECT

public:
    struct Rows {
        std::function<int()> count;
        // The identity of what row `index` shows: the same key keeps the same widget.
        std::function<QString(int index)> key;
        std::function<QWidget *(int index, QWidget *parent)> build;
        // The height of a row not built yet.
        std::function<int(int index, int width)> estimate;
        // Optional: the kind of widget row `index` needs (empty: one built for it alone), and
        // making a spare widget of that kind show row `index` (false: it cannot, build one).
        std::function<QString(int index)> kind;
        std::function<bool(int index, QWidget *row)> rebind;
    };
    enum class Anchor { Top, Bottom };

    VelkaroRowPool(QScrollArea *host, Rows rows, Anchor anchor = Anchor::Top, QWidget *parent = nullptr);
    ~VelkaroRowPool() override;

    // Makes the column the host's own widget (not resized by the host's layout).
    void becomeHostWidget();

    // The rows changed (count or keys): rows whose key remains keep their widget and height.
    void reload();
    // The same when rows before `first` kept their keys (rows appended or changed below them).
    void reloadFrom(int first);
    // Forgets every measured height (a new look or text size).
    void forgetHeights();

    // The rows that exist now, in the order of the list, and their indexes.
    QList<QWidget *> liveRows() const;
    QList<int> liveIndexes() const;
    QWidget *liveRow(int index) const;
    // Spacing below every row.
    void setSpacing(int spacing);
    // How far beyond the view rows are built.
    void setOverscan(int pixels) { m_overscan = pixels; }
    // How many rows let go of are kept for their key or their kind (0: none, deleted).
    void setSpareRows(int count);
    int spareRowCount() const { return int(m_spares.size()); }

    // The list is placing its rows now, and moves the view itself to keep what is on screen in
    // place (or at the end).
    bool isPlacingRows() const { return m_settling || m_keepingEnd; }

    int totalHeight() const { return m_total; }
    // With `Anchor::Bottom`: the reader is at the end (not scrolled up into the list).
    bool isAtEnd() const { return m_anchor == Anchor::Bottom && m_atEnd; }
    // Where row `index` begins in the column (0 at the column's top edge).
    int offsetOf(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // A row was built for `index` (entrances give it its look here).
    void rowBuilt(int index, QWidget *row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Live {
        QPointer<QWidget> widget;
        int index = -1;
        QString kind;
    };
    // The row at the top of the view and where it stood on screen, kept over a reload that
    // lets its widget go (new keys), so the rebuilt row comes back to the same place.
    struct Spare {
        QPointer<QWidget> widget;
        QString key;
        QString kind;
        int pass = 0;
        int turn = 0;   // the loop's turn it was let go of in (m_turn)
    };
    struct HeldPlace {
        int index = -1;
        int screenY = 0;
    };
    int heightAt(int index, int width) const;
    void recomputeOffsets();
    void settle();
    bool realizeWindow();
    int firstRowEndingBelow(int y) const;
    int firstRowStartingAtOrBelow(int from, int y) const;
    void queueMargin();
    void placeRows();
    int bottomGap() const;
    void resizeToHost();
    void release(QWidget *widget);
    void spare(const Live &live, const QString &key);
    void dispose(QWidget *widget);
    void dropSpares();
    QWidget *takeSpare(int index, const QString &key, QString *kind, bool *rebound);
    void queueSettle();
    void queueDeletion();
    void queueSpareHiding();
    void hideSpares(bool inViewOnly);
    int measure(QWidget *row) const;

    QPointer<QScrollArea> m_host;
    Rows m_rows;
    Anchor m_anchor;
    bool m_isHostWidget = false;
    int m_spacing = 0;
    int m_overscan = 300;
    int m_width = -1;
    QStringList m_keys;
    QHash<QString, int> m_indexOf;   // key → index, for every row
    std::vector<int> m_heights;      // per index at m_width, spacing included
    std::vector<int> m_offsets;      // per index, and the total at the end
    int m_total = 0;
    QHash<QString, int> *m_measured = nullptr;   // key → measured height at m_width (spacing excluded)
    QHash<int, QHash<QString, int>> m_measuredByWidth;
    QHash<QString, Live> m_live;
    QList<QPointer<QWidget>> m_released;
    std::vector<Spare> m_spares;     // oldest first
    int m_spareLimit = 0;
    int m_pass = 0;
    int m_turn = 0;   // turns of the loop that hid spares
    int m_jumps = 0;
    int m_lastViewTop = std::numeric_limits<int>::min();
    bool m_marginQueued = false;
    bool m_settling = false;
    bool m_settleQueued = false;
    bool m_deletionQueued = false;
    bool m_spareHidingQueued = false;
    bool m_atEnd = true;             // bottom anchor: the reader is at the end
    bool m_keepingEnd = false;
    HeldPlace m_held;
};
