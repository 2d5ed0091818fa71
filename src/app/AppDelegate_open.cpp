// Opening a book: the one way every screen takes into a reader.

#include "app/AppDelegate.h"
#include "core/constants/AppConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/detail/BookDetailController.h"
#include "engine/network/WebViewFetcher.h"
#include "engine/records/BookRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/navigation/tab_bar_controller.h"
#include "platform/kit/application/window.h"
#include "storage/shelf/BookKeys.h"
#include "storage/shelf/BookShelfManager.h"

namespace {

// Serves both as the class name given to inherits() and as the registry name tryOpenRecord is
// registered under, so the string has to match the reader base class's own name.
const QString kReaderBase = QStringLiteral("ReadVCBase1");
const QString kSourceSwitch = QStringLiteral("BookSourceSwitchVC1");

// A kind outside the three named ones, an empty one included, falls to the text reader, so "comic"
// gives ComicReadVC and "abc" gives TextReadVC3.
QString readerClass(const QString &kind)
{
    if (kind == QLatin1String("comic")) return QStringLiteral("ComicReadVC");
    if (kind == QLatin1String("audio")) return QStringLiteral("AudioReadVC");
    if (kind == QLatin1String("video")) return QStringLiteral("VideoReadVC");
    return QStringLiteral("TextReadVC3");
}

QString kindName(const QString &kind)
{
    if (kind == QLatin1String("comic")) return QStringLiteral("漫画");
    if (kind == QLatin1String("audio")) return QStringLiteral("听书");
    if (kind == QLatin1String("video")) return QStringLiteral("视频");
    return QStringLiteral("小说");
}

bool isReader(const QObject *vc)
{
    // The temporary byte array lives until the whole expression ends, so the pointer stays valid
    // through inherits(). A null vc is answered with false here, while isSwitchOrCatalogue expects
    // a real object.
    return vc && vc->inherits(kReaderBase.toLatin1().constData());
}

QString readerKind(const QObject *vc)
{
    return kit::Registry::value(vc, QStringLiteral("sourceType")).toString();
}

// Goes through the same getBookKey as openReader and showDetail, which is what makes the keys
// comparable.
QString readerBookKey(const QObject *vc)
{
    const fnd::Value book = kit::Registry::value(vc, QStringLiteral("dicFatBook"));
    return AppConfig::sharedInstance().getBookKey(book).toString();
}

bool isSwitchOrCatalogue(const QObject *vc)
{
    return vc->inherits(kSourceSwitch.toLatin1().constData()) || vc->inherits("CatalogCon");
}

void tryOpenRecord(kit::ViewController *reader, const fnd::Value &record, const QString &sourceName)
{
    kit::Registry &registry = kit::Registry::shared();
    registry.registerMethod(kReaderBase, QStringLiteral("tryOpenRecord"));
    // Called by name, so only the base class name is needed here. A null source name is turned
    // into an empty, non-null string before it goes into the array.
    registry.invoke(
        reader, QStringLiteral("tryOpenRecord"),
        fnd::Array{record, sourceName.isNull() ? QString(QLatin1String("")) : sourceName});
}

} // namespace

// Tries the top screen's own navigation first, then the window's root: for a tab bar its selected
// tab, which may be a navigation controller or sit inside one. The result can be null, before the
// window exists for example, so callers test it.
kit::NavigationController *AppDelegate::currentNavigation() const
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    if (kit::ViewController *top = tool.topViewController())
        if (kit::NavigationController *nav = top->navigationController()) return nav;
    kit::ViewController *root = m_window ? m_window->rootViewController() : nullptr;
    if (auto *tabs = dynamic_cast<kit::TabBarController *>(root))
        root = tabs->selectedViewController();
    if (auto *nav = dynamic_cast<kit::NavigationController *>(root)) return nav;
    return root ? root->navigationController() : nullptr;
}

// Returns null both when the registry makes nothing and when what it made is not a reader; the
// latter is deleted here because nobody else holds it yet.
kit::ViewController *AppDelegate::makeReader(const QString &kind)
{
    kit::ViewController *reader = kit::Registry::shared().create(readerClass(kind));
    if (reader && !isReader(reader)) {
        delete reader;
        return nullptr;
    }
    return reader;
}

