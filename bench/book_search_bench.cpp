// The in-book search over a book imported from a file: 600 chapter files of about 8.7 KB
// (5 MB of text), searched for a pattern through the real query engine (each chapter read
// from its file and matched on the query's worker, hits handed to the screen on the main
// thread, 20 hits a step, every step pulled until the walk ends) against
// QRegularExpression's global match over the same chapters joined in memory.
// Goal: 1.3 or less. A second pair measures the first page of hits on the screen, until
// the app has drawn its rows (the first chapter holds a page of them), against asking the
// engine for that one chapter and matching it: the first page should come in the time of
// one chapter's search.

#include "engine/query/BookQueryManager.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/application/window.h"
#include "ratio_main.h"
#include "reader/controllers/ReaderServices.h"
#include "readerui/tools/TextReadSearchVC.h"
#include "storage/shelf/BookShelfManager.h"
#include "support/app_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <optional>

namespace {

constexpr int kChapters = 600;
const QString kPattern = QStringLiteral("青锋剑");

QString chapterText(int i)
{
    static const QString line =
        QStringLiteral("山风吹过竹林，少年握紧手中的木棍，望向远处的城墙。");
    QString text = QStringLiteral("第%1章\n").arg(i + 1);
    while (text.size() < 2900) {
        text += line;
        text += u'\n';
    }
    // One hit in every fifth chapter; the first chapter holds a page of them.
    if (i % 5 == 0) text += QStringLiteral("他拔出了青锋剑。\n");
    if (i == 0)
        for (int k = 0; k < 24; ++k)
            text += QStringLiteral("青锋剑出鞘。\n");
    return text;
}

// Notes the app's own paint, in its painting pass, of the list (the screen shown) or of a
// row in it.
class Painted : public QObject
{
public:
    enum What { List, Row };
    Painted(kit::View *table, What what) : m_table(table), m_what(what)
    {
        qApp->installEventFilter(this);
    }
    ~Painted() override { qApp->removeEventFilter(this); }
    // Until that paint has happened.
    void wait()
    {
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_painted) return false;
        if (m_what == List)
            m_painted = object == m_table;
        else if (auto *cell = dynamic_cast<kit::TableViewCell *>(object))
            m_painted = m_table->isAncestorOf(cell);
        return false;
    }

private:
    kit::View *m_table;
    What m_what;
    bool m_painted = false;
};

struct Setup
{
    Setup()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        kit::setAnimationsEnabled(false);
        services = std::make_unique<testsupport::AppServices>();
        testsupport::AppServices &s = *services;
        shelf = std::make_unique<BookShelfManager>(
            s.root() + QStringLiteral("/bookShelf.plist"),
            BookShelfManager::Services{*s.app, *s.settings, *s.device, *s.defaults, *s.records,
                                       *s.books});
        store = std::make_unique<BookSourceModelManager>(
            s.root() + QStringLiteral("/sourceModelList.qbs"),
            BookSourceModelManager::Services{*s.config, *s.device, *s.app, *s.defaults, *shelf});
        engine = BookQueryManager::create({*s.config, *s.app, *s.settings, *store, *s.books});
        ReaderServices installed;
        installed.engine = engine.get();
        installed.books = s.books.get();
        installed.app = s.app.get();
        installed.shelf = shelf.get();
        ReaderServices::install(installed);

