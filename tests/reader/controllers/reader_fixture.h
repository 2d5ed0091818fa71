#pragma once
// Readers over the app's real services (configuration, settings, user defaults, history
// database, a real bookshelf file) in a phone window with a navigation stack, animations
// off and a manual clock. The engine's catalogue query, the tool-bar factory and the page
// container are fakes: the test answers the queries as the engine would (on the main
// thread, with the engine's user info).

#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/value_controls.h"
#include "reader/containers/ReadPageContainerProtocol.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/controllers/ReaderBarFactory.h"
#include "storage/shelf/BookShelfManager.h"
#include "ui/ui_fixture.h"

#include <mutex>
#include <optional>
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

class FakeCatalogQuery : public ReaderCatalogQuery
{
public:
    struct Sent
    {
        fnd::Dict book;
        LPNetWorkDelegate *target = nullptr;
        QPointer<QObject> guard;
        int policy = -1;
        bool onMain = false;
    };

    QString queryCatalog(fnd::Dict book, LPNetWorkDelegate *target, QObject *guard,
                         int cachePolicy) override
    {
        std::lock_guard lock(m_mutex);
        sent.push_back(
            {book, target, guard, cachePolicy, QThread::currentThread() == qApp->thread()});
        return refusal;
    }
    QString errorByUserInfo(const fnd::Dict &userInfo) override
    {
        return userInfo.value(QStringLiteral("netError")).toString();
    }

    // The engine's reply to the latest query, for the book's source in use.
    void reply(const fnd::Value &response, const fnd::Dict &extra = {})
    {
        ASSERT_FALSE(sent.empty());
        const Sent query = sent.back();
        fnd::Dict info{
            {QStringLiteral("querySourceName"), query.book.value(QStringLiteral("_useSName"))},
            {QStringLiteral("queryBook"), query.book},
            {QStringLiteral("cachePolicy"), query.policy},
            {QStringLiteral("parserParams"),
             fnd::Dict{
                 {QStringLiteral("responseUrl"), QStringLiteral("http://127.0.0.1/book/1")}}}};
        info.merge(extra);
        if (query.guard) query.target->lpNetWorkDelegateQueryFinish(response, fnd::Dict(), info);
    }

    std::vector<Sent> sent;
    QString refusal;

private:
    std::mutex m_mutex;
};

// A catalogue of n chapters "第1章" ...
inline fnd::Dict catalogue(int n)
{
    fnd::Array list;
    for (int i = 0; i < n; ++i)
        list.append(fnd::Dict{{QStringLiteral("title"), QStringLiteral("第%1章").arg(i + 1)},
                              {QStringLiteral("url"), QStringLiteral("/c/%1").arg(i + 1)}});
    return fnd::Dict{{QStringLiteral("list"), list}};
}

class FakeBars : public ReaderBarFactory
{
public:
    kit::View *bar(ReadVCBase2 *reader, const QSizeF &size, int tag)
    {
        auto *view = new kit::View(QRectF(QPointF(), size));
        view->setTag(tag);
        reader->view()->addSubview(view);
        return view;
    }
    kit::View *createLeftBar(ReadVCBase2 *r, const QString &, const QString &) override
    {
        return bar(r, {50, 200}, 901);
    }
    kit::View *createRightBar(ReadVCBase2 *r, const QString &, const QString &) override
    {
        return bar(r, {50, 200}, 902);
    }
    kit::View *createHeader(ReadVCBase2 *r, const QString &) override
    {
        return bar(r, {390, 64}, 903);
    }
    kit::View *createPageSliderBar(ReadVCBase2 *r) override
    {
        kit::View *sliderBar = bar(r, {390, 50}, 904);
        (new kit::Slider(sliderBar))->setTag(14);
        return sliderBar;
    }
    kit::View *createBottom(ReadVCBase2 *r) override
    {
        kit::View *bottom = bar(r, {390, 60}, 905);
        for (int tag = 1; tag <= 4; ++tag) {
            auto *button = new kit::Button(kit::Button::Custom, bottom);
            button->setFrame(QRectF(0, 10, 40, 40));
            button->setTag(tag);
            button->addTarget(kit::TouchUpInside, [r](kit::Control *c) { r->onToolBarEvent(c); });
        }
        return bottom;
    }
    kit::View *createAutoReadBar(ReadVCBase2 *r) override { return bar(r, {390, 80}, 906); }
    void resetButtonSelected(bool selected, kit::View *view, int tag) override
    {
        deselected.push_back(tag);
        selections.push_back({view, tag, selected});
    }
    void resetPageSliderTip(kit::View *, const QString &text, bool show, bool) override
    {
        tip = text;
        tipShown = show;
    }

