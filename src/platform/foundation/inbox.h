#pragma once
// The inbox (Caches/Inbox): a file handed to the app from outside (a second start, the file
// manager, the open panel, the image picker) is copied here, into a folder of its own
// (Inbox/<id>/<name>), before anything of it is used, and only that copy is ever consumed,
// moved or deleted: the user's own file is only read. This is the one place that judges a
// file before it is copied, copies it within a size, removes copies and empties the inbox.
//
// Any thread.

#include <QString>
#include <QStringList>

#include <functional>

namespace fnd::inbox {

// What stands against taking a file.
enum class Fault {
    None,
    Missing,    // nothing at the path
    Unreadable, // there, but this process may not read it (or its status cannot be read)
    Folder,     // a folder
    NotAFile,   // a fifo, a device or a socket
    TooSmall,   // fewer bytes than the least allowed
    TooLarge,   // more bytes than the most allowed (its status says so)
    Grew,       // its status allowed it, but it read on past the most allowed
    CannotCopy, // the inbox could not be written
};

// The sizes a file may have, in bytes.
struct Bounds
{
    qint64 least = 0;
    qint64 most = 0;
};

struct Verdict
{
    Fault fault = Fault::None;
    qint64 size = 0; // as the file's status says
};

// The inbox folder (not made).
QString folder();

// Judges the file at path without reading any of it: by its status first (a link counts as
// what it points to; a fifo or a device is never opened), then whether this process may read
// it, tried by opening it without blocking and closing it again (permission bits do not
// tell: a privileged process reads any file).
Verdict examine(const QString &path, Bounds bounds);

struct Copy
{
    QString path; // the copy; empty when there is none
    Fault fault = Fault::None;
    qint64 size = 0;
};

// Copies the file at path into a folder of its own in the inbox, under its own name. It is
// judged by its status first (a fifo or a device is never opened), then opened without
// blocking and judged again by what was opened (the path may have been swapped meanwhile),
// before a byte of it is read; no more than bounds.most bytes are read, however long it
// reads on. A copy that fails leaves nothing behind.
Copy copy(const QString &path, Bounds bounds);

// Why a file is refused for a fault found in it, in the words the app uses for every file it
// is handed (empty for none): kind names what it was taken for ("书源文件") in the size faults,
// where bounds.most, in whole MB, is its limit.
QString faultText(Fault fault, qint64 size, Bounds bounds, const QString &kind);
// Why a file of that many bytes is refused when a kind of file may hold at most limit bytes:
// its size and the limit in MB of 1024 KB; empty when it is not too large.
QString sizeRefusal(qint64 bytes, qint64 limit, const QString &kind);

// Tests: called by copy() with the path after its status was judged and before it is opened,
// where the path may be swapped for something else. Empty for none.
void setBeforeOpen(std::function<void(const QString &path)> hook);

// Whether path is a file in the inbox.
bool holds(const QString &path);
// Deletes path when it is a file in the inbox, and its folder in the inbox when that is left
// empty (also when the copy was moved away); anything else is left alone. A copy kept until
// removed is no longer kept.
void remove(const QString &path);

// A copy a screen works from until it is done with it (an import page, until the import ends
// or the page is left), when remove(path) lets it go: should the run end first, it is left
// for the next run with what keepForNextRun is given.
void keepUntilRemoved(const QString &path);

// Files this run leaves for the next (inbox copies or the user's own files, by path), and the
// copies kept until removed that are not removed yet: the next run's emptyButKept() answers
// them, and the copies among them survive it.
void keepForNextRun(const QStringList &paths);
// Empties the inbox but for the copies the last run kept; answers what the last run kept.
QStringList emptyButKept();

} // namespace fnd::inbox
