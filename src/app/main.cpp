// The app's entry point: one instance per app home, the application delegate, the web-view
// fetcher and web screen (from the web module, on first use), then the event loop.

#include "app/AppDelegate.h"
#include "app/after_first_frame.h"
#include "app/core_wiring.h"
#include "app/discovery_wiring.h"
#include "app/first_shelf_frame.h"
#include "app/quit_signals.h"
#include "app/read_failure_alert.h"
#include "app/readerui_wiring.h"
#include "app/shelf_churn.h"
#include "app/single_instance.h"
#include "app/web_module.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/font_warm_up.h"
#include "platform/net/http_client.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The web engine shares its graphics contexts with the app's; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    // Paths are this process's own (relative to its folder), wherever the instance that opens
    // them runs.
    const QStringList arguments =
        SingleInstance::wholeArguments(QCoreApplication::arguments().mid(1));
    // The start that holds the home's lock runs; any other gives its files and links to it and
    // leaves (once it has taken them, or it has ended and this one holds the lock).
    SingleInstance instance;
    switch (instance.start(arguments)) {
    case SingleInstance::Start::Run:
        break;
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NotTaken:
        qWarning().noquote() << "Quorvel is running but did not take them; not opened:"
                             << arguments.join(u' ');
        return 1;
    case SingleInstance::Start::NoLock:
        qWarning().noquote() << "Quorvel cannot lock its folder:" << SingleInstance::lockPath();
        return 1;
    }
    // The device traits, the engine's HUDs and its address check come from the interface; they
    // are in place before the device facts and the shelf start.
    ui::installInterfaceHooks();
    // The shelf is read while the rest of the app is made. The shelf takes that read only when
    // it succeeded and the file is still the one it read; else it reads the file itself.
    BookShelfManager::readAhead();
    // The shelf's first frame draws Chinese and Latin text and the bars' icons.
    kit::warmUpFonts(QStringLiteral("书架 第一章 Aa 0123"));
    quitOnTerminationSignals();
    AppDelegate delegate;
    if (!instance.listen(
            [&delegate](const QStringList &received) { delegate.openArguments(received); }))
        qWarning().noquote() << "Quorvel cannot listen for later starts:"
                             << SingleInstance::serverName();
    wireCoreHooks();
    wireScreens();
    wireReaderChrome();
    wireReadAloud(delegate);
    wireDiscovery();
    // Book sources whose pages need a web view load them in the hidden pages of the fetcher,
    // which, with the web screen, loads with the web module on first use.
    webmodule::install();
    // Night mode may follow the desktop's colour scheme; a device fixed by QUORVEL_DEVICE
    // keeps its own style.
    if (qEnvironmentVariableIsEmpty("QUORVEL_DEVICE"))
        kit::Application::shared().followDesktopStyle();
    kit::Application::shared().setDelegate(&delegate);
    reportFirstShelfFrameIfAsked();
    churnShelfIfAsked();
    // What waits for the first frame, and in which order, is listed there.
    scheduleAfterFirstFrame();
    kit::Application::shared().launch();
    // A file that failed to read is named to the user, who may have it read again.
    alertOnFailedReads(&app);
    delegate.openArguments(arguments);
    const int status = app.exec();
    net::HttpClient::endShared();
    return status;
}
