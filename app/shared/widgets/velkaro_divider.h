// A hairline between rows: 1 high across the width, 8 of space above and below unless given
// other margins, in ink at 0.06 unless given a colour.
#pragma once

#include <QMarginsF>
#include <QWidget>

#include <optional>

class VelkaroDivider : public QWidget {
    Q_OBJECT

public:
    explicit VelkaroDivider(QWidget *parent = nullptr, std::optional<QMarginsF> margin = std::nullopt,
                            std::optional<QColor> colour = std::nullopt);

    QColor lineColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMarginsF m_margin;
    std::optional<QColor> m_colour;
};
