/*
 * Each BookSite answers searches, covers and related words on its own server threads and logs what
 * it was asked under one mutex, so a test can hold a word, make the site fail and read the log
 * while requests run. SearchScreenTest installs the sites as weighted sources, points the global
 * service tables at its own members, and drives the screen by stepping the clock. A usual test
 * calls open(), types, then calls finish() and reads rowNames(). TearDown lets held requests go,
 * then drops the screens, and only then empties the service tables.
 */
#pragma once
// The search screen over the app's real services, a book-source store, a shelf and the
// shared query engine in the test's own folders; three book sites on loopback servers
// whose search pages answer by the word asked; a phone window with a navigation stack,
// animations off and a manual clock.

#include "engine/query/query_fixture.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "discovery/search/BookSearchController.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/search/SearchScreens.h"
#include "engine/search/BookSourceManager.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/navigation/registry.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/application/window.h"
#include "ui/bases/LCViewControllerBase.h"
#include "ui/bases/UiServices.h"
#include "support/screen_window.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QUrlQuery>

#include <condition_variable>

// Stands in for the book detail screen: opened by class name with the row's book.
class FakeBookDetail : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(fnd::Dict dicBook READ dicBook WRITE setDicBook)

public:
    static FakeBookDetail *create() { return ui::createScreen<FakeBookDetail>(); }
    fnd::Dict dicBook() const { return m_book; }
    // Writes through the dicBook property land here, which lets an opener that knows only the
    // class name hand over the book.
    void setDicBook(const fnd::Dict &book) { m_book = book; }

private:
    fnd::Dict m_book;
};

// One site: a catalogue of (name, author) served as JSON for any word sharing the word's
// first character, with covers; every request is logged with the clock's time.
class BookSite
{
public:
    // Logged for search pages only. Cover and related-word requests go to m_received through
    // note().
    struct Request
    {
        QString word;
        qint64 page;
        double time;
    };

    BookSite(QString name, std::vector<std::pair<QString, QString>> books, fnd::Clock &clock)
        : m_name(std::move(name)), m_books(std::move(books)), m_clock(clock)
    {
        // One reply per connection, so no server thread stays behind with an idle client.
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get(
            "/api/search.json", [this](const httplib::Request &req, httplib::Response &res) {
                const QString word = QString::fromStdString(req.get_param_value("kw"));
                {
                    std::lock_guard lock(m_mutex);
                    // Logged before the wait and the status check, so held and failed searches
                    // count too. A missing or non-numeric page is logged as 0.
                    m_requests.push_back(
                        {word, QString::fromStdString(req.get_param_value("page")).toLongLong(),
                         m_clock.now()});
                }
                // m_mutex must be free here: waitIfHeld() locks it again, and a std::mutex cannot
                // be locked twice by one thread.
                waitIfHeld(word);
                // Read after the wait, so a failWith() made while a word is held also decides the
                // reply to that held request.
                if (const int status = m_failStatus) {
                    res.status = status;
                    return;
                }
                res.set_content(searchReply(word).toStdString(), "application/json");
            });
        m_server.server().Get(
            R"(/cover/(\d+)\.png)", [this](const httplib::Request &req, httplib::Response &res) {
                note(req);
                // The route matches digits only, so the id has no sign and the colour index in
                // cover() cannot be negative.
                const QByteArray png = cover(QString::fromStdString(req.matches[1]).toInt());
                res.set_content(png.toStdString(), "image/png");
            });
        m_server.server().Get("/api/related.json", [this](const httplib::Request &req,
                                                          httplib::Response &res) {
            note(req);
            const QString word = QString::fromStdString(req.get_param_value("kw"));
            QStringList words;
            if (word == u"剑"_qs)
                words = {u"剑来"_qs, u"剑道独尊"_qs, u"剑来外传"_qs, u"雪中剑客"_qs};
            // Eighteen words of growing length, from 长 with one 河 (2 characters) to 长 with
            // eighteen (19 characters). For other words the condition fails at once and the loop
            // adds nothing.
            for (int i = 0; word == u"长"_qs && i < 18; ++i)
                words << QStringLiteral("长%1").arg(QString(i + 1, QChar(u'河')));
            QStringList items;
            for (const QString &w : words)
                items << QStringLiteral("{\"title\":\"%1\"}").arg(w);
            res.set_content(QStringLiteral("{\"words\":[%1]}").arg(items.join(',')).toStdString(),
                            "application/json");
        });
        // Started once the routes are in place. ASSERT macros cannot be used in a constructor, so
        // a failed start marks the test as failed but the object is still built.
        EXPECT_TRUE(m_server.start());
    }
    // The server's threads end before the state its handlers use goes.
    ~BookSite()
    {
        // Comes before stop(): a handler still held would otherwise keep its thread for up to 20
        // seconds.
        release();
        m_server.stop();
    }

