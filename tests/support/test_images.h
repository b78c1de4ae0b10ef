// Small images made on the spot, for replies and records that carry pictures.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// `image` as a file of `format` ("PNG", "JPEG", ...).
inline QByteArray imageFileBytes(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The PNG file of a plain `size` x `size` square in `colour`.
inline QByteArray pngBytes(int size = 4, QColor colour = Qt::red)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return imageFileBytes(image);
}
