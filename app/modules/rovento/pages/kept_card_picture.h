// A list card drawn once into a picture and drawn from it while the card is in view, so a
// scroll or an entrance step only copies pixels. The picture is made again when the card's
// size, the light or dark look or the screen's pixel ratio changes, and after drop().
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>

class KeptCardPicture {
public:
    void drop() { m_picture = QPixmap(); }

    // The picture at `size`, painted by paint(QPainter &, QRect) when none fits.
    template<typename Paint>
    const QPixmap &at(QSize size, qreal ratio, bool light, Paint &&paint)
    {
        if (m_picture.isNull() || m_picture.deviceIndependentSize().toSize() != size || m_light != light
            || m_picture.devicePixelRatio() != ratio) {
            m_picture = QPixmap(size * ratio);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter painter(&m_picture);
            paint(painter, QRect(QPoint(), size));
            m_light = light;
        }
        return m_picture;
    }

private:
    QPixmap m_picture;
    bool m_light = true;
};
