#include "modules/rovento/pages/kept_card_picture.h"

#include <QCoreApplication>
#include <QList>

namespace {

// Enough for the cards of a screen or two of the lists that keep pictures, and no more than a
// few full-width cards' worth of memory.
constexpr int keptSpares = 8;
constexpr qsizetype keptSpareBytes = 16 * 1024 * 1024;

qsizetype bytesOf(const QPixmap &picture)
{
    return qsizetype(picture.width()) * picture.height() * ((picture.depth() + 7) / 8);
}

// The most recently dropped last.
QList<QPixmap> &sparePictures()
{
    static QList<QPixmap> spares;
    // They are the application's pictures: they go before the application does.
    [[maybe_unused]] static const bool clearedAtExit = [] {
        qAddPostRoutine([] { sparePictures().clear(); });
        return true;
    }();
    return spares;
}

} // namespace

void KeptCardPicture::drop()
{
    QPixmap picture = std::exchange(m_picture, QPixmap());
    // A picture still shared (a copy of the look holds it too) would be copied, not painted
    // over, when taken again: only one no one else holds saves anything.
    if (picture.isNull() || !picture.isDetached() || !QCoreApplication::instance())
        return;
    QList<QPixmap> &spares = sparePictures();
    spares.append(std::move(picture));
    qsizetype bytes = spareBytes();
    while (!spares.isEmpty() && (spares.size() > keptSpares || bytes > keptSpareBytes)) {
        bytes -= bytesOf(spares.first());
        spares.removeFirst();
    }
}

QPixmap KeptCardPicture::blankPicture(QSize pixels, qreal ratio)
{
    QList<QPixmap> &spares = sparePictures();
    QPixmap picture;
    for (qsizetype i = spares.size() - 1; i >= 0; --i) {
        if (spares.at(i).size() == pixels) {
            picture = spares.takeAt(i);
            break;
        }
    }
    if (picture.isNull())
        picture = QPixmap(pixels);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

int KeptCardPicture::spareCount()
{
    return int(sparePictures().size());
}

qsizetype KeptCardPicture::spareBytes()
{
    qsizetype bytes = 0;
    for (const QPixmap &spare : std::as_const(sparePictures()))
        bytes += bytesOf(spare);
    return bytes;
}
