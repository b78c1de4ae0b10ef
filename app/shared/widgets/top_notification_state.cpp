/*
 * Tracks the banner on screen and the way it leaves, asking the host for overlay and timers. Each
 * banner gets a new entry number, and late callbacks are compared with the current one before they
 * change the shared state. An exit begun by hide() ends in dismissCompleted(), while forceRemove()
 * takes the banner away without one.
 */
#include "shared/widgets/top_notification_state.h"

#include "shared/services/app_localizations.h"

QString notificationTypeName(NotificationType type)
{
    switch (type) {
    case NotificationType::success:
        return QStringLiteral("NotificationType.success");
    case NotificationType::error:
        return QStringLiteral("NotificationType.error");
    case NotificationType::warning:
        return QStringLiteral("NotificationType.warning");
    case NotificationType::info:
        break;
    }
    return QStringLiteral("NotificationType.info");
}

QString defaultNotificationTitle(NotificationType type, const AppLocalizations *l10n)
{
    switch (type) {
    case NotificationType::success:
        return l10n ? l10n->tr(u"success") : QStringLiteral("Success");
    case NotificationType::error:
        return l10n ? l10n->errorTitle() : QStringLiteral("Error");
    case NotificationType::warning:
        return l10n ? l10n->warningTitle() : QStringLiteral("Warning");
    case NotificationType::info:
        break;
    }
    return QStringLiteral("Information");
}

bool flingDismissesBanner(double verticalVelocity)
{
    // Upward speeds are negative, so -250 dismisses while exactly -200 does not.
    return verticalVelocity < -200.0;
}

void TopNotificationState::show(const Request &request)
{
    if (request.context.isNull())
        return;
    if (_isDismissing) {
        // The retry holds a copy of the request and starts from the top, so the context is checked
        // again and an exit still running means another wait.
        m_host.startTimer(retryPeriod, [this, request] { show(request); });
        return;
    }
    if (_isShowing && _currentEntry != 0)
        forceRemove();
    _isShowing = true;
    const EntryId entry = ++m_lastEntry;
    // Set before the insert, so a view that registers its exit while being inserted already
    // matches.
    _currentEntry = entry;
    if (!m_host.insertEntry(entry, request)) {
        reset();
        return;
    }
    m_host.startTimer(request.duration, [this, entry] {
        if (_currentEntry == entry && _isShowing)
            hide();
    });
}

void TopNotificationState::hide()
{
    if (_currentEntry == 0 || !_isShowing || _isDismissing)
        return;
    if (!_dismissCallback) {
        forceRemove();
        return;
    }
    _isDismissing = true;
    // Emptied before the call: an exit that ends at once runs reset(), which would otherwise clear
    // the function being executed.
    const auto dismiss = std::exchange(_dismissCallback, nullptr);
    dismiss();
}

void TopNotificationState::registerDismiss(EntryId entry, std::function<void()> dismiss)
{
    if (entry != 0 && entry == _currentEntry)
        _dismissCallback = std::move(dismiss);
}

void TopNotificationState::dismissCompleted(EntryId entry)
{
    if (entry == 0)
        return;
    m_host.removeEntry(entry);
    if (entry == _currentEntry)
        reset();
}

void TopNotificationState::entryDestroyed(EntryId entry)
{
    if (entry != 0 && entry == _currentEntry)
        reset();
}

void TopNotificationState::forceRemove()
{
    _dismissCallback = nullptr;
    // Zeroed first, so a destroyed notice arriving during the removal matches nothing.
    if (const EntryId entry = std::exchange(_currentEntry, 0))
        m_host.removeEntry(entry);
    reset();
}

void TopNotificationState::reset()
{
    _currentEntry = 0;
    _isShowing = false;
    _isDismissing = false;
    _dismissCallback = nullptr;
}