    // Builds the source record that the engine reads: where to ask, and which JSON fields hold the
    // list, name, author, cover and so on. The paths must match the routes in the constructor and
    // the fields in searchReply(), so change them together.
    fnd::Dict source(int weight, bool related = false) const
    {
        fnd::Dict model{
            {"sourceName", m_name},
            {"sourceUrl", m_server.baseUrl()},
            {"sourceType", "text"},
            {"enable", true},
            {"weight", weight},
            {"searchBook",
             fnd::Dict{{"validConfig", 1},
                       {"actionID", "searchBook"},
                       {"parserID", "DOM"},
                       {"host", m_server.baseUrl()},
                       {"requestInfo",
                        QStringLiteral("/api/search.json?kw=%@keyWord&page=%@pageIndex&run=%1")
                            .arg(m_run)},
                       {"responseFormatType", "json"},
                       {"list", "data/books"},
                       {"bookName", "name"},
                       {"author", "author"},
                       {"cover", "cover"},
                       {"detailUrl", "id||/api/book/%@result.json"},
                       {"lastChapterTitle", "latest"}}}};
        if (related)
            model.set(u"relatedWord"_qs,
                      fnd::Dict{{"validConfig", 1},
                                {"actionID", "relatedWord"},
                                {"parserID", "DOM"},
                                {"host", m_server.baseUrl()},
                                {"requestInfo", "/api/related.json?kw=%@keyWord"},
                                {"responseFormatType", "json"},
                                {"list", "words"},
                                {"title", "title"}});
        return model;
    }

    QString name() const { return m_name; }
    QString url(const QString &path) const { return m_server.url(path); }
    // The covers and related words asked for, each as "path Cookie: field".
    QStringList received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Every search from now on is answered with this status and no books (0: answered).
    void failWith(int status) { m_failStatus = status; }

    // Returns a copy made under the lock, so a test can walk it while server threads go on adding.
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    QStringList words() const
    {
        QStringList out;
        // requests() takes the lock itself, so it must not be held here.
        for (const Request &r : requests())
            out << r.word;
        return out;
    }
    // Requests for the word wait until release().
    void hold(const QString &word)
    {
        std::lock_guard lock(m_mutex);
        // One word at a time: a second hold() replaces the first, but requests already waiting go
        // on waiting, since they wake only when m_held is empty.
        m_held = word;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.clear();
        }
        // Notified after the lock is dropped, so woken handlers can take it straight away.
        m_cv.notify_all();
    }
    // True once a handler is really waiting, which tells a test that the held request has reached
    // the site.
    bool waitingForRelease() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting > 0;
    }

