/*
 * Drives the HTTP client against a real loopback server and checks both what the server saw and
 * what the completion received. The fixture starts a server with an echo route that reports the
 * request back in reply headers; tests add routes of their own to it and mostly go through
 * fetch(), which blocks until the completion. Tests that need requests in flight together, or a
 * completion that comes late, call send() or start threads instead. Cookies go through the
 * fixture's one jar, so a test can fill it beforehand and look into it afterwards. Error texts are
 * compared word for word, so a change of wording in the client shows up here.
 */
#include "fetch.h"
#include "support/loopback_server.h"
#include "support/threads.h"

#include "platform/foundation/gzip.h"
#include "platform/foundation/text_encoding.h"
#include "platform/net/request_body.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

using nettest::fetch;
using testsupport::LoopbackServer;

namespace {

// Echoes what arrived: the raw body, and in headers the request target, method and Cookie.
void addEcho(httplib::Server &s, const char *path)
{
    // The reply headers are how a test sees the request as it came over the wire. A header that
    // was not sent reads as empty, so an empty X-Cookie means that no cookie went out.
    auto echo = [](const httplib::Request &req, httplib::Response &res) {
        res.set_header("X-Target", req.target);
        res.set_header("X-Method", req.method);
        res.set_header("X-Cookie", req.get_header_value("Cookie"));
        res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
        res.set_content(req.body, "application/octet-stream");
    };
    s.Get(path, echo);
    s.Post(path, echo);
}

// Each test gets a fresh server, jar and client, so cookies and kept-alive connections do not
// carry over from one test to the next.
class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addEcho(server.server(), "/echo");
        ASSERT_TRUE(server.start());
    }
    // "/gate": each request waits there until count of them have arrived (10 s at most), then
    // answers "together", or "alone" when they did not all come.
    void addGate(int count)
    {
        server.server().Get(
            "/gate", [this, count](const httplib::Request &, httplib::Response &res) {
                // The wait lets go of the mutex, so the other handlers can get in and be counted.
                // The count does not go down again: once the gate has filled, later requests pass
                // at once.
                std::unique_lock lock(m_gateMutex);
                ++m_atGate;
                m_gateChanged.notify_all();
                const bool all = m_gateChanged.wait_for(lock, std::chrono::seconds(10),
                                                        [&] { return m_atGate >= count; });
                res.set_content(all ? "together" : "alone", "text/plain");
            });
    }

    // The gate's members stand before the server because its handlers use them through this;
    // members are destroyed in reverse order, so these outlive the server.
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    int m_atGate = 0;
    // The server goes last, after the client has closed its kept-alive connections.
    LoopbackServer server;
    // The client is built on the jar, so the jar is declared first and destroyed after it.
    net::CookieJar jar;
    net::HttpClient client{jar};
};

} // namespace

TEST_F(HttpClientTest, GbkBodiesAndQueriesArriveByteExact)
{
    const QString text = QStringLiteral("searchkey=斗破苍穹&type=书名");
    net::Request post = nettest::post(server.url("/echo"), {});
    ASSERT_TRUE(net::body::setFormattedParameters(post, text, fnd::encoding::kGBK));
    post.headers.set("Content-Type", "application/x-www-form-urlencoded");
    const net::Response r = fetch(client, post).response;
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The POST body carries the text as plain GBK bytes without percent signs, since
    // setFormattedParameters has already encoded it and the client must pass it on untouched.
    EXPECT_EQ(r.body, *fnd::encoding::encode(text, fnd::encoding::kGBK));
    EXPECT_EQ(r.headers.value("X-Method"), "POST");

    net::Request get = nettest::get(server.url("/echo"));
    ASSERT_TRUE(net::body::setFormattedParameters(get, text, fnd::encoding::kGBK));
    const net::Response g = fetch(client, get).response;
    // In a GET the same parameters go into the query, with each GBK byte percent-encoded: 斗 is the
    // bytes B6 B7 and arrives as %B6%B7. UTF-8 would give three bytes for each character.
    EXPECT_EQ(g.headers.value("X-Target"),
              "/echo?searchkey=%B6%B7%C6%C6%B2%D4%F1%B7&type=%CA%E9%C3%FB");
}

