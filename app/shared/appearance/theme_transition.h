// The 200 ms change of theme: a picture of the window as it looked before fades out over the
// newly themed window, so the switch never flashes half-styled controls.
#pragma once

#include <QPixmap>
#include <QWidget>

class ThemeTransition final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    static constexpr int durationMs = 200;

    // Lays a fading picture of `window` as it is now over it. Call before re-theming.
    static void start(QWidget *window);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeTransition(QWidget *window, QPixmap before);

    QPixmap m_before;
    qreal m_opacity = 1.0;
};
