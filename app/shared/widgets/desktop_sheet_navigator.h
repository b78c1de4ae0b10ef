// The desktop sheet stack: while the merchant shell's side panel is on screen, every sheet
// opens as a tab of that panel instead of floating over the window.
//
// One process-wide controller holds the open sheets in the order they were opened and the
// selected one; the panel host (`PenviraDesktopSheetPanelHost`) registers itself while it is
// on screen and shows them. Each tab's pending result completes exactly once: with the value
// its content closes it with, with none when it is closed from the tab strip, Esc or its close
// button, and with none for every open tab when the panel goes (sign-out, shell replaced).
//
// Screens do not call this directly: `VelkaroBottomSheet::show` opens a tab here whenever a
// panel is attached.
#pragma once

#include "shared/navigation/route_result.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// One open sheet.
struct DesktopSheetTabEntry {
    QString id;                          // "ds_<µs since the epoch>_<sheets open before>"
    QString title;                       // the tab's caption
    QPointer<QWidget> child;             // the sheet's content, until the panel adopts it
    std::optional<double> maxHeight;
    bool isDismissible = true;
    std::optional<QColor> backgroundColor;
    RoutePromise pendingResult;
    double viewportWidth = 0;            // the window width when it was opened
};

class PenviraDesktopSheetStackController final : public QObject {
    Q_OBJECT

public:
    using Entry = std::shared_ptr<DesktopSheetTabEntry>;

    // Made on first use, never released.
    static PenviraDesktopSheetStackController &instance();

    // A copy of the open sheets; later changes of the stack do not show in it.
    std::vector<Entry> entries() const { return _entries; }
    int count() const { return int(_entries.size()); }
    // 0 when empty, else the selected tab as last set, within range.
    int selectedIndex() const;
    bool panelAttached() const { return _panelAttached; }

    // The panel host `host` comes on screen (true) or goes (false). While one is attached,
    // sheets open here. A host that goes takes its tabs with it (their results complete with
    // none); a host that is no longer the attached one (another has replaced it) changes
    // nothing when it goes. A second host attaching takes the place of the first and closes
    // the first one's tabs, as they cannot be on two panels.
    void setPanelAttached(const QObject *host, bool attached);

    // Opens a tab for `child` (taken over) and selects it. `context` gives the window width.
    RouteFuture pushSheet(const QWidget *context, QWidget *child, const QString &title,
                          std::optional<QColor> backgroundColor, bool isDismissible,
                          std::optional<double> maxHeight);
    // Selects the tab at `index`; an index outside the stack is ignored (no notification).
    void select(int index);
    // Closes one tab and completes its result with `result` unless it has completed already.
    // The selection keeps its position, within the tabs that are left.
    void closeEntry(const DesktopSheetTabEntry *entry, const QVariant &result = {});

signals:
    // Any change of the tabs, the selection or the panel attachment.
    void changed();

private:
    PenviraDesktopSheetStackController() = default;
    void _disposeAllEntries();
    qint64 nextIdMicroseconds();

    bool _panelAttached = false;
    const QObject *m_host = nullptr;   // identity only; detached when it is destroyed
    std::vector<Entry> _entries;
    int _selectedIndex = 0;
    qint64 m_lastIdMicroseconds = 0;
};
