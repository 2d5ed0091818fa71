#pragma once
// Registers the screens of this layer that others open by class name ("BookDetailController",
// "CatalogCon"). The app calls it at start.
namespace discovery {
void registerScreens();
} // namespace discovery
