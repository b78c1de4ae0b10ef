// The rules of the top banner, apart from any widget: which banner is on screen, when it
// leaves, and what a new banner does to the one before it.
//
// At most one banner exists at a time. A new banner replaces the one on screen at once,
// without its exit animation, except while a banner is leaving because its time ran out: then
// the new one waits, retrying every 50 ms, until the exit has ended. A banner's own timer
// only hides it while it is still the banner on screen.
//
//   idle ──show──▶ showing ──timer (hide)──▶ dismissing ──exit done──▶ idle
//                  showing ──tap, close, fling: exit done──▶ idle
//                  showing ──show──▶ showing (the new banner)
//                  dismissing ──show──▶ waits, retried every 50 ms
//
// The widget side (overlay, animations) and the timers come in through `Host`, so tests drive
// the rules with timers of their own.
#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The four kinds of banner, in this order.
enum class NotificationType { success, error, warning, info };

// "NotificationType.success", ...
QString notificationTypeName(NotificationType type);

class AppLocalizations;
// The headline shown when the caller gives none: "Success", "Error Title", "Warning Title" in
// the language on screen (the plain English words when no translation is loaded yet), and
// "Information" in every language.
QString defaultNotificationTitle(NotificationType type, const AppLocalizations *l10n);

// A drag released faster than 200 px/s upwards flings the banner away; any other drag leaves it.
bool flingDismissesBanner(double verticalVelocity);

class TopNotificationState {
public:
    using EntryId = quint64;   // 0: no entry

    struct Request {
        QPointer<QObject> context;   // the calling view; a retry for a view that went is dropped
        QString message;
        NotificationType type = NotificationType::info;
        std::chrono::milliseconds duration{3000};
        std::optional<QString> title;   // absent: the kind's default title; empty stays empty
    };

    // What the rules need from the outside world.
    class Host {
    public:
        virtual ~Host() = default;
        // Puts the banner `entry` on top of the overlay nearest to the request's context;
        // false when there is no overlay to put it in.
        virtual bool insertEntry(EntryId entry, const Request &request) = 0;
        // Takes the banner away at once; an entry already gone is ignored.
        virtual void removeEntry(EntryId entry) = 0;
        // A one-shot timer of `period` (unscaled); never cancelled.
        virtual void startTimer(std::chrono::milliseconds period, std::function<void()> fire) = 0;
    };

    static constexpr std::chrono::milliseconds retryPeriod{50};

    explicit TopNotificationState(Host &host) : m_host(host) {}

    void show(const Request &request);
    // Asks the banner on screen to slide out (its timer calls this).
    void hide();

    // The banner view `entry` hands over its exit animation when it is made.
    void registerDismiss(EntryId entry, std::function<void()> dismiss);
    // The exit animation of `entry` has ended. Only that banner goes: a banner that replaced it
    // meanwhile stays, and so does the state that belongs to it.
    void dismissCompleted(EntryId entry);
    // The banner view `entry` was destroyed with its overlay (its screen closed).
    void entryDestroyed(EntryId entry);

    EntryId currentEntry() const { return _currentEntry; }
    bool isShowing() const { return _isShowing; }
    bool isDismissing() const { return _isDismissing; }
    bool hasDismissCallback() const { return bool(_dismissCallback); }

private:
    void forceRemove();
    void reset();

    Host &m_host;
    EntryId _currentEntry = 0;
    bool _isShowing = false;
    std::function<void()> _dismissCallback;
    bool _isDismissing = false;
    EntryId m_lastEntry = 0;
};
