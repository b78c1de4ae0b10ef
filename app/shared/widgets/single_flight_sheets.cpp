#include "shared/widgets/single_flight_sheets.h"

#include <QCoreApplication>
#include <QPointer>

namespace SingleFlightSheets {

bool focusOpen(const SingleFlight &guard, const QString &key)
{
    auto *open = qobject_cast<QWidget *>(guard.openSheet(key));
    return open != nullptr && VelkaroBottomSheet::focus(open);
}

RouteFuture show(SingleFlight &guard, const QString &key, const QWidget *context, QWidget *sheet,
                 const SheetOptions &options)
{
    guard.setOpenSheet(key, sheet);
    RoutePromise relayed;
    const RouteFuture closed = VelkaroBottomSheet::show(context, sheet, options);
    // The application outlives every sheet, so the result is always handed on; the guard may
    // not, hence the pointer.
    closed.then(QCoreApplication::instance(),
                [relayed, target = QPointer<SingleFlight>(&guard), key, shown = QPointer<QWidget>(sheet)](const QVariant &value) mutable {
                    if (target && target->openSheet(key) == shown.data())
                        target->setOpenSheet(key, nullptr);
                    relayed.complete(value);
                });
    return relayed.future();
}

} // namespace SingleFlightSheets
