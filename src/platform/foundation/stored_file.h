#pragma once
// Files the app both reads and writes: the shelf, record files, the user defaults, the
// cookie file, the source store, the typesetting and theme lists.
//
// A file that is not there reads as empty. A file that is there but does not read (cut short,
// not the format, no permission, an I/O error, a folder in its place) is never written over:
// its store keeps working with what it has, notes the failure here, and this module keeps a
// dated copy of the file beside it, holds back every write of the path and announces the
// failure, so that the app can tell the user and offer to read the file again. A later read
// of the path that succeeds (a retry, or the file mended) lifts the hold, and so does the
// file's going away.
//
// Threading: any thread. Retries run on the main thread.

#include "platform/foundation/value.h"

#include <QStringList>

#include <functional>

namespace fnd::stored {

enum class Outcome { Missing, Read, Failed };

struct FileBytes
{
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    QString error;
};

// The whole file at path. Missing only when nothing at all is there (not even a link whose
// target is gone). Only a regular file is opened: a pipe or a device could block the reader.
// Whether the bytes are the file's format is for the caller to say.
FileBytes readFile(const QString &path);

// Posted on the main thread for failed reads (one post per file for the failures noted
// before the main thread got to them): userInfo "path", "copy" (the dated copy beside the
// file; empty when none could be made, as for a folder or a pipe, or when the file already
// has three) and "error".
inline const QString kReadFailedNotification = QStringLiteral("storedFileReadFailed");

struct Failure
{
    QString path;
    QString copy;
    QString error;
};

// One store's note of how its files read. Destroying it ends its retries; the paths it held
// stay held until another store reads them.
class Guard
{
public:
    Guard() = default;
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

    // Failed: keeps a dated copy (once per state of the file), holds the path and announces
    // the failure; reread is what a retry calls (main thread). Read or Missing: lifts a hold.
    void noteRead(const QString &path, Outcome outcome, const QString &error,
                  std::function<void()> reread = {});
    // False while the path is held: the caller keeps its changes and writes nothing. A held
    // path with nothing left at it is let go.
    static bool mayWrite(const QString &path);
};

// Asks the store holding path to read it again, on the main thread. False when no store
// holds it any more.
bool retry(const QString &path);
// The failures still held, oldest first (an alert hook installed late shows these).
std::vector<Failure> heldFailures();

} // namespace fnd::stored
