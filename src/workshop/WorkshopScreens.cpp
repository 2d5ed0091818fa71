#include "workshop/WorkshopScreens.h"

#include "platform/kit/registry.h"
#include "workshop/list/ConfigSourceModelListCon.h"

namespace workshop {

void registerScreens()
{
    kit::Registry::shared().registerController<ConfigSourceModelListCon>(QStringLiteral("ConfigSourceModelListCon"));
}

} // namespace workshop
