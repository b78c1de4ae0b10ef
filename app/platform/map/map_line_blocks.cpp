#include "platform/map/map_line_blocks.h"

#include <QPainter>
#include <QTransform>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace {

// Device rows a turned block is drawn in at a time. A turned copy's slanted, antialiased edges
// make many spans a row; more than about a hundred in one fill are handed to the raster
// engine's thread pool in parts and waited for, which costs many times the copy.
constexpr int turnedBandRows = 8;

// The side of an inked cell, in logical pixels: about a line's width, so a line across a block
// marks little more than itself.
constexpr int inkCellSide = 8;

// How far past an inked cell, in the picture's pixels, a turned copy can show anything of it:
// a resampled pixel blends the four picture pixels around the point it maps to.
constexpr double inkReach = 2;

} // namespace

void findMapLineBlockInk(MapLineBlock &block)
{
    if (block.inkFound)
        return;
    block.inkFound = true;
    block.inked.clear();
    const QImage &picture = block.image;
    if (picture.isNull() || picture.depth() != 32) {
        if (!picture.isNull())
            block.inked.append(picture.rect());
        return;
    }
    const int side = std::max(1, int(std::ceil(inkCellSide * picture.devicePixelRatio())));
    const int columns = (picture.width() + side - 1) / side;
    QVarLengthArray<bool, 64> inkedInRow(columns);
    for (int top = 0; top < picture.height(); top += side) {
        std::fill(inkedInRow.begin(), inkedInRow.end(), false);
        const int bottom = std::min(picture.height(), top + side);
        for (int y = top; y < bottom; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
            for (int column = 0; column < columns; ++column) {
                if (inkedInRow[column])
                    continue;
                const int end = std::min(picture.width(), (column + 1) * side);
                // A clear premultiplied pixel is all zeros, whatever its format's channel order.
                inkedInRow[column] = std::any_of(line + column * side, line + end, [](quint32 pixel) { return pixel != 0; });
            }
        }
        for (int column = 0; column < columns; ++column) {
            if (inkedInRow[column])
                block.inked.append(QRect(column * side, top, std::min(side, picture.width() - column * side), bottom - top));
        }
    }
}

void paintMapLineBlocks(QPainter &painter, const QTransform &upright, const QList<MapLineBlockPlaced> &placed)
{
    const QTransform &device = painter.deviceTransform();
    // The device's own part (its pixel ratio) after the upright transform.
    const QTransform toDevice = upright * painter.worldTransform().inverted() * device;
    // Unturned, or turned under a painter that is turned already: every block in one copy.
    if (device.type() <= QTransform::TxScale || toDevice.type() > QTransform::TxScale || !toDevice.isInvertible()) {
        for (const auto &placedBlock : placed)
            painter.drawImage(placedBlock.at, placedBlock.block.image);
        return;
    }
    // Turned: in bands of device rows, each clipped to its band while upright, so the clip
    // stays a rectangle. A block is drawn in each band near one of its inked cells: in the
    // others it would resample and blend nothing but clear pixels, which is most of a turned
    // copy's work on a line that crosses a block.
    QRectF all;
    for (const auto &placedBlock : placed)
        all |= device.mapRect(QRectF(placedBlock.at, placedBlock.block.image.deviceIndependentSize()));
    if (all.isEmpty())
        return;
    const double top = std::floor(all.top());
    const int bands = std::max(1, int(std::ceil((all.bottom() - top) / turnedBandRows)));
    QList<bool> inkedBands(placed.size() * bands, false);   // by block, then band
    for (qsizetype index = 0; index < placed.size(); ++index) {
        const MapLineBlockPlaced &placedBlock = placed.at(index);
        const double ratio = placedBlock.block.image.devicePixelRatio();
        const QList<QRect> everywhere{placedBlock.block.image.rect()};
        for (const QRect &cell : placedBlock.block.inkFound ? placedBlock.block.inked : everywhere) {
            const QRectF reach = QRectF(cell).adjusted(-inkReach, -inkReach, inkReach, inkReach);
            const QRectF box = device.mapRect(QRectF(placedBlock.at + reach.topLeft() / ratio, reach.size() / ratio));
            const int first = std::clamp(int(std::floor((box.top() - 1 - top) / turnedBandRows)), 0, bands - 1);
            const int last = std::clamp(int(std::floor((box.bottom() + 1 - top) / turnedBandRows)), 0, bands - 1);
            std::fill(inkedBands.begin() + index * bands + first, inkedBands.begin() + index * bands + last + 1, true);
        }
    }
    const QTransform turnedWorld = painter.worldTransform();
    const QTransform fromDevice = toDevice.inverted();
    const double left = std::floor(all.left()) - 1;
    const double width = std::ceil(all.right()) + 1 - left;
    for (int band = 0; band < bands; ++band) {
        bool clipped = false;
        for (qsizetype index = 0; index < placed.size(); ++index) {
            if (!inkedBands.at(index * bands + band))
                continue;
            if (!clipped) {
                painter.save();
                painter.setWorldTransform(upright);
                painter.setClipRect(fromDevice.mapRect(QRectF(left, top + band * turnedBandRows, width, turnedBandRows)),
                                    Qt::IntersectClip);
                painter.setWorldTransform(turnedWorld);
                clipped = true;
            }
            painter.drawImage(placed.at(index).at, placed.at(index).block.image);
        }
        if (clipped)
            painter.restore();
    }
}
