#pragma once
// Files handed to the app (a second start, the open panel, a path pasted into the source
// import): the kinds it takes, each with the largest size it reads, told by the file's name
// and checked before anything of the file is read; and the copies made of them in the inbox
// (platform/foundation/inbox.h), which are all the app ever opens.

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

// Copies a taken file into the inbox within its kind's sizes (fnd::inbox::copy: judged again,
// by its status before it is opened and by what was opened, as the file may have changed since
// it was taken; never more than its kind's size read). A refusal found now begins "复制时"
// (while copied), unlike any said at reception. Any thread.
Copy copyIntoInbox(const QString &path);

} // namespace received
