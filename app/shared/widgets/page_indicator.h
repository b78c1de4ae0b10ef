// The dot pager of the onboarding and registration pages: one dot per page in a rounded pill,
// the current one long. A click on a dot, a fling across the pill (faster than 150 px/s) or
// the arrow keys go to a page; a long press then a slide previews pages in steps of 16 px and
// goes to the previewed one on release. The indicator never changes its page itself: the
// owner passes the page shown after `onNavigate` has moved its page view (350 ms).
#pragma once

#include "shared/widgets/velkaro_control.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VelkaroTap;
template <typename T>
class Implicit;

class PageIndicator : public VelkaroControl {
    Q_OBJECT

public:
    PageIndicator(int currentPage, int pageCount, std::function<void(int page)> onNavigate,
                  QWidget *parent = nullptr);
    ~PageIndicator() override;

    void setCurrentPage(int page);
    void setOnNavigate(std::function<void(int page)> onNavigate) { m_onNavigate = std::move(onNavigate); }
    int currentPage() const { return m_current; }
    std::optional<int> previewIndex() const { return m_preview; }

    // --- rules ---
    static constexpr qreal stepWidth = 16;
    static constexpr qreal flingSpeed = 150;
    // The page a fling with `velocity` goes to (a fling to the right goes back), if any.
    static std::optional<int> flingTarget(int current, int count, qreal velocity);
    // The page a slide of `dx` previews: `dx` / 16 rounded (halves away from zero), kept in range.
    static int scrubTarget(int current, int count, qreal dx);

    QRectF dotRect(int index) const;       // where the dot stands after its animation
    QColor dotColor(int index) const;      // after its animation
    qreal dotScale(int index) const;       // after its animation

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Dots;
    void navigateTo(int page);
    void retarget();
    void tapAt(QPointF position);

    int m_current;
    int m_count;
    std::function<void(int)> m_onNavigate;
    std::optional<int> m_preview;
    qreal m_scrub = 0;
    VelkaroTap *m_tap;
    struct Dot;
    std::vector<std::unique_ptr<Dot>> m_dots;
};
