// The requests the search screen makes for a source beside its search (the covers of its
// results, its related words) are that source's: they carry its cookie partition and no other.
// The three sites share the host 127.0.0.1 (cookies know no ports), so a cookie of one
// partition would go to each of them. A members' site that renews its sessions on every reply
// keeps a source's login going through the covers of its results.

#include "search_fixture.h"

#include "platform/net/cookie_jar.h"

#include <set>

TEST_F(SearchScreenTest, CoversAndRelatedWordsAreTheirSourcesRequests)
{
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply(u"alpha"_qs, alpha.url(u"/"_qs), {u"sid=ALPHA; Path=/"_qs});
    jar.storeFromReply(u"beta"_qs, beta.url(u"/"_qs), {u"sid=BETA; Path=/"_qs});

    BookSearchController *screen = open();
    driver.typeText(u"剑"_qs);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->pannel(BookSearchVCBase2::kRelatedPannelTag) != nullptr; }));
    driver.pressReturn();
    ASSERT_TRUE(finish(screen));
    // Each row's cover comes from the site of the source that gave it.
    const qsizetype rows = rowNames(screen).size();
    ASSERT_GT(rows, 0);
    auto covers = [](const BookSite &site) { return site.received().filter(u"/cover/"_qs).size(); };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return covers(alpha) + covers(beta) + covers(gamma) >= rows;
    })) << (alpha.received() + beta.received() + gamma.received()).join(u'|').toStdString();
    EXPECT_FALSE(alpha.received().filter(u"/api/related.json"_qs).isEmpty());
    for (const auto &[site, cookie] :
         {std::pair{&alpha, u"sid=ALPHA"_qs}, {&beta, u"sid=BETA"_qs}, {&gamma, QString()}}) {
        SCOPED_TRACE(site->name().toStdString());
        for (const QString &request : site->received())
            EXPECT_TRUE(request.endsWith(u"Cookie: "_qs + cookie)) << request.toStdString();
    }
    for (const QString &partition : {u"alpha"_qs, u"beta"_qs})
        jar.removePartition(partition);
}

namespace {

// A members' site that renews a member's session on every reply, its pictures' too: a request
// carrying a session the site gave a member gets a new one; any other gets a visitor's. Each
// request is noted with the session it carried, what the source's script read ("read") and the
// session the reply set. Searches name their source ("by"); "/cover/1.png" is the member
// source's book's cover, "/cover/2.png" the other's.
class MemberSite
{
public:
    struct Seen
    {
        std::string by, path, carried, read, set;
    };

    MemberSite()
    {
        m_server.server().set_keep_alive_max_count(1);
        m_server.server().Get(
            "/api/search.json", [this](const httplib::Request &req, httplib::Response &res) {
                const std::string by = req.get_param_value("by");
                renew(req, res, by);
                const bool member = by == "victim";
                const QString book =
                    QStringLiteral(R"({"list":[{"bookName":"%1","author":"%2","cover":"%3"}]})")
                        .arg(member ? u"会员之书"_qs : u"会客之书"_qs, member ? u"甲"_qs : u"乙"_qs,
                             url(member ? u"/cover/1.png"_qs : u"/cover/2.png"_qs));
                res.set_content(book.toStdString(), "application/json");
            });
        m_server.server().Get(R"(/cover/(\d)\.png)",
                              [this](const httplib::Request &req, httplib::Response &res) {
                                  renew(req, res, req.matches[1] == "1" ? "victim" : "hostile");
                                  QImage image(60, 80, QImage::Format_RGB32);
                                  image.fill(Qt::darkCyan);
                                  QByteArray png;
                                  QBuffer buffer(&png);
                                  buffer.open(QIODevice::WriteOnly);
                                  image.save(&buffer, "PNG");
                                  res.set_content(png.toStdString(), "image/png");
                              });
        EXPECT_TRUE(m_server.start());
    }

