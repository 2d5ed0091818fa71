#pragma once
// Registers the screens of the store homes, the reviews and the right side menu for the
// router: "BookWorldHomeCon", "ShudanHomeCon", "ShequHomeCon", "ShupingSourceList",
// "ShupingListCon" and "RightViewController" (its one shared menu). The app calls it at
// start.

namespace discovery {
void registerStoreScreens();
} // namespace discovery