    // The selected state last asked for a tag in a view (nullopt: never asked).
    std::optional<bool> selectedState(const kit::View *view, int tag) const
    {
        for (auto it = selections.rbegin(); it != selections.rend(); ++it)
            if (it->view == view && it->tag == tag) return it->selected;
        return std::nullopt;
    }

    struct Selection
    {
        const kit::View *view;
        int tag;
        bool selected;
    };
    QString tip;
    bool tipShown = false;
    std::vector<int> deselected;
    std::vector<Selection> selections;
};

class FakeContainer : public ReadPageContainerProtocol
{
public:
    const ReadPageModel *curPageModel() const override { return hasPage ? &model : nullptr; }
    void gotoRecord(const fnd::Value &record) override
    {
        calls << QStringLiteral("gotoRecord");
        records.push_back(record);
    }
    void gotoNextCp(bool next) override
    {
        calls << (next ? QStringLiteral("nextCp") : QStringLiteral("prevCp"));
    }
    void gotoNextPage(bool) override {}
    void clearPageData() override { calls << QStringLiteral("clear"); }
    bool canAutoRead() const override { return scrolls; }
    void startAutoRead() override { calls << QStringLiteral("startAutoRead"); }
    void stopAutoRead() override { calls << QStringLiteral("stopAutoRead"); }

    // Shows a page of chapter cp.
    void show(qint64 cp, qint64 pageIndex, qint64 pageCount,
              quint64 status = ReadPageModel::StatusContent)
    {
        hasPage = true;
        model.setNCpIndex(cp);
        model.setNPageIndex(pageIndex);
        model.setNPageCount(pageCount);
        model.setPageStatus(status);
        model.setBUsePageIndex(true);
    }

    ReadPageModel model;
    bool hasPage = false;
    bool scrolls = false;
    QStringList calls;
    std::vector<fnd::Value> records;
};

// A paged reader whose container is a fake: a page-turn one, or a scrolling one while
// auto-reading.
class TestReader : public ReadVCBase2
{
public:
    static TestReader *create() { return ui::createScreen<TestReader>(); }
    ReadPageContainerProtocol *pageContainer() override
    {
        if (!container) {
            container = std::make_unique<FakeContainer>();
            container->scrolls = autoReading();
            ++containersMade;
        }
        return container.get();
    }
    void removePageContainer() override { container.reset(); }

    std::unique_ptr<FakeContainer> container;
    int containersMade = 0;
};

// The web screen the login page opens in, as the router makes it by class name.
class FakeWebScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(fnd::Value httpHeaders MEMBER httpHeaders)
    Q_PROPERTY(QString loaded MEMBER loaded)
    Q_PROPERTY(QString cookiePartition MEMBER cookiePartition)

public:
    static FakeWebScreen *create() { return new FakeWebScreen; }
    Q_INVOKABLE void loadUrl(const QString &address) { loaded = address; }
    Q_INVOKABLE void setCookiePartition(const QString &source) { cookiePartition = source; }

    QString url;
    QString loaded;
    QString cookiePartition;
    fnd::Value httpHeaders;
};

// A screen of another layer that the reader opens by class name.
class FakeScreen : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(fnd::Dict dicFatBook MEMBER dicFatBook)
    Q_PROPERTY(fnd::Dict dicBook MEMBER dicBook)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(fnd::Value arrSource MEMBER arrSource)
    Q_PROPERTY(bool showBookMark MEMBER showBookMark)

public:
    static FakeScreen *create() { return new FakeScreen; }

    fnd::Dict dicFatBook;
    fnd::Dict dicBook;
    QString message;
    fnd::Value arrSource;
    bool showBookMark = false;
};

