// A transparent layer over the whole window for what a control draws beyond its own bounds
// (a slider's value bubble): it takes no pointer events and paints through a callback, in the
// coordinates of its anchor control.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class FloatingLayer final : public QWidget {
    Q_OBJECT

public:
    using Paint = std::function<void(QPainter &painter)>;

    FloatingLayer(QWidget *anchor, Paint paint);

    // Shows the layer above everything in the anchor's window and repaints it.
    void showOver();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    Paint m_paint;
};
