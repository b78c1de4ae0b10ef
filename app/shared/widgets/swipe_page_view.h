// A row of pages of which one fills the view at a time, each kept for the view's life. The
// owner moves it with `showPage` (a jump, or a slide on an ease-out cubic curve); the user moves
// it by dragging across a page where nothing inside takes the press, or by a horizontal swipe
// of the trackpad or tilt of the wheel, unless swiping is off. A drag reaches the neighbouring
// pages only and settles by `settleTarget`. Whenever it comes to rest on a page it says which.
//
// Pages out of sight are made ready for their next show on idle turns once the window has
// painted: polished and laid out at the view's size without being shown or drawn, one page a
// turn, so the frame that first shows a page does not polish and lay out all of it. A resize
// makes them ready again once the size has stood a moment.
#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <chrono>

class QTimer;
class QVariantAnimation;

class SwipePageView final : public QWidget {
    Q_OBJECT

public:
    explicit SwipePageView(QWidget *parent = nullptr);

    // Appends `page` (taken over) after the others.
    void addPage(QWidget *page);
    int count() const { return int(m_pages.size()); }
    QWidget *page(int index) const { return m_pages.value(index); }

    // The page it rests on, or is moving to.
    int currentPage() const { return m_target; }
    // Where it is, in pages (0: the first fills the view; 0.5: half of the first and second).
    double position() const { return m_position; }
    bool isSettled() const;

    bool isSwipeEnabled() const { return m_swipeEnabled; }
    void setSwipeEnabled(bool enabled);

    // Shows page `index` (clamped): at once for a zero `duration`, else sliding over it.
    void showPage(int index, std::chrono::milliseconds duration = std::chrono::milliseconds(0));

    // The page a drag from page `from` comes to rest on: it moved `dragPages` (positive
    // towards the next page) and was let go at `velocity` pages per second. A quick flick goes
    // on to the neighbour it points at; a slow drag takes the neighbour once past half way.
    static int settleTarget(int from, double dragPages, double velocity, int count);
    static constexpr double flickVelocity = 1.0;   // pages per second
    static constexpr std::chrono::milliseconds settleDuration{280};

signals:
    // It came to rest on page `index`, after a drag or a `showPage`.
    void settled(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setPosition(double position);
    void layoutPages();
    void beginDrag();
    // Moves by a drag of `dx` pixels (positive: the content to the right, the page before).
    void dragBy(double dx);
    void endDrag(double velocity);
    void slideTo(int index, std::chrono::milliseconds duration);
    // The first page out of sight that is not ready for a show at the view's size, or null.
    QWidget *pageToReady() const;
    // Readies one page; the next on the following idle turn.
    void readyNextPage();

    QList<QPointer<QWidget>> m_pages;
    QList<QSize> m_readyAt;       // the size each page was last laid out at
    QVariantAnimation *m_slide;
    QTimer *m_ready;              // the idle turn that readies the next page out of sight
    QPointer<QWidget> m_window;   // whose update requests say the window has painted
    double m_position = 0;
    int m_target = 0;
    bool m_swipeEnabled = true;

    // A drag by the mouse or the trackpad.
    bool m_pressed = false;
    bool m_dragging = false;
    int m_dragFrom = 0;
    QPointF m_pressPoint;
    double m_lastX = 0;
    qint64 m_lastMoveAt = 0;      // ms of the press clock
    double m_velocity = 0;        // pages per second, towards the next page
    int m_wheelSteps = 0;         // eighths of a degree of a tilted wheel, not yet a page
};
