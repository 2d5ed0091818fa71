#pragma once
// Book records belong to the main thread (the shelf saves copies of them there). Query
// workers that learn something about a book hand the change over with this: it runs at once
// on the main thread, else it is queued there, ahead of the delivery of the same query,
// which the pipeline queues afterwards.

#include "platform/foundation/dispatch.h"

namespace bookquery {

inline void editOnMainThread(fnd::dispatch::Task edit)
{
    if (fnd::dispatch::isMainThread())
        edit();
    else
        fnd::dispatch::main(std::move(edit));
}

} // namespace bookquery
