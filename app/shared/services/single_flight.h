// One run at a time, per key, for every action that moves money (a payment for an order, a
// payout, a top-up, a payment sheet's save): a second tap or a second confirmation while one
// runs, or after it went through, sends nothing.
//
//   SingleFlight::Ticket ticket = _moneyActions.begin(key);
//   if (!ticket) co_return;                     // running or already done: nothing to do
//   ... co_await the request ...
//   if (succeeded) ticket.succeeded();          // the key stays done; else free again
//
// A key can also carry the sheet that leads to its action: while that sheet is open, a second
// opening is to bring it forward instead of making another (`openSheet`). The guard holds no
// widget: the sheet is a plain object to it, and it forgets it when the sheet goes.
//
// Keys are side-neutral texts; each owner names its own ("shipping:<order id>", ...).
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <utility>

class SingleFlight final : public QObject {
    Q_OBJECT

public:
    explicit SingleFlight(QObject *parent = nullptr) : QObject(parent) {}

    // Holds a key in flight while it lives; moved, never copied.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket &&other) noexcept;
        Ticket &operator=(Ticket &&other) noexcept;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket() { release(); }

        // False when the action may not run now.
        explicit operator bool() const { return !m_guard.isNull(); }
        // The action went through: the key is done for as long as the guard lives.
        void succeeded();
        // The action ended without effect: the key may run again.
        void release();

    private:
        friend class SingleFlight;
        Ticket(SingleFlight *guard, QString key) : m_guard(guard), m_key(std::move(key)) {}
        QPointer<SingleFlight> m_guard;
        QString m_key;
    };

    // A ticket for `key`; an empty one while its action runs or after it went through.
    [[nodiscard]] Ticket begin(const QString &key);
    bool isInFlight(const QString &key) const { return m_inFlight.contains(key); }
    bool isDone(const QString &key) const { return m_done.contains(key); }
    // Neither running nor done.
    bool isIdle(const QString &key) const { return !isInFlight(key) && !isDone(key); }
    // The backend reports the action done (an order it lists as paid).
    void markDone(const QString &key);

    // The sheet open for `key`, if one still is.
    QObject *openSheet(const QString &key) const;
    void setOpenSheet(const QString &key, QObject *sheet);

signals:
    // A key started, ended or became done.
    void changed(const QString &key);

private:
    void end(const QString &key, bool succeeded);

    QSet<QString> m_inFlight;
    QSet<QString> m_done;
    QHash<QString, QPointer<QObject>> m_sheets;
};
