// Hostile book sources and sites, each run through the real engine against the loopback
// server: every one ends with a clear error (or a bounded result) within its limit, the
// process stays up and its memory growth stays bounded. Each line of the table is printed
// with its time and memory growth.

#include "engine/script/LCJSExecute.h"
#include "network_fixture.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace nettest;

namespace {

// Resident memory of the process, in megabytes.
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string nested(const std::string &open, const std::string &close, int depth)
{
    std::string out;
    out.reserve((open.size() + close.size()) * size_t(depth));
    for (int i = 0; i < depth; ++i)
        out += open;
    for (int i = 0; i < depth; ++i)
        out += close;
    return out;
}

const char *kEntityBomb = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
 <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
 <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
 <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
 <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>
<book><name>&lol9;</name></book>)";

class HostileSources : public NetworkTest
{
protected:
    HostileSources()
    {
        auto serve = [this](const char *path, std::string body, const char *type) {
            server.server().Get(path, [body = std::move(body), type](const httplib::Request &,
                                                                     httplib::Response &res) {
                res.set_content(body, type);
            });
        };
        serve("/ok.json", R"({"list": [{"bookName": "ok"}]})", "application/json");
        serve("/deep.json", nested("[", "]", 100000), "application/json");
        serve("/deep.xml", "<?xml version=\"1.0\"?>" + nested("<a>", "</a>", 100000), "text/xml");
        serve("/deep.html", "<html><body>" + nested("<div>", "</div>", 100000) + "</body></html>",
              "text/html");
        serve("/bomb.xml", kEntityBomb, "text/xml");
        std::string many = "<html><body>";
        for (int i = 0; i < 10000; ++i)
            many += "<div class='book'><h3>b" + std::to_string(i) + "</h3></div>";
        serve("/many.html", many + "</body></html>", "text/html");
        // Divs 250 deep (the parser keeps 256 levels), a thousand times over: every div an item
        // whose queries copy and search everything under it.
        std::string stacks = "<html><body>";
        for (int i = 0; i < 1000; ++i)
            stacks += nested("<div>x", "</div>", 250);
        serve("/stacks.html", stacks + "</body></html>", "text/html");
        server.server().Get("/loop", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/loop");
        });
        server.server().Get("/huge", [](const httplib::Request &, httplib::Response &res) {
            // 100 MB, sent as it is made.
            res.set_content_provider(size_t(100) << 20, "application/octet-stream",
                                     [](size_t offset, size_t length, httplib::DataSink &sink) {
                                         static const std::string block(1 << 16, '[');
                                         (void)offset;
                                         return sink.write(block.data(),
                                                           std::min(length, block.size()));
                                     });
        });
    }

    // A script config: request and response functions around one of the server's paths.
    Dict script(const QString &request, const QString &response = QString(),
                const char *format = "json") const
    {
        Dict c{{"actionID", "searchBook"},
               {"parserID", "JS"},
               {"validConfig", 1},
               {"host", server.baseUrl()},
               {"requestFunction", "req"},
               {"requestJavascript", request},
               {"responseFormatType", format}};
        if (!response.isEmpty()) {
            c.set("responseFunction", "res");
            c.set("responseJavascript", response);
        }
        return c;
    }
    static QString fetch(const char *path)
    {
        return QStringLiteral("function req() { return '%1'; }").arg(QLatin1String(path));
    }
    // A rule config through the DOM parser.
    Dict rules(const char *path, const char *format, const Dict &extra) const
    {
        Dict c{{"actionID", "searchBook"}, {"parserID", "DOM"},   {"validConfig", 1},
               {"host", server.baseUrl()}, {"requestInfo", path}, {"responseFormatType", format}};
        c.merge(extra);
        return c;
    }
};

struct Case
{
    const char *name;
    Dict config;
    QString error;             // the text the user is told (empty: the query succeeds)
    int items = -1;            // items of a successful list (-1: any number)
    bool defaultLimit = false; // scripts run at the default time limit
};

} // namespace

