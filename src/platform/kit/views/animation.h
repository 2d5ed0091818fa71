#pragma once
// Block animations in the platform's manner: frame, alpha and transform changes made on kit
// views inside animate() move from their current look to the new values over the duration.
// One global switch turns animations off (tests): changes then apply at once and the
// completion runs before animate() returns.

#include <QPointer>

#include <functional>

namespace kit {

void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

void animate(double duration, const std::function<void()> &changes,
             std::function<void(bool finished)> completion = {});
// A completion that runs only while its owner lives. The completions of a view that goes away
// run later, from the event loop (below), and whoever owned the view may be gone by then: a
// completion that reaches its owner is wrapped in this.
template <class Owner>
std::function<void(bool)> whileAlive(Owner *owner, std::function<void(bool)> completion)
{
    return [guard = QPointer<Owner>(owner), completion = std::move(completion)](bool finished) {
        if (guard) completion(finished);
    };
}

// Jumps every running animation to its end; completions run.
void finishAnimations();
int runningAnimations();

namespace detail {
// Used by view setters: when an animate() block is collecting, runs step(t) for t from 0 to
// 1 over its duration and answers true; otherwise answers false and the caller applies the
// change itself. A newer animation of the same key on the same target replaces the older.
bool animateChange(QObject *target, const char *key, std::function<void(double)> step);
// Stops animations of a target that is going away; their completions run later, from the
// event loop, told the animations did not finish.
void cancelAnimations(QObject *target);
} // namespace detail

} // namespace kit
