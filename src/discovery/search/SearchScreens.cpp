#include "discovery/search/SearchScreens.h"

#include "discovery/search/BookSearchController.h"
#include "platform/kit/navigation/registry.h"

namespace discovery {

void registerSearchScreens()
{
    // The router makes screens through the pool, so a link reuses an idle search screen.
    kit::Registry::shared().registerController<BookSearchController>(
        QStringLiteral("BookSearchController"));
}

} // namespace discovery
