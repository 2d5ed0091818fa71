#pragma once
// Files handed to the app (a second start, the open panel, a path pasted into the source
// import): the kinds it takes, each with the largest size it reads, told by the file's name
// and checked before anything of the file is read; and the copies made of them in the inbox
// (Caches/Inbox/<id>/<name>), which are all the app ever opens.

#include <QString>
#include <QStringList>

namespace received {

// Why the file at path is refused, found without reading any of it (a fifo or a device is
// never opened): it is not there or cannot be read, it is no regular file, the app takes no
// file of its kind, it is an empty text or too large for its kind. Empty when it is taken.
QString refusal(const QString &path);

// The message for refused files, one line each ("“name”why", why as refusal() says), the
// first few of them and how many more.
QString refusalMessage(const QList<std::pair<QString, QString>> &refused);

struct Copy
{
    QString path;    // the inbox copy; empty when there is none
    QString refusal; // why there is none
};

// Copies a taken file into a folder of its own in the inbox. What it opens is checked again
// (a regular file within its kind's size: the file may have changed since it was taken), and
// no more than that size is read; a copy that fails leaves nothing behind. Any thread.
Copy copyIntoInbox(const QString &path);

} // namespace received
