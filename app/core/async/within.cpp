#include "core/async/within.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>

#include <memory>

namespace {

// Whichever comes first, the answer or the deadline, ends the race; the other finds it over.
class Race final : public QObject {
    Q_OBJECT

public:
    void finish(std::optional<bool> answer)
    {
        if (over)
            return;
        over = true;
        result = answer;
        emit finished();
    }

    bool over = false;
    std::optional<bool> result;

signals:
    void finished();
};

// Runs on its own: it outlives the caller's wait when the answer comes late.
QCoro::Task<void> answer(QCoro::Task<bool> task, std::weak_ptr<Race> race)
{
    const bool value = co_await task;
    if (const std::shared_ptr<Race> running = race.lock())
        running->finish(value);
}

} // namespace

namespace Async {

QCoro::Task<std::optional<bool>> within(QCoro::Task<bool> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<Race>();
    answer(std::move(task), race);
    QTimer::singleShot(limit, race.get(), [weak = std::weak_ptr<Race>(race)] {
        if (const std::shared_ptr<Race> running = weak.lock())
            running->finish(std::nullopt);
    });
    if (!race->over)
        co_await qCoro(race.get(), &Race::finished);
    co_return race->result;
}

} // namespace Async

#include "within.moc"
