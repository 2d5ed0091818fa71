#include "readerui/tools/TextReadSearchVC.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/ReadingRecord.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/kit/controls/link_label.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "reader/controllers/ReaderServices.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "readerui/tools/BookTextSearch.h"
#include "storage/database/BookDbManager.h"

#include <atomic>
#include <mutex>
#include <numeric>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace readerui {

namespace {

const QString kCellId = QStringLiteral("cellId");
const QString kTaskKey = QStringLiteral("searchTask");
const QString kIndexKey = QStringLiteral("searchCpIndex");
// One chapter's hits are all listed, up to this many: a pattern such as "." over a book
// imported as one long chapter would otherwise hold millions of excerpts.
constexpr size_t kMaxHitsPerChapter = 1000;

bool isLocalSource(const QString &name)
{
    return name.startsWith(QLatin1String("localSource"));
}

// A hit row: the excerpt in two lines with the match coloured.
class SearchHitCell : public kit::TableViewCell
{
public:
    explicit SearchHitCell(const QString &id) : kit::TableViewCell(kit::CellStyle::Default, id)
    {
        label = new kit::LinkLabel(contentView());
        label->setNumberOfLines(2);
        label->setFont(kit::systemFont(16));
        // The excerpt has no links: a click on it is the row's, which opens the hit.
        label->setUserInteractionEnabled(false);
    }
    void layoutSubviews() override
    {
        kit::TableViewCell::layoutSubviews();
        const QRectF b = contentView()->bounds();
        const double height =
            std::min(b.height() - 8, label->sizeThatFits({b.width() - 32, 0}).height());
        label->setFrame(QRectF(16, (b.height() - height) / 2, b.width() - 32, height));
    }
    kit::LinkLabel *label;
};

} // namespace

// One search: the compiled pattern, the chapters' answers matched on the query's worker
// thread, and the way back to the screen. Queries keep it alive through their user info,
// so an answer that comes after the screen has gone finds a stopped task.
class BookSearchTask final : public fnd::Object, public LPNetWorkDelegate
{
public:
    BookSearchTask(TextReadSearchVC *screen, QRegularExpression pattern)
        : m_screen(screen), m_pattern(std::move(pattern))
    {
    }
    QString typeName() const override { return QStringLiteral("BookSearchTask"); }

    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }
    void startStep()
    {
        m_stepStart = fnd::Clock::current().now();
        m_stepRunning = true;
    }
    void stepEnded() { m_stepRunning = false; }
    // While a step runs, a chapter's time counts from the step's start, whenever the
    // chapter was taken up; a chapter searched ahead between steps (or before the first)
    // has the time limit from its own start.
    bool pastLimit(double ownStart) const
    {
        const double start = m_stepRunning ? m_stepStart.load() : ownStart;
        return fnd::Clock::current().now() > start + TextReadSearchVC::kStepTimeLimit;
    }

    void lpNetWorkDelegateQueryFinish(const Value &response, const Dict &,
                                      const Dict &userInfo) override
    {
        const std::shared_ptr<BookSearchTask> self =
            userInfo.value(kTaskKey).objectAs<BookSearchTask>();
        if (!self || m_stopped) return;
        const qint64 cpIndex = userInfo.value(kIndexKey).toInt();
        const Value content = response.isDict() ? response[QStringLiteral("content")] : response;
        bool timedOut = false;
        std::vector<SearchHit> hits;
        const double ownStart = fnd::Clock::current().now();
        if (content.isText()) {
            size_t calls = 0;
            auto stop = [&] {
                if (m_stopped) return true;
                // The clock is asked now and then: "." over a chapter asks once a character.
                if (++calls % 64 == 1 && pastLimit(ownStart)) timedOut = true;
                return timedOut;
            };
            hits = findHits(content.toString(), m_pattern, cpIndex, stop);
            if (hits.size() > kMaxHitsPerChapter) hits.resize(kMaxHitsPerChapter);
        }
        if (!timedOut && pastLimit(ownStart)) timedOut = true;
        deliver(self, {{cpIndex, std::move(hits), timedOut}});
    }

    // A run of a local book's chapters, from the one at from on, read from their files (the
    // catalogue entries' "url") and searched on this worker, and handed to the screen at
    // once. Its chapters go through no query: a round trip a chapter cost far more than
    // reading and searching it.
    static void searchRun(const std::shared_ptr<BookSearchTask> &self, BookQueryManager *engine,
                          qint64 from, const QStringList &files)
    {
        std::vector<TextReadSearchVC::ChapterHits> chapters;
        const double runStart = fnd::Clock::current().now();
        auto pastLimit = [&] { return self->pastLimit(runStart); };
        size_t calls = 0;
        bool timedOut = false;
        auto stop = [&] {
            if (self->m_stopped) return true;
            // The clock is asked now and then: "." over a chapter asks once a character.
            if (++calls % 64 == 1 && pastLimit()) timedOut = true;
            return timedOut;
        };
        for (qint64 index = from; index < from + files.size(); ++index) {
            if (self->m_stopped) return;
            const Value text = engine->localChapterText(self->m_book, files[index - from]);
            std::vector<SearchHit> hits;
            if (text.isText()) hits = findHits(text.toString(), self->m_pattern, index, stop);
            if (hits.size() > kMaxHitsPerChapter) hits.resize(kMaxHitsPerChapter);
            if (!timedOut && pastLimit()) timedOut = true;
            chapters.push_back({index, std::move(hits), timedOut});
            if (timedOut) break;
        }
        deliver(self, std::move(chapters));
    }

    // Queues a run of a local book's chapters. Up to kRunWorkers workers take the queued
    // runs in order, each going on to the next run when it has handed one over. Waking a
    // thread costs the waker more than it takes to queue a run: the main thread wakes one
    // only when none is at work, and a worker that leaves runs queued wakes the next.
    static void queueRun(const std::shared_ptr<BookSearchTask> &self, BookQueryManager *engine,
                         qint64 from, QStringList files)
    {
        bool start = false;
        {
            const std::lock_guard lock(self->m_runsMutex);
            self->m_runs.push_back({from, std::move(files)});
            start = self->m_runWorkers == 0;
            if (start) ++self->m_runWorkers;
        }
        if (start) fnd::dispatch::global([self, engine] { takeRuns(self, engine); });
    }

    // Whose chapters a local book's runs read, looked up when the search starts.
    void setBook(BookQueryManager::LocalChapters book) { m_book = std::move(book); }