TEST_F(HostileSources, EachEndsWithAClearErrorAndBoundedMemory)
{
    ASSERT_TRUE(start());
    const QString stoppedByTime = js::stopText(js::Stop::TimeLimit);
    const QString endless = QStringLiteral("while (true) {}");
    // Every script limit but the default one is exercised at a short limit, still several
    // of the machine's check intervals long.
    auto quick = std::make_shared<LCJSExecute>(true);
    quick->setTimeLimit(1.5);
    DomModelParser &parser = DomModelParser::sharedInstance();
    const auto parserRunner = parser.jsExecute();
    parser.setJsExecute(quick);

    const Case cases[] = {
        {"request script loops (the default limit)", script("function req() { while (true) {} }"),
         stoppedByTime, -1, true},
        {"response script loops", script(fetch("/ok.json"), "function res() { " + endless + " }"),
         stoppedByTime},
        {"rule script loops",
         rules("/ok.json", "json", Dict{{"list", "list"}, {"bookName", "@js: " + endless}}),
         stoppedByTime},
        {"request template script loops",
         rules("@js: while (true) {}", "json", Dict{{"list", "list"}, {"bookName", "bookName"}}),
         stoppedByTime},
        {"JSParser loops",
         rules("/ok.json", "json",
               Dict{{"list", "list"},
                    {"bookName", "bookName"},
                    {"JSParser", "function functionName() { " + endless + " }"}}),
         stoppedByTime},
        {"script allocates without end",
         script(fetch("/ok.json"), "function res() { var a = []; for (var i = 0; ; ++i) "
                                   "a.push('x'.repeat(1 << 23) + i); }"),
         js::stopText(js::Stop::HeapLimit), -1, true},
        {"script returns a huge text",
         script(fetch("/ok.json"),
                "function res() { return {content: 'x'.repeat(40 << 20) + '!'}; }"),
         js::stopText(js::Stop::ResultTooLarge)},
        {"reply of 100 MB", script(fetch("/huge"), QString(), "text"),
         QStringLiteral("回复数据过大。")},
        {"JSON nested 100,000 deep", script(fetch("/deep.json")), QStringLiteral("无内容2")},
        {"XML nested 100,000 deep", script(fetch("/deep.xml"), QString(), "xml"),
         QStringLiteral("无内容2")},
        // The HTML parser keeps the outer levels and answers from them.
        {"HTML nested 100,000 deep",
         rules("/deep.html", "html", Dict{{"list", "//div"}, {"bookName", "text()"}}), QString()},
        {"XML entity bomb", script(fetch("/bomb.xml"), QString(), "xml"),
         QStringLiteral("无内容2")},
        {"redirect loop", script(fetch("/loop")), QStringLiteral("重定向次数过多。")},
        {"1,000 stacks of divs 250 deep, each div an item",
         rules("/stacks.html", "html", Dict{{"list", "//div"}, {"bookName", "text()"}}),
         LPNetWork2::kParseWorkText},
        {"page of 10,000 items",
         rules("/many.html", "html",
               Dict{{"list", "//div[@class='book']"}, {"bookName", "//h3/text()"}}),
         QString(), 10000},
    };
    std::printf("| case | error | seconds | memory growth (MB) |\n");
    const auto standard = std::make_shared<LCJSExecute>(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->setJsExecute(c.defaultLimit ? standard : quick);
        const double before = residentMegabytes();
        const auto started = std::chrono::steady_clock::now();
        const Delivery d = run(c.config, Dict{{"tryCount", 1}}, 120000);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double growth = residentMegabytes() - before;
        const bool success = d.userInfo["success"] == Value(1);
        const QString error = success ? QString() : engine->getErrorByUserInfo(d.userInfo);
        const QString shown =
            success ? QStringLiteral("(%1 items)").arg(d.response["list"].array().size()) : error;
        std::printf("| %s | %s | %.1f | %.0f |\n", c.name, qPrintable(shown), seconds, growth);
        EXPECT_EQ(error, c.error);
        if (c.items >= 0) {
            EXPECT_EQ(d.response["list"].array().size(), c.items);
        }
        // Well under what any of them would take unbounded (gigabytes).
        EXPECT_LT(growth, 1000.0);
    }
    parser.setJsExecute(parserRunner);
    // The pool's threads are free again: an honest query still gets its answer.
    const Delivery after = run(script(fetch("/ok.json")));
    EXPECT_EQ(texts(after.response["list"], "bookName"), QStringList{"ok"});
}

// A rule script runs once per item, and this one keeps every item in the reply's shared
// script context, so the heap grows with the page: every item still gets its value.
TEST_F(HostileSources, APageOfTenThousandItemsWithAScriptPerItemGetsEveryItem)
{
    ASSERT_TRUE(start());
    DomModelParser &parser = DomModelParser::sharedInstance();
    const auto parserRunner = parser.jsExecute();
    auto runner = std::make_shared<LCJSExecute>(true);
    parser.setJsExecute(runner);
    const Delivery d = run(
        rules("/many.html", "html",
              Dict{{"list", "//div[@class='book']"},
                   {"bookName", "//h3/text() || @js: if (typeof kept == 'undefined') kept = [];"
                                " kept.push({name: result, pad: 'p'.repeat(64)}); return result"}}),
        Dict{{"tryCount", 1}}, 120000);
    parser.setJsExecute(parserRunner);

    const Value list = d.response["list"];
    ASSERT_EQ(list.array().size(), 10000);
    EXPECT_EQ(list.array().at(9999)["bookName"], Value("b9999"));
}
