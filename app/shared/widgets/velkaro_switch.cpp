/*
 * Draws two on/off controls that differ in who owns the state. The round one only reports the
 * opposite value when activated and changes when setValue() is called; the track one changes
 * itself first and then reports its new value. In both, setValue() stores the value at once and
 * lets an animation catch up, and it does not call the change handler, so an owner may call it
 * from that handler without a loop.
 */
#include "shared/widgets/velkaro_switch.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>

// --- VelkaroSwitch -------------------------------------------------------------------------

VelkaroSwitch::VelkaroSwitch(bool value, std::function<void(bool)> onChanged, qreal size, QWidget *parent)
    : VelkaroControl(parent), m_value(value), m_size(size),
      m_colour(std::make_unique<Implicit<QColor>>(this, VelkaroTheme::fieldDuration, VelkaroTheme::easeInOut(),
                                                  value ? onColor() : offColor()))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Goes through the setter rather than the initialiser list so that the base class also learns
    // whether the control is interactive.
    setOnChanged(std::move(onChanged));
}

VelkaroSwitch::~VelkaroSwitch() = default;

void VelkaroSwitch::setValue(bool value)
{
    m_value = value;
    // Only the colour fades. The glyph is chosen from the stored value, so it switches at the next
    // repaint.
    m_colour->animateTo(value ? onColor() : offColor());
    update();
}

void VelkaroSwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    setInteractive(bool(m_onChanged));
}

QColor VelkaroSwitch::currentColor() const
{
    return m_colour->value();
}

QSize VelkaroSwitch::sizeHint() const
{
    return QSize(qCeil(m_size), qCeil(m_size));
}

void VelkaroSwitch::activate()
{
    if (!m_onChanged)
        return;
    Platform::haptics().lightImpact();
    // The stored value is left as it is: if the owner does not answer with setValue(), the control
    // goes on showing the old state.
    m_onChanged(!m_value);
}

void VelkaroSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    // The circle is smaller than the widget to leave room for the shadow and ring: at size 44 it
    // is 31.68 across, with about 6 free on each side, of which the ring's box takes 3.
    QRectF circle(0, 0, diameter(), diameter());
    circle.moveCenter(QRectF(rect()).center());
    paintBoxShadow(painter, circle, diameter() / 2, QColor::fromRgba(0x26000000u), QPointF(0, 2), 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentColor());
    painter.drawEllipse(circle);
    paintIcon(painter, circle, m_value ? VelkaroIcons::check : VelkaroIcons::close, glyphSize(), Qt::white);
    if (showsFocusRing())
        paintFocusRing(painter, circle.adjusted(-3, -3, 3, 3), diameter(), this);
}

// --- PaletteSwitch -------------------------------------------------------------------------

PaletteSwitch::PaletteSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : VelkaroControl(parent), m_value(value), m_onChanged(std::move(onChanged)),
      m_position(new VelkaroController(VelkaroTheme::fieldDuration, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Set before the signal is connected, so the switch starts at its end position with no
    // animation and no repaint request.
    m_position->setValue(value ? 1 : 0);
    connect(m_position, &VelkaroController::valueChanged, this, qOverload<>(&QWidget::update));
}

PaletteSwitch::~PaletteSwitch() = default;

void PaletteSwitch::setValue(bool value)
{
    m_value = value;
    // A hidden switch jumps to its end position, so it does not appear halfway through a slide
    // when it is shown.
    if (isVisible())
        m_position->animateTo(value ? 1 : 0);
    else
        m_position->setValue(value ? 1 : 0);
}

void PaletteSwitch::activate()
{
    Platform::haptics().lightImpact();
    // Comes before the callback, so a handler that reads value() already sees the new state.
    setValue(!m_value);
    if (m_onChanged)
        m_onChanged(m_value);
}

void PaletteSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaletteSwitchColors colours = VelkaroTheme::paletteSwitch(VelkaroTheme::isLight(this));
    // The controller's progress is eased here once, and colours, thumb size and thumb position all
    // use the result, which keeps them in step.
    const qreal t = VelkaroTheme::easeInOut().valueForProgress(m_position->value());
    auto mix = [t](const QColor &off, const QColor &on) { return VelkaroTheme::mix(off, on, t); };
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    painter.setPen(QPen(mix(colours.outlineOff, colours.outlineOn), 2));
    painter.setBrush(mix(colours.trackOff, colours.trackOn));
    // The pen is 2 wide and centred on the path, so insetting the path by 1 puts the outline's
    // outer edge on the track's edge; the radius shrinks by the same 1.
    VelkaroPaint::drawRoundedRect(painter, track.adjusted(1, 1, -1, -1), r - 1, r - 1);
    // The thumb grows from 16 to 24 as it travels to the on side.
    const qreal thumb = 16 + 8 * t;
    // The thumb's centre runs between the centres of the two round ends. At 52 by 32 the track is
    // 50 by 30 with a radius of 15, so the centre goes from 16 to 36, and halfway it is at 26 with
    // a thumb 20 across.
    const qreal x = track.left() + r + (track.width() - 2 * r) * t;
    // A faint ring in the surface colour keeps a thumb visible on a track of its own colour.
    painter.setPen(QPen(VelkaroTheme::withAlpha(VelkaroTheme::surfaceColor(this), 0.3), 1));
    painter.setBrush(mix(colours.thumbOff, colours.thumbOn));
    painter.drawEllipse(QPointF(x, track.center().y()), thumb / 2, thumb / 2);
    if (showsFocusRing())
        paintFocusRing(painter, QRectF(rect()), r + 1, this);
}
