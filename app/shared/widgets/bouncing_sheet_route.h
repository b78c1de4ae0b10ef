// The route of a floating sheet: the dimmed barrier over the window, the outside-click and
// back-key rules, and the panel at the right-hand edge, which slides in from the right while
// it fades in (300 ms, decelerating) and leaves the same way (200 ms).
//
// While the panel moves or changes its size, what lies beneath the barrier cannot change
// underneath it for that fraction of a second, so it is drawn from one picture taken as the
// movement starts, and a sliding panel from a picture of itself: a frame then costs a few
// image blits instead of painting the window's widgets again.
#pragma once

#include <QColor>

#include <memory>
#include <optional>

class DesktopSheetContent;
class QImage;
class QWidget;
class Route;

// Near-black on a dark theme, white on a light one.
QColor defaultSheetPanelColor(bool dark);

std::unique_ptr<Route> makeBouncingBottomSheetRoute(DesktopSheetContent *panel, std::optional<double> callerMaxHeight,
                                                    std::optional<QColor> callerColour);

// Keeps ready, off any frame, the picture the first sheet over `host` takes of the window
// beneath it: after `host` is painted at a new size or pixel ratio, an idle turn makes one of
// that size and writes its memory once. Only an outermost host (no navigator above it) does,
// and none while a sheet is open: one picture in all.
void keepSheetBackdropReady(QWidget *host);
// The picture kept for the next sheet (null while none is ready or a sheet holds it).
const QImage &preparedSheetBackdrop();
