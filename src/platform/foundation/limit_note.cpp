/*
 * The whole state is one thread-local string, so threads never share it or need a lock.
 */
#include "platform/foundation/limit_note.h"

#include <utility>

namespace fnd {

namespace {
thread_local QString t_note;
}

void noteLimit(const QString &text)
{
    if (t_note.isEmpty()) t_note = text;
}

QString takeLimitNote()
{
    return std::exchange(t_note, QString());
}

} // namespace fnd
