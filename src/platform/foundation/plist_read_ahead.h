#pragma once
// Inside of the property-list file helpers: a file's read, and the reads started ahead.

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"

namespace fnd::plist {

struct ReadResult
{
    Value value;
    QString error;
    // Read only when the file was there and parsed.
    stored::Outcome outcome = stored::Outcome::Missing;
};

// Reads and parses a file now.
ReadResult readFileResult(const QString &path);
// Takes the read of path started by readAhead, waiting for it; false when none was started,
// or when it cannot stand for a read made now (the caller then reads the file itself).
bool takeReadAhead(const QString &path, ReadResult *into);
// Waits until the read ahead of path, if one is under way, has ended without taking it.
void waitForReadAhead(const QString &path);

} // namespace fnd::plist
