// One row of the merchant pages' lists and small sheets (tab actions, time periods, the
// dashboard's figures): an icon in a rounded box, a bold title, and at the right a check mark
// for the chosen one or a figure with a small bar glyph. A tap reports it.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

class ListRow final : public QWidget {
    Q_OBJECT

public:
    using IconPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

    ListRow(IconPainter icon, QString title, bool isLight, QWidget *parent = nullptr);

    // Icon and title in this colour (none: the theme's ink), and a check mark at the right.
    void setAccent(std::optional<QColor> colour, bool checked);
    // A figure at the right, followed by a small bar-chart glyph.
    void setFigure(const QString &figure);
    void setTitle(const QString &title);
    void setLight(bool isLight);
    const QString &title() const { return m_title; }
    const QString &figure() const { return m_figure; }
    bool isChecked() const { return m_checked; }
    QSize sizeHint() const override { return {280, 52}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    IconPainter m_icon;
    QString m_title;
    QString m_figure;
    bool m_light;
    std::optional<QColor> m_accent;
    bool m_checked = false;
    bool m_hovered = false;
};
