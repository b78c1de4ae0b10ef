// The kit's on/off control: a round button 0.72 of `size` across, green with a check mark when
// on and red with a cross when off, with a soft shadow; the colour fades over 200 ms. It keeps
// no position of its own: it shows `value` until its owner passes the new one. Without a
// change handler it is drawn at half opacity and ignores taps.
//
// `PaletteSwitch` is the application theme's own switch (a thumb on a track, in the palette's
// switch colours), for settings that look like the platform rather than the kit.
#pragma once

#include "shared/widgets/velkaro_control.h"

#include <functional>
#include <memory>

class VelkaroController;
template <typename T>
class Implicit;

class VelkaroSwitch : public VelkaroControl {
    Q_OBJECT

public:
    explicit VelkaroSwitch(bool value = false, std::function<void(bool)> onChanged = {}, qreal size = 44,
                           QWidget *parent = nullptr);
    ~VelkaroSwitch() override;

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    bool isInteractive() const { return bool(m_onChanged); }

    static QColor onColor() { return QColor(0xFF34C759u); }
    static QColor offColor() { return QColor(0xFFFF3B30u); }
    qreal diameter() const { return m_size * 0.72; }
    qreal glyphSize() const { return m_size * 0.36; }
    QColor currentColor() const;
    qreal drawnOpacity() const { return isInteractive() ? 1.0 : 0.5; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void activate() override;

private:

    bool m_value;
    std::function<void(bool)> m_onChanged;
    qreal m_size;
    std::unique_ptr<Implicit<QColor>> m_colour;
};

class PaletteSwitch : public VelkaroControl {
    Q_OBJECT

public:
    explicit PaletteSwitch(bool value = false, std::function<void(bool)> onChanged = {}, QWidget *parent = nullptr);
    ~PaletteSwitch() override;

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }

    QSize sizeHint() const override { return QSize(52, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void activate() override;

private:

    bool m_value;
    std::function<void(bool)> m_onChanged;
    VelkaroController *m_position;
};