private:
    static void takeRuns(const std::shared_ptr<BookSearchTask> &self, BookQueryManager *engine)
    {
        for (;;) {
            std::pair<qint64, QStringList> run;
            bool another = false;
            {
                const std::lock_guard lock(self->m_runsMutex);
                if (self->m_runs.empty() || self->m_stopped) {
                    --self->m_runWorkers;
                    return;
                }
                run = std::move(self->m_runs.front());
                self->m_runs.pop_front();
                another =
                    !self->m_runs.empty() && self->m_runWorkers < TextReadSearchVC::kRunWorkers;
                if (another) ++self->m_runWorkers;
            }
            if (another) fnd::dispatch::global([self, engine] { takeRuns(self, engine); });
            searchRun(self, engine, run.first, run.second);
        }
    }

    static void deliver(const std::shared_ptr<BookSearchTask> &self,
                        std::vector<TextReadSearchVC::ChapterHits> chapters)
    {
        fnd::dispatch::main([self, chapters = std::move(chapters)]() mutable {
            if (self->m_screen && !self->m_stopped)
                self->m_screen->onChaptersSearched(self.get(), std::move(chapters));
        });
    }

    QPointer<TextReadSearchVC> m_screen; // read on the main thread only
    const QRegularExpression m_pattern;
    BookQueryManager::LocalChapters m_book;
    std::atomic<bool> m_stopped{false};
    // Set before m_stepRunning: a worker that sees a step running sees its start.
    std::atomic<double> m_stepStart{0};
    std::atomic<bool> m_stepRunning{false};
    std::mutex m_runsMutex;
    std::deque<std::pair<qint64, QStringList>> m_runs; // first chapter, files
    int m_runWorkers = 0;
};

TextReadSearchVC::~TextReadSearchVC()
{
    stopTask();
}

