/*
 * Saves the shelf if there is one, then the records, and waits for writes last.
 */
#include "storage/shelf/quit_saving.h"

#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

void saveShelfAndRecordsOnQuit(BookShelfManager *shelf, LCRecordManagerV2 &records)
{
    if (shelf) shelf->saveOnQuit();
    records.save();
    records.waitForWrites();
}
