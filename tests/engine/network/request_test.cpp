// Building and sending a request: URL completion, the refusals and failure texts, cache
// keys, parameters in any encoding, headers and the request's create types and channels.

#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/toolbox/LCCommonTool.h"
#include "network_fixture.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text_encoding.h"

using namespace nettest;

namespace {

// The echo of a request as the server saw it.
void echo(const httplib::Request &req, httplib::Response &res)
{
    // Names are lowered so that tests can look up "x-num" however the client spelled it.
    Dict headers;
    for (const auto &[name, value] : req.headers)
        headers.set(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    // The body may hold GBK bytes, which JSON text cannot carry, so it is percent-encoded into
    // plain ASCII first. Tests must encode their expected body the same way. The target is left
    // exactly as it was sent, query included.
    const Dict seen{
        {"method", QString::fromStdString(req.method)},
        {"target", QString::fromStdString(req.target)},
        {"body", QString::fromLatin1(QByteArray::fromStdString(req.body).toPercentEncoding())},
        {"headers", headers}};
    res.set_content(fnd::json::write(seen).toStdString(), "application/json");
}

// Gives the tests a server that echoes requests, redirects, or answers with plain text or a 404,
// and configs whose script returns the request under test. Most tests compare what the server saw,
// or count its hits, with what the delivery's userInfo reports.
class Requests : public NetworkTest
{
protected:
    Requests()
    {
        server.server().Get("/echo", echo);
        server.server().Post("/echo", echo);
        // The moved=1 in the target lets a test tell a request that came through the redirect from
        // a direct one to /echo.
        server.server().Get("/moved", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("/echo?moved=1");
        });
        server.server().Get("/plain.txt", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("just text", "text/plain");
        });
        // The 404 carries a valid JSON list, so a test can tell whether the engine used the body
        // in spite of the status.
        server.server().Get("/missing.json", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content(R"({"list": [{"bookName": "from a 404 page"}]})", "application/json");
        });
    }

    // A script config whose request function returns requestInfo (a JS literal) and whose
    // reply is used as it came.
    Dict scripted(const QString &requestInfo, const Dict &extra = Dict()) const
    {
        // requestInfo is pasted after "return" as source text, so a path must bring its own
        // quotes: "'/echo'" is a string, while "5" is a number and "undefined" is no request at
        // all.
        Dict c{
            {"actionID", "searchBook"},
            {"parserID", "JS"},
            {"validConfig", 1},
            {"host", server.baseUrl()},
            {"requestFunction", "req"},
            {"requestJavascript", "function req(config, params) { return " + requestInfo + "; }"},
            {"responseFormatType", "json"}};
        c.merge(extra);
        return c;
    }
    // For requests that must succeed: it runs the config and returns the echo. A missing response
    // is reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
    Dict seen(const Dict &config, const Dict &extra = Dict())
    {
        const Delivery d = run(config, extra);
        EXPECT_FALSE(d.response.isNil()) << d.userInfo["netError"].toString().toStdString()
                                         << d.userInfo["configError"].toString().toStdString();
        return d.response.dict();
    }
};

} // namespace

