// The app's entry point: one main window; later layers wire their screens in here.

#include "app/core_wiring.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"
#include "storage/shelf/quit_saving.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    wireCoreHooks();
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