TEST_F(HttpClientTest, RedirectsCarryCookiesAtEveryHopAndTurnPostIntoGet)
{
    std::string cookieAtSecondHop;
    server.server().Post("/login", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Set-Cookie", "a=1; Path=/");
        // The first redirect is relative and the second, in /hop, absolute, so both forms of
        // Location are followed.
        res.set_redirect("/hop", 302);
    });
    server.server().Get(
        "/hop", [&, port = server.port()](const httplib::Request &req, httplib::Response &res) {
            cookieAtSecondHop = req.get_header_value("Cookie");
            res.set_header("Set-Cookie", "b=2; Path=/");
            res.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/echo?done=1", 303);
        });
    net::Request login = nettest::post(server.url("/login"), "user=me");
    login.headers.set("Content-Type", "application/x-www-form-urlencoded");
    login.headers.set("X-Keep", "yes");
    const net::Response r = fetch(client, login).response;

    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The cookie set by the first reply has to be in the jar before the second request is built,
    // or this would be empty.
    EXPECT_EQ(cookieAtSecondHop, "a=1");
    EXPECT_EQ(r.headers.value("X-Cookie"), "a=1; b=2");
    EXPECT_EQ(r.headers.value("X-Method"), "GET");
    EXPECT_EQ(r.headers.value("X-Content-Type"), "") << "the body's type goes with the body";
    EXPECT_TRUE(r.body.isEmpty());
    // The response keeps two requests: request is what the caller sent, still a POST to /login,
    // and finalRequest is the one that got the reply, after the redirects changed its method,
    // address and cookies.
    EXPECT_EQ(r.request.url, server.url("/login"));
    EXPECT_EQ(r.request.method, net::Method::Post);
    EXPECT_EQ(r.url(), server.url("/echo?done=1"));
    EXPECT_EQ(r.finalRequest.method, net::Method::Get);
    EXPECT_EQ(r.finalRequest.headers.value("Cookie"), "a=1; b=2");
    EXPECT_EQ(r.finalRequest.headers.value("X-Keep"), "yes");
    EXPECT_EQ(jar.cookieHeader({}, server.url("/")), "a=1; b=2");
}

// A request sends only its own partition's cookies and stores its replies' cookies there, at
// every hop of a redirect to another site, whatever other partitions hold for the same sites.
TEST_F(HttpClientTest, EveryHopSendsAndStoresTheRequestsOwnPartitionOnly)
{
    const std::string other = "http://localhost:" + std::to_string(server.port());
    server.server().Get("/hop", [&](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Set-Cookie", "hop=" + req.get_param_value("p") + "; Path=/");
        res.set_redirect(other + "/echo", 302);
    });
    struct Case
    {
        QString partition;
        const char *own; // what it holds for the other site
    };
    // The jar is filled for all three partitions before the first request goes out, so a cookie
    // taken from a wrong one would show in X-Cookie.
    const Case cases[] = {{"a", "mine=A"}, {"b", "theirs=B"}, {"", "none=N"}};
    for (const Case &c : cases)
        jar.storeFromReply(c.partition, QString::fromStdString(other + "/"), {c.own});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.partition.toStdString());
        net::Request request = nettest::get(server.url("/hop?p=") + c.partition);
        request.partition = c.partition;
        const net::Response r = fetch(client, request).response;
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.headers.value("X-Cookie"), c.own);
        EXPECT_EQ(r.finalRequest.partition, c.partition);
        EXPECT_EQ(jar.cookieHeader(c.partition, server.url("/")), "hop=" + c.partition);
    }
}

