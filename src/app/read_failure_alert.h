#pragma once
// Tells the user of a file the app could not read (the shelf, a record file, the settings
// ...): an alert names the file and the copy kept beside it, and offers to read it again.
// The stores hold back their writes of such a file meanwhile (platform/foundation/stored_file.h).

class QObject;

// Shows failures already noted and every later one, on the main thread, while context lives.
void alertOnFailedReads(QObject *context);