void TextReadSearchVC::viewDidLoad()
{
    LCMJRefreshTableConBase::viewDidLoad();
    setTitle(QStringLiteral("搜索内容"));
    m_highlightColor = QColor::fromRgbF(0.854996f, 0.31376f, 0.317682f, 1);
    tableView()->rowHeight = 72;
    tableView()->registerCell(kCellId, [](const QString &id) { return new SearchHitCell(id); });
    m_searchBar = new kit::SearchBar;
    m_searchBar->setFrame({0, 0, tableView()->frame().width(), 56});
    m_searchBar->setAutoresizingMask(kit::FlexibleWidth);
    m_searchBar->setPlaceholder(QStringLiteral("搜索已缓存内容"));
    if (!m_searchText.isEmpty()) m_searchBar->setText(m_searchText);
    m_searchBar->searchButtonClicked = [this](kit::SearchBar *) { searchBarSearchButtonClicked(); };
    tableView()->setTableHeaderView(m_searchBar);
    m_catalogCount = m_arrCatalog.isArray() ? m_arrCatalog.array().size() : 0;
    m_loadCountPerTimes = 20;
    setArrBaseData(Array());
}

void TextReadSearchVC::refreshControl_onLoadMorePageNoDelay()
{
    // A step starts on the next turn of the loop, without the list's usual delay: nothing
    // here waits on the network.
    QPointer<TextReadSearchVC> self(this);
    fnd::dispatch::main([self] {
        if (self) self->refreshControl_onLoadMorePage();
    });
}

void TextReadSearchVC::viewDidAppear(bool animated)
{
    LCMJRefreshTableConBase::viewDidAppear(animated);
    if (m_appeared) return;
    m_appeared = true;
    m_sourceName = m_dicFatBook[QStringLiteral("_useSName")].toString();
    if (!isLocalSource(m_sourceName)) {
        const ReaderServices &services = ReaderServices::current();
        const QString bookKey = services.app->getBookKey(m_dicFatBook).toString();
        m_dicCachedCpId = services.books->allCpCachedIdByBookKey(bookKey, m_sourceName);
    }
    if (!m_searchBar->text().isEmpty()) searchBarSearchButtonClicked();
}

void TextReadSearchVC::viewWillDisappear(bool animated)
{
    LCMJRefreshTableConBase::viewWillDisappear(animated);
    if (m_searchBar && m_searchBar->textField()->isFirstResponder())
        m_searchBar->textField()->resignFirstResponder();
}

kit::View *TextReadSearchVC::hudView()
{
    return navigationController() ? navigationController()->view() : view();
}

void TextReadSearchVC::stopTask()
{
    if (m_task) m_task->stop();
    m_task.reset();
    m_searching = false;
    m_runsOut = 0;
    m_pending.clear();
    m_answered.clear();
}

void TextReadSearchVC::searchBarSearchButtonClicked()
{
    stopTask();
    m_cpIndex = -1;
    m_nextToSend = 0;
    m_runLength = 1;
    m_searchText = m_searchBar ? m_searchBar->text() : m_searchText;
    setArrBaseData(Array());
    m_reloadDue = false;
    tableView()->reloadData();
    const QString typed = trimmedSearchText(m_searchText);
    if (!typed.isEmpty()) {
        QRegularExpression pattern = searchPattern(typed);
        if (!pattern.isValid()) {
            LCInterfaceTool::sharedInstance().showHudTextDetailView(
                QStringLiteral("不是有效的正则表达式"), pattern.errorString(), hudView());
            return;
        }
        pattern.optimize();
        m_task = std::make_shared<BookSearchTask>(this, std::move(pattern));
        if (isLocalSource(m_sourceName) && m_dicFatBook.isDict())
            m_task->setBook(ReaderServices::current().engine->localChapters(
                ReaderServices::current().app->getBookKey(m_dicFatBook), m_sourceName));
        // The first chapters are read and searched while the step is set up.
        loadMoreDataAuto();
    }
    refreshControl_createLoadMoreControl();
    refreshControl_manualLoadMoreData();
}

