#pragma once
// Registers the search screen for data that opens it by class name ("BookSearchController",
// the "locallinkSearchBook://" link). The app calls it at start.

namespace discovery {

void registerSearchScreens();

} // namespace discovery
