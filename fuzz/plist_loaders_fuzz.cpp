// Files the app reads back, with any bytes in them: the keyed record store's files, the older
// grouped store's group and item files, the bookshelf (the newer grouped store) read as at
// launch and listed in every order, the disk cache's entries and the cookie file. A damaged
// file must read as nothing, never crash.
#include "app_world.h"

#include "platform/net/cookie_jar.h"
#include "storage/cache/LCDiskCacheManager.h"
#include "storage/records/LCRecordGroupManagerV2.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A later launch: reading the shelf sets nothing up.
struct World : fuzzsupport::AppHome
{
    World() : AppHome(true), groups(std::make_unique<LCRecordGroupManagerV2>(*services->records)) {}

    std::unique_ptr<LCRecordGroupManagerV2> groups;
};

// The bytes as the file's whole content (no flush to the disk: the next input rewrites it).
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = fuzzsupport::worldOf<World>("fuzz_plist_loaders");
    testsupport::AppServices &s = *w.services;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LCRecordManagerV2 &records = *s.records;

    const QString recordFile = records.getFilePath(QStringLiteral("fuzz.plist"));
    put(recordFile, bytes);
    records.clearMemoryCacheByFileName(QStringLiteral("fuzz.plist"), QString());
    for (int sort = 0; sort < 3; ++sort)
        (void)records.getRecordsByFileName(QStringLiteral("fuzz.plist"), QString(), sort);
    (void)records.getRecordContentByFileName(QStringLiteral("fuzz.plist"), QStringLiteral("k"),
                                             QString());

    // The same bytes as a group file and as the items of a group.
    for (const char *name : {"lcrecordwithgroupfz", "lcrecordwithgroupfz_g"}) {
        const QString file = QString::fromLatin1(name);
        put(records.getFilePath(file), bytes);
        records.clearMemoryCacheByFileName(file, QString());
    }
    (void)w.groups->getItemsByGroupType(QStringLiteral("fz"), QStringLiteral("g"), true, 1);
    (void)w.groups->getItemByGroupType(QStringLiteral("fz"), QStringLiteral("g"),
                                       QStringLiteral("k"), false);
    (void)w.groups->getGroupsByGroupType(QStringLiteral("fz"));

    const QString shelfPath = s.root() + QStringLiteral("/fuzz/bookShelf.plist");
    put(shelfPath, bytes);
    {
        BookShelfManager shelf(shelfPath,
                               BookShelfManager::Services{*s.app, *s.settings, *s.device,
                                                          *s.defaults, *s.records, *s.books});
        for (const auto &[groupKey, group] : shelf.bookShelf().dicAllGroup()) {
            const fnd::Array books = shelf.getBooksByGroupKey(groupKey);
            for (qint64 sortType = 0; sortType < 4; ++sortType)
                (void)BookShelfManager::sortBooks(books, sortType);
            for (const fnd::Value &book : books)
                (void)shelf.getBookByBookKey(s.app->getBookKey(book).toString());
        }
    }

    LCDiskCacheManager &cache = LCDiskCacheManager::sharedInstance();
    const QString dir = s.root() + QStringLiteral("/cache");
    put(dir + QStringLiteral("/entry"), bytes);
    bool valid = false;
    (void)cache.getInfo(QStringLiteral("entry"), false, dir, 0, &valid);
    (void)cache.getData(QStringLiteral("entry"), false, dir, &valid);

    const QString cookieFile = s.root() + QStringLiteral("/cookies");
    put(cookieFile, bytes);
    {
        net::CookieJar jar(cookieFile);
        const QString header = jar.cookieHeader({}, QStringLiteral("https://site.example.com/"));
        if (header.contains(u'\r') || header.contains(u'\n')) __builtin_trap();
        (void)jar.allCookies({});
    }
    return 0;
}