void TextReadSearchVC::refreshControl_onLoadMorePage()
{
    m_loadCounterCurTimes = 0;
    if (m_task) m_task->startStep();
    m_searching = true;
    // Chapters answered while the last step was being read come first.
    if (takeAnswers()) return;
    if (!loadMoreDataAuto()) endStep(false);
}

bool TextReadSearchVC::loadMoreDataAuto()
{
    if (!m_task || trimmedSearchText(m_searchText).isEmpty()) return false;
    const ReaderServices &services = ReaderServices::current();
    const Array catalog = m_arrCatalog.isArray() ? m_arrCatalog.array() : Array();
    const bool local = isLocalSource(m_sourceName);
    if (local) {
        // Runs of chapters go to the run workers, several out at once; the first runs are
        // short, so that the first hits come in the time of a chapter's search.
        while (m_runsOut < kRunsAhead && qint64(m_pending.size()) < kChaptersAhead &&
               m_nextToSend < m_catalogCount) {
            const qint64 from = m_nextToSend;
            const qint64 count = std::min(m_runLength, m_catalogCount - from);
            // The run's worker gets texts, not the catalogue's shared entries.
            QStringList files;
            files.reserve(count);
            for (qint64 index = from; index < from + count; ++index) {
                m_pending.push_back(index);
                files.append(catalog.at(index)[QStringLiteral("url")].toString());
            }
            m_nextToSend += count;
            m_runLength = std::min(m_runLength * 2, kLongestRun);
            ++m_runsOut;
            BookSearchTask::queueRun(m_task, services.engine.get(), from, std::move(files));
        }
        return !m_pending.empty();
    }
    while (m_pending.size() < kQueriesAhead && m_nextToSend < m_catalogCount) {
        const qint64 index = m_nextToSend++;
        const Value cpInfo = catalog.at(index);
        if (!local) {
            const QString id = services.books->getCpCachedIdBySourceName(
                m_sourceName, cpInfo[QStringLiteral("title")].toString(), index);
            if (!m_dicCachedCpId.isDict() || !m_dicCachedCpId.dict().contains(id)) continue;
        }
        Dict userInfo{{QStringLiteral("callback_inThread"), QString()},
                      {kTaskKey, Value(std::static_pointer_cast<fnd::Object>(m_task))},
                      {kIndexKey, index}};
        const QString refused = services.engine->queryCpFileByBook(
            m_dicFatBook.dict(), cpInfo, index, userInfo,
            LPNetWorkDelegate::targetValue(m_task.get()), int(CachePolicy::StoreOnly));
        // A chapter that cannot be asked for has no stored text: the walk goes on.
        if (refused.isEmpty()) m_pending.push_back(index);
    }
    return !m_pending.empty();
}

void TextReadSearchVC::endStep(bool more)
{
    if (m_task) m_task->stepEnded();
    m_searching = false;
    m_reloadDue = false;
    showNewSections();
    refreshControlResult_successLoad_reload(false, more);
}

void TextReadSearchVC::showNewSections()
{
    // Hits only ever add sections at the end: the rows shown keep their cells, and only the
    // new sections are laid out.
    kit::TableView *table = tableView();
    const int shown = table->numberOfSections();
    const int count = numberOfSectionsInTableView(table);
    if (count == shown) return;
    if (count < shown) {
        table->reloadData();
        return;
    }
    std::vector<int> added(size_t(count - shown));
    std::iota(added.begin(), added.end(), shown);
    table->insertSections(added, kit::RowAnimation::None);
}

void TextReadSearchVC::reloadSoon()
{
    // Chapters answer far faster than rows need to appear: new rows are shown a few times
    // a second while a step runs.
    if (m_reloadDue) return;
    m_reloadDue = true;
    QPointer<TextReadSearchVC> self(this);
    fnd::dispatch::after(kReloadInterval, fnd::dispatch::Queue::Main, [self] {
        if (!self || !self->m_reloadDue) return;
        self->m_reloadDue = false;
        self->showNewSections();
    });
}

