// The app's entry point: one main window; later layers wire their screens in here.

#include "app/core_wiring.h"
#include "reader/controllers/ReadVCBase1.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    wireCoreHooks();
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
