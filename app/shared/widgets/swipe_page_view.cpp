#include "shared/widgets/swipe_page_view.h"

#include "shared/widgets/velkaro_theme.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// One notch of a tilted wheel.
constexpr int wheelNotch = 120;

// Dragging the window's edge or the sidebar resizes the view many times a second: the pages
// out of sight are readied once the size has stood this long.
constexpr int resizeSettlesMs = 250;

qint64 pageViewClockMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

SwipePageView::SwipePageView(QWidget *parent)
    : QWidget(parent), m_slide(new QVariantAnimation(this)), m_ready(new QTimer(this))
{
    setObjectName(QStringLiteral("pageView"));
    m_ready->setSingleShot(true);
    connect(m_ready, &QTimer::timeout, this, &SwipePageView::readyNextPage);
    m_slide->setEasingCurve(VelkaroTheme::easeOutCubic());
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toDouble()); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        setPosition(m_target);
        emit settled(m_target);
    });
}

void SwipePageView::addPage(QWidget *page)
{
    page->setParent(this);
    m_pages.append(page);
    m_readyAt.append(QSize());
    layoutPages();
}

bool SwipePageView::isSettled() const
{
    return !m_dragging && m_slide->state() != QAbstractAnimation::Running && m_position == double(m_target);
}

void SwipePageView::setSwipeEnabled(bool enabled)
{
    m_swipeEnabled = enabled;
}

void SwipePageView::showPage(int index, std::chrono::milliseconds duration)
{
    if (m_pages.isEmpty())
        return;
    m_dragging = false;
    m_pressed = false;
    slideTo(std::clamp(index, 0, count() - 1), duration);
}

int SwipePageView::settleTarget(int from, double dragPages, double velocity, int count)
{
    int target = from;
    if (std::abs(velocity) >= flickVelocity && velocity * dragPages > 0)
        target = from + (velocity > 0 ? 1 : -1);
    else if (std::abs(dragPages) >= 0.5)
        target = from + (dragPages > 0 ? 1 : -1);
    return std::clamp(target, 0, std::max(0, count - 1));
}

void SwipePageView::slideTo(int index, std::chrono::milliseconds duration)
{
    m_slide->stop();
    m_target = index;
    const int ms = duration.count() > 0 ? VelkaroTheme::animationMs(duration) : 0;
    if (ms <= 0 || m_position == double(index)) {
        setPosition(index);
        emit settled(index);
        return;
    }
    m_slide->setDuration(ms);
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(double(index));
    m_slide->start();
}

void SwipePageView::setPosition(double position)
{
    m_position = position;
    layoutPages();
}

void SwipePageView::layoutPages()
{
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        QWidget *page = m_pages.at(i);
        if (!page)
            continue;
        const double offset = double(i) - m_position;
        // Pages out of sight keep their state but are not drawn, nor laid out: a hidden page
        // given a new size would lay itself out again whenever the window is drawn (each frame
        // the sidebar is dragged, for every page); it takes the view's size when it comes back.
        if (std::abs(offset) >= 1.0) {
            page->setVisible(false);
            continue;
        }
        page->setGeometry(qRound(offset * w), 0, w, height());
        page->setVisible(true);
        m_readyAt[i] = size();
    }
}

void SwipePageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPages();
    if (pageToReady() != nullptr)
        m_ready->start(resizeSettlesMs);
}

void SwipePageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's update request is watched, not this view's paint: the page on top covers
    // the view, which then gets no paint of its own.
    if (window() == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window();
    if (m_window != this)
        m_window->installEventFilter(this);
}

bool SwipePageView::eventFilter(QObject *watched, QEvent *event)
{
    // The window paints on this update request; the idle turn after it readies a page.
    if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_ready->isActive()
        && pageToReady() != nullptr)
        m_ready->start(0);
    return QWidget::eventFilter(watched, event);
}

