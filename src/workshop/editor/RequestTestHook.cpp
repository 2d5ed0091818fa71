/*
 * Routes a request test to the installed opener or, without one, to the workshop's console,
 * passing along what the source editor on the navigation stack knows.
 */
#include "workshop/editor/RequestTestHook.h"

#include "workshop/console/ConfigJSNetTestCon.h"
#include "workshop/editor/ConfigSourceModelConBase.h"

namespace workshop {

namespace {

// Being a function-local static, it is built on first use, so an opener can be installed even
// during static initialization.
RequestTestOpener &opener()
{
    static RequestTestOpener current;
    return current;
}

} // namespace

void setRequestTestOpener(RequestTestOpener open)
{
    opener() = std::move(open);
}

void openRequestTest(kit::ViewController *from, fnd::Dict config)
{
    const ConfigSourceModelConBase *editor = ConfigSourceModelConBase::firstOnStack(from);
    const fnd::Value source = editor ? editor->dicEditingModel() : fnd::Value();
    if (opener()) {
        opener()(from, source, config);
        return;
    }
    ConfigJSNetTestCon::openConfig(from, config, editor ? editor->runSourceName() : QString());
}

} // namespace workshop