TEST_F(HttpClientTest, TemporaryAndPermanentRedirectsRepeatThePost)
{
    server.server().Post("/moved", [](const httplib::Request &, httplib::Response &res) {
        // A 307 asks for the same method and body again, unlike the 302 and 303 above, after which
        // the POST went on as a GET.
        res.set_redirect("/echo", 307);
    });
    const net::Response r = fetch(client, nettest::post(server.url("/moved"), "payload")).response;
    EXPECT_EQ(r.headers.value("X-Method"), "POST");
    EXPECT_EQ(r.body, "payload");
}

TEST_F(HttpClientTest, ForbidCookieNeitherSendsNorStores)
{
    server.server().Get("/set", [](const httplib::Request &req, httplib::Response &res) {
        // The query names the cookie to set: c=kept%3D1 is decoded by the server to kept=1.
        res.set_header("Set-Cookie", req.get_param_value("c"));
    });
    ASSERT_TRUE(fetch(client, nettest::get(server.url("/set?c=kept%3D1"))).response.ok());
    ASSERT_EQ(jar.cookieHeader({}, server.url("/")), "kept=1");

    net::Request quiet = nettest::get(server.url("/echo"));
    quiet.forbidCookie = true;
    EXPECT_EQ(fetch(client, quiet).response.headers.value("X-Cookie"), "");
    quiet.url = server.url("/set?c=dropped%3D1");
    ASSERT_TRUE(fetch(client, quiet).response.ok());
    // The reply tried to set dropped=1 while cookies were forbidden, so the jar still holds just
    // the earlier one.
    EXPECT_EQ(jar.cookieHeader({}, server.url("/")), "kept=1");

    net::Request own = nettest::get(server.url("/echo"));
    // The jar still holds kept=1 for this site. The two are merged by name, so kept goes out once,
    // with the caller's 9.
    own.headers.set("Cookie", "mine=0; kept=9");
    EXPECT_EQ(fetch(client, own).response.headers.value("X-Cookie"), "mine=0; kept=9")
        << "the caller's cookies win over the jar's of the same name";
}

TEST_F(HttpClientTest, AStalledReplyFailsAfterTheInactivityLimit)
{
    // The handler may still be waking when the test body ends, so what it waits on is shared
    // with it rather than left on the body's stack.
    struct Gate
    {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
    };
    auto gate = std::make_shared<Gate>();
    server.server().Get("/stall", [gate](const httplib::Request &, httplib::Response &res) {
        std::unique_lock lock(gate->m);
        gate->cv.wait(lock, [&] { return gate->released; });
        res.set_content("late", "text/plain");
    });
    net::Request r = nettest::get(server.url("/stall"));
    // The handler sends nothing until the gate opens, so the 0.3 seconds run out with no byte
    // received.
    r.timeout = 0.3;
    const net::Response stalled = fetch(client, r).response;
    {
        // Opened as soon as the client has given up, so that the handler can finish and does not
        // hold up the server's end.
        std::lock_guard lock(gate->m);
        gate->released = true;
    }
    gate->cv.notify_all();
    EXPECT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error, "请求超时。");
}

TEST_F(HttpClientTest, ATricklingReplyIsNotCutByTheInactivityLimit)
{
    server.server().Get("/trickle", [](const httplib::Request &, httplib::Response &res) {
        // Not a text type, so the server sends each byte as it comes instead of compressing.
        res.set_chunked_content_provider(
            "application/octet-stream", [](size_t offset, httplib::DataSink &sink) {
                // Twelve bytes at 100 ms each take at least 1.2 seconds, longer than the 0.9
                // second limit, while the gap between two bytes stays well under it. The test
                // passes only if each arrival starts the limit anew.
                if (offset >= 12) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                sink.write("x", 1);
                return true;
            });
    });
    net::Request r = nettest::get(server.url("/trickle"));
    r.timeout = 0.9;
    const net::Response slow = fetch(client, r).response;
    ASSERT_TRUE(slow.ok()) << slow.error.toStdString();
    EXPECT_EQ(slow.body, QByteArray(12, 'x'));
}

