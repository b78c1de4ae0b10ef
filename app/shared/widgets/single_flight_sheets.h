// The sheets that lead to a money action, one per key of its `SingleFlight`: a second opening
// brings the open sheet forward instead of stacking another one with its own busy flag.
//
//   if (SingleFlightSheets::focusOpen(money, key) || !money.isIdle(key))
//       return;                                   // shown already, running, or done
//   SingleFlightSheets::show(money, key, this, new PaySheet(...));
#pragma once

#include "shared/navigation/route_result.h"
#include "shared/services/single_flight.h"
#include "shared/widgets/velkaro_bottom_sheet.h"

namespace SingleFlightSheets {

// Brings the sheet open for `key` forward and gives it the focus; false when none is open.
bool focusOpen(const SingleFlight &guard, const QString &key);

// Shows `sheet` through `VelkaroBottomSheet::show` as the one of `key` until it closes (also
// while it is still on its way out, it no longer counts). The result is the sheet's own.
RouteFuture show(SingleFlight &guard, const QString &key, const QWidget *context, QWidget *sheet,
                 const SheetOptions &options = {});

} // namespace SingleFlightSheets
