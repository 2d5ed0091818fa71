/*
 * Binds screen classes to the names the router looks up, so a menu row or another screen can open
 * them by string alone.
 */
#include "discovery/store/StoreScreens.h"

#include "discovery/lists/ShupingListCon.h"
#include "discovery/lists/ShupingSourceList.h"
#include "discovery/store/RightViewController.h"
#include "discovery/store/StoreHomes.h"
#include "platform/kit/navigation/registry.h"

namespace discovery {

void registerStoreScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    // Several of these strings are repeated in RightViewController::defaultList; renaming one here
    // without the other leaves a menu row that finds no screen.
    registry.registerController<BookWorldHomeCon>(QStringLiteral("BookWorldHomeCon"));
    registry.registerController<ShudanHomeCon>(QStringLiteral("ShudanHomeCon"));
    registry.registerController<ShequHomeCon>(QStringLiteral("ShequHomeCon"));
    registry.registerController<ShupingSourceList>(QStringLiteral("ShupingSourceList"));
    registry.registerController<ShupingListCon>(QStringLiteral("ShupingListCon"));
    registry.registerController<RightViewController>(QStringLiteral("RightViewController"));
}

} // namespace discovery
