// Trying a saved source on a book that an earlier test search found.
#include "core/constants/AppConfig.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "ui/routing/LCControllerManager.h"
#include "workshop/WorkshopServices.h"
#include "workshop/editor/ConfigSourceModelConBase.h"

#include <QPointer>

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The last search (else category) result a test run left, when it lists something.
fnd::Value lastFoundList()
{
    // The category result is read only when no search result is cached; a cached search without a
    // filled list gives nil.
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    fnd::Value result =
        tool.getCacheByType(QStringLiteral("cct_LPNetWorkTest"), QStringLiteral("searchBook"));
    if (result.isNil())
        result =
            tool.getCacheByType(QStringLiteral("cct_LPNetWorkTest"), QStringLiteral("bookWorld"));
    const fnd::Value list = result[QStringLiteral("list")];
    return list.isArray() && !list.array().isEmpty() ? list : fnd::Value();
}

} // namespace

// The lowest editor on the stack must match its original and its stored name must be in the
// store's list, because tryBook works from the saved model and the store, not from pending edits.
// A source not saved yet has an empty stored name and gets the same notice.
void ConfigSourceModelConBase::openWithReader(int mode)
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    ConfigSourceModelConBase *editor = firstOnStack(this);
    const QString name = editor ? editor->storedName() : QString();
    if (!editor || editor->m_editing != editor->m_original || name.isEmpty() ||
        !workshop::WorkshopServices::current().store->dicModelList().contains(name)) {
        tool.showHudTextDelayView(s(u"请先保存当前项目"), 2, view());
        return;
    }
    const fnd::Value list = lastFoundList();
    if (list.isNil()) {
        tool.showHudText(s(u"找不到可用资源"), s(u"请在搜索或分类中生成资源"), 2, view(), 0, 0);
        return;
    }
    QStringList titles;
    // One title is added per entry, even when bookName is missing, because the chosen button's
    // number is the index into list; skipping an entry would open the wrong book. With three
    // entries, the second button carries 1 and gives list.at(1).
    for (const fnd::Value &entry : list.array())
        titles.append(entry[QStringLiteral("bookName")].toString());
    QPointer<ConfigSourceModelConBase> self(this);
    tool.showAlert(this, 1, {}, s(u"选择资源"), QString(), s(u"取消"), titles, {},
                   [self, list, mode](kit::AlertAction *action) {
                       auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
                       if (!self || !numbered) return;
                       self->tryBook(mode, list.at(numbered->nParam1()));
                   });
}

void ConfigSourceModelConBase::tryBook(int mode, const fnd::Value &entry)
{
    if (!entry.isDict()) return;
    workshop::WorkshopServices &services = workshop::WorkshopServices::current();
    const QString name = storedName();
    if (mode != 1) {
        // This is the first of two chained requests: chapterList runs for the chosen book, and
        // lpNetWorkDelegateQueryFinish starts chapterContent from its answer. The actionID passed
        // here comes back in userInfo and tells the two apart. The entry is deep-copied so the run
        // does not share it with the cached result.
        const fnd::Value config = m_original[QStringLiteral("chapterList")];
        if (!config.isDict()) return;
        services.engine->queryConfig(
            config.dict(),
            fnd::Dict{{"callback_target", LPNetWorkDelegate::targetValue(this, this)},
                      {"loadingViewTitle", QString()},
                      {"loadFinishTipEmpty", QString()},
                      {"loadFinishTipFail", QString()},
                      {"actionID", QStringLiteral("chapterList")},
                      {"querySourceName", runSourceName()},
                      {"parserParams", fnd::Dict{{"queryInfo", entry.deepCopy()}}}});
        return;
    }
    BookSourceManagerBase rules(*services.store, *services.app);
    // The book and the source record passed with it are separate deep copies, so a later change to
    // one shows neither in the other nor in the cached result.
    fnd::Dict book = entry.deepCopy().dict();
    rules.addSuccessSource(name, entry.deepCopy(), book);
    // Without a key there is nothing to look up, so the book is handled as not shelved.
    const fnd::Value key = services.app->getBookKey(book);
    const fnd::Value shelved =
        key.isNothing() ? fnd::Value() : services.shelf->getBookByBookKey(key.toString());
    if (shelved.isDict()) {
        // The shelved book gains the tried source and keeps its group, pin, other sources
        // and reading record; the reader then opens that book on the tried source.
        rules.addSuccessSource(name, entry.deepCopy(), shelved.dict());
        services.shelf->bookShelf().saveWithInterval(0);
        book = shelved.dict();
    }
    if (ui::AppHost *host = ui::UiServices::current().host)
        host->openReader(book, name, fnd::Value());
}

// Continues the chain by actionID: a chapterList answer starts the request for its first chapter,
// and a chapterContent answer opens that chapter's address. A nil response, a first entry that is
// not a dictionary, or a missing chapterContent configuration ends it without a message.
void ConfigSourceModelConBase::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                            const fnd::Dict &config,
                                                            const fnd::Dict &userInfo)
{
    Q_UNUSED(config);
    if (response.isNil()) return;
    const fnd::Value actionID = userInfo.value(QStringLiteral("actionID"));
    if (actionID == fnd::Value(QStringLiteral("chapterList"))) {
        const fnd::Value first = response[QStringLiteral("list")].at(0);
        const fnd::Value content = m_original[QStringLiteral("chapterContent")];
        if (!first.isDict() || !content.isDict()) return;
        workshop::WorkshopServices::current().engine->queryConfig(
            content.dict(),
            fnd::Dict{{"callback_target", LPNetWorkDelegate::targetValue(this, this)},
                      {"loadingViewTitle", QString()},
                      {"loadFinishTipEmpty", QString()},
                      {"loadFinishTipFail", QString()},
                      {"actionID", QStringLiteral("chapterContent")},
                      {"querySourceName", runSourceName()},
                      {"parserParams", fnd::Dict{{"queryInfo", first.deepCopy()}}}});
        return;
    }
    if (actionID == fnd::Value(QStringLiteral("chapterContent"))) {
        // The address comes from the request's parameters, not from the response. Only queryInfo
        // was put there at the start, so responseUrl is present only if the query added it; an
        // empty one opens nothing.
        const QString url =
            userInfo.value(QStringLiteral("parserParams"))[QStringLiteral("responseUrl")]
                .toString();
        if (!url.isEmpty()) openSourcePage(url);
    }
}

void ConfigSourceModelConBase::openSourcePage(const QString &url)
{
    // The page is the tested source's, as the requests that found it were.
    LCControllerManager &router = LCControllerManager::sharedInstance();
    // When the router supplies no screen, the current one simply stays.
    if (kit::ViewController *web = router.sourceWebScreen(fnd::Dict{{"url", url}}, runSourceName()))
        router.pushOrPresentController(this, web);
}
