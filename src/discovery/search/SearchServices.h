#pragma once
// What the search screen uses below it: the query engine, the book-source store, the
// multi-source merge and search, the shelf, book keys and forbidden books, and the record
// files of the history. The shared instances serve unless a test installs others.
//
// Main thread only.

class AppConfig;
class BookShelfManager;
class BookSourceManager;
class BookSourceModelManager;
class BookSourceManagerBase;
class LCRecordManagerV2;
class LPNetWork1;

namespace discovery {

struct SearchServices
{
    LPNetWork1 *engine = nullptr;
    BookSourceModelManager *store = nullptr;
    BookSourceManagerBase *merger = nullptr; // addSuccessSource
    BookSourceManager *multiSearch = nullptr; // the detail's search, stopped on appearance
    BookShelfManager *shelf = nullptr;
    AppConfig *app = nullptr;
    LCRecordManagerV2 *records = nullptr;

    static SearchServices &current();
    static void install(const SearchServices &services);
};

} // namespace discovery
