// Loaded into the program the user starts (LD_PRELOAD, by bench_startup only), so the start-up
// benchmark times that program and not only the library's test role: once the first screen is
// shown (the window's `MyApp` says so) and a widget of it has painted and is on screen, it prints
// "READY <peak resident KiB> <CPU ms>" and quits the program. It knows the application only by
// its class and signal names, and links Qt alone.
#include "display_server.h"
#include "peak_memory.h"

#include <QApplication>
#include <QChildEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FirstFrameProbe final : public QObject {
    Q_OBJECT

public:
    FirstFrameProbe() : QObject(qApp) { qApp->installEventFilter(this); }

public slots:
    void firstScreenShown() { m_shown = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && !m_connected) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->inherits("MyApp")) {
                m_connected = true;
                connect(child, SIGNAL(firstScreenShown()), this, SLOT(firstScreenShown()));
            }
        } else if (event->type() == QEvent::Paint && m_shown && !m_reported && watched->isWidgetType()
                   && !static_cast<QWidget *>(watched)->isWindow()) {
            m_reported = true;
            QTimer::singleShot(0, qApp, [] {
                waitForDisplayServer();
                std::printf("READY %ld %.1f\n", peakResidentKiB(), processCpuMs());
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_connected = false;
    bool m_shown = false;
    bool m_reported = false;
};

void installProbe()
{
    new FirstFrameProbe;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

#include "first_frame_probe.moc"
