// What a painted marker without a look draws, recorded so that markers which draw alike can
// share one picture. Recording into a QPicture streams every pen, brush and shape through a
// QDataStream, which cost more than painting the marker itself: this recorder keeps the plain
// commands most markers are made of (solid pens and brushes, shapes, paths, transforms,
// opacity) as raw values instead. A marker that draws anything else (text, pictures, gradients,
// clips) goes on into a QPicture from that command on, so it is still painted once.
//
// The recorded bytes are the marker's face: two recordings with the same bytes draw the same
// pixels. `play` draws a recording as QPicture::play draws the picture of the same commands.
#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QPainter>
#include <QPicture>
#include <QRectF>
#include <functional>
#include <memory>

// A recording kept to be drawn.
class MarkerDrawing {
public:
    void play(QPainter &painter) const;
    bool isNull() const { return m_commands.isEmpty() && m_picture.isNull(); }

private:
    friend class MarkerRecorder;
    QByteArray m_commands;   // a header, then plain commands; empty when the marker went on into the picture
    mutable QPicture m_picture;   // playing a picture is not const
};

class MarkerRecorder final : public QPaintDevice {
public:
    MarkerRecorder();
    ~MarkerRecorder() override;
    MarkerRecorder(const MarkerRecorder &) = delete;
    MarkerRecorder &operator=(const MarkerRecorder &) = delete;

    // Records `paint` drawing a box of `size` at its origin, with antialiasing on, as a sheet's
    // painter draws each marker at `devicePixelRatio`.
    void record(const std::function<void(QPainter &painter, const QRectF &box)> &paint, const QSizeF &size,
                double devicePixelRatio = 1);
    // What the last recording drew, at what ratio and size: its plain commands, or its
    // picture's data.
    QByteArray face() const;
    MarkerDrawing drawing() const;

    QPaintEngine *paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    static int pictureMetric(PaintDeviceMetric metric);

    class Engine;
    std::unique_ptr<Engine> m_engine;
    QPainter m_painter;
};
