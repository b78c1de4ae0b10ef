/*
 * Mirrors the GUI application's state into one process-wide object. A change, from Qt's signal or
 * a direct call, goes through `report`, which stores it before emitting, so slots that read
 * `current()` see the new state.
 */
#include "platform/application_state.h"

#include <QGuiApplication>

ApplicationState &ApplicationState::instance()
{
    // Never released: pages that outlive a test's window still find it.
    static ApplicationState *state = new ApplicationState;
    return *state;
}

ApplicationState::ApplicationState()
{
    // Checked once, on first use: an instance made before the QGuiApplication exists is not
    // connected to it.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_current = QGuiApplication::applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this, &ApplicationState::report);
    }
}

void ApplicationState::report(Qt::ApplicationState state)
{
    m_current = state;
    emit stateChanged(state);
}
