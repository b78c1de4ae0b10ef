// The reference of the start-up benchmark: an empty Qt window of the application's size.
// Prints "READY <peak resident KiB>" once its first frame is on screen, then quits.
#include "display_server.h"
#include "peak_memory.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_reported)
            return;
        m_reported = true;
        QTimer::singleShot(0, this, [] {
            waitForDisplayServer();
            std::printf("READY %ld %.1f\n", peakResidentKiB(), processCpuMs());
            std::fflush(stdout);
            QApplication::quit();
        });
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Penvira Ravevidi"));
    window.setMinimumSize(1400, 900);
    window.resize(1400, 900);
    window.show();
    return QApplication::exec();
}
