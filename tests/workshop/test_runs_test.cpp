// The workshop's test runs are requests of the source under test: the source check, the
// request console opened from a source's search rules, and trying a found book (its chapter
// list, its first chapter and that chapter's page in the in-app browser). Two sources share
// one site, where each of them and the requests of no source hold a session: every request of
// a run carries the tested source's session and no other, and the cookies its replies set are
// that source's.

#include "workshop_fixture.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/net/cookie_jar.h"
#include "workshop/check/ConfigSourceCheckVC.h"
#include "workshop/console/ConfigJSNetTestCon.h"
#include "workshop/editor/ConfigSourceModelConBase.h"
#include "workshop/editor/LPNetModelCon.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

// Stands in for the in-app browser: notes the page it was opened on and its cookie partition.
class BrowserStandIn : public kit::ViewController
{
    Q_OBJECT
    Q_PROPERTY(QString url MEMBER url)

public:
    static BrowserStandIn *create() { return new BrowserStandIn; }
    // Being invokable, like the url property, this can be reached by name through Qt's meta-object
    // system, so an opener can fill in the page without knowing this type.
    Q_INVOKABLE void setCookiePartition(const QString &source) { partition = source; }

    QString url;
    // The default differs from the empty string, which names the partition of requests of no
    // source. A browser opened without a call of setCookiePartition() therefore can't be mistaken
    // for one given the empty partition.
    QString partition = QStringLiteral("(none given)");
};

// Holds the site and its two sources for the runs. A source's name doubles as the name of its
// cookie partition, which lets the test compare the jar and the requests by source name.
class TestRunsTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        kit::Registry::shared().registerController<BrowserStandIn>(
            QStringLiteral("WebViewController_WK"));
        // Test results cached by an earlier test must not answer for this one; the case of the
        // found book stores its own entry under the same type.
        LCCommonTool::sharedInstance().clearCacheByType(LPNetTestCon::kTestCacheType, 0);
        // Every reply sets the cookie "seen".
        const auto page = [](std::string body, std::string type) {
            // The body and type are captured by value because the handlers run long after SetUp()
            // has returned.
            return [body, type](const httplib::Request &, httplib::Response &res) {
                res.set_header("Set-Cookie", "seen=1; Path=/");
                res.set_content(body, type);
            };
        };
        site.server().Get(
            R"(/search/\w+\.json)",
            page(R"({"books":[{"name":"星辰之主","author":"青山","url":"/book/1/"}]})",
                 "application/json"));
        site.server().Get("/book/1/catalog.html",
                          page("<html><body><ul id='chapters'><li><a href='/book/1/1.html'>第一章"
                               "</a></li></ul></body></html>",
                               "text/html; charset=utf-8"));
        site.server().Get("/book/1/1.html",
                          page("<html><body><div id='content'>正文</div></body></html>",
                               "text/html; charset=utf-8"));
        // The sources added next carry site.baseUrl() as their host, so the server is started
        // before they are built.
        ASSERT_TRUE(site.start());
        add(fnd::Dict{{"试站", tested("试站", "try")}, {"别站", tested("别站", "other")}});
    }
    void TearDown() override
    {
        // The jar is shared by the whole process, so partitions left here would reach the tests
        // that follow.
        for (const auto &[partition, session] : kSessions)
            jar.removePartition(partition);
        WorkshopTest::TearDown();
    }

    // A source whose search asks the site's "/search/<key>.json", with a chapter list and
    // chapter rules.
    fnd::Dict tested(const QString &name, const QString &key)
    {
        fnd::Dict model = source(name, "text", site.baseUrl());
        // Adds the fields the three rule sets have in common and stores the set under its action
        // name: rules("searchBook", ...) ends as model["searchBook"] with the actionID
        // "searchBook". The set is passed by value, so it is completed before it is stored.
        const auto rules = [&](const char *action, fnd::Dict rules) {
            rules.set("validConfig", 1);
            rules.set("actionID", action);
            rules.set("parserID", "DOM");
            rules.set("host", site.baseUrl());
            model.set(action, rules);
        };
        // The key makes the path tell the sources apart: "try" asks for /search/try.json and
        // "other" for /search/other.json. The test relies on this to know whose session a request
        // should carry.
        rules("searchBook", fnd::Dict{{"responseFormatType", "json"},
                                      {"requestInfo", "/search/" + key + ".json?kw=%@keyWord"},
                                      {"list", "books"},
                                      {"bookName", "name"},
                                      {"author", "author"},
                                      {"detailUrl", "url"}});
        // The script appends to the book's detailUrl, so "/book/1/" becomes
        // "/book/1/catalog.html". From that page the rules take the title "第一章" and the address
        // "/book/1/1.html".
        rules("chapterList", fnd::Dict{{"responseFormatType", "html"},
                                       {"requestInfo", "@js: return result + 'catalog.html'"},
                                       {"list", "//ul[@id='chapters']/li"},
                                       {"title", "//a/text()"},
                                       {"url", "//a/@href"}});
        // There is no requestInfo here: the page asked for is the chapter address that the
        // chapterList rules found.
        rules("chapterContent",
              fnd::Dict{{"responseFormatType", "html"}, {"content", "//div[@id='content']"}});
        return model;
    }

    // The stored source's editor, shown.
    ConfigSourceModelConBase *openEditor(const QString &name)
    {
        const fnd::Value model = store->dicModelList().value(name);
        // Created directly and not through the registry, where the fixture has put EditorStandIn
        // under this class name; the runs need the real editor.
        auto *editor = ConfigSourceModelConBase::create();
        // The editor works on a deep copy, so edits can't reach the original model it is given on
        // the next line.
        editor->setDicEditingModel(model.deepCopy());
        editor->setDicOriModel(model);
        nav = testsupport::showInWindow(window, new LCViewControllerBase);
        nav->pushViewController(editor, false);
        driver.waitForAnimations();
        return editor;
    }

    // The values of the "sid" cookies a Cookie field carries.
    static QStringList sids(const std::string &field)
    {
        // "sid=TRY; seen=1" gives the one value "TRY", and an empty field gives an empty list.
        // Repeated sids are all kept, so a request that mixes two sessions shows both.
        QStringList values;
        for (const QString &pair : QString::fromStdString(field).split(QStringLiteral("; ")))
            if (pair.startsWith(QStringLiteral("sid="))) values << pair.mid(4);
        return values;
    }

    // Pairs of partition and session. The empty name is the partition of requests of no source;
    // its own session, "NONE", makes a request that lost its source recognisable by the cookie it
    // sends.
    static inline const std::pair<QString, QString> kSessions[] = {
        {QStringLiteral("试站"), QStringLiteral("TRY")},
        {QStringLiteral("别站"), QStringLiteral("OTHER")},
        {QString(), QStringLiteral("NONE")}};
    net::CookieJar &jar = net::CookieJar::shared();
    testsupport::LoopbackServer site;
};

