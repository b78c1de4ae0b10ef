// The program the user starts: one window running the App library, one instance per user.
#include "oauth_callback.h"
#include "single_instance.h"

#include "main.h"
#include "platform/app_directories.h"
#include "shared/widgets/gallery/kit_gallery.h"
#include "shared/widgets/velkaro_style.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Penvira Ravevidi"));
    QApplication::setDesktopFileName(QStringLiteral("penvira-ravevidi"));
    QApplication::setQuitOnLastWindowClosed(true);
    VelkaroStyle::install();

    // A look at the design kit as a whole, instead of the application.
    if (KitGallery::isRequested(QApplication::arguments()))
        return KitGallery::run();

    // The desktop entry starts the program with the opened URL as its only argument.
    QStringList urls = QApplication::arguments().mid(1);
    urls.removeIf([](const QString &argument) { return argument.startsWith(u'-'); });

    SingleInstance instance(SingleInstance::defaultServerName());
    switch (instance.start(urls)) {
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::Unreachable:
        qWarning("The running instance does not answer; this one starts on its own and gets no sign-in callbacks");
        break;
    case SingleInstance::Start::Alone:
        // Another instance may run all the same: its temporary files stay.
        qWarning("No private folder for the instance socket; this one starts on its own and gets no sign-in callbacks");
        break;
    case SingleInstance::Start::Serving:
        if (!instance.isListening())
            qWarning("Another start will not reach this instance: the instance socket cannot be opened");
        // Documents a former run left behind go; an instance that could not reach the
        // running one leaves that one's files alone.
        AppDirectories::emptyTemporary();
        break;
    }

    QWidget window;
    const QPointer<QWidget> mainWindow(&window);
    QObject::connect(&instance, &SingleInstance::urlsReceived, &window, [mainWindow](const QStringList &handed) {
        forwardOAuthCallbacks(handed, mainWindow);
        if (mainWindow) {
            mainWindow->raise();
            mainWindow->activateWindow();
        }
    });

    auto startup = runApplication(&window);
    forwardOAuthCallbacks(urls, mainWindow);
    return QApplication::exec();
}
