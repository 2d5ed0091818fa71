#pragma once
// Waiting on the main event loop in tests: real work (network, worker threads) finishes
// while events are processed. Time-outs only bound a hung test; no test asserts a duration.

#include <functional>

namespace testsupport {

// Processes events until pred() holds; false when timeoutMs passed first.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 10000);
// Processes the events already queued (and those they queue), without waiting.
void drainEvents();

} // namespace testsupport
