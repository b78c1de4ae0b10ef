// Every sheet of the application opens through `VelkaroBottomSheet::show`: forms, pickers,
// details, confirmations and "please wait" notes.
//
//   auto *picker = new CountryPicker;            // taken over by the sheet
//   const QVariant chosen = co_await VelkaroBottomSheet::show(this, picker);
//   if (!guard) co_return;                       // the page may be gone by now
//   if (chosen.isValid()) ...                    // none: closed without a choice
//
// The content closes its own sheet with a value by popping its nearest navigator:
// `VelkaroBottomSheet::close(this, value)` from inside it (or `Navigator::of(this)->pop(value)`).
// Esc, a click outside the panel and the close button close a dismissible sheet without one.
//
// Where the sheet appears:
//   - while the merchant shell's side panel (`PenviraDesktopSheetPanelHost`) is on screen, as
//     a tab of that panel ("Sheet 1", "Sheet 2", ...); the rest of the window stays usable;
//   - otherwise as a panel at the right-hand edge of the window, over a dimmed window, on the
//     navigator of `context` (the outermost one with `useRootNavigator`). Its width is 32 % of
//     the window (300 … 420), or 48 % (360 … 640) once the user maximizes it with the green
//     button; that choice is remembered (`vk_sheet_maximized`).
//
// The result completes exactly once, on a later turn of the event loop: with the content's
// value, or with none when the sheet is dismissed, when its panel or tab goes away (the
// shell's panel is removed at sign-out) or when no navigator can show it.
#pragma once

#include "shared/navigation/route_result.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

struct SheetOptions {
    std::optional<QColor> backgroundColor = std::nullopt;   // none: white, or near-black on a dark theme
    bool enableDrag = true;                  // accepted for the callers' sake; sheets never drag
    // False for progress and "please wait" sheets and for sheets holding a code or a new
    // password: Esc, outside clicks and the close button then do nothing, and the content or
    // the code that opened the sheet closes it.
    bool isDismissible = true;
    std::optional<double> maxHeight = std::nullopt;   // logical pixels; the panel never passes 85 % of the window
    bool useRootNavigator = false;
};

class VelkaroBottomSheet {
public:
    // Shows `child` (taken over: deleted with the sheet) in a sheet; see above.
    static RouteFuture show(const QWidget *context, QWidget *child, const SheetOptions &options = {});
    // Closes the sheet that holds `content` with `result`. False when nothing was closed.
    static bool close(const QWidget *content, const QVariant &result = {});
    // Brings the sheet that holds `content` forward (its tab in the side panel) and gives it
    // the focus; false when no such sheet is open.
    static bool focus(const QWidget *content);

    // Content holding what the user typed answers a dismissal itself. The guard runs when the
    // user dismisses the sheet (Esc, a click outside, the close button, the back button, the
    // tab's close): true lets it close; false keeps it open, and the content may ask and then
    // close itself with `close`. Closing with `close` never asks. The guard goes with `content`.
    static void setDismissGuard(QWidget *content, std::function<bool()> guard);
    // Whether the user's dismissal of the sheet holding `content` may go ahead now.
    static bool mayDismiss(const QWidget *content);

    // The merchant shell's side panel: a box exactly `width` wide, black when `isDark` and
    // white otherwise, holding a `PenviraDesktopSheetPanelHost`. While it exists, sheets open
    // as its tabs; when it goes, they close with none.
    static QWidget *buildDesktopPanelHost(bool isDark, int width, QWidget *parent = nullptr);
    // The shell's later builds: a new dark flag or width for the panel made above, keeping its
    // open tabs (building a new panel would close them).
    static void updateDesktopPanelHost(QWidget *panel, bool isDark, int width);
};

// Marks what lies inside a sheet, and whether that sheet is dark. Kit views ask it whether
// they sit in a sheet (`of(this)`); `darkChanged` tells them when the sheet's brightness flips.
class VelkaroBottomSheetScope : public QWidget {
    Q_OBJECT

public:
    explicit VelkaroBottomSheetScope(bool isDark, QWidget *parent = nullptr);

    bool isDark() const { return m_dark; }
    void setDark(bool dark);

    // The nearest scope around `context`, or nullptr outside every sheet.
    static const VelkaroBottomSheetScope *of(const QWidget *context);

signals:
    void darkChanged(bool isDark);

private:
    bool m_dark;
};