// A site that sends a byte now and then never trips the inactivity limit; the overall
// deadline ends the request all the same. The deadline is several of the client's one-second
// waits long.
TEST_F(HttpClientTest, ATricklingReplyEndsAtTheDeadline)
{
    server.server().Get("/drip", [](const httplib::Request &, httplib::Response &res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [](size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // This body has no end of its own. The write's result is returned so that the
                // stream stops once the client has closed the connection.
                return sink.write("x", 1);
            });
    });
    net::Request r = nettest::get(server.url("/drip"));
    r.deadline = 2.5;
    const net::Response dripped = fetch(client, r).response;
    // The deadline gives the same text as the inactivity limit; what tells the two apart here is
    // the body, which keeps the bytes received before the cut.
    EXPECT_EQ(dripped.error, "请求超时。");
    EXPECT_GT(dripped.body.size(), 0) << "bytes kept coming until the deadline";
}

TEST_F(HttpClientTest, CompressedRepliesArriveDecoded)
{
    const QByteArray text = QByteArray("第一章 正文").repeated(50);
    server.server().Get("/gzip", [&](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Encoding", "gzip");
        const QByteArray gz = fnd::gzip::compress(text);
        res.set_content(gz.toStdString(), "application/octet-stream");
    });
    server.server().Get("/deflate", [&](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Encoding", "deflate");
        // qCompress puts a four-byte length before the zlib stream. HTTP's deflate is the zlib
        // stream alone, so those four bytes are cut off.
        res.set_content(qCompress(text).mid(4).toStdString(), "application/octet-stream");
    });
    server.server().Get("/br", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(text.toStdString(), "text/plain"); // the server compresses text itself
    });
    for (const char *path : {"/gzip", "/deflate", "/br"}) {
        const net::Response r = fetch(client, nettest::get(server.url(path))).response;
        EXPECT_EQ(r.body, text) << path;
        // The expected encoding is the path without its slash, so /gzip expects gzip. The header
        // stays in the reply although the body has been decoded, so callers must not decode it
        // again.
        EXPECT_EQ(r.headers.value("Content-Encoding"), QString(path).mid(1)) << path;
    }
}

TEST_F(HttpClientTest, ManyRequestsAreInFlightAtOnceAndCompleteOnThePool)
{
    constexpr int kCount = 6;
    addGate(kCount);
    std::vector<std::future<nettest::Fetched>> pending;
    // fetch() blocks its caller, so each request needs a thread of its own for all six to be under
    // way together.
    for (int i = 0; i < kCount; ++i)
        pending.push_back(std::async(
            std::launch::async, [&] { return fetch(client, nettest::get(server.url("/gate"))); }));
    for (auto &f : pending) {
        const nettest::Fetched got = f.get();
        // A client that sent one request at a time would get "alone" for the first, after the
        // gate's ten seconds.
        EXPECT_EQ(got.response.body, "together");
        // Completions run away from the main thread, so a callback that touches objects of that
        // thread has to pass the work over to it.
        EXPECT_NE(got.thread, QCoreApplication::instance()->thread());
    }
}

TEST_F(HttpClientTest, RepliesKeepStatusHeadersAndBodyWhateverTheStatus)
{
    server.server().Get("/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_header("X-Why", "gone");
        res.set_content("nothing here", "text/plain");
    });
    const net::Response r = fetch(client, nettest::get(server.url("/missing"))).response;
    // ok() says that a reply arrived, not that the server was pleased: a 404 is ok() and fails
    // hasSuccessStatus(). Callers that care about the status must ask for it.
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.hasSuccessStatus());
    EXPECT_EQ(r.status, 404);
    // Lookup ignores the case of a header's name, while toDict() keeps the name as the server
    // wrote it.
    EXPECT_EQ(r.headers.value("x-why"), "gone");
    EXPECT_EQ(r.headers.toDict().value("X-Why"), fnd::Value("gone"));
    EXPECT_EQ(r.body, "nothing here");
    EXPECT_TRUE(net::statusErrorText(r.status).contains("404"));
}

