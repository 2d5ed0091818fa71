#pragma once
// The number of threads the test process has now.

#include <QDir>

namespace testsupport {

inline int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace testsupport
