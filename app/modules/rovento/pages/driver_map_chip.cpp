/*
 * Draws a selectable pill and reports taps on it. The chip holds the label and the chosen state,
 * while an inner face widget reads both and does the painting. A single animated value from 0
 * (unchosen) to 1 (chosen) drives the face's fill, text colour and weight. A tap only runs the
 * callback, so the pill changes its look when the owner calls setSelected.
 */
#include "modules/rovento/pages/driver_map_chip.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

class DriverMapChip::Face : public QWidget {
public:
    // The fill starts at its end value, so a chip created as chosen appears filled without fading
    // in. This reads the chip's state, which must be set before the face is made.
    Face(DriverMapChip *chip, std::chrono::milliseconds duration, qreal tintOpacity, qreal textOpacity)
        : QWidget(chip), m_chip(chip), m_fill(this, duration, VelkaroTheme::easeOut(), chip->isSelected() ? 1.0 : 0.0),
          m_tintOpacity(tintOpacity), m_textOpacity(textOpacity)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void follow(bool selected) { m_fill.animateTo(selected ? 1.0 : 0.0); }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font(true));
        // Padding is 14 px on each side and 8 px above and below: a label 40.3 px wide gives 41 +
        // 28 = 69.
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_chip->label()))) + 28, int(std::ceil(metrics.height())) + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal t = m_fill.value();
        const QColor ink = VelkaroTheme::inkAt(this, 1);
        const QColor surface = VelkaroTheme::surfaceColor(this);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::mix(VelkaroTheme::withAlpha(ink, m_tintOpacity), ink, t));
        VelkaroPaint::drawRoundedRect(painter, pill, pill.height() / 2, pill.height() / 2);
        // The weight has no in-between steps here, so it switches halfway through the fade.
        painter.setFont(font(t >= 0.5));
        // The text fades towards the surface colour as the fill nears full ink, keeping the two
        // apart.
        painter.setPen(VelkaroTheme::mix(VelkaroTheme::withAlpha(ink, m_textOpacity), surface, t));
        painter.drawText(rect(), Qt::AlignCenter, m_chip->label());
    }
    void changeEvent(QEvent *event) override
    {
        // The hint depends on the font's metrics, so the layout has to ask for it again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }

private:
    // Semi-bold while chosen; the size hint takes the wider of the two.
    QFont font(bool bold) const { return VelkaroTheme::font(13, bold ? 600 : 500); }

    DriverMapChip *m_chip;
    Implicit<qreal> m_fill;
    qreal m_tintOpacity;
    qreal m_textOpacity;
};

DriverMapChip::DriverMapChip(const QString &label, bool selected, std::function<void()> onTap, QWidget *parent,
                             std::chrono::milliseconds tintDuration, qreal tintOpacity, qreal unselectedTextOpacity)
    : VelkaroTap(nullptr, parent), m_label(label), m_selected(selected)
{
    setObjectName(QStringLiteral("driverMapChip"));
    setAccessibleName(label);
    m_face = new Face(this, tintDuration, tintOpacity, unselectedTextOpacity);
    setChild(m_face);
    setPressScale(0.97);
    setPressDuration(VelkaroTheme::pressDuration);
    setOnTap([onTap = std::move(onTap)] {
        Platform::haptics().selectionClick();
        if (onTap)
            onTap();
    });
}

void DriverMapChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_face->follow(selected);
}