QWidget *SwipePageView::pageToReady() const
{
    if (size().isEmpty())
        return nullptr;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        QWidget *page = m_pages.at(i);
        if (page && page->isHidden() && m_readyAt.at(i) != size())
            return page;
    }
    return nullptr;
}

void SwipePageView::readyNextPage()
{
    QWidget *page = pageToReady();
    if (page == nullptr || !isVisible())
        return;
    page->setGeometry(QRect(QPoint(), size()));
    // QWidget::render lays a hidden widget out as a show would (polish, the pending resizes, the
    // layout of every widget in it) without showing it; asked for a region beside the page it
    // draws nothing of it, so no paint runs (a list's first paint starts its cards' entrance).
    static QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    page->render(&pixel, QPoint(), QRegion(-1, -1, 1, 1), {});
    m_readyAt[m_pages.indexOf(page)] = size();
    if (pageToReady() != nullptr)
        m_ready->start(0);
}

void SwipePageView::beginDrag()
{
    m_slide->stop();
    m_dragging = true;
    m_dragFrom = m_target;
    m_velocity = 0;
    m_lastMoveAt = pageViewClockMs();
}

void SwipePageView::dragBy(double dx)
{
    if (width() <= 0)
        return;
    const double pages = -dx / width();
    // Only as far as the neighbours of the page the drag began on.
    const double low = std::max(0, m_dragFrom - 1);
    const double high = std::min(count() - 1, m_dragFrom + 1);
    setPosition(std::clamp(m_position + pages, low, high));
    const qint64 now = pageViewClockMs();
    const qint64 elapsed = now - m_lastMoveAt;
    m_lastMoveAt = now;
    if (elapsed > 0)
        m_velocity = pages * 1000.0 / double(elapsed);
}

void SwipePageView::endDrag(double velocity)
{
    m_dragging = false;
    // A pause before letting go is no flick.
    if (pageViewClockMs() - m_lastMoveAt > 100)
        velocity = 0;
    slideTo(settleTarget(m_dragFrom, m_position - m_dragFrom, velocity, count()), settleDuration);
}

void SwipePageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_swipeEnabled || m_dragging) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position();
    m_lastX = event->position().x();
}

void SwipePageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF moved = event->position() - m_pressPoint;
    if (!m_dragging) {
        // A horizontal drag only: a vertical one belongs to the page.
        if (std::abs(moved.x()) < QGuiApplication::styleHints()->startDragDistance()
            || std::abs(moved.x()) <= std::abs(moved.y()))
            return;
        beginDrag();
    }
    dragBy(event->position().x() - m_lastX);
    m_lastX = event->position().x();
}

void SwipePageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_dragging)
        endDrag(m_velocity);
}

void SwipePageView::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    const bool horizontal = pixels.isNull() ? std::abs(angle.x()) > std::abs(angle.y())
                                            : std::abs(pixels.x()) > std::abs(pixels.y());
    if (event->phase() == Qt::ScrollEnd && m_dragging) {
        endDrag(m_velocity);
        event->accept();
        return;
    }
    if (!m_swipeEnabled || !horizontal || event->phase() == Qt::ScrollEnd) {
        event->ignore();
        return;
    }
    switch (event->phase()) {
    case Qt::NoScrollPhase:
        // A tilted wheel: one page per notch.
        m_wheelSteps += angle.x();
        if (std::abs(m_wheelSteps) >= wheelNotch) {
            const int step = m_wheelSteps > 0 ? -1 : 1;
            m_wheelSteps = 0;
            slideTo(std::clamp(m_target + step, 0, count() - 1), settleDuration);
        }
        break;
    case Qt::ScrollBegin:
    case Qt::ScrollUpdate:
        if (!m_dragging)
            beginDrag();
        dragBy(pixels.isNull() ? angle.x() / 8.0 : pixels.x());
        break;
    case Qt::ScrollEnd:
    case Qt::ScrollMomentum:
        // The trackpad's glide after the fingers lift: the settle animation stands for it.
        break;
    }
    event->accept();
}