// Each case starts from the same three sessions, performs one run and then compares what the site
// received and what the jar holds with the paths the case lists.
TEST_F(TestRunsTest, EveryRequestOfATestRunIsTheTestedSources)
{
    // Set by the last case and read after the loop, so it lives outside the table whose functions
    // capture it by reference.
    BrowserStandIn *browser = nullptr;
    struct Case
    {
        const char *run;
        // Returns void because the ASSERT macros inside it need a function without a result.
        std::function<void()> start;
        // The source each path asked for is a request of.
        std::map<std::string, QString> sources;
    };
    const Case cases[] = {
        {"the source check of two sources",
         [&] {
             auto *check = ConfigSourceCheckVC::create();
             check->setSourceNames({"试站", "别站"});
             nav = testsupport::showInWindow(window, new LCViewControllerBase);
             nav->pushViewController(check, false);
             driver.waitForAnimations();
             tapButton("开始");
             ASSERT_TRUE(testsupport::waitUntil([&] { return check->isFinished(); }, 30000));
         },
         {{"/search/try.json", "试站"}, {"/search/other.json", "别站"}}},
        {"the console of the search rules",
         [&] {
             ConfigSourceModelConBase *editor = openEditor("试站");
             // The row is looked up by its action name, so the test doesn't depend on the editor's
             // layout. Sections without "searchBook" give -1 and are passed over.
             const fnd::Array sections = editor->arrBaseData().array();
             for (int s = 0; s < sections.size(); ++s) {
                 const qsizetype row = sections.at(s)["items"].array().indexOf("searchBook");
                 if (row >= 0)
                     editor->tableViewDidSelectRowAtIndexPath(editor->tableView(), {s, int(row)});
             }
             driver.waitForAnimations();
             auto *rules = qobject_cast<LPNetModelCon *>(nav->topViewController());
             ASSERT_NE(rules, nullptr);
             rules->openLPNetTestCon();
             driver.waitForAnimations();
             auto *console = qobject_cast<ConfigJSNetTestCon *>(nav->topViewController());
             ASSERT_NE(console, nullptr);
             // The checks below need a request to reach the site; an answer out of a cache would
             // leave /search/try.json unasked.
             console->onStartEventNoCache();
             ASSERT_TRUE(testsupport::waitUntil([&] { return !console->isRunning(); }, 20000));
         },
         {{"/search/try.json", "试站"}}},
        {"trying a found book: its chapter list, its first chapter and the chapter's page",
         [&] {
             // A stored search result stands ready, so the run needs no search of its own. A
             // search that reached the site would fail the case, since its path isn't among the
             // sources listed.
             LCCommonTool::sharedInstance().setCache(
                 fnd::Dict{{"list", fnd::Array{fnd::Dict{{"bookName", "星辰之主"},
                                                         {"author", "青山"},
                                                         {"detailUrl", "/book/1/"}}}}},
                 LPNetTestCon::kTestCacheType, "searchBook");
             ConfigSourceModelConBase *editor = openEditor("试站");
             editor->openWithReader(0);
             ASSERT_NE(driver.topAlert(), nullptr);
             ASSERT_TRUE(driver.answerAlert("星辰之主"));
             ASSERT_TRUE(testsupport::waitUntil(
                 [&] {
                     driver.waitForAnimations();
                     browser = dynamic_cast<BrowserStandIn *>(nav->topViewController());
                     return browser != nullptr;
                 },
                 20000));
         },
         {{"/book/1/catalog.html", "试站"}, {"/book/1/1.html", "试站"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run);
        // Drops what the previous case sent, so the checks see this run's requests alone.
        site.forgetCookies();
        std::map<QString, QString> sessionOf;
        for (const auto &[partition, session] : kSessions) {
            // Removing the partition also drops "seen" from the case before. Without it the first
            // case would leave that cookie with "别站", which must have none after the second.
            jar.removePartition(partition);
            jar.storeFromReply(partition, site.url(QStringLiteral("/")),
                               {QStringLiteral("sid=%1; Path=/").arg(session)});
            sessionOf[partition] = session;
        }
        c.start();
        // A failed ASSERT in start() leaves only that function, so the test has to stop here
        // itself.
        if (HasFatalFailure()) return;
        const auto received = site.cookies();
        // Without this check a run that sent nothing would pass the loop over the received
        // requests.
        for (const auto &[path, source] : c.sources)
            EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](const auto &r) {
                return r.first == path;
            })) << path;
        std::set<QString> ran;
        for (const auto &[path, cookie] : received) {
            // An unlisted path is a failure, and it has to end the test because at() below throws
            // for a missing key.
            ASSERT_TRUE(c.sources.count(path)) << path;
            const QString source = c.sources.at(path);
            // Comparing whole lists demands exactly one sid: a missing session fails, and so does
            // a second one beside the right one.
            EXPECT_EQ(sids(cookie), QStringList{sessionOf[source]}) << path;
            ran.insert(source);
        }
        // Checks both directions: a partition holds "seen" exactly when its source made a request.
        // After the console run that is "试站" alone, and the empty partition must stay without it
        // in all three cases.
        for (const auto &[partition, session] : kSessions)
            EXPECT_EQ(jar.cookiesNamed(partition, "seen").isEmpty(), !ran.count(partition))
                << partition.toStdString();
    }
    // The chapter's page is shown as the tested source's: the browser sends its cookies.
    ASSERT_NE(browser, nullptr);
    // The link was relative in the chapter list, and the browser must get the full address.
    EXPECT_EQ(browser->url.toStdString(), site.url("/book/1/1.html").toStdString());
    EXPECT_EQ(browser->partition.toStdString(), "试站");
}

#include "test_runs_test.moc"