TEST_F(HttpClientTest, UnsafeAddressesAndFieldsAreRefused)
{
    server.server().Get("/tofile", [](const httplib::Request &, httplib::Response &res) {
        // The first address is a plain http one, so this is refused only if the scheme is checked
        // again at each hop and not just when the request is sent.
        res.set_redirect("file:///etc/passwd", 302);
    });
    server.server().Get("/loop", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/loop", 302);
    });
    struct Case
    {
        QString url;
        const char *error;
    };
    const Case cases[] = {
        {"file:///etc/passwd", "不支持的URL。"},
        {"ftp://127.0.0.1/", "不支持的URL。"},
        {"not a url", "不支持的URL。"},
        {server.url("/tofile"), "不支持的URL。"},
        {server.url("/loop"), "重定向次数过多。"},
    };
    for (const Case &c : cases) {
        const net::Response r = fetch(client, nettest::get(c.url)).response;
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.url.toStdString();
    }
    // The first request is not a redirect, so the server sees one more than the bound: with a
    // bound of 5 it would be 6.
    EXPECT_EQ(server.hits("/loop"), net::HttpClient::kMaxRedirects + 1);

    net::Request smuggle = nettest::get(server.url("/echo"));
    // A line break inside a value would end the header and start a Cookie line of the caller's
    // making; the space in the next name is not allowed in a header name either.
    smuggle.headers.append("X-Bad", "a\r\nCookie: stolen=1");
    smuggle.headers.append("Bad Name", "1");
    smuggle.headers.append("X-Fine", "ok");
    const net::Response r = fetch(client, smuggle).response;
    EXPECT_EQ(r.headers.value("X-Cookie"), "");
    // Bad fields are left out one by one and the request still goes out with the rest.
    EXPECT_EQ(r.finalRequest.headers.fields(), (QList<net::Headers::Field>{{"X-Fine", "ok"}}));
}

TEST(HttpClient, AClosedPortFailsWithAChineseText)
{
    int port = 0;
    {
        // Listening without a port number makes the system pick a free one. Its number is read
        // before the block closes the socket, so the request then finds a port that nobody listens
        // on.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        port = gone.serverPort();
    }
    net::CookieJar jar;
    net::HttpClient client(jar);
    const net::Response r =
        fetch(client, nettest::get(QStringLiteral("http://127.0.0.1:%1/").arg(port))).response;
    EXPECT_EQ(r.error, "未能连接到服务器。");
}

// A client made costs no thread until its first request; one destroyed before any request
// ends cleanly.
TEST(HttpClient, TheEventThreadComesWithTheFirstRequest)
{
    net::CookieJar jar;
    // Counted after the jar is made and before any client, so that a rise can be put down to the
    // client.
    const int before = testsupport::threadCount();
    {
        net::HttpClient unused(jar);
        EXPECT_EQ(testsupport::threadCount(), before);
    }
    net::HttpClient client(jar);
    EXPECT_EQ(testsupport::threadCount(), before);
    // The outcome of this request does not matter and is not checked; sending it is what starts
    // the thread.
    fetch(client, nettest::get(QStringLiteral("http://127.0.0.1:1/")));
    EXPECT_GT(testsupport::threadCount(), before);
}

TEST_F(HttpClientTest, HeldRequestsWaitUntilReleasedAndHoldingLaterChangesNothing)
{
    // The hold has to come before the first send: as the end of this test shows, it has no effect
    // on a client whose requests already go out.
    client.holdRequests();
    std::promise<net::Response> held;
    client.send(nettest::get(server.url("/echo?held")),
                [&held](const net::Response &r) { held.set_value(r); });
    std::future<net::Response> reply = held.get_future();
    // Held well past the time a loopback exchange takes: nothing went out.
    EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    EXPECT_EQ(server.hits("/echo"), 0);
    client.releaseHeldRequests();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(reply.get().headers.value("X-Target"), "/echo?held");
    // Once requests go out, a hold no longer stops them.
    client.holdRequests();
    EXPECT_TRUE(fetch(client, nettest::get(server.url("/echo"))).response.ok());
}

