// A list card drawn once into a picture and drawn from it while the card is in view, so a
// scroll or an entrance step only copies pixels. The picture is made again when the card's
// size, the light or dark look or the screen's pixel ratio changes, and after drop().
//
// A dropped picture's memory is kept for the next card of the same size (a few of them, the
// most recently dropped): a card scrolled into view is painted into the memory of one that left,
// instead of into fresh pages the system hands out one by one on first write (a card of a wide
// list is about a megabyte, two hundred and fifty pages). It is cleared before it is painted,
// so a card drawn into kept memory is the card drawn into new.
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>

class KeptCardPicture {
public:
    ~KeptCardPicture() { drop(); }
    KeptCardPicture() = default;
    KeptCardPicture(const KeptCardPicture &other) = default;
    KeptCardPicture &operator=(const KeptCardPicture &other) = default;
    KeptCardPicture(KeptCardPicture &&other) noexcept = default;
    KeptCardPicture &operator=(KeptCardPicture &&other) noexcept = default;

    void drop();

    // The picture at `size`, painted by paint(QPainter &, QRect) when none fits.
    template<typename Paint>
    const QPixmap &at(QSize size, qreal ratio, bool light, Paint &&paint)
    {
        if (m_picture.isNull() || m_picture.deviceIndependentSize().toSize() != size || m_light != light
            || m_picture.devicePixelRatio() != ratio) {
            drop();
            m_picture = blankPicture(size * ratio, ratio);
            QPainter painter(&m_picture);
            paint(painter, QRect(QPoint(), size));
            m_light = light;
        }
        return m_picture;
    }

    // How many dropped pictures' memory is kept now, and how much (for tests).
    static int spareCount();
    static qsizetype spareBytes();

private:
    // A transparent picture of `pixels` at `ratio`: a spare one of that size when there is one.
    static QPixmap blankPicture(QSize pixels, qreal ratio);

    QPixmap m_picture;
    bool m_light = true;
};
