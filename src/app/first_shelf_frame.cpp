#include "app/first_shelf_frame.h"

#include "platform/kit/lists/table_view.h"
#include "shelf/cells/BookShelfCells.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <cstdio>

namespace {

// The rows of the list or grid a painted shelf cell belongs to, or -1 when the widget is
// not a shelf cell.
int shelfRowsOf(QObject *watched)
{
    const bool listRow = dynamic_cast<BookShelfListCell *>(watched);
    if (!listRow && !dynamic_cast<BookShelfCollectionViewCell *>(watched)) return -1;
    for (QObject *up = watched->parent(); up; up = up->parent()) {
        if (auto *table = dynamic_cast<kit::TableView *>(up); table && listRow)
            return table->numberOfRowsInSection(0);
        if (auto *grid = dynamic_cast<kit::CollectionView *>(up); grid && !listRow)
            return grid->numberOfItemsInSection(0);
    }
    return -1;
}

class FirstFrameWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_seen) return false;
        const int rows = shelfRowsOf(watched);
        if (rows < 0) return false;
        m_seen = true;
        // Paint events reach every widget of the frame before the frame is flushed to the
        // window; a queued call runs once that whole pass is done.
        QMetaObject::invokeMethod(
            this,
            [rows] {
                std::printf("first shelf frame: %d rows\n", rows);
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void reportFirstShelfFrameIfAsked()
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_EXIT_AFTER_FIRST_FRAME")) return;
    qApp->installEventFilter(new FirstFrameWatcher(qApp));
}
