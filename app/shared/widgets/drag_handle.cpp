#include "shared/widgets/drag_handle.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_animation.h"

#include <QTimer>

DragHandle::DragHandle(QWidget *parent)
    : QWidget(parent), m_controller(new VelkaroController(std::chrono::seconds(1), this))
{
    setObjectName(QStringLiteral("dragHandle"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The timer belongs to the handle: a sheet closed within the delay gives no tick.
    QTimer::singleShot(VelkaroTheme::animationMs(std::chrono::milliseconds(delayMs)), this, [this] {
        m_ticked = true;
        Platform::haptics().selectionClick();
        m_controller->forward();
    });
}
