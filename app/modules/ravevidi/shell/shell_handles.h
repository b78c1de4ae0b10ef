// The split view's divider of the merchant window: a horizontal drag moves it. (The sidebar's
// handle is shared with the driver window: shared/widgets/sidebar_resize_handle.h.)
#pragma once

#include <QWidget>

class SplitDivider final : public QWidget {
    Q_OBJECT

public:
    static constexpr int thickness = 12;
    explicit SplitDivider(QWidget *parent = nullptr);
    void setLight(bool isLight);

signals:
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_light = true;
    double m_lastX = 0;
};