        book = fnd::Dict{{"bookName", "基准书"}, {"author", "某人"}};
        BookSourceManagerBase(*store, *s.app)
            .addLocalSource(book, QStringLiteral("localSourceText"), QString());
        const QString folder = s.app->getBookDir(book).toString();
        QDir().mkpath(folder);
        for (int i = 0; i < kChapters; ++i) {
            const QString text = chapterText(i);
            const QString file = QStringLiteral("%1.txt").arg(i);
            fnd::files::writeAtomically(folder + u'/' + file, text.toUtf8());
            catalog.append(
                fnd::Dict{{"title", QStringLiteral("第%1章").arg(i + 1)}, {"url", file}});
            texts << text;
        }
        fnd::plist::writeFile(folder + QStringLiteral("/localSourceText"),
                              fnd::Dict{{"list", catalog}});

        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        root = new kit::ViewController;
        nav = new kit::NavigationController(root);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    // Opens the search screen and waits for its first paint (outside the timed part: the
    // reader opens it before typing), searches and pulls every step until the walk ends (or only
    // the first step); the hits found.
    int search(benchmark::State &state, bool firstStepOnly)
    {
        state.PauseTiming();
        auto *screen = readerui::TextReadSearchVC::create();
        screen->setDicFatBook(book);
        screen->setArrCatalog(catalog);
        {
            // Until the screen is on view: its first paint is not the search's.
            Painted shown(screen->tableView(), Painted::List);
            nav->pushViewController(screen, false);
            shown.wait();
        }
        // The first page counts once its rows are drawn.
        std::optional<Painted> rows;
        if (firstStepOnly) rows.emplace(screen->tableView(), Painted::Row);
        state.ResumeTiming();
        screen->searchBar()->setText(kPattern);
        screen->searchBarSearchButtonClicked();
        for (;;) {
            // The step starts on the next turn of the loop and ends when no query is out.
            do {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } while (screen->searching() || screen->cpIndex() < 0);
            if (firstStepOnly || screen->cpIndex() >= kChapters - 1) break;
            screen->refreshControl_onLoadMorePage();
        }
        if (rows) rows->wait();
        state.PauseTiming();
        rows.reset();
        int hits = 0;
        for (const fnd::Value &section : screen->arrBaseData().array())
            hits += int(section["items"].array().size());
        nav->popViewController(false);
        QCoreApplication::processEvents();
        // The closed screen goes now, not inside the next search's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        return hits;
    }

    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<BookShelfManager> shelf;
    std::unique_ptr<BookSourceModelManager> store;
    std::shared_ptr<BookQueryManager> engine;
    fnd::Dict book;
    fnd::Array catalog;
    QStringList texts;
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
};

Setup &setup()
{
    static Setup *s = new Setup;
    return *s;
}

int regexHits(const QString &text)
{
    const QRegularExpression pattern(kPattern, QRegularExpression::CaseInsensitiveOption);
    int hits = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++hits;
    }
    return hits;
}

void BM_BookSearch(benchmark::State &state)
{
    Setup &s = setup();
    int hits = 0;
    for (auto _ : state)
        hits = s.search(state, false);
    state.counters["hits"] = hits;
}
BENCHMARK(BM_BookSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JoinedRegex(benchmark::State &state)
{
    Setup &s = setup();
    int hits = 0;
    for (auto _ : state) {
        const QString joined = s.texts.join(u'\n');
        hits = regexHits(joined);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_JoinedRegex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstPageOfHits(benchmark::State &state)
{
    Setup &s = setup();
    int hits = 0;
    for (auto _ : state)
        hits = s.search(state, true);
    state.counters["hits"] = hits;
}
BENCHMARK(BM_FirstPageOfHits)->Unit(benchmark::kMillisecond)->UseRealTime();

// One chapter asked of the engine and matched where its answer arrives, as the search
// does for each chapter.
struct OneChapter : LPNetWorkDelegate
{
    std::atomic<int> hits{-1};
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &,
                                      const fnd::Dict &) override
    {
        hits = regexHits(response.toString());
        // Wakes the main loop, as the search's hand-over of hits does.
        fnd::dispatch::main([] {});
    }
};

void BM_OneChapterSearch(benchmark::State &state)
{
    Setup &s = setup();
    OneChapter chapter;
    for (auto _ : state) {
        chapter.hits = -1;
        s.engine->queryCpFileByBook(s.book, s.catalog.at(0), 0,
                                    fnd::Dict{{"callback_inThread", ""}},
                                    LPNetWorkDelegate::targetValue(&chapter), 3);
        while (chapter.hits < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["hits"] = chapter.hits.load();
}
BENCHMARK(BM_OneChapterSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsupport::runWithRatios(
        argc, argv,
        {{"BM_BookSearch/real_time", "BM_JoinedRegex/real_time"},
         {"BM_FirstPageOfHits/real_time", "BM_OneChapterSearch/real_time"}});
}
