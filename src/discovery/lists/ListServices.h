#pragma once
// What the list screens use of the engine: the query engine their requests go through, the
// book-source store their action configurations come from, the book merger that turns a
// row into a multi-source book, and the multi-source search they stop on appearing. The
// engine's shared instances serve unless the app or a test installs others.
//
// Main thread only.

class AppConfig;
class BookSourceManager;
class BookSourceManagerBase;
class BookSourceModelManager;
class LPNetWork1;

namespace discovery {

struct ListServices
{
    LPNetWork1 *engine = nullptr;
    BookSourceModelManager *store = nullptr;
    BookSourceManagerBase *books = nullptr;
    AppConfig *app = nullptr;
    // May stay empty: there is then no search to stop.
    BookSourceManager *search = nullptr;

    static ListServices &current();
    static void install(const ListServices &services);
};

} // namespace discovery
