// The dashboard's own drawing: its small icons, and the top-product row (rank, picture, title,
// views).
#pragma once

#include <QImage>
#include <QWidget>

enum class DashboardIcon { bag, persons, eye, calendar, calendarMonth, dateRange, note, infinity, history, cube };

class TopProductRow final : public QWidget {
    Q_OBJECT

public:
    TopProductRow(int rank, QString title, QImage image, QString views, bool isLight, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    const QString &views() const { return m_views; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rank;
    QString m_title;
    QImage m_image;
    QString m_views;
    bool m_light;
};

// Draws one of the dashboard's small icons into `box`.
void paintDashboardIcon(QPainter &painter, DashboardIcon icon, const QRectF &box, const QColor &colour);
