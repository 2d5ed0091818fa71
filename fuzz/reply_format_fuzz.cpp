// A usable reply on its way to the caller through the shared query engine's hooks: the check
// that keeps a catalogue's bookkeeping (its update time read for dates), then the formatting by
// action: chapter text (spaces, simplified or traditional characters, the book's content
// filter), catalogue titles, store-page entries, related words, a book detail merged into its
// book. The first byte picks the action, the "fanjianZi" setting, the source's type, HTML
// stripping and the reply's form: a property list (a local book's catalogue file is one) or
// JSON, else the text itself. The rest is the content filter's records (JSON), "\xff\x00", then
// the reply.

#include "app_stores.h"

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "platform/foundation/plist.h"

namespace {

struct World : fuzzsupport::AppStores
{
    World() : AppStores(false)
    {
        testsupport::AppServices &s = *services;
        store = makeStore(storePath());
        fnd::Dict models;
        for (const char *type : {"text", "comic"})
            models.set(QString::fromLatin1(type),
                       fnd::Dict{{"sourceName", type},
                                 {"sourceUrl", "https://site.example.com"},
                                 {"sourceType", type},
                                 {"enable", true},
                                 {"weight", 5}});
        store->addModels(models, true, false, false, false, false);
        engine = BookQueryManager::create({*s.config, *s.app, *s.settings, *store, *s.books});
    }

    std::unique_ptr<BookSourceModelManager> store;
    std::shared_ptr<BookQueryManager> engine;
};

fnd::Value replyOf(const QByteArray &bytes, bool plist)
{
    const fnd::Value parsed = plist ? fnd::plist::parse(bytes) : fnd::json::parse(bytes);
    return parsed.isNil() ? fnd::Value(QString::fromUtf8(bytes)) : parsed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    static const char *actions[] = {"chapterContent", "chapterList",   "bookWorld",
                                    "relatedWord",    "bookDetail",    "searchBook",
                                    "chapterList",    "chapterContent"};
    World &w = fuzzsupport::worldOf<World>("fuzz_reply_format");
    const uint8_t pick = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype split = rest.indexOf(QByteArray("\xff\x00", 2));
    const QByteArray filters = split < 0 ? QByteArray() : rest.left(split);
    const fnd::Value reply = replyOf(split < 0 ? rest : rest.mid(split + 2), pick & 0x80);

    const QString bookKey = QStringLiteral("书_作者");
    w.engine->updateContentFilter(bookKey, fnd::json::parse(filters));
    w.services->defaults->set(QStringLiteral("fanjianZi"), qint64((pick >> 3) & 3));
    const QString source = QString::fromLatin1((pick & 0x20) ? "comic" : "text");
    fnd::Dict book{{"bookName", "书"}, {"author", "作者"}};
    BookSourceManagerBase(*w.store, *w.services->app)
        .addSuccessSource(source, fnd::Dict{{"bookId", "1"}}, book);

    const fnd::Dict config{{"actionID", actions[pick & 7]},
                           {"host", "https://site.example.com/a/"}};
    fnd::Dict userInfo{{"querySourceName", source},
                       {"bookKey", bookKey},
                       {"queryBook", book},
                       {"cpIndex", 2},
                       {"parserParams", fnd::Dict{{"queryInfo", fnd::Dict{{"title", "第三章"}}}}}};
    if (pick & 0x40) {
        userInfo.set(QStringLiteral("removeHtmlKeys"),
                     fnd::Array{"title", "content", "desc", "bookName"});
        userInfo.set(QStringLiteral("removeHtmlRegex"), w.engine->defRemoveHtmlRegex());
    }
    if (w.engine->checkCallBackResponse(reply, config, userInfo))
        (void)w.engine->formatCallBackResponse(reply, config, userInfo);
    return 0;
}
