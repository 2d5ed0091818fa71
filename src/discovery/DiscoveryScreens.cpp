/*
 * Pairs each discovery screen class with a name in the shared controller registry.
 */
#include "discovery/DiscoveryScreens.h"

#include "discovery/detail/BookDetailController.h"
#include "discovery/detail/CatalogCon.h"
#include "discovery/lists/BookListCon.h"
#include "discovery/lists/ShudanDetailCon.h"
#include "discovery/lists/ShudanListCon.h"
#include "platform/kit/navigation/registry.h"

namespace discovery {

void registerScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    // The name is plain text, not derived from the class: after renaming a class, keep the string,
    // or callers opening the screen by its old name no longer match.
    registry.registerController<BookDetailController>(QStringLiteral("BookDetailController"));
    registry.registerController<CatalogCon>(QStringLiteral("CatalogCon"));
    registry.registerController<BookListCon>(QStringLiteral("BookListCon"));
    registry.registerController<ShudanListCon>(QStringLiteral("ShudanListCon"));
    registry.registerController<ShudanDetailCon>(QStringLiteral("ShudanDetailCon"));
}

} // namespace discovery
