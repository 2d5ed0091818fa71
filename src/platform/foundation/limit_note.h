#pragma once
// The note a bounded step leaves when it gave up at one of its limits (a script stopped at its
// time or memory bound, a text that would pass its size cap). Steps deep inside a query's work
// cannot return a reason through every caller, so they leave it on their thread; the query
// engine clears the note before a step and reads it after, to tell the user why the step gave
// nothing. The first note since the last clear is kept.

#include <QString>

namespace fnd {

void noteLimit(const QString &text);
// The note left on this thread since the last call (empty when none), cleared by the call.
QString takeLimitNote();

} // namespace fnd
