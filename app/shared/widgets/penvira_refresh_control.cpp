/*
 * Grows a strip at the head of a scrolling list as it is pulled past its top, and holds the strip
 * open while a refresh coroutine runs. Scroll events become pull calls that set the height; when
 * the scroller's drag ends, release either starts run or collapses the strip. The m_refreshing
 * flag gates pull, release and refresh, so one refresh runs at a time and its height stays put.
 */
#include "shared/widgets/penvira_refresh_control.h"

#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_theme.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollEvent>
#include <QScroller>
#include <QVariantAnimation>

PenviraSliverRefreshControl::PenviraSliverRefreshControl(Refresh onRefresh, QWidget *parent)
    : QWidget(parent), m_onRefresh(std::move(onRefresh)), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("penviraSliverRefreshControl"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(0);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(1.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PenviraSliverRefreshControl::attach(QAbstractScrollArea *area)
{
    if (m_area)
        m_area->removeEventFilter(this);
    m_area = area;
    m_watched = area;
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    // The viewport must already have its scroller here; otherwise letting go is not wired to
    // release.
    if (QScroller::hasScroller(area->viewport())) {
        connect(QScroller::scroller(area->viewport()), &QScroller::stateChanged, this, [this](QScroller::State state) {
            if (state != QScroller::Dragging && state != QScroller::Pressed)
                release();
        });
    }
}

QSize PenviraSliverRefreshControl::sizeHint() const
{
    return QSize(0, qCeil(m_height));
}

void PenviraSliverRefreshControl::resize(qreal height)
{
    m_height = height;
    setFixedHeight(qCeil(height));
    update();
}

void PenviraSliverRefreshControl::pull(qreal distance)
{
    if (m_refreshing)
        return;
    m_pulled = qMax(0.0, distance);
    resize(m_pulled);
}

void PenviraSliverRefreshControl::release()
{
    if (m_refreshing)
        return;
    // Read before m_pulled is cleared, because isArmed compares that field with the trigger
    // distance: a pull of 80 refreshes, 79 collapses.
    const bool armed = isArmed();
    m_pulled = 0;
    if (armed)
        refresh();
    else
        resize(0);
}

void PenviraSliverRefreshControl::refresh()
{
    if (m_refreshing)
        return;
    run();
}

QCoro::Task<void> PenviraSliverRefreshControl::run()
{
    // The control may be destroyed while the callback is awaited, so this guard is tested before
    // any member is touched again. With an empty callback there is no wait and the strip closes at
    // once.
    QPointer<PenviraSliverRefreshControl> self(this);
    m_refreshing = true;
    resize(refreshingHeight);
    m_turn->start();
    if (m_onRefresh)
        co_await m_onRefresh();
    if (!self)
        co_return;
    m_refreshing = false;
    m_turn->stop();
    resize(0);
}

void PenviraSliverRefreshControl::paintEvent(QPaintEvent *)
{
    if (m_height <= 0)
        return;
    QPainter painter(this);
    const QPointF centre(width() / 2.0, m_height / 2.0);
    const QColor colour = PenviraLoadingIndicator::tickColor(VelkaroTheme::isLight(this));
    if (m_refreshing) {
        PenviraLoadingIndicator::paint(painter, centre, m_turn->currentValue().toReal(), colour);
        return;
    }
    // While pulled the spinner fades in with the distance, still until it is let go.
    painter.setOpacity(qBound(0.0, m_pulled / triggerDistance, 1.0));
    // A pull of 40 draws at opacity 40 / 80 = 0.5; full opacity comes at 80, the distance that
    // arms the refresh.
    PenviraLoadingIndicator::paint(painter, centre, 0, colour);
}

bool PenviraSliverRefreshControl::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as objects: the area may be half destroyed when its last events come.
    if (watched == m_watched && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5 || (key->key() == Qt::Key_R && key->modifiers() == Qt::ControlModifier)) {
            refresh();
            return true;
        }
    }
    if (watched == m_watched && event->type() == QEvent::Scroll) {
        // Dragged past the top: the scroller reports how far it overshoots.
        const qreal overshoot = static_cast<QScrollEvent *>(event)->overshootDistance().y();
        // Past the top the y overshoot is negative, so -30 becomes a pull of 30. Zero or a
        // positive value pulls 0, which closes the strip unless a refresh is running.
        pull(overshoot < 0 ? -overshoot : 0);
    }
    return QWidget::eventFilter(watched, event);
}
