#include "discovery/DiscoveryScreens.h"

#include "discovery/detail/BookDetailController.h"
#include "discovery/detail/CatalogCon.h"
#include "platform/kit/registry.h"

namespace discovery {

void registerScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<BookDetailController>(QStringLiteral("BookDetailController"));
    registry.registerController<CatalogCon>(QStringLiteral("CatalogCon"));
}

} // namespace discovery