void TextReadSearchVC::onChaptersSearched(const BookSearchTask *task,
                                          std::vector<ChapterHits> chapters)
{
    if (task != m_task.get()) return;
    for (ChapterHits &chapter : chapters) {
        // After a chapter that ran out of time nothing more is asked for.
        if (chapter.timedOut) m_nextToSend = m_catalogCount;
        m_answered[chapter.cpIndex] = Answer{std::move(chapter.hits), chapter.timedOut};
    }
    const bool local = isLocalSource(m_sourceName);
    // A local book's answers come a run at a time.
    if (local && m_runsOut > 0) --m_runsOut;
    // Answers of chapters sent ahead wait for the next step, which also sends more: the
    // runs queued when a step ends keep the workers going meanwhile, and the main thread,
    // drawing the step's rows, is not held up by sending more.
    if (m_searching) takeAnswers();
}

bool TextReadSearchVC::takeAnswers()
{
    bool added = false;
    while (!m_pending.empty()) {
        const auto answer = m_answered.find(m_pending.front());
        if (answer == m_answered.end()) break;
        const qint64 cpIndex = m_pending.front();
        m_pending.pop_front();
        Answer taken = std::move(answer->second);
        m_answered.erase(answer);
        m_cpIndex = cpIndex;
        if (!taken.hits.empty()) {
            added = true;
            m_loadCounterCurTimes += qint64(taken.hits.size());
            Array items;
            for (const SearchHit &hit : taken.hits)
                items.append(Dict{
                    {QStringLiteral("desc"), hit.excerpt},
                    {QStringLiteral("descRange"), Array{hit.highlightStart, hit.highlightLength}},
                    {ReadingRecord::kProgress, hit.progress},
                    {ReadingRecord::kCpIndex, hit.cpIndex}});
            const Value cpInfo =
                m_arrCatalog.isArray() ? m_arrCatalog.array().at(cpIndex) : Value();
            arrBaseData().array().append(
                Dict{{QStringLiteral("title"), cpInfo[QStringLiteral("title")]},
                     {QStringLiteral("items"), items}});
        }
        if (taken.timedOut) {
            stopTask();
            LCInterfaceTool::sharedInstance().showHudTextDetailView(
                QStringLiteral("搜索超时"), QStringLiteral("请换一个更简单的表达式"), hudView());
            endStep(false);
            return true;
        }
        if (m_loadCounterCurTimes >= m_loadCountPerTimes) {
            endStep(true);
            // The next step's chapters are searched while this one is shown.
            loadMoreDataAuto();
            return true;
        }
    }
    if (added) reloadSoon();
    if (!loadMoreDataAuto()) {
        endStep(false);
        return true;
    }
    return false;
}

int TextReadSearchVC::numberOfSectionsInTableView(kit::TableView *)
{
    return arrBaseData().isArray() ? int(arrBaseData().array().size()) : 0;
}

int TextReadSearchVC::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    return int(arrBaseData().at(section)[QStringLiteral("items")].array().size());
}

QString TextReadSearchVC::tableViewTitleForHeaderInSection(kit::TableView *, int section)
{
    return arrBaseData().at(section)[QStringLiteral("title")].toString();
}

double TextReadSearchVC::tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &)
{
    return 72;
}

kit::TableViewCell *TextReadSearchVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                     const kit::IndexPath &path)
{
    auto *cell = static_cast<SearchHitCell *>(table->dequeueReusableCell(kCellId, path));
    const Value hit = arrBaseData().at(path.section)[QStringLiteral("items")].at(path.row);
    const Value range = hit[QStringLiteral("descRange")];
    QTextLayout::FormatRange red;
    red.start = int(range.at(0).toInt());
    red.length = int(range.at(1).toInt());
    red.format.setForeground(m_highlightColor);
    cell->label->setTextColor(LCDeviceInfoManager::colorWithWhite(26).current());
    cell->label->setAttributedText(hit[QStringLiteral("desc")].toString(), {red});
    return cell;
}

void TextReadSearchVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                        const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    const Value hit = arrBaseData().at(path.section)[QStringLiteral("items")].at(path.row);
    if (!hit.isDict() || !m_dicFatBook.isDict()) return;
    const ReadingRecord place{hit};
    const Dict record = ReadingRecord::at(place.cpIndex(), float(place.progress()));
    if (ui::AppHost *host = ui::UiServices::current().host)
        host->openReader(m_dicFatBook.dict(), m_sourceName, record);
}

} // namespace readerui