// Checks run first and change nothing in the shelf or the screens: key, ban, source, kind. Then
// the book is shelved, the stack is searched for a reader to reuse, and otherwise a new one
// replaces the outdated screens. The record is handed over last, on both paths.
void AppDelegate::openReader(fnd::Dict fatBook, const QString &givenSourceName,
                             const fnd::Value &record)
{
    if (const auto fetcher = WebViewFetcher::shared()) fetcher->cleanTask();
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    AppConfig &app = AppConfig::sharedInstance();
    const QString bookKey = app.getBookKey(fatBook).toString();
    if (bookKey.isEmpty()) {
        tool.showHudText(QStringLiteral("错误书籍"), nullptr);
        return;
    }
    const fnd::Value forbidden = app.forbidBookkeys()[bookKey];
    // An entry alone blocks the book; its text only decides whether the user is told why.
    if (!forbidden.isNothing()) {
        const QString text = forbidden.toString();
        if (!text.isEmpty()) tool.showHudText(text, nullptr);
        return;
    }
    const QString sourceName =
        givenSourceName.isEmpty() ? BookRecord{fatBook}.useSName() : givenSourceName;
    const QString kind =
        BookSourceModelManager::sharedInstance().sourceTypeBySourceName(sourceName);
    const fnd::Value sourceInfo = fatBook.value(bookkey::kSourceIL);
    // The book must carry an entry for the very source to be used. With entries for X and Y but
    // the name Z, it goes to openFallback and no reader is made.
    if (kind.isEmpty() || sourceName.isEmpty() || sourceInfo[sourceName].isNothing()) {
        openFallback(fatBook);
        return;
    }
    // A kind this program has no reader for is told before anything changes: the book is
    // not shelved, and its detail shows instead.
    if (!kit::Registry::shared().isRegistered(readerClass(kind))) {
        showUnreadable(fatBook, kind);
        return;
    }

    BookShelfManager &shelf = BookShelfManager::sharedInstance();
    // A shelved book's stored copy takes the place of the one passed in, so the reader gets the
    // shelf's data; the key, source name and kind worked out above stay in force.
    const fnd::Value shelved = shelf.getBookByBookKey(bookKey);
    if (shelved.isDict())
        fatBook = shelved.dict();
    else
        shelf.addBook(fatBook, QString(), true);

    kit::NavigationController *nav = currentNavigation();
    if (!nav) return;
    const std::vector<kit::ViewController *> stack = nav->viewControllers();
    std::vector<kit::ViewController *> kept;
    bool removed = false;
    // Sorts the stack into screens to keep and screens to drop. With shelf, text reader of A and
    // catalogue open, opening A as a comic keeps only the shelf and ends as shelf, comic reader. A
    // text reader of another book B would stay.
    for (kit::ViewController *vc : stack) {
        if (isReader(vc)) {
            const QString vcKind = readerKind(vc);
            const bool sameBook = readerBookKey(vc) == bookKey;
            // The reader already fits, so the screens above it are popped and it takes the record.
            // The stack itself is still untouched, as kept is only applied further down.
            if (sameBook && vcKind == kind) {
                nav->popToViewController(vc, true);
                tryOpenRecord(vc, record, sourceName);
                return;
            }
            if (sameBook || vcKind == QLatin1String("audio") || vcKind == QLatin1String("video")) {
                removed = true;
                continue;
            }
        } else if (isSwitchOrCatalogue(vc)) {
            removed = true;
            continue;
        }
        kept.push_back(vc);
    }

    // The audio reader in m_activeAudioVC can outlive its place in the stack. When it holds this
    // same book it is shown again, with the values it already has.
    kit::ViewController *reader = nullptr;
    if (kind == QLatin1String("audio") && m_activeAudioVC &&
        readerBookKey(m_activeAudioVC) == bookKey)
        reader = m_activeAudioVC;
    if (!reader) {
        reader = makeReader(kind);
        if (!reader) {
            showUnreadable(fatBook, kind);
            return;
        }
        // Both values are set before the reader is shown or given a record; readerBookKey and
        // readerKind read them back on later openings.
        kit::Registry::setValue(reader, QStringLiteral("dicFatBook"), fatBook);
        kit::Registry::setValue(reader, QStringLiteral("sourceType"), kind);
    }

    // An audio book takes over the active slot unless it is there already. A video clears the slot
    // whatever it holds, while a text or comic clears it only for the same book: reading A leaves
    // the audio of B alone.
    if (kind == QLatin1String("audio")) {
        if (!m_activeAudioVC || readerBookKey(m_activeAudioVC) != bookKey) setActiveAudioVC(reader);
    } else if (m_activeAudioVC &&
               (readerBookKey(m_activeAudioVC) == bookKey || kind == QLatin1String("video"))) {
        setActiveAudioVC(nullptr);
    }

    // Dropped screens need the whole stack replaced in one step, with the reader on top; with
    // nothing dropped, a plain push does.
    if (removed) {
        kept.push_back(reader);
        nav->setViewControllers(kept, true);
    } else {
        nav->pushViewController(reader, true);
    }
    tryOpenRecord(reader, record, sourceName);
}

// Reached before shelving when the kind has no registered reader, and after it when makeReader
// returns null. A kind kindName does not know is shown as 小说.
void AppDelegate::showUnreadable(const fnd::Dict &fatBook, const QString &kind)
{
    showDetail(fatBook);
    // Over the detail, which is the top screen now.
    LCInterfaceTool::sharedInstance().showHudText(
        QStringLiteral("暂不支持阅读%1").arg(kindName(kind)), nullptr);
}

void AppDelegate::showDetail(const fnd::Dict &fatBook)
{
    // Opened from the book's own detail (or a screen above it), that detail shows again
    // instead of a second one.
    const QString bookKey = AppConfig::sharedInstance().getBookKey(fatBook).toString();
    if (kit::NavigationController *nav = currentNavigation()) {
        const std::vector<kit::ViewController *> stack = nav->viewControllers();
        // Searches from the top down, so the nearest detail of this book wins.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            auto *detail = dynamic_cast<BookDetailVCBase *>(*it);
            if (!detail ||
                AppConfig::sharedInstance().getBookKey(detail->dicBook()).toString() != bookKey)
                continue;
            if (nav->topViewController() != detail) nav->popToViewController(detail, true);
            return;
        }
    }
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("BookDetailController"), {{QStringLiteral("dicBook"), fatBook}}, nullptr);
}

// Takes the book by value, so dropping the source name in use leaves the caller's copy as it was.
// A book that still lists sources goes to the switch screen to have one picked; one with none can
// only show its detail.
void AppDelegate::openFallback(fnd::Dict fatBook)
{
    fatBook.remove(bookkey::kUseSName);
    const fnd::Value sourceInfo = fatBook.value(bookkey::kSourceIL);
    if (!sourceInfo.isDict() || sourceInfo.dict().isEmpty()) {
        showDetail(fatBook);
        return;
    }
    LCControllerManager::sharedInstance().showParamsParent(
        kSourceSwitch, {{QStringLiteral("dicFatBook"), fatBook}}, nullptr);
}
