// The app's entry point: one main window; later layers wire their screens in here.

#include "app/core_wiring.h"
#include "app/readerui_wiring.h"
#include "engine/webview/LPWebViewManager.h"
#include "reader/controllers/ReadVCBase1.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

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
    wireReaderChrome();
    // Book sources whose pages need a web view load them in the hidden pages of the fetcher.
    LPWebViewFetcher::setShared(LPWebViewManager::sharedInstance());
    // Quitting may come without a trip to the background, and a desktop window may simply
    // lose focus: both store the open readers' positions and write the shelf and the
    // changed records (bookmarks) at once.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        ReadVCBase1::saveReading(BookShelfManager::sharedInstanceIfMade(), LCRecordManagerV2::sharedInstance(), true);
    });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            ReadVCBase1::saveReading(BookShelfManager::sharedInstanceIfMade(), LCRecordManagerV2::sharedInstance(),
                                     false);
    });
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(390, 844);
    window.show();
    return app.exec();
}
