// The rows of the dashboard's cards: a figure row (icon, label, figure, a small bar glyph;
// tapping opens the figure's chart) and a top-product row (rank, picture, title, views).
#pragma once

#include <QImage>
#include <QWidget>

enum class DashboardIcon { bag, persons, eye, calendar };

class DashboardFigureRow final : public QWidget {
    Q_OBJECT

public:
    DashboardFigureRow(DashboardIcon icon, QWidget *parent = nullptr);
    void setTexts(const QString &label, const QString &figure);
    void setLight(bool isLight);
    const QString &label() const { return m_label; }
    const QString &figure() const { return m_figure; }
    QSize sizeHint() const override { return {320, 56}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DashboardIcon m_icon;
    QString m_label;
    QString m_figure;
    bool m_light = true;
    bool m_hovered = false;
};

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
