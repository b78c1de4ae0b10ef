#include "core/async/aside.h"

#include <QCoreApplication>
#include <QList>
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
    QThread *thread = QThread::create(std::move(work));
    running() << thread;
    thread->start();
}
