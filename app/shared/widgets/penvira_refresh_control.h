// Pull to refresh, as the first item of a scrolling list: pulling the list down past its top by
// more than 80 and letting go starts the refresh, and the spinner stands above the list until
// it has finished. On the desktop F5 and Ctrl+R in the list refresh too.
//
// The pull is read from the list's drag scrolling (the overshoot past its top); `pull` and
// `release` are the same steps for any other source of the gesture.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QVariantAnimation;

class PenviraSliverRefreshControl : public QWidget {
    Q_OBJECT

public:
    using Refresh = std::function<QCoro::Task<void>()>;

    explicit PenviraSliverRefreshControl(Refresh onRefresh, QWidget *parent = nullptr);

    // Watches `area`'s drags and keys. The control itself goes first in the area's content.
    void attach(QAbstractScrollArea *area);

    static constexpr qreal triggerDistance = 80;
    static constexpr qreal refreshingHeight = 60;

    // The list is pulled `distance` past its top / let go.
    void pull(qreal distance);
    void release();
    // Starts a refresh unless one runs.
    void refresh();

    bool isRefreshing() const { return m_refreshing; }
    qreal pulledDistance() const { return m_pulled; }
    bool isArmed() const { return m_pulled >= triggerDistance; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> run();
    void resize(qreal height);

    Refresh m_onRefresh;
    QPointer<QAbstractScrollArea> m_area;
    const QObject *m_watched = nullptr;
    qreal m_pulled = 0;
    qreal m_height = 0;
    bool m_refreshing = false;
    QVariantAnimation *m_turn;
};
