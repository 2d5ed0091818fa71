/*
 * Stress run for saving the shelf: adds the asked number of books to the shared shelf, one per
 * event-loop turn, alternating a direct flush with a background save.
 */
#include "app/shelf_churn.h"

#include "platform/kit/application/first_frame.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// With count 3, books 0 and 2 are flushed and reported as "saved 0" and "saved 2"; book 1 goes to
// a background save and prints nothing.
void change(int i, int count)
{
    if (i >= count) return;
    BookShelfManager &shelf = BookShelfManager::sharedInstance();
    const QString name =
        QStringLiteral("改动 %1 %2").arg(QCoreApplication::applicationPid()).arg(i);
    shelf.addBook(fnd::Dict{{"bookName", name}, {"author", "测试"}}, QStringLiteral("0"));
    const bool inPlace = i % 2 == 0;
    if (inPlace)
        shelf.bookShelf().flush(); // after a background write still running
    else
        shelf.bookShelf().saveWithInterval(0, true);
    if (inPlace) {
        std::printf("saved %d\n", i);
        // Pushes the line out at once, even when stdout is a buffered pipe.
        std::fflush(stdout);
    }
    // Through the event loop, so that background saves and the app's own work interleave.
    QTimer::singleShot(0, [i, count] { change(i + 1, count); });
}

} // namespace

void churnShelfIfAsked()
{
    // An unset or non-numeric variable leaves ok false, and nothing runs.
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("QUORVEL_SHELF_CHURN", &ok);
    if (!ok || count <= 0) return;
    kit::afterFirstFrame([count] { change(0, count); });
}