TEST(UrlCompletion, JoinsRelativeUrlsWithTheHost)
{
    // The host lends its scheme to "//img.abc.com/a.jpg", but "//path/a.html", whose first part
    // has no dot, is joined as a path and keeps both slashes. A complete URL ignores the host, and
    // an empty one stays empty.
    const struct
    {
        const char *host;
        const char *url;
        const char *full;
    } cases[] = {
        {"http://www.abc.com/", "/book/1", "http://www.abc.com/book/1"},
        {"http://www.abc.com", "book/1", "http://www.abc.com/book/1"},
        {"http://www.abc.com", "/book/1", "http://www.abc.com/book/1"},
        {"http://www.abc.com/", "book/1", "http://www.abc.com/book/1"},
        {"https://www.abc.com", "//img.abc.com/a.jpg", "https://img.abc.com/a.jpg"},
        {"http://www.abc.com", "//img.abc.com/a.jpg", "http://img.abc.com/a.jpg"},
        {"https://www.abc.com", "://cdn.abc.com/a.jpg", "https://cdn.abc.com/a.jpg"},
        {"http://www.abc.com", "//path/a.html", "http://www.abc.com//path/a.html"},
        {"http://www.abc.com", "https://other.com/x", "https://other.com/x"},
        {"http://a.cn", "x", "http://a.cn/x"}, // 11 characters: long enough
        {"http://a.b", "book/1", "book/1"},    // 10 characters: left alone
        {"http://www.abc.com", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LPNetWork1::getFullUrlByHost(c.host, c.url), QString::fromUtf8(c.full))
            << c.host << " + " << c.url;
}

TEST(CacheKeys, DependOnTheSourceAndUrlAndParametersOrTheExplicitKey)
{
    LPNetWork2 engine;
    const Dict config{{"host", "http://www.abc.com"}};
    // Fixes the config, so two keys can differ only through the request or the source name.
    auto key = [&](const Dict &requestInfo, const QString &source = QStringLiteral("书源")) {
        return engine.getCacheKeyByConfig(config, requestInfo, source);
    };
    const QString plain = key(Dict{{"url", "/s"}});
    // The digest covers the length of the source name, a colon, the name, then host and URL. The
    // name here has two characters, hence "2:".
    EXPECT_EQ(plain, LCCommonTool::getMd5StringWithData(
                         QStringLiteral("2:书源http://www.abc.com/s").toUtf8()));
    // Another source never meets the same key, also not by a name that spells the text.
    EXPECT_NE(key(Dict{{"url", "/s"}}, QStringLiteral("另一")), plain);
    // Without the length both texts would read the same, since the first character of the name has
    // merely moved across. With it, one begins "1:" and the other "2:".
    EXPECT_NE(key(Dict{{"cacheKey", "源http://www.abc.com/s"}}, QStringLiteral("书")), plain);
    EXPECT_NE(key(Dict{{"url", "/s"}, {"httpParams", Dict{{"q", 1}}}}),
              key(Dict{{"url", "/s"}, {"httpParams", Dict{{"q", 2}}}}));
    // The same parameters in another order must meet the same cache entry.
    EXPECT_EQ(key(Dict{{"url", "/s"}, {"httpParams", Dict{{"a", 1}, {"b", 2}}}}),
              key(Dict{{"url", "/s"}, {"httpParams", Dict{{"b", 2}, {"a", 1}}}}));
    // An explicit key takes the place of the URL, so /a and /b share one entry. The digest below
    // shows that it replaces the host too.
    EXPECT_EQ(key(Dict{{"url", "/a"}, {"cacheKey", "shared"}}),
              key(Dict{{"url", "/b"}, {"cacheKey", "shared"}}));
    EXPECT_EQ(key(Dict{{"url", "/a"}, {"cacheKey", "shared"}}),
              LCCommonTool::getMd5StringWithData(QStringLiteral("2:书源shared").toUtf8()));
    // A URL that is not text gives an empty key instead of a digest of something meaningless.
    EXPECT_EQ(key(Dict{{"url", 5}}), QString());
}

TEST(HandFormattedParameters, PairsInTheEncoding)
{
    // The number 2 is written as text, and the pairs keep the order given here, q before p.
    const Dict params{{"q", u"斗破"}, {"p", 2}};
    EXPECT_EQ(LPNetWork1::getCustomFormatHttpParams(params, {}, false),
              Value("q=%E6%96%97%E7%A0%B4&p=2"));
    EXPECT_EQ(LPNetWork1::getCustomFormatHttpParams(params, fnd::encoding::kGBK, false),
              Value("q=%B6%B7%C6%C6&p=2"));
    // The last argument asks for the encoded bytes themselves, without percent escapes, so the
    // result is data and no longer text.
    EXPECT_EQ(LPNetWork1::getCustomFormatHttpParams(params, fnd::encoding::kGBK, true),
              Value(QByteArray("q=\xB6\xB7\xC6\xC6&p=2")));
    // Text counts as already paired: its "=" and "&" stay, and the lone "%" becomes "%25".
    EXPECT_EQ(LPNetWork1::getCustomFormatHttpParams("a=1&b=%", {}, false), Value("a=1&b=%25"));
    EXPECT_TRUE(LPNetWork1::getCustomFormatHttpParams(Array{1}, {}, false).isNil());
    // The emoji has no GBK form. The result is nil, not a string with a substitute character that
    // the site would misread.
    EXPECT_TRUE(LPNetWork1::getCustomFormatHttpParams(Dict{{"q", u"😀"}}, fnd::encoding::kGBK, true)
                    .isNil());
}

TEST_F(Requests, EveryFailureHasItsText)
{
    // The table below stores full server URLs, so the server must be running before it is built.
    ASSERT_TRUE(start());
    const QString spaced = server.url("/a b.html");
    // The numbered texts tell the stage: 2 when the reply could not be deciphered or read in its
    // format, 3 when the parser's result is refused, 4 when the parser gives an empty error. An
    // empty logged field means that the URL log is not checked for that case.
    const struct
    {
        const char *what;
        Dict config;
        QString configError;
        QString logged;
    } cases[] = {
        {"config unusable",
         Dict{{"actionID", "searchBook"}},
         QStringLiteral("站点配置/用户信息/请求代码错误"),
         {}},
        {"request function missing",
         scripted("1", Dict{{"requestFunction", "nope"}}),
         QStringLiteral("找不到js函数:nope"),
         {}},
        {"no request", scripted("undefined"), QStringLiteral("找不到URL\n"), {}},
        {"a number is no request", scripted("5"), QStringLiteral("找不到URL\n"), {}},
        {"host too short", scripted("'book/1'", Dict{{"host", "http://a.b"}}),
         QStringLiteral("找不到URL\nbook/1"), QStringLiteral("book/1--->fail")},
        {"not escaped", scripted("'/a b.html'"), QStringLiteral("URL错误,没有URL编码?\n") + spaced,
         spaced + "--->fail"},
        {"reply not json", scripted("'/plain.txt'"), QStringLiteral("无内容2"),
         server.url("/plain.txt")},
        {"undecipherable",
         scripted("'/plain.txt'", Dict{{"responseDecryptType", "encryptType1"}}),
         QStringLiteral("无内容2"),
         {}},
        {"parser says why",
         scripted("'/echo'",
                  Dict{{"responseFunction", "resp"},
                       {"responseJavascript", "function resp() { return {error: '站点维护'}; }"}}),
         QStringLiteral("站点维护"),
         {}},
        {"parser refuses",
         scripted("'/echo'", Dict{{"responseFunction", "resp"},
                                  {"responseJavascript", "function resp() { return {}; }"}}),
         QStringLiteral("无内容3"),
         {}},
        {"response function missing",
         scripted("'/echo'",
                  Dict{{"responseFunction", "resp"}, {"responseJavascript", "var x = 1;"}}),
         QStringLiteral("找不到js函数:resp"),
         {}},
        {"empty error text",
         scripted("'/echo'",
                  Dict{{"responseFunction", "resp"},
                       {"responseJavascript", "function resp() { return {error: ''}; }"}}),
         QStringLiteral("无内容4"),
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Delivery d = run(c.config);
        EXPECT_TRUE(d.response.isNil());
        EXPECT_EQ(d.userInfo["configError"], Value(c.configError));
        EXPECT_FALSE(d.userInfo["success"].toBool());
        if (!c.logged.isEmpty()) {
            // The log gains an entry per try, so the last one is this failure's. The "--->fail"
            // mark follows the URL as far as it was completed: "book/1" stays bare because its
            // host was too short to join.
            EXPECT_EQ(d.userInfo["parserParams"]["requestUrls"].array().last(), Value(c.logged));
        }
    }
}

// A site that could not be reached at all (the connection refused, the network off) is also
// said as "netUnreachable"; a site that answered, whatever it answered, is not.
TEST_F(Requests, NetworkFailuresKeepTheirTextInNetError)
{
    ASSERT_TRUE(start());
    // The test counts on nothing listening on port 1 of the loopback address, so the connection is
    // refused at once.
    const Delivery refused = run(scripted("'http://127.0.0.1:1/x'"));
    EXPECT_FALSE(refused.userInfo["netError"].toString().isEmpty());
    EXPECT_EQ(refused.userInfo["configError"], Value(u"无内容1"));
    EXPECT_TRUE(refused.userInfo["netUnreachable"].toBool());
    // The 404 is an error for netError, yet the site did answer, so it must not count as
    // unreachable.
    const Delivery missing = run(scripted("'/missing.json'"));
    EXPECT_FALSE(missing.userInfo["netError"].toString().isEmpty());
    EXPECT_FALSE(missing.userInfo["netUnreachable"].toBool());

    // The status is shared by the whole process, so the two runs that need the network come before
    // this.
    net::Reachability::shared().setStatus(net::Reachability::Status::NotReachable);
    // Five tries are allowed, yet none may be spent while offline: tryCounter is never set and the
    // server sees no hit.
    const Delivery offline = run(scripted("'/echo'"), Dict{{"tryCount", 5}});
    EXPECT_EQ(offline.userInfo["netError"], Value(u"无网络连接"));
    EXPECT_TRUE(offline.userInfo["netUnreachable"].toBool());
    EXPECT_EQ(offline.userInfo["configError"], Value(u"无内容1"));
    EXPECT_FALSE(offline.userInfo.contains("tryCounter")) << "nothing was sent";
    EXPECT_EQ(server.hits("/echo"), 0);
}

// A request whose first try could not reach its site and whose retry reached one that
// answered is not said to be unreachable, whatever the site answered: each try says only its
// own failure.
TEST_F(Requests, ARetryThatReachesASiteKeepsNoUnreachableFromTheFirstTry)
{
    ASSERT_TRUE(start());
    const struct
    {
        const char *answer;
        const char *path;
        bool success;
    } cases[] = {{"a 404", "/missing.json", false}, {"a reply", "/echo", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // The first try goes to a port nobody listens on, the second to the site.
        const QString second = QStringLiteral("'%1'").arg(QString::fromLatin1(c.path));
        // The request function runs again for the second try. At first requestUrls is missing or
        // empty, so the dead port is chosen; by then it holds the first URL, and the site's path
        // is chosen.
        const Delivery d = run(scripted("params.requestUrls && params.requestUrls.length ? " +
                                        second + " : 'http://127.0.0.1:1/x'"),
                               Dict{{"tryCount", 2}});
        // Two logged URLs and a single hit on the site prove that the first try really failed
        // elsewhere, without which the check of netUnreachable would show nothing.
        EXPECT_EQ(d.userInfo["parserParams"]["requestUrls"].array().size(), 2u);
        EXPECT_EQ(server.hits(c.path), 1);
        EXPECT_EQ(d.userInfo["success"].toBool(), c.success);
        EXPECT_FALSE(d.userInfo["netUnreachable"].toBool());
    }
}

TEST_F(Requests, ForbiddenFragmentsAreRefused)
{
    // The configuration names the forbidden fragments; the engine reads them when made.
    LCLocalConfigBase &config = LCLocalConfigBase::sharedInstance();
    // The fragment maps to the message shown for it. The empty message of "tracker" makes the
    // engine use its general text.
    const Dict forbid{{"LPNetWork_ForbidUrls", Dict{{"/ads/", u"广告地址"}, {"tracker", ""}}}};
    ASSERT_TRUE(fnd::files::writeAtomically(
        config.localCachePath(),
        LCViewLayerDraw::pack(fnd::json::write(forbid), "0123456789abcdefghijk")));
    config.updateConfig(QString(), true);
    // The fixture's engine was made before the configuration changed and would not know the
    // fragments, so a new one takes its place and needs the hud again.
    engine = std::make_shared<TestEngine>();
    engine->setHud(hud);
    ASSERT_TRUE(start());
    for (const auto &[path, message] :
         {std::pair{"/ads/1.html", u"广告地址"}, std::pair{"/x?tracker=1", u"禁止访问该URL"}}) {
        const Delivery d = run(scripted(QStringLiteral("'%1'").arg(QString::fromLatin1(path))));
        const QString url = server.url(QString::fromLatin1(path));
        EXPECT_EQ(d.userInfo["configError"], Value(QString::fromUtf16(message) + u'\n' + url));
        // A single entry marked "--->forbid" shows that the URL was completed before it was
        // refused, and that the refusal was not retried.
        EXPECT_EQ(d.userInfo["parserParams"]["requestUrls"], Value(Array{url + "--->forbid"}));
    }
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(Requests, ParametersInTheRequestedEncoding)
{
    ASSERT_TRUE(start());
    const QString gbk = QString::number(fnd::encoding::kGBK);
    const Dict get = seen(scripted(
        "{url: '/echo', httpParams: {q: '斗破', p: 2}, requestParamsEncode: " + gbk + "}"));
    EXPECT_EQ(get["method"], Value("GET"));
    // GBK takes two bytes for a character, so the two characters of q become four escapes, where
    // UTF-8 would need six.
    EXPECT_EQ(get["target"], Value("/echo?q=%B6%B7%C6%C6&p=2"));

    const Dict post = seen(scripted(
        "{url: '/echo', POST: 1, httpParams: {q: '斗破', p: 2}, requestParamsEncode: " + gbk +
        "}"));
    EXPECT_EQ(post["method"], Value("POST"));
    // In a POST the GBK bytes go out raw. The escapes compared here come from the echo, which is
    // why the expected bytes pass through the same encoding.
    EXPECT_EQ(post["body"],
              Value(QString::fromLatin1(QByteArray("q=\xB6\xB7\xC6\xC6&p=2").toPercentEncoding())));

    // UTF-8 goes the plain way: a form, escaped.
    const Dict form = seen(scripted("{url: '/echo', POST: true, httpParams: {q: '斗破'}}"));
    // This body is already escaped on the wire and the echo escapes it once more, so "%E6" is seen
    // as "%25E6".
    EXPECT_EQ(form["body"],
              Value(QString::fromLatin1(QByteArray("q=%E6%96%97%E7%A0%B4").toPercentEncoding())));
    EXPECT_EQ(form["headers"]["content-type"], Value("application/x-www-form-urlencoded"));

    // A POST flag of the wrong kind is dropped: the request goes as GET.
    const Dict dropped = seen(scripted("{url: '/echo', POST: {yes: 1}, httpParams: {q: 'a'}}"));
    EXPECT_EQ(dropped["method"], Value("GET"));
    EXPECT_EQ(dropped["target"], Value("/echo?q=a"));

    // A JSON content type sends the parameters as JSON.
    const Dict json = seen(scripted("{url: '/echo', POST: 1, httpParams: {q: 'a'}, httpHeaders: "
                                    "{'Content-Type': 'application/json'}}"));
    EXPECT_EQ(json["body"],
              Value(QString::fromLatin1(QByteArray(R"({"q":"a"})").toPercentEncoding())));
}

TEST_F(Requests, HeadersAreSentAsText)
{
    ASSERT_TRUE(start());
    // Header values in a config may be numbers; 5 has to reach the server as the text "5".
    const Dict config =
        scripted("'/echo'", Dict{{"httpHeaders", Dict{{"X-Num", 5}, {"X-Text", "a"}}}});
    const Dict fromConfig = seen(config);
    EXPECT_EQ(fromConfig["headers"]["x-num"], Value("5"));
    EXPECT_EQ(fromConfig["headers"]["x-text"], Value("a"));

    // The request's own headers replace the config's.
    const Delivery own = run(scripted("{url: '/echo', httpHeaders: {'X-Own': 1}}",
                                      Dict{{"httpHeaders", Dict{{"X-Text", "a"}}}}));
    EXPECT_EQ(own.response["headers"]["x-own"], Value("1"));
    // The request's headers replace the config's as a whole. If the two were merged by name,
    // X-Text would still be sent.
    EXPECT_FALSE(own.response["headers"].dict().contains("x-text"));
    // The delivery reports the headers as they were sent: the number 1 is now text, and the name
    // keeps its spelling, unlike in the echo.
    EXPECT_EQ(own.userInfo["requestInfo"]["httpHeaders"], Value(Dict{{"X-Own", "1"}}));
}

TEST_F(Requests, OnlyThePlainRoadFailsOnTheStatus)
{
    ASSERT_TRUE(start());
    // The plain road drops a body that would have parsed, because the status alone makes the
    // request fail.
    const Delivery plain = run(scripted("'/missing.json'"));
    EXPECT_TRUE(plain.response.isNil());
    EXPECT_EQ(plain.userInfo["netError"], Value(net::statusErrorText(404)));
    // Channels 1 and 2 hand the body on whatever the status, so the list from the 404 page
    // arrives.
    for (const int channel : {1, 2}) {
        const Delivery raw = run(
            scripted(QStringLiteral("{url: '/missing.json', requestChannel: %1}").arg(channel)));
        EXPECT_EQ(texts(raw.response["list"], "bookName"), QStringList{"from a 404 page"})
            << channel;
    }
    // Both create types must carry parameters given as text into the query of a GET unchanged.
    for (const int createType : {1, 2}) {
        const Dict echoed = seen(
            scripted(QStringLiteral("{url: '/echo', httpParams: 'a=1&b=2', requestCreateType: %1}")
                         .arg(createType)));
        EXPECT_EQ(echoed["target"], Value("/echo?a=1&b=2")) << createType;
    }
}

TEST_F(Requests, AReadyResponseNeedsNoRequest)
{
    ASSERT_TRUE(start());
    // The script returns a response instead of a URL. It is delivered as it stands, and test mode
    // still records it as the processed data.
    const Delivery d =
        run(scripted("{response: {list: [{bookName: 'ready'}]}}"), Dict{{"testMode", 1}});
    EXPECT_EQ(texts(d.response["list"], "bookName"), QStringList{"ready"});
    EXPECT_EQ(d.userInfo["test_processData"], d.response);
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(Requests, TestModeKeepsTheIntermediateValues)
{
    ASSERT_TRUE(start());
    const Delivery d = run(scripted("{url: '/echo', httpParams: {q: 'a'}}"), Dict{{"testMode", 1}});
    EXPECT_EQ(d.userInfo["test_httpparams"], Value(Dict{{"q", "a"}}));
    // The original data is kept as bytes, from before the format step turned it into the
    // dictionary that test_processData holds.
    EXPECT_TRUE(d.userInfo["test_oriData"].isBytes());
    EXPECT_EQ(d.userInfo["test_processData"], d.response);
    EXPECT_EQ(d.userInfo["test_urlTask"]["statusCode"], Value(200));
    // A single successful send counts as 1, whereas a query that sends nothing has no tryCounter.
    EXPECT_EQ(d.userInfo["tryCounter"], Value(1));
}

TEST_F(Requests, TestModeRecordsTheFirstAndTheCurrentRequestOfARedirectedTask)
{
    ASSERT_TRUE(start());
    // The probe header comes from the config, so finding it on both hops shows that following the
    // redirect did not lose it.
    const Delivery d =
        run(scripted("{url: '/moved'}", Dict{{"httpHeaders", Dict{{"X-Probe", "p1"}}}}),
            Dict{{"testMode", 1}});
    const Value task = d.userInfo["test_urlTask"];
    EXPECT_EQ(task["originalRequest"]["method"], Value("GET"));
    EXPECT_EQ(task["originalRequest"]["url"], Value(server.url("/moved")));
    EXPECT_EQ(task["currentRequest"]["url"], Value(server.url("/echo?moved=1")));
    for (const char *hop : {"originalRequest", "currentRequest"})
        EXPECT_EQ(task[hop]["headers"]["X-Probe"], Value("p1")) << hop;
    // The status belongs to the end of the chain: 200 from /echo, not the redirect code from
    // /moved.
    EXPECT_EQ(task["statusCode"], Value(200));
    EXPECT_EQ(task["responseHeaders"]["Content-Type"], Value("application/json"))
        << task.description().toStdString();
    // The server's own view confirms the record, since the echoed target is the one the redirect
    // named.
    EXPECT_EQ(d.response["target"], Value("/echo?moved=1"));
}
