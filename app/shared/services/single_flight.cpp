/*
 * Tracks running and done keys in two sets, with a ticket carrying a key from begin to its end.
 * Whichever of succeeded and release comes first empties the ticket's guard, so end runs at most
 * once per ticket. Changes are announced after the sets are updated, so a listener reads the new
 * state.
 */
#include "shared/services/single_flight.h"

SingleFlight::Ticket::Ticket(Ticket &&other) noexcept
    : m_guard(std::exchange(other.m_guard, nullptr)), m_key(std::move(other.m_key))
{
}

SingleFlight::Ticket &SingleFlight::Ticket::operator=(Ticket &&other) noexcept
{
    if (this != &other) {
        // Frees the key held so far; overwritten instead, it would stay in flight with no ticket
        // left to end it.
        release();
        m_guard = std::exchange(other.m_guard, nullptr);
        m_key = std::move(other.m_key);
    }
    return *this;
}

void SingleFlight::Ticket::succeeded()
{
    if (SingleFlight *guard = std::exchange(m_guard, nullptr))
        guard->end(m_key, true);
}

void SingleFlight::Ticket::release()
{
    // Finds no guard after succeeded, after a move or once the guard is destroyed, so the
    // destructor can call it in any state.
    if (SingleFlight *guard = std::exchange(m_guard, nullptr))
        guard->end(m_key, false);
}

SingleFlight::Ticket SingleFlight::begin(const QString &key)
{
    if (!isIdle(key))
        return {};
    m_inFlight.insert(key);
    emit changed(key);
    return Ticket(this, key);
}

void SingleFlight::markDone(const QString &key)
{
    if (m_done.contains(key))
        return;
    m_done.insert(key);
    emit changed(key);
}

void SingleFlight::end(const QString &key, bool succeeded)
{
    m_inFlight.remove(key);
    if (succeeded)
        m_done.insert(key);
    emit changed(key);
}

QObject *SingleFlight::openSheet(const QString &key) const
{
    // A key without an entry and a sheet since destroyed both give nullptr.
    return m_sheets.value(key).data();
}

void SingleFlight::setOpenSheet(const QString &key, QObject *sheet)
{
    if (sheet == nullptr)
        m_sheets.remove(key);
    else
        m_sheets.insert(key, sheet);
}
