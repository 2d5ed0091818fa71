#pragma once
// Registers the screens of this layer that others open by class name ("BookDetailController",
// "CatalogCon", "BookListCon", "ShudanListCon", "ShudanDetailCon"). The app calls it at start.
namespace discovery {
void registerScreens();
} // namespace discovery
