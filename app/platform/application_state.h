// Whether the application is in front: the one place pages learn that it came back to the
// foreground. The real one follows the window system; tests call `report` to play a change.
#pragma once

#include <QObject>

class ApplicationState final : public QObject {
    Q_OBJECT

public:
    // The process-wide instance; on first use it follows the running GUI application, if any.
    static ApplicationState &instance();

    Qt::ApplicationState current() const { return m_current; }
    // A change of state, as the window system tells it (tests call it directly).
    void report(Qt::ApplicationState state);

signals:
    void stateChanged(Qt::ApplicationState state);

private:
    ApplicationState();

    Qt::ApplicationState m_current = Qt::ApplicationActive;
};
