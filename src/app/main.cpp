// The app's entry point: one main window; later layers wire their screens in here.

#include "app/core_wiring.h"
#include "app/discovery_wiring.h"
#include "engine/webview/LPWebViewManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"
#include "storage/shelf/quit_saving.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    // The web engine shares its graphics contexts with the app's; this must precede the
    // application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    wireCoreHooks();
    wireDiscovery();
    // Book sources whose pages need a web view load them in the hidden pages of the fetcher.
    LPWebViewFetcher::setShared(LPWebViewManager::sharedInstance());
    // Quitting may come without a trip to the background: the shelf and the records are
    // written here as well.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        saveShelfAndRecordsOnQuit(BookShelfManager::sharedInstanceIfMade(),
                                  LCRecordManagerV2::sharedInstance());
    });
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(390, 844);
    window.show();
    return app.exec();
}
