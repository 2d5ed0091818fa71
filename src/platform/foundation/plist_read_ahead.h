#pragma once
// Inside of the property-list file helpers: a file's read, and the reads started ahead.

#include "platform/foundation/value.h"

namespace fnd::plist {

struct ReadResult
{
    Value value;
    QString error;
};

// Reads and parses a file now.
ReadResult readFileResult(const QString &path);
// Takes the read of path started by readAhead, waiting for it; false when none was started.
bool takeReadAhead(const QString &path, ReadResult *into);

} // namespace fnd::plist
