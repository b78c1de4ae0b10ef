#include "core/async/aside.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>

namespace {

QList<QThread *> &running()
{
    static QList<QThread *> threads;
    return threads;
}

void joinAll()
{
    for (QThread *thread : std::exchange(running(), {})) {
        thread->wait();
        delete thread;
    }
}

} // namespace

void Async::runAside(std::function<void()> work)
{
    if (QCoreApplication::instance() == nullptr) {
        work();
        return;
    }
    if (running().isEmpty())
        qAddPostRoutine(joinAll);
    // The clean-up runs after the GUI has taken down its own parts (the font database, the
    // display's plugin): a thread still using them is waited for once the event loop has ended.
    static QPointer<QCoreApplication> joinsAtQuit;
    if (joinsAtQuit != QCoreApplication::instance()) {
        joinsAtQuit = QCoreApplication::instance();
        QObject::connect(joinsAtQuit, &QCoreApplication::aboutToQuit, joinsAtQuit, joinAll);
    }
    QThread *thread = QThread::create(std::move(work));
    running() << thread;
    thread->start();
}
