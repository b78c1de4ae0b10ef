/*
 * start() grabs the window into an overlay child, whose opacity an animation takes from 1 to 0
 * while the window beneath is restyled. The overlay deletes itself when the fade finishes.
 */
#include "shared/appearance/theme_transition.h"

#include "platform/clock.h"
#include "platform/platform.h"

#include <QPainter>
#include <QPropertyAnimation>

ThemeTransition::ThemeTransition(QWidget *window, QPixmap before)
    : QWidget(window)
    , m_before(std::move(before))
{
    setObjectName(QStringLiteral("themeTransition"));
    // Clicks reach the window's controls during the fade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
}

void ThemeTransition::start(QWidget *window)
{
    if (window == nullptr || !window->isVisible() || window->size().isEmpty())
        return;
    // A second switch within the fade starts from what is on screen now.
    for (ThemeTransition *running : window->findChildren<ThemeTransition *>(Qt::FindDirectChildrenOnly))
        delete running;

    // The grab comes after running overlays are deleted and before the new one exists, so no
    // fading picture ends up inside it.
    auto *overlay = new ThemeTransition(window, window->grab());
    overlay->show();
    overlay->raise();

    // Drives the property declared under this name; as the overlay's child, the animation goes
    // with it when a new switch deletes the overlay early.
    auto *fade = new QPropertyAnimation(overlay, "opacity", overlay);
    fade->setDuration(int(Platform::clock().scaled(std::chrono::milliseconds(durationMs)).count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

void ThemeTransition::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void ThemeTransition::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(rect(), m_before);
}
