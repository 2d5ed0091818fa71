#pragma once
// How the request-model editors open the request test console: one function, so the console
// is wired in one place. The opener gets the editor it starts from (for its navigation
// stack), the source being edited (the source editor's working copy; nil when no source
// editor is on the stack) and the configuration under test, which the console may change in
// place. With no opener installed, the workshop's console opens on the configuration.
//
// Main thread only.

#include "platform/foundation/value.h"

#include <functional>

namespace kit {
class ViewController;
}

namespace workshop {

using RequestTestOpener =
    std::function<void(kit::ViewController *from, const fnd::Value &source, fnd::Dict config)>;

void setRequestTestOpener(RequestTestOpener opener);
void openRequestTest(kit::ViewController *from, fnd::Dict config);

} // namespace workshop