private:
    void note(const httplib::Request &req)
    {
        std::lock_guard lock(m_mutex);
        // The path comes without its query, so a cover asked for without a cookie reads
        // "/cover/2.png Cookie: " and a related-word entry does not show the word.
        m_received << QString::fromStdString(req.path +
                                             " Cookie: " + req.get_header_value("Cookie"));
    }
    void waitIfHeld(const QString &word)
    {
        std::unique_lock lock(m_mutex);
        // The whole word must match: holding 剑 does not stop a search for 剑来. An empty m_held
        // holds nothing.
        if (m_held.isEmpty() || word != m_held) return;
        ++m_waiting;
        // The 20-second limit keeps a forgotten release() from hanging the run; after it the
        // handler replies as usual.
        m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_held.isEmpty(); });
        --m_waiting;
    }

    // Only the first character of the word counts, looked for anywhere in the name or author, so
    // 剑来 also finds 雪中剑客. An empty word gives an empty list. The texts go into the JSON unescaped,
    // so the catalogue must hold no quotes or backslashes.
    QString searchReply(const QString &word) const
    {
        QStringList items;
        for (size_t i = 0; i < m_books.size(); ++i) {
            const auto &[name, author] = m_books[i];
            if (word.isEmpty() || !(name.contains(word.at(0)) || author.contains(word.at(0))))
                continue;
            // The first arg() fills both %1 places, the id and the cover path. Chapters are 100,
            // 107 and 114 for the first three books, numbered by place in the catalogue.
            items << QStringLiteral(
                         "{\"id\":%1,\"name\":\"%2\",\"author\":\"%3\",\"cover\":\"/cover/%1.png\","
                         "\"latest\":\"第%4章\"}")
                         .arg(i + 1)
                         .arg(name, author)
                         .arg(100 + i * 7);
        }
        return QStringLiteral("{\"data\":{\"books\":[%1]}}").arg(items.join(','));
    }

    QByteArray cover(int id) const
    {
        QImage image(90, 120, QImage::Format_RGB32);
        static const QColor colours[] = {QColor(196, 84, 70), QColor(70, 120, 180),
                                         QColor(90, 150, 90), QColor(150, 110, 170)};
        image.fill(colours[id % 4]);
        QPainter p(&image);
        p.setPen(Qt::white);
        // The outline runs from 6 to 83 across and from 6 to 113 down, leaving a margin of 6
        // pixels on each side of the 90 by 120 image.
        p.drawRect(6, 6, 77, 107);
        // The painter must finish before the image is saved.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Each test's replies have addresses of their own: the engine's reply cache outlives a test.
    static inline int s_runs = 0;
    // Counted per site, not per test: the three sites of the first fixture get 1, 2 and 3, the
    // next fixture's 4, 5 and 6.
    int m_run = ++s_runs;
    QString m_name;
    std::vector<std::pair<QString, QString>> m_books;
    fnd::Clock &m_clock;
    // Declared before the mutex and logs, so its own destructor would run after theirs; the stop()
    // in ~BookSite is what keeps handlers away from destroyed members.
    testsupport::LoopbackServer m_server;
    // Atomic because the test thread sets it while handlers read it without the mutex.
    std::atomic<int> m_failStatus{0};
    // Guards m_requests, m_received, m_held and m_waiting; mutable so the const readers can lock
    // it.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Request> m_requests;
    QStringList m_received;
    QString m_held;
    int m_waiting = 0;
};

class SearchScreenTest : public QueryTest
{
protected:
    void SetUp() override
    {
        root = new kit::ViewController;
        root->setTitle(u"root"_qs);
        nav = testsupport::showInWindow(window, root);
        // The tables take plain addresses of fixture members, so TearDown must empty them before
        // the members go.
        ui::UiServices::install({services.config.get(), services.settings.get(),
                                 services.device.get(), &actions, nullptr});
        discovery::DiscoveryServices::install({.app = services.app.get(),
                                               .shelf = shelf.get(),
                                               .store = store.get(),
                                               .engine = engine.get(),
                                               .merger = &books,
                                               .records = services.records.get(),
                                               .search = &multiSearch});
        discovery::registerSearchScreens();
        // Opening a book by this name now builds the fake, whose dicBook a test can read back.
        kit::Registry::shared().registerController<FakeBookDetail>(u"BookDetailController"_qs);
        // Only alpha offers related words, so those a test sees come from its /api/related.json.
        addSources({alpha.source(30, true), beta.source(20), gamma.source(10)});
        // Settings and history live in the process's home: each test starts without them.
        services.settings->setObject(0, u"search_filterResultT"_qs);
        services.records->removeRecordsByFileName(BookSearchController::kHistoryFile, QString());
    }
    void TearDown() override
    {
        // Frees handlers still waiting, so neither the screens nor the sites' destructors have to
        // sit out a hold.
        for (BookSite *site : {&alpha, &beta, &gamma})
            site->release();
        // The pool lets its screens go first: the window then ends the ones it shows.
        BookSearchController::reuseClear(true);
        window.reset();
        driver.waitForAnimations();
        // Emptied after the pool and window have let go, so the services are still installed while
        // the screens end.
        discovery::DiscoveryServices::install({});
        ui::UiServices::install({});
    }

