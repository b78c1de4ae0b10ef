// A list row that can be swiped: dragging it sideways uncovers an action strip behind it
// ("Pin" on the left, "Delete" on the right, say); dragging past 92 or flinging faster than
// 1200 px/s and letting go runs the action, and the row springs back (320 ms). Beyond 92 the
// row resists. The row never removes itself: the owner learns of the action by its callback.
// On the desktop the same actions are in the row's context menu (right click, the Menu key).
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class VelkaroController;
class VelkaroTap;
template <typename T>
class Implicit;

struct VelkaroSwipeSpec {
    VelkaroSwipeSpec(VelkaroIcon icon, QString label, std::function<void()> onTrigger = {})
        : icon(icon), label(std::move(label)), onTrigger(std::move(onTrigger))
    {
    }

    VelkaroIcon icon;
    QString label;
    VelkaroIcon activeIcon;          // shown instead while `isActive` (when set)
    std::optional<QString> activeLabel;
    bool isActive = false;
    std::function<void()> onTrigger;
    std::optional<QColor> backgroundColor;   // none: the ink (black on light, white on dark)
    std::optional<QColor> foregroundColor;   // none: the inverse of the ink
    qreal iconRotation = 0;                  // radians

    VelkaroIcon shownIcon() const { return isActive && !activeIcon.isNull() ? activeIcon : icon; }
    QString shownLabel() const { return isActive && activeLabel ? *activeLabel : label; }
};

class VelkaroSwipeAction : public QWidget {
    Q_OBJECT

public:
    VelkaroSwipeAction(QWidget *child, std::optional<VelkaroSwipeSpec> leading,
                       std::optional<VelkaroSwipeSpec> trailing, std::function<void()> onTap = {},
                       QMarginsF margin = QMarginsF(), QWidget *parent = nullptr);
    ~VelkaroSwipeAction() override;

    qreal dragOffset() const { return m_offset; }
    bool isArmed() const { return m_armed; }
    bool isReturning() const;
    VelkaroTap *row() const { return m_row; }
    qreal threshold() const { return m_threshold; }
    // A recycled row takes the actions of the row it shows now.
    void setActions(std::optional<VelkaroSwipeSpec> leading, std::optional<VelkaroSwipeSpec> trailing);
    // Back in place at once, without the spring.
    void settle();

    // --- rules ---
    enum class Outcome { None, Leading, Trailing };
    // The offset after a drag by `delta`: no movement towards a side without an action, and
    // beyond the threshold only 0.35 of the movement.
    static qreal dragTo(qreal offset, qreal delta, bool hasLeading, bool hasTrailing, qreal threshold = 92);
    // Which action a release runs: leading first, by distance or by a fast enough fling.
    static Outcome releaseOutcome(qreal offset, qreal velocity, bool hasLeading, bool hasTrailing,
                                  qreal threshold = 92);
    static qreal progressFor(qreal offset, qreal threshold = 92);
    static constexpr qreal flingVelocity = 1200;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dragStart();
    void dragUpdate(qreal delta);
    void dragEnd(qreal velocity);
    void trigger(const VelkaroSwipeSpec &spec);
    void setOffset(qreal offset);
    void placeRow();
    void showMenu(const QPoint &globalPosition);
    void paintReveal(QPainter &painter, const VelkaroSwipeSpec &spec, const QRectF &strip, bool leading,
                     qreal iconScale);

    std::optional<VelkaroSwipeSpec> m_leading;
    std::optional<VelkaroSwipeSpec> m_trailing;
    QMarginsF m_margin;
    qreal m_threshold = 92;
    qreal m_radius = 20;
    qreal m_offset = 0;
    bool m_armed = false;
    qreal m_returnFrom = 0;
    VelkaroTap *m_row;
    QWidget *m_surface;
    VelkaroController *m_return;
    std::unique_ptr<Implicit<qreal>> m_iconScale;
};
