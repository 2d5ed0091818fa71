// What each book source keeps apart from every other on the query road: its scripts' cache,
// its stored replies and the files its scripts save and read. A victim source keeps a token,
// a logged-in page and a file; a hostile source's scripts ask for each and put what they got
// into their next request, whose address the loopback site echoes.

#include "network_fixture.h"
#include "engine/network/LPNetWork1.h"
#include "engine/source/SourceData.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using namespace nettest;

namespace {

const QString kVictim = QStringLiteral("受害书源");
const QString kHostile = QStringLiteral("恶意书源");

class SourceData : public NetworkTest
{
protected:
    SourceData()
    {
        engine->cacheTime = 600;
        // Answers with the address the request asked for: what a script put into it.
        server.server().Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
            const Dict seen{
                {"target", QUrl::fromPercentEncoding(QByteArray::fromStdString(req.target))}};
            res.set_content(fnd::json::write(seen).toStdString(), "application/json");
        });
        // A logged-in page: every request the site sees gets an answer of its own.
        server.server().Get("/me", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"list": [{"bookName": "reply-)" + std::to_string(++m_served) +
                                R"("}]})",
                            "application/json");
        });
        server.server().Get("/file.bin", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("VICTIM-FILE", "application/octet-stream");
        });
    }
    void TearDown() override
    {
        NetworkTest::TearDown();
        for (const QString &name : {kVictim, kHostile})
            sourcedata::forget(name);
    }

    // A script source whose request function has this body (it returns the request; t is the
    // bridge).
    Dict source(const QString &request, const QString &format = QStringLiteral("json")) const
    {
        return Dict{{"actionID", "searchBook"},
                    {"parserID", "JS"},
                    {"validConfig", 1},
                    {"host", server.baseUrl()},
                    {"requestFunction", "req"},
                    {"requestJavascript",
                     "function req(config, params) { var t = params.nativeTool; " + request + " }"},
                    {"responseFormatType", format}};
    }
    // Runs a query of the named source to its delivery; the cache writes it left land first.
    Delivery query(const Dict &config, const QString &sourceName)
    {
        const Delivery d = run(config, Dict{{"querySourceName", sourceName}});
        fnd::dispatch::waitForGlobal();
        return d;
    }
    // The address the hostile source's script asked the site for.
    QString asked(const QString &request)
    {
        return query(source(request), kHostile).response["target"].toString();
    }
    // The victim's file reply: its path.
    QString victimFile()
    {
        const Value path = query(source("return '/file.bin';", "filePath"), kVictim).response;
        EXPECT_TRUE(path.isText());
        EXPECT_EQ(fnd::files::readAll(path.toString()), "VICTIM-FILE");
        return path.toString();
    }
    // A path as a script's string literal (the paths hold no quote or backslash).
    static QString jsText(const QString &text) { return u'\'' + text + u'\''; }

    std::atomic<int> m_served{0};
};

} // namespace

// The victim keeps a token in its script cache. The hostile source neither reads it nor, by
// writing the same key or filling its own cache past its bound, takes it from the victim.
TEST_F(SourceData, AScriptCacheIsItsSourcesOwn)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(query(source("t.setCache('token', 'VICTIM-TOKEN'); return '/echo?token=' + "
                           "t.getCache('token');"),
                    kVictim)
                  .response["target"],
              Value("/echo?token=VICTIM-TOKEN"));

    EXPECT_EQ(asked("return '/echo?token=' + t.getCache('token');"), "/echo?token=undefined");
    EXPECT_EQ(asked(QStringLiteral("t.setCache('token', 'EVIL'); for (var i = 0; i < %1; ++i) "
                                   "t.setCache('fill' + i, i); return '/echo?token=' + "
                                   "t.getCache('token');")
                        .arg(LCJSTool::kScriptCacheEmptyAt)),
              "/echo?token=undefined")
        << "filling its own cache past the bound emptied it";

    EXPECT_EQ(
        query(source("return '/echo?token=' + t.getCache('token');"), kVictim).response["target"],
        Value("/echo?token=VICTIM-TOKEN"));
}

// The victim's logged-in page is in the reply cache. The hostile source asking the same
// address gets no stored reply: the site sees its request and answers it; the victim's copy
// stays the victim's.
TEST_F(SourceData, AStoredReplyIsItsSourcesOwn)
{
    ASSERT_TRUE(start());
    const Dict me = source("return '/me';");
    EXPECT_EQ(texts(query(me, kVictim).response["list"], "bookName"), QStringList{"reply-1"});
    EXPECT_EQ(server.hits("/me"), 1);

    const Delivery hostile = query(me, kHostile);
    EXPECT_FALSE(hostile.userInfo.contains("fromCache"));
    EXPECT_EQ(texts(hostile.response["list"], "bookName"), QStringList{"reply-2"});
    EXPECT_EQ(server.hits("/me"), 2);

    const Delivery victim = query(me, kVictim);
    EXPECT_EQ(victim.userInfo["fromCache"], Value(true));
    EXPECT_EQ(texts(victim.response["list"], "bookName"), QStringList{"reply-1"});
    EXPECT_EQ(server.hits("/me"), 2);
}