    QString url(const QString &path) const { return m_server.url(path); }
    // A member logs in: the session the site now knows as theirs.
    QString login()
    {
        std::lock_guard lock(m_mutex);
        const std::string session = "AUTH-" + std::to_string(++m_sessions);
        m_members.insert(session);
        return QString::fromStdString(session);
    }
    std::vector<Seen> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    // A source of the site whose search script sends the session it reads ("read").
    fnd::Dict source(const QString &name, const QString &by, int weight) const
    {
        const QString request = "function req(config, params) { return '/api/search.json?by=" + by +
                                "&kw=' + encodeURIComponent(params.keyWord) + '&read=' + "
                                "params.nativeTool.cookieByKey('sid'); }";
        return fnd::Dict{{"sourceName", name},
                         {"sourceUrl", m_server.baseUrl()},
                         {"sourceType", "text"},
                         {"enable", true},
                         {"weight", weight},
                         {"searchBook", fnd::Dict{{"validConfig", 1},
                                                  {"actionID", "searchBook"},
                                                  {"parserID", "JS"},
                                                  {"host", m_server.baseUrl()},
                                                  {"requestFunction", "req"},
                                                  {"requestJavascript", request},
                                                  {"responseFormatType", "json"}}}};
    }

private:
    void renew(const httplib::Request &req, httplib::Response &res, const std::string &by)
    {
        std::string carried;
        for (const QString &pair :
             QString::fromStdString(req.get_header_value("Cookie")).split(u"; "_qs))
            if (pair.startsWith(u"sid="_qs) && carried.empty()) carried = pair.mid(4).toStdString();
        std::lock_guard lock(m_mutex);
        std::string session;
        if (m_members.count(carried)) {
            session = "AUTH-" + std::to_string(++m_sessions);
            m_members.insert(session);
        } else {
            session = "VISITOR-" + std::to_string(++m_sessions);
        }
        res.set_header("Set-Cookie", "sid=" + session + "; Path=/");
        m_seen.push_back({by, req.path, carried, req.get_param_value("read"), session});
    }

    mutable std::mutex m_mutex;
    int m_sessions = 0;
    std::set<std::string> m_members;
    std::vector<Seen> m_seen;
    testsupport::LoopbackServer m_server;
};

} // namespace

// A source logged in on a site that renews the session on every reply stays logged in across
// the covers of its results: the cover's fetch is the source's request, so the session it
// renews is the one the source's next search sends and its script reads. Another source
// asking the same site never carries or reads any of it.
TEST_F(SearchScreenTest, ACoverRenewingTheSessionKeepsTheSourcesLogin)
{
    MemberSite site;
    const QString victim = u"受害书源"_qs, hostile = u"恶意书源"_qs;
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply(victim, site.url(u"/"_qs), {u"sid=%1; Path=/"_qs.arg(site.login())});
    addSources({site.source(victim, u"victim"_qs, 50), site.source(hostile, u"hostile"_qs, 40)});

    BookSearchController *screen = open();
    auto search = [&](const QString &word) {
        screen->searchBar()->setText(word);
        ASSERT_TRUE(screen->searchWord(word));
        ASSERT_TRUE(finish(screen));
    };
    search(u"会"_qs);
    QStringList rows = rowNames(screen);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u"会员之书"_qs, u"会客之书"_qs}));
    // The jar holds a session a cover of the member's book renewed.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::set<std::string> renewed;
        for (const MemberSite::Seen &seen : site.seen())
            if (seen.path == "/cover/1.png") renewed.insert(seen.set);
        for (const QString &partition : {victim, hostile, QString()})
            for (const QNetworkCookie &c : jar.cookiesNamed(partition, u"sid"_qs))
                if (renewed.count(c.value().toStdString())) return true;
        return false;
    }));
    search(u"会员"_qs);

    // In the order the site saw them: the member's searches and the sessions its covers got
    // before the second search.
    std::vector<MemberSite::Seen> searches;
    std::set<std::string> renewed;
    for (const MemberSite::Seen &seen : site.seen()) {
        SCOPED_TRACE(seen.by + " " + seen.path);
        if (seen.by == "victim") {
            // Every request of the member, its covers' too, carries a session of its login.
            EXPECT_TRUE(seen.carried.starts_with("AUTH-")) << seen.carried;
            if (seen.path == "/api/search.json") searches.push_back(seen);
            if (seen.path == "/cover/1.png" && searches.size() == 1) renewed.insert(seen.set);
        } else {
            EXPECT_FALSE(seen.carried.starts_with("AUTH-")) << seen.carried;
            EXPECT_FALSE(seen.read.starts_with("AUTH-")) << seen.read;
        }
    }
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(searches[0].read, searches[0].carried);
    EXPECT_TRUE(renewed.count(searches[1].carried))
        << searches[1].carried << ": the next search sends the session a cover renewed";
    EXPECT_EQ(searches[1].read, searches[1].carried) << "and the source's script reads it";
    EXPECT_TRUE(jar.cookiesNamed(QString(), u"sid"_qs).isEmpty());
    for (const QString &partition : {victim, hostile})
        jar.removePartition(partition);
}
