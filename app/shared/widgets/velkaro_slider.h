// Controls for choosing a value:
//   - `VelkaroSlider` and `VelkaroSliderExpanded`: a row of labels with a rounded pill that
//     slides (300 ms) under the chosen one, for small either-or choices;
//   - `VelkaroContinuousSlider`: a slider over a range in steps, with the kit's own track,
//     thumb and a value bubble while it is dragged.
// Neither changes its own value: the owner passes the new one after `onChanged`. All three are
// monochrome (black on light, white on dark) and work with the arrow keys.
#pragma once

#include "shared/widgets/velkaro_control.h"

#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VelkaroController;
class FloatingLayer;
template <typename T>
class Implicit;

class VelkaroSlider : public VelkaroControl {
    Q_OBJECT

public:
    VelkaroSlider(QStringList items, int selectedIndex, std::function<void(int)> onChanged,
                  std::optional<qreal> itemWidth = std::nullopt, qreal height = 52, qreal borderRadius = 16,
                  QWidget *parent = nullptr);
    ~VelkaroSlider() override;

    QStringList items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    void setOnChanged(std::function<void(int)> onChanged) { m_onChanged = std::move(onChanged); }
    std::optional<int> hoveredIndex() const { return m_hovered; }
    std::optional<int> pressedIndex() const { return m_pressed; }

    // --- rules ---
    // One segment's width: `itemWidth`, else the width the parent allows (80 per item when it
    // allows any) shared equally.
    static qreal segmentWidth(std::optional<qreal> itemWidth, std::optional<qreal> available, int count);
    // The pill under segment `index`: 4 in from the segment on every side.
    static QRectF pillRect(int index, qreal segmentWidth, qreal height);
    // Its corners: `borderRadius` − 4 kept within 4 … `borderRadius` (the expanded kind: 12).
    static qreal pillRadius(qreal borderRadius);

    QRectF currentPillRect() const;
    qreal currentSegmentWidth() const;
    QColor labelColor(int index) const;   // at rest, after the fades

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The expanded kind: fills its parent, 52 high, corners 16, a 44-high pill with corners 12.
    struct Shape {
        bool expanded = false;
        QRgb unselectedLight = 0xFF676767;
    };
    VelkaroSlider(QStringList items, int selectedIndex, std::function<void(int)> onChanged, Shape shape,
                  QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    std::optional<int> segmentAt(QPointF position) const;
    void choose(int index);
    void setHovered(std::optional<int> index);
    QRectF targetPill() const;

    QStringList m_items;
    int m_selected;
    std::function<void(int)> m_onChanged;
    std::optional<qreal> m_itemWidth;
    qreal m_height;
    qreal m_radius;
    Shape m_shape;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
    std::unique_ptr<Implicit<QRectF>> m_pill;
    struct Segment;
    std::vector<std::unique_ptr<Segment>> m_segments;
};

class VelkaroSliderExpanded : public VelkaroSlider {
    Q_OBJECT

public:
    VelkaroSliderExpanded(QStringList items, int selectedIndex, std::function<void(int)> onChanged,
                          QWidget *parent = nullptr);
};

class VelkaroContinuousSlider : public VelkaroControl {
    Q_OBJECT

public:
    VelkaroContinuousSlider(qreal value, qreal min, qreal max, int divisions, std::function<void(qreal)> onChanged,
                            std::function<QString(qreal)> labelBuilder, QWidget *parent = nullptr);
    ~VelkaroContinuousSlider() override;

    qreal value() const { return m_value; }
    void setValue(qreal value);
    void setOnChanged(std::function<void(qreal)> onChanged) { m_onChanged = std::move(onChanged); }
    bool isDragging() const { return m_dragging; }

    // --- rules ---
    // The value under `fraction` (0 … 1 of the track) in `divisions` steps from `min`.
    static qreal valueAt(qreal fraction, qreal min, qreal max, int divisions);
    struct Bubble {
        qreal left = 0;
        qreal width = 0;
        qreal tipX = 0;
    };
    // The value bubble over a thumb at `thumbX`: label width + 22 wide, kept inside the slider,
    // its tip kept 8 inside the bubble's ends.
    static Bubble bubbleFor(qreal thumbX, qreal labelWidth, qreal sliderWidth);
    // The thumb's outer and dot radius at activation `a` (0 idle … 1 dragged).
    static qreal thumbRadius(qreal a) { return 12 + 3 * a; }
    static qreal dotRadius(qreal a) { return 2.5 + 0.8 * a; }

    QRectF trackRect() const;
    qreal thumbX() const;
    qreal activation() const;
    QString bubbleText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void moveTo(qreal x);
    void change(qreal value);
    void paintBubble(QPainter &painter);

    qreal m_value;
    qreal m_min;
    qreal m_max;
    int m_divisions;
    std::function<void(qreal)> m_onChanged;
    std::function<QString(qreal)> m_labelBuilder;
    bool m_dragging = false;
    VelkaroController *m_activation;
    FloatingLayer *m_bubble = nullptr;
};
