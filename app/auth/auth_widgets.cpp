/*
 * Builds the shared parts of the sign-in sheets: text styles, a vertical frame, a painted mark and
 * tappable text. AuthSheetFrame puts the drag handle and heading in place at construction, and
 * later add calls append below what is there, so the order of calls is the order on screen.
 * finish() comes last, because it ends the column with a stretch.
 */
#include "auth/auth_widgets.h"

#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

VelkaroTextStyle textStyle(qreal size, int weight, qreal letterSpacing, QColor colour)
{
    VelkaroTextStyle style;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = letterSpacing;
    style.color = colour;
    return style;
}

VelkaroText::Style inkText(qreal size, int weight, qreal opacity, qreal letterSpacing)
{
    // The colour is worked out when the style is asked for, not here, so it follows the widget
    // passed in at that time. At opacity 1 an invalid colour goes out, which stands for the view's
    // own ink; at 0.7 it comes from inkAt().
    return [=](const QWidget *context) {
        return textStyle(size, weight, letterSpacing, opacity < 1 ? VelkaroTheme::inkAt(context, opacity) : QColor());
    };
}

AuthSheetFrame::AuthSheetFrame(VelkaroIcon icon, const QString &title, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_title(new VelkaroText(title, inkText(22, 700, 1, -0.4), this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // With no spacing of its own, the layout shows just the gaps that the add methods insert.
    m_layout->setSpacing(0);
    m_layout->addWidget(new DragHandle(this));
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(new VelkaroIconView(icon, 22, this));
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    heading->addWidget(m_title, 1);
    m_layout->addLayout(heading);
}

void AuthSheetFrame::setTitle(const QString &title)
{
    m_title->setText(title);
}

VelkaroText *AuthSheetFrame::addSubtitle(const QString &text, qreal opacity)
{
    auto *subtitle = new VelkaroText(text, inkText(14, 400, opacity), this);
    subtitle->setObjectName(QStringLiteral("sheetSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapped text gets taller as it gets narrower, so the layout must ask for the height at the
    // width it really gives.
    policy.setHeightForWidth(true);
    subtitle->setSizePolicy(policy);
    m_layout->addSpacing(16);
    m_layout->addWidget(subtitle);
    return subtitle;
}

void AuthSheetFrame::addContent(QWidget *content, int gap)
{
    m_layout->addSpacing(gap);
    m_layout->addWidget(content);
}

VelkaroButton *AuthSheetFrame::addButton(const QString &label, std::function<void()> onPressed, bool secondary, int gap)
{
    auto *button = new VelkaroButton(label, std::move(onPressed), this);
    button->setSecondary(secondary);
    button->setButtonWidth(VelkaroButton::fullWidth);
    addContent(button, gap);
    return button;
}

void AuthSheetFrame::finish(int bottomGap)
{
    // The stretch takes up spare height, which keeps the rows above at their fixed gaps.
    m_layout->addSpacing(bottomGap);
    m_layout->addStretch();
}

GoogleMark::GoogleMark(QWidget *parent) : QWidget(parent)
{
    setFixedSize(20, 20);
}

void GoogleMark::paintEvent(QPaintEvent *)
{
    // The four-part mark in one colour: an open ring and the bar that closes it on the right.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    // The pen is 3.2 wide and straddles its path, so the ring is pulled in: in the 20 by 20 view
    // it spans 2.5 to 17.5, and the stroke's outer edge lies at 0.9 and 19.1.
    const QRectF ring = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setPen(QPen(ink, 3.2, Qt::SolidLine, Qt::FlatCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
    // 40 and sweeping 320 ends at 360, which leaves the gap from 0 to 40 degrees, just above the
    // bar.
    painter.drawArc(ring, 40 * 16, 320 * 16);
    // With the centre at 10, the bar runs from x 10 to 19.1, flush with the stroke's outer edge,
    // and from y 8.4 to 11.6.
    painter.fillRect(QRectF(ring.center().x(), ring.center().y() - 1.6, ring.width() / 2 + 1.6, 3.2), ink);
}

VelkaroTap *textLink(const QString &objectName, VelkaroText *text, std::function<void()> onTap, QWidget *parent)
{
    auto *tap = new VelkaroTap(text, parent);
    tap->setObjectName(objectName);
    tap->setOnTap(std::move(onTap));
    return tap;
}
