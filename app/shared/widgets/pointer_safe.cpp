#include "shared/widgets/pointer_safe.h"

void scheduleAfterPointerUpdate(QObject *context, std::function<void()> callback)
{
    // A queued call belongs to its context: Qt drops it with the context.
    QMetaObject::invokeMethod(context, std::move(callback), Qt::QueuedConnection);
}