TEST_F(HttpClientTest, RequestsStillHeldWhenTheClientGoesAreCancelled)
{
    // Declared outside the block because the completion sets it while the client is going away or
    // after that.
    std::promise<net::Response> held;
    {
        net::HttpClient leaving(jar);
        leaving.holdRequests();
        leaving.send(nettest::get(server.url("/echo")),
                     [&held](const net::Response &r) { held.set_value(r); });
    }
    // Taking the future after the value was set is fine: the promise keeps the result until it is
    // asked for.
    std::future<net::Response> reply = held.get_future();
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const net::Response r = reply.get();
    EXPECT_FALSE(r.ok());
    // A request that was not sent still gets its completion, with the cancelled text, so a caller
    // waiting for it is not left hanging.
    EXPECT_EQ(r.error, QStringLiteral("已取消。"));
    EXPECT_EQ(server.hits("/echo"), 0);
}

TEST_F(HttpClientTest, ABodySinkGetsTheFinalReplyAsItArrivesAndCanStopIt)
{
    const std::string big(3 << 20, 'x');
    server.server().Get("/big", [&big](const httplib::Request &, httplib::Response &res) {
        res.set_content(big, "application/octet-stream");
    });
    server.server().Get("/moved", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/big", 302);
        res.set_content("the redirect's own body", "text/plain");
    });
    struct Case
    {
        const char *path;
        qsizetype stopAfter; // the sink refuses once it holds this much; -1 never
        qsizetype maxBodyBytes;
        // -1 where the request fails: how much had arrived by then depends on how the data was
        // split, so the amount is not checked.
        qsizetype kept;
        const char *error;
    };
    const Case cases[] = {
        {"/big", -1, 0, qsizetype(big.size()), ""},
        // Only the reply that ends the request reaches the sink, not the redirect's body.
        {"/moved", -1, 0, qsizetype(big.size()), ""},
        {"/big", 1 << 20, 0, -1, "已取消。"},
        {"/big", -1, 1 << 20, -1, "回复数据过大。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.stopAfter));
        auto kept = std::make_shared<QByteArray>();
        net::Request r = nettest::get(server.url(c.path));
        if (c.maxBodyBytes > 0) r.maxBodyBytes = c.maxBodyBytes;
        r.onBody = [kept, stop = c.stopAfter](const char *data, qsizetype n) {
            // The check comes before the append, so the sink goes past its mark with one piece and
            // refuses the next. With 1 << 20 it takes pieces until it holds at least 1,048,576
            // bytes of the 3,145,728 sent, and returning false then ends the request as cancelled.
            if (stop >= 0 && kept->size() >= stop) return false;
            kept->append(data, n);
            return true;
        };
        const net::Response got = fetch(client, r).response;
        EXPECT_EQ(got.error, QString::fromUtf8(c.error));
        // With a sink the bytes go there alone; the response's own body stays empty on success and
        // on failure.
        EXPECT_TRUE(got.body.isEmpty());
        if (c.kept >= 0) {
            EXPECT_EQ(*kept, QByteArray::fromStdString(big));
        }
    }
}

