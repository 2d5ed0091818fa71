#pragma once
// QtWebEngine and the web code above it (the hidden-page fetcher of engine/webview, the web
// screen of ui/web) form a module beside the program, loaded on the main thread the first
// time a page needs a web view or the web screen opens. Linked into the program, the web
// engine's libraries made up most of the dynamic linking of every start, though the shelf
// never needs them.

namespace webmodule {

// Registers the web screen's class name ("WebViewController_WK") and the web-view fetcher;
// either loads the module when first used. A module that cannot be loaded is logged: web-view
// pages then fail as a network failure and the web screen does not open.
void install();

} // namespace webmodule
