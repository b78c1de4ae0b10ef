// A hand-painted slider for a number in a range: a thin track with a gradient fill, tick marks
// for the steps, a round thumb that stretches into a capsule while it is held (180 ms), and a
// small value label that fades in above the thumb while the user drags. 64 high, as wide as
// offered. The owner keeps the value and passes back what it received in `onChanged`.
#pragma once

#include "shared/widgets/velkaro_control.h"

#include <QColor>
#include <QSizeF>

#include <functional>
#include <optional>

class VelkaroController;

class VelkaroValueSlider : public VelkaroControl {
    Q_OBJECT

public:
    struct Options {
        qreal value = 0;
        qreal min = 0;
        qreal max = 1;
        int divisions = 1;
        std::function<void(qreal)> onChanged;
        QColor activeColor = QColor(0xFF6366F1u);
        std::optional<QColor> inactiveColor;   // none: white at 0.1 on dark, black at 0.07 on light
        std::optional<QColor> thumbColor;      // none: the active colour
        qreal trackHeight = 5;
        qreal thumbRadius = 11;
        std::function<QString(qreal)> valueFormatter;   // none: the value without decimals
    };

    explicit VelkaroValueSlider(Options options, QWidget *parent = nullptr);

    qreal value() const { return m_options.value; }
    void setValue(qreal value);
    void setOnChanged(std::function<void(qreal)> onChanged) { m_options.onChanged = std::move(onChanged); }
    // How held it looks: 0 released … 1 held (after the ease-out-cubic curve).
    qreal press() const;
    QString label() const;
    std::optional<qreal> lastValue() const { return m_lastValue; }

    // --- rules ---
    static constexpr qreal boxHeight = 64;
    // Steps counted from `min`, so the maximum is reachable: min + round((raw − min) / step) ·
    // step, kept within the range.
    static qreal snap(qreal raw, qreal min, qreal max, int divisions);
    // The value under `x` in a box `width` wide whose thumb keeps `padding` free at each end.
    static qreal valueAt(qreal x, qreal width, qreal padding, qreal min, qreal max, int divisions);
    // The thumb at press `p`: a 2r circle at rest, 2r + 1.4rp by 2r − 0.3rp while held.
    static QSizeF thumbSize(qreal radius, qreal p);
    // The centre dot's radius (drawn only while above 1).
    static qreal centreDotRadius(qreal radius, qreal p);
    // The label bubble's centre: over the thumb, 4 inside the box's ends, above the thumb.
    static QPointF labelCentre(qreal thumbX, QSizeF bubble, qreal boxWidth, qreal trackY, qreal radius);
    // Tick marks are drawn while they stand at least this far apart (closer ones would merge).
    static constexpr qreal minimumTickSpacing = 2;

    qreal horizontalPadding() const { return m_options.thumbRadius * 1.8; }
    qreal fraction() const;
    qreal thumbX() const;
    QColor inactiveColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateValue(qreal x);
    void report(qreal value);
    void drawLabel(QPainter &painter, qreal thumbX, qreal trackY, qreal p);

    Options m_options;
    std::optional<qreal> m_lastValue;
    VelkaroController *m_press;
    bool m_down = false;
    bool m_dragging = false;
    qreal m_downX = 0;
};
