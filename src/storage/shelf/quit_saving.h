#pragma once
// What the app writes when it quits. A desktop app may quit without going to the
// background first, so the shelf (when made) and the changed record files are written
// here too, and the call returns only once they are on disk.

class BookShelfManager;
class LCRecordManagerV2;

void saveShelfAndRecordsOnQuit(BookShelfManager *shelf, LCRecordManagerV2 &records);