    // A search screen pushed and shown.
    BookSearchController *open()
    {
        BookSearchController *screen = BookSearchController::create();
        nav->pushViewController(screen, false);
        driver.waitForAnimations();
        return screen;
    }

    // Lets the clock run in steps (timers fire inside advance()) and the replies arrive.
    void run(double seconds)
    {
        // The small margin absorbs rounding: ten additions of 0.1 give slightly less than 1.0, and
        // without it run(1.0) would take an eleventh step.
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            clock.advance(0.1);
            testsupport::drainEvents();
        }
    }

    // Runs the clock until no source of the screen is asked any more (the pass is over).
    bool finish(BookSearchController *screen)
    {
        // Each poll moves the clock by 0.1, so timers in the search can fire. An empty item list
        // counts as not busy, and the footer must then exist and be at rest. Gives false if the
        // wait runs out, so callers should assert it.
        return testsupport::waitUntil([&] {
            clock.advance(0.1);
            kit::RefreshAutoFooter *footer = screen->tableView()->refreshFooter();
            bool busy = false;
            for (const fnd::Value &item : screen->arrSearchItems())
                busy = busy || item["inSearch"].toBool();
            return !busy && footer && !footer->isRefreshing();
        });
    }

    QStringList rowNames(BookSearchController *screen)
    {
        QStringList names;
        for (const fnd::Value &book : screen->arrBaseData().array())
            names << book["bookName"].toString();
        return names;
    }

    // The site asked first.
    BookSite &firstSite()
    {
        // Needs at least one source in the store; a name other than alpha or beta is taken as
        // gamma.
        const QString name = store->getSortedSourceNames().at(0);
        return name == u"alpha"_qs ? alpha : name == u"beta"_qs ? beta : gamma;
    }

    QString screenshotPath(const QString &name) const
    {
        const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        return dir + u'/' + name;
    }

    // 剑来 has the same author on all three sites, so it can merge into one row, while the other
    // titles each belong to one site. 雪 and 长 match only gamma.
    BookSite alpha{u"alpha"_qs,
                   {{u"剑来"_qs, u"烽火戏诸侯"_qs},
                    {u"剑来外传"_qs, u"某人"_qs},
                    {u"星辰之主"_qs, u"青山"_qs}},
                   clock};
    BookSite beta{
        u"beta"_qs, {{u"剑来"_qs, u"烽火戏诸侯"_qs}, {u"剑道独尊"_qs, u"张三"_qs}}, clock};
    BookSite gamma{u"gamma"_qs,
                   {{u"剑来"_qs, u"烽火戏诸侯"_qs},
                    {u"雪中剑客"_qs, u"李四"_qs},
                    {u"长河落日"_qs, u"白水"_qs}},
                   clock};
    LCQuorvelConfig actions{*services.config, *services.device, *services.defaults};
    BookSourceManager multiSearch{
        {*store, *services.app, *services.config, *services.device, *shelf, *engine, {}}};
    std::unique_ptr<kit::Window> window;
    kit::ViewController *root = nullptr;
    kit::NavigationController *nav = nullptr;
    kit::Driver driver;
};
