/*
 * Keeps the list of open desktop sheet tabs and the selected index, and ties both to the one panel
 * host currently attached. Opening a sheet appends an entry and hands back a future, which closing
 * that tab completes with its result; losing or replacing the host completes the remaining futures
 * without one. Listeners learn of each change through `changed`, emitted once the state is
 * consistent.
 */
#include "shared/widgets/desktop_sheet_navigator.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/widgets/sheet_rules.h"

#include <algorithm>

PenviraDesktopSheetStackController &PenviraDesktopSheetStackController::instance()
{
    // Allocated once and not deleted, so it is not torn down with the static objects at exit.
    static auto *controller = new PenviraDesktopSheetStackController;
    return *controller;
}

int PenviraDesktopSheetStackController::selectedIndex() const
{
    return clampedTabIndex(_selectedIndex, count());
}

void PenviraDesktopSheetStackController::setPanelAttached(const QObject *host, bool attached)
{
    if (attached) {
        // Tabs belong to the old host, so a different one starts empty. Tabs pushed before any
        // host attached are kept, since `m_host` is still null then.
        if (m_host != nullptr && m_host != host) {
            disconnect(m_host, nullptr, this, nullptr);
            _disposeAllEntries();
        }
        if (m_host != host && host != nullptr) {
            // A host that is destroyed without saying so still takes its tabs with it.
            connect(host, &QObject::destroyed, this, [this, host] { setPanelAttached(host, false); });
        }
        m_host = host;
        _panelAttached = true;
    } else {
        // A late detach from a host already replaced must not close the new host's tabs.
        if (host != m_host)
            return;
        if (m_host != nullptr)
            disconnect(m_host, nullptr, this, nullptr);
        m_host = nullptr;
        _panelAttached = false;
        _disposeAllEntries();
    }
    emit changed();
}

qint64 PenviraDesktopSheetStackController::nextIdMicroseconds()
{
    // The clock reads whole milliseconds; ids stay distinct even for sheets opened within one.
    const qint64 now = Platform::clock().now().toMSecsSinceEpoch() * 1000;
    // Two sheets opened in the millisecond that reads 5000 get 5000 and 5001; a clock set back
    // still yields rising ids.
    m_lastIdMicroseconds = std::max(now, m_lastIdMicroseconds + 1);
    return m_lastIdMicroseconds;
}

RouteFuture PenviraDesktopSheetStackController::pushSheet(const QWidget *context, QWidget *child,
                                                          const QString &title,
                                                          std::optional<QColor> backgroundColor,
                                                          bool isDismissible, std::optional<double> maxHeight)
{
    auto entry = std::make_shared<DesktopSheetTabEntry>();
    entry->id = sheetTabId(nextIdMicroseconds(), count());
    entry->title = title;
    entry->child = child;
    entry->maxHeight = maxHeight;
    entry->isDismissible = isDismissible;
    entry->backgroundColor = backgroundColor;
    entry->viewportWidth = context != nullptr ? context->window()->width() : 0;
    // Taken before the entry is moved into the list, after which `entry` is null.
    RouteFuture future = entry->pendingResult.future();
    // The count before the append is the new tab's index: with two tabs open, 2.
    _selectedIndex = count();
    _entries.push_back(std::move(entry));
    emit changed();
    return future;
}

void PenviraDesktopSheetStackController::select(int index)
{
    if (index < 0 || index >= count())
        return;
    _selectedIndex = index;
    emit changed();
}

void PenviraDesktopSheetStackController::closeEntry(const DesktopSheetTabEntry *entry, const QVariant &result)
{
    auto it = std::find_if(_entries.begin(), _entries.end(), [entry](const Entry &e) { return e.get() == entry; });
    if (it == _entries.end())
        return;
    // This shared copy keeps the entry alive past the erase, for the child check below.
    const Entry closing = *it;
    closing->pendingResult.complete(result);
    _entries.erase(it);
    _selectedIndex = clampedTabIndex(_selectedIndex, count());
    // Content the panel never adopted has no other owner.
    if (closing->child && closing->child->parent() == nullptr)
        closing->child->deleteLater();
    emit changed();
}

void PenviraDesktopSheetStackController::_disposeAllEntries()
{
    // The list is emptied before any future completes; the caller emits `changed`.
    const std::vector<Entry> closing = std::exchange(_entries, {});
    _selectedIndex = 0;
    for (const Entry &entry : closing) {
        entry->pendingResult.complete();   // delivered on a later turn of the event loop
        if (entry->child && entry->child->parent() == nullptr)
            entry->child->deleteLater();
    }
}