// The victim saved a reply as a file. The hostile source's scripts cannot read it or list its
// folder: not by its full path, not by a relative path that climbs out of their own folder,
// not through a link planted in their own folder.
TEST_F(SourceData, SavedFilesAreTheirSourcesOwn)
{
    ASSERT_TRUE(start());
    const QString path = victimFile();
    const QString folder = QFileInfo(path).absolutePath();
    const QString name = QFileInfo(path).fileName();
    const QString own = LCJSTool::sandboxDirPath(kHostile);
    ASSERT_TRUE(QFile::link(folder, own + QStringLiteral("/planted")));
    const QString up = QStringLiteral("../") + QFileInfo(folder).fileName();
    const QString reads[] = {
        "t.readFile(" + jsText(path) + ")",
        "t.readTxtFile(" + jsText(path) + ")",
        "t.readFile(" + jsText(up + u'/' + name) + ")",
        "t.readFile(" +
            jsText(own + QStringLiteral("/../") + QFileInfo(folder).fileName() + u'/' + name) + ")",
        "t.readFile(" + jsText(QStringLiteral("planted/") + name) + ")",
        "t.allFilesAtPath(" + jsText(folder) + ")",
        "t.allFilesAtPath(" + jsText(up) + ")",
        "t.allFilesAtPath('..')",
        "t.allFilesAtPath('planted')",
        "t.unzipFile(" + jsText(path) + ")",
    };
    for (const QString &read : reads)
        EXPECT_EQ(asked("return '/echo?got=' + String(" + read + ");"),
                  QStringLiteral("/echo?got=undefined"))
            << read.toStdString();
    EXPECT_EQ(fnd::files::readAll(path), "VICTIM-FILE");

    // Its own file it reads as before.
    const QString ownFile =
        query(source("return '/file.bin';", "filePath"), kHostile).response.toString();
    EXPECT_EQ(QFileInfo(ownFile).absolutePath(), own);
    EXPECT_EQ(asked("return '/echo?got=' + t.readTxtFile(" + jsText(QFileInfo(ownFile).fileName()) +
                    ");"),
              QStringLiteral("/echo?got=VICTIM-FILE"));
}

// Reply files are purged once a folder holds too many: the hostile source piling them up
// purges its own folder, not the victim's file.
TEST_F(SourceData, PilingUpFilesPurgesOnlyTheSourcesOwn)
{
    ASSERT_TRUE(start());
    const QString path = victimFile();
    const QString own = LCJSTool::sandboxDirPath(kHostile);
    for (int i = 0; i < LPNetWork2::kReplyFilePurgeCount - 1; ++i)
        ASSERT_TRUE(fnd::files::writeAtomically(own + QStringLiteral("/reply_old_%1").arg(i), "o"));
    const QString newest =
        query(source("return '/file.bin';", "filePath"), kHostile).response.toString();
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(QDir(own).entryList({"reply_*"}, QDir::Files),
              QStringList{QFileInfo(newest).fileName()});
    EXPECT_EQ(fnd::files::readAll(path), "VICTIM-FILE");
}

// Forgetting a source (the store deletes it) drops its script cache, its files and its
// stored replies, and nothing of another source.
TEST_F(SourceData, ForgettingASourceDropsItsDataOnly)
{
    ASSERT_TRUE(start());
    const Dict keep = source("t.setCache('token', 'KEPT'); return '/me';");
    for (const QString &name : {kVictim, kHostile})
        query(keep, name);
    const QString victimPath = victimFile();
    ASSERT_EQ(server.hits("/me"), 2);

    sourcedata::forget(kHostile);
    EXPECT_FALSE(
        QFileInfo::exists(LCJSTool::sandboxRootPath() + u'/' + sourcedata::folderName(kHostile)));
    EXPECT_FALSE(QFileInfo::exists(LPNetWork1::replyCacheDirOfSource(kHostile)));
    EXPECT_EQ(asked("return '/echo?token=' + t.getCache('token');"), "/echo?token=undefined");
    query(source("return '/me';"), kHostile);
    EXPECT_EQ(server.hits("/me"), 3) << "its stored reply went with it";

    EXPECT_EQ(fnd::files::readAll(victimPath), "VICTIM-FILE");
    EXPECT_EQ(
        query(source("return '/echo?token=' + t.getCache('token');"), kVictim).response["target"],
        Value("/echo?token=KEPT"));
    EXPECT_EQ(query(source("return '/me';"), kVictim).userInfo["fromCache"], Value(true));
    EXPECT_EQ(server.hits("/me"), 3);
}
