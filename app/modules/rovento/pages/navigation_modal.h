// The driver's full-screen navigation for one order or a trip of several, as the orders page
// opens it. Its contract with its callers:
// - it is made with the order (a single order or the batch form of a trip) and two callbacks,
//   and keeps that very record (shared, not copied) for as long as it is open;
// - `onNavigationStarted` runs once, when the driver starts guidance;
// - `onNavigationCompleted` runs once, when the trip's last delivery is done; the screen then
//   closes itself 2 s later;
// - it ends its route when it closes, however it closes, and gives no value.
// Open it with `NavigationModal::open`: a full-screen route on the window's root navigator.
// Its fields, requests and timers live in `NavigationModalState`; the view draws them.
#pragma once

#include "shared/navigation/route_result.h"

#include <QWidget>

#include <functional>
#include <memory>

class DriverOrderRecord;
class NavigationModalState;
class Route;
class VelkaroButton;

class NavigationModal final : public QWidget {
    Q_OBJECT

public:
    NavigationModal(std::shared_ptr<DriverOrderRecord> order, std::function<void()> onNavigationStarted,
                    std::function<void()> onNavigationCompleted, QWidget *parent = nullptr);
    ~NavigationModal() override;

    // Pushes `modal` (taken over) as a full-screen route on the root navigator of `context`.
    // The future completes when the route ends; when there is no navigator it comes back
    // already failed and the modal is deleted.
    static RouteFuture open(const QWidget *context, NavigationModal *modal);

    // The record the screen was given.
    const std::shared_ptr<DriverOrderRecord> &order() const;
    NavigationModalState *state() const { return m_state; }

    // What the driver does on the screen (its buttons call these).
    void startGuidance();
    void completeTrip();
    void closeScreen();

    bool hasStarted() const { return m_started; }
    bool hasCompleted() const { return m_completed; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The screen's content, made once from the state.
    void buildLayout();

    NavigationModalState *m_state;
    bool m_started = false;
    bool m_completed = false;
    bool m_closing = false;
    bool m_firstFrameAsked = false;
    const Route *m_route = nullptr;   // the route `open` pushed; only compared, never followed
};