class ReaderTest : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        kit::Registry::shared().registerController<FakeWebScreen>(
            QStringLiteral("WebViewController_WK"));
        for (const char *name : {"BookSourceSwitchVC1", "BookDetailController", "ShupingSourceList",
                                 "LCFeedbackController", "CatalogCon"})
            kit::Registry::shared().registerController<FakeScreen>(QString::fromLatin1(name));
        // The text reader's "more" menu has two items.
        configure(fnd::Dict{
            {QStringLiteral("readView_headerMoreBtns_text"),
             fnd::Array{fnd::Dict{{QStringLiteral("cf_title"), QStringLiteral("书评")}},
                        fnd::Dict{{QStringLiteral("cf_title"), QStringLiteral("详情")}}}}});
        removeShelfFile(); // the test folder is shared by the tests of this run
        shelf = std::make_unique<BookShelfManager>(
            shelfPath(),
            BookShelfManager::Services{*services->app, *services->settings, *services->device,
                                       *services->defaults, *services->records, *services->books});
        // A first launch writes the new shelf when it is first used, here; the tests start a
        // minute later.
        shelf->bookShelf();
        clock.advance(61);
        ReaderServices installed;
        installed.catalog = &catalog;
        installed.shelf = shelf.get();
        installed.books = services->books.get();
        installed.app = services->app.get();
        installed.defaults = services->defaults.get();
        installed.bars = &bars;
        installed.sourceModel = [this](const QString &name) { return sources.value(name); };
        installed.stopSearch = [this] { ++searchStops; };
        ReaderServices::install(installed);
        // The app object and the defaults' file outlive a test (repeated runs): each test
        // starts with the screen free to sleep, no tutorial shown yet and the default zones.
        kit::Application::shared().setIdleTimerDisabled(false);
        services->settings->setObject(fnd::Value(), QStringLiteral("changLiang"));
        for (const char *kind : {"text", "comic", "audio", "video"})
            services->defaults->remove(QStringLiteral("%1_tutorialed1").arg(QLatin1String(kind)));
        services->defaults->remove(QStringLiteral("tr_touchZoomType"));
    }
    void TearDown() override
    {
        UiTest::TearDown();
        fnd::dispatch::waitForGlobal();
        ReaderServices::install({});
    }

    QString shelfPath() const { return services->root() + QStringLiteral("/bookShelf.plist"); }

    // A click of the mouse's right button at a point of the window, through the window.
    void rightClick(const QPointF &windowPos)
    {
        QWindow *handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPointF global = window->mapToGlobal(windowPos);
        QMouseEvent press(QEvent::MouseButtonPress, windowPos, global, Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, windowPos, global, Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        QCoreApplication::processEvents();
    }
    void removeShelfFile() { QFile::remove(shelfPath()); }

    // A shelved book on sources "s1" (in use) and "s2".
    fnd::Dict shelvedBook(const QString &name = QStringLiteral("长夜"))
    {
        fnd::Dict book{
            {QStringLiteral("bookName"), name},
            {QStringLiteral("author"), QStringLiteral("远山")},
            {QStringLiteral("_useSName"), QStringLiteral("s1")},
            {QStringLiteral("_sourceIL"),
             fnd::Dict{{QStringLiteral("s1"), fnd::Dict()}, {QStringLiteral("s2"), fnd::Dict()}}}};
        shelf->addBook(book);
        // The shelf writes on a worker and skips a save asked while one is in flight: let the
        // adding write land so that the reading saves under test are not dropped by it.
        fnd::dispatch::waitForGlobal();
        return book;
    }

    TestReader *openReader(const fnd::Dict &book, const QString &type = QStringLiteral("text"))
    {
        TestReader *reader = TestReader::create();
        reader->setDicFatBook(book);
        reader->setSourceType(type);
        push(reader);
        reader->tryOpenRecord(fnd::Value(), QString());
        return reader;
    }

    // The book's "_lRecord" as the shelf file on disk has it (nil when not written).
    fnd::Value recordOnDisk(const QString &bookKey)
    {
        fnd::dispatch::waitForGlobal();
        const fnd::Value file = fnd::plist::readFile(shelfPath());
        return file[QStringLiteral("0")][QStringLiteral("items")][bookKey]
                   [QStringLiteral("_lRecord")];
    }

    // Runs what the clock has due and the main queue tasks it posted.
    void advance(double seconds)
    {
        clock.advance(seconds);
        QCoreApplication::processEvents();
        fnd::dispatch::waitForGlobal();
        QCoreApplication::processEvents();
    }

    FakeCatalogQuery catalog;
    FakeBars bars;
    fnd::Dict sources;
    int searchStops = 0;
    std::unique_ptr<BookShelfManager> shelf;
};
