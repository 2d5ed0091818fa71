#pragma once
// Property lists (XML and binary) to and from Value. XML is read and written by our own
// code in one pass; binary lists go through libplist.

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"

#include <functional>
#include <optional>

namespace fnd::plist {

// Reads XML or binary property lists. Nil (and the reason in *error) on malformed input.
Value parse(const QByteArray &bytes, QString *error = nullptr);

// Writes an XML property list (XML dates keep whole seconds only). Property lists cannot hold null
// markers, nil or native objects: such a tree answers an empty array and the reason in *error
// (strip nulls first).
QByteArray writeXml(const Value &v, QString *error = nullptr);
// The same, leaving null markers out as stripNulls() would, without copying the tree first.
// expectedSize (the last text's, say) lets the buffer be made once instead of grown.
QByteArray writeXmlSkippingNulls(const Value &v, QString *error = nullptr,
                                 qsizetype expectedSize = 0);
QByteArray writeBinary(const Value &v, QString *error = nullptr);

// File helpers: read whole; write whole and atomically (a failed write leaves the old file).
Value readFile(const QString &path, QString *error = nullptr);
bool writeFile(const QString &path, const Value &v, QString *error = nullptr);

// A list the app also writes (stored_file.h): Missing when nothing is at path, Read with the
// value, Failed (and why) when it is there but does not read or parse.
struct StoredRead
{
    stored::Outcome outcome = stored::Outcome::Missing;
    Value value;
    QString error;
};
StoredRead readStored(const QString &path);

enum class Shape { Dictionary, Array };
// readStored() for a store: notes the outcome with its guard (reread is its retry) and
// answers the value, an empty one of the shape for a missing file, or nothing when the file
// is there but does not read as that shape.
std::optional<Value> readGuarded(const QString &path, Shape shape, stored::Guard &guard,
                                 std::function<void()> reread);

// Starts reading and parsing a file on a thread of its own, for a big list the program is
// about to need (the shelf at start) while it does other things. The next read of the same
// path waits for that result and takes it instead of reading again, provided the file is
// still the one it read and the read did not fail; else that read reads the file itself.
// Later reads read the file.
void readAhead(const QString &path);

} // namespace fnd::plist
