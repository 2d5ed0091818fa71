#pragma once
// A user's regular expression run over a text with the script engine's expressions and the
// flags "gim" (global, ignore case, "^" and "$" at line breaks): every successive match, each
// as the whole match followed by its groups (a group that took no part is null). A match of
// the empty string moves the scan on by one character, so such an expression cannot repeat
// the same place.
//
// A run happens on a worker in a context of its own and is stopped after kTimeLimit seconds,
// so an expression that backtracks without end neither holds the screen nor a worker for
// long. RegexMatch answers on the main thread, at most once, and never after cancel().
//
// Main thread only (the run itself is the worker's).

#include "platform/foundation/value.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;

namespace workshop {

struct RegexResult
{
    enum Kind { Matched, NoMatch, Stopped };
    Kind kind = NoMatch;
    fnd::Array matches; // with Matched: one array per match
};

// The run itself, on the calling thread: an invalid expression, a script failure or no match
// is NoMatch; a run past timeLimit seconds is Stopped.
RegexResult matchRegex(const QString &source, const QString &regex, double timeLimit);

class RegexMatch : public QObject
{
    Q_OBJECT

public:
    // Seconds a match may run before it is stopped.
    static constexpr double kTimeLimit = 3.0;

    using Done = std::function<void(const RegexResult &)>;
    // Starts a run on the global queue; done gets its result, or Stopped once kTimeLimit
    // seconds have passed without one.
    RegexMatch(const QString &source, const QString &regex, Done done, QObject *parent = nullptr);
    ~RegexMatch() override;

    bool isRunning() const { return bool(m_done); }
    // The result is dropped; done is not called. The worker ends at the time limit at the
    // latest.
    void cancel();

private:
    void finish(const RegexResult &result);

    Done m_done;
    QTimer *m_limit;
};

} // namespace workshop