TEST_F(HttpClientTest, AHeadHookSeesTheFinalRepliesHeadBeforeItsBodyAndCanRefuseIt)
{
    const std::string big(3 << 20, 'x');
    server.server().Get("/big", [&big](const httplib::Request &, httplib::Response &res) {
        res.set_header("X-Part", "final");
        res.set_content(big, "application/octet-stream");
    });
    server.server().Get("/moved", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/big", 302);
        res.set_content("the redirect's own body", "text/plain");
    });
    struct Case
    {
        const char *path;
        bool accept;
        qsizetype maxBodyBytes; // 0: the client's own bound
        const char *error;
    };
    const Case cases[] = {
        {"/moved", true, 0, ""},
        {"/big", false, 0, "已取消。"},
        // The head is seen even when the body turns out too large.
        {"/big", true, 1 << 20, "回复数据过大。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.maxBodyBytes));
        struct Seen
        {
            int heads = 0;
            int status = 0;
            QString part;
            // Starts at -1 so that a head that was not seen differs from one seen before any body,
            // which records 0.
            qsizetype bodyBeforeHead = -1;
            qsizetype body = 0;
        };
        auto seen = std::make_shared<Seen>();
        net::Request r = nettest::get(server.url(c.path));
        if (c.maxBodyBytes > 0) r.maxBodyBytes = c.maxBodyBytes;
        r.onHead = [seen, accept = c.accept](int status, const net::Headers &headers) {
            ++seen->heads;
            seen->status = status;
            seen->part = headers.value(QStringLiteral("X-Part"));
            seen->bodyBeforeHead = seen->body;
            return accept;
        };
        r.onBody = [seen](const char *, qsizetype n) {
            seen->body += n;
            return true;
        };
        const net::Response got = fetch(client, r).response;
        EXPECT_EQ(got.error, QString::fromUtf8(c.error));
        // For /moved the server sends two heads, the redirect's and the final one; a count of 1
        // shows that the hook is spared the first.
        EXPECT_EQ(seen->heads, 1);
        EXPECT_EQ(seen->status, 200);
        EXPECT_EQ(seen->part, QStringLiteral("final"));
        EXPECT_EQ(seen->bodyBeforeHead, 0);
        // An accepted reply without a bound of its own brings all 3 MiB. For the refused one
        // maxBodyBytes is 0, so the check below means that not a single byte reached the sink; for
        // the oversized one it allows up to 1 MiB.
        if (c.accept && c.maxBodyBytes == 0)
            EXPECT_EQ(seen->body, qsizetype(big.size()));
        else
            EXPECT_LE(seen->body, c.maxBodyBytes);
    }
}

TEST_F(HttpClientTest, RequestsAtOnceAreReceivedOnSeveralThreadsAndOneAfterAnotherShareAConnection)
{
    constexpr int kCount = 6;
    addGate(kCount);
    server.server().Get("/port", [](const httplib::Request &req, httplib::Response &res) {
        // The client's side of the connection as the server sees it: the same port number on the
        // next request means the same connection.
        res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    // One after another they keep to one kept-alive connection.
    const QByteArray first = fetch(client, nettest::get(server.url("/port"))).response.body;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetch(client, nettest::get(server.url("/port"))).response.body, first);
    // All in flight at once (each waits at the server for the others): their bodies come in
    // on as many threads as the client has, not queued behind one.
    std::mutex seenMutex;
    std::set<std::thread::id> receivers;
    std::vector<std::future<net::Response>> pending;
    for (int i = 0; i < kCount; ++i) {
        auto done = std::make_shared<std::promise<net::Response>>();
        pending.push_back(done->get_future());
        net::Request r = nettest::get(server.url("/gate"));
        // The sink runs on whichever thread receives the body, several at a time, so the set needs
        // the lock. The locals it refers to stay alive because the futures are waited for below.
        r.onBody = [&](const char *, qsizetype) {
            std::lock_guard lock(seenMutex);
            receivers.insert(std::this_thread::get_id());
            return true;
        };
        client.send(r, [done](const net::Response &got) { done->set_value(got); });
    }
    for (auto &f : pending) {
        ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(f.get().ok());
    }
    // Each receiving thread counts once, however many replies it handled. The numbers can match
    // only while kCount is at least kEventThreads, so raise it if the client gets more threads.
    EXPECT_EQ(int(receivers.size()), net::HttpClient::kEventThreads);
}
