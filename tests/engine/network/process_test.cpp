// Processing replies: every declared form and text encoding, deciphering, "filePath"
// files, and the judgement of parsed pages.

#include "core/codec/LCViewLayerDraw.h"
#include "network_fixture.h"
#include "platform/foundation/files.h"
#include "platform/foundation/text_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace nettest;

namespace {

// Serves the fixture pages over loopback and builds the two kinds of config the tests run. asIs
// hands back what the format step made of a reply, while heading sends a page on through the DOM
// parser. Both embed the server's address, so the tests call start() before building one.
class Formats : public NetworkTest
{
protected:
    Formats() : NetworkTest(QStringLiteral("formats"))
    {
        // Seals the bytes of the plain fixture anew for each request, so the enciphered reply can
        // be held against the same expected list as /book.json.
        server.server().Get("/book_enciphered",
                            [](const httplib::Request &, httplib::Response &res) {
                                const QByteArray plain =
                                    fnd::files::readAll(testsupport::LoopbackServer::fixturesDir() +
                                                        QStringLiteral("/sites/formats/book.json"));
                                const QByteArray sealed =
                                    LCViewLayerDraw::encrypt(plain, LCViewLayerDraw::defaultKey());
                                res.set_content(sealed.toStdString(), "application/octet-stream");
                            });
    }

    // The reply of path as the format makes it, with no parsing.
    Dict asIs(const QString &path, const QString &format, const Dict &extra = Dict()) const
    {
        // There is no responseFunction here, which is what leaves the shaped reply unparsed. The
        // path is pasted between single quotes in the script, so it must not contain one itself.
        Dict c{{"actionID", "searchBook"},
               {"parserID", "JS"},
               {"validConfig", 1},
               {"host", server.baseUrl()},
               {"requestFunction", "req"},
               {"requestJavascript", "function req() { return '" + path + "'; }"},
               {"responseFormatType", format}};
        // Merged last, so extra can replace a base setting as well as add one. The test of request
        // settings relies on this to swap in another requestJavascript.
        c.merge(extra);
        return c;
    }
    // The heading of an HTML page through the DOM parser.
    Dict heading(const QString &path, const Dict &extra = Dict()) const
    {
        // Here requestInfo is the path itself rather than a script's result, and bookName is an
        // XPath that picks the text of the h1.
        Dict c{{"actionID", "bookDetail"}, {"parserID", "DOM"},   {"validConfig", 1},
               {"host", server.baseUrl()}, {"requestInfo", path}, {"responseFormatType", "html"},
               {"bookName", "//h1/text()"}};
        c.merge(extra);
        return c;
    }
    static QByteArray fixture(const char *name)
    {
        return fnd::files::readAll(testsupport::LoopbackServer::fixturesDir() + "/sites/formats/" +
                                   name);
    }
};

const quint32 kGBK = fnd::encoding::kGBK;

} // namespace

TEST_F(Formats, EachDeclaredFormShapesTheReply)
{
    // The configs below take the server's address when they are built, so a failed start must end
    // the test here.
    ASSERT_TRUE(start());
    const Value books = Value(Array{Dict{{"bookName", u"星辰之主"}, {"author", u"青山"}}});
    EXPECT_EQ(run(asIs("/book.json", "json")).response["list"], books);
    EXPECT_EQ(run(asIs("/book_enciphered", "json", Dict{{"responseDecryptType", "encryptType1"}}))
                  .response["list"],
              books);
    // The root element's name arrives as "__name" and values stay text, so the id is compared with
    // "7" and not with the number 7.
    EXPECT_EQ(
        run(asIs("/book.xml", "xml")).response,
        Value(Dict{{"__name", "book"}, {"_id", "7"}, {"title", u"星辰之主"}, {"author", u"青山"}}));
    EXPECT_EQ(run(asIs("/text_gbk.txt", "text", Dict{{"responseEncode", kGBK}})).response,
              Value(u"这是GBK编码的文字"));
    // A format name the engine does not know is treated as text. With no responseEncode either,
    // the encoding is found by trial, and GBK bytes that fail as UTF-8 still decode because
    // GB18030 extends GBK.
    EXPECT_EQ(run(asIs("/text_gbk.txt", "anything")).response, Value(u"这是GBK编码的文字"))
        << "0 tries UTF-8, then GB18030";
    // The data form must keep the GBK bytes as they came, and base64str encodes those same bytes,
    // not the decoded text turned into UTF-8.
    EXPECT_EQ(run(asIs("/text_gbk.txt", "data")).response, Value(fixture("text_gbk.txt")));
    EXPECT_EQ(run(asIs("/text_gbk.txt", "base64str")).response,
              Value(QString::fromLatin1(fixture("text_gbk.txt").toBase64())));
    // HTML as UTF-8 with or without a byte-order mark, as GBK when told, and as GB18030
    // when the bytes are not UTF-8.
    for (const char *page : {"/title_utf8.html", "/title_utf8_bom.html", "/title_gbk.html"})
        EXPECT_EQ(run(heading(page)).response["bookName"], Value(u"标题在此")) << page;
    EXPECT_EQ(run(heading("/title_gbk.html", Dict{{"responseEncode", kGBK}})).response["bookName"],
              Value(u"标题在此"));
    // The request's own settings win over the config's.
    EXPECT_EQ(run(asIs("/text_gbk.txt", "json",
                       Dict{{"requestJavascript", "function req() { return {url: '/text_gbk.txt', "
                                                  "responseFormatType: 'text', responseEncode: " +
                                                      QString::number(kGBK) + "}; }"}}))
                  .response,
              Value(u"这是GBK编码的文字"));
}

TEST_F(Formats, FileRepliesGetUniqueNamesInTheSandbox)
{
    fnd::ManualClock frozen; // every reply arrives in the same microsecond
    // Declared after the clock it points to, so it is destroyed first and the frozen clock
    // outlives its use.
    fnd::ScopedClock scoped(&frozen);
    ASSERT_TRUE(start());
    const Value first = run(asIs("/book.xml", "filePath")).response;
    const Value second = run(asIs("/text_gbk.txt", "filePath")).response;
    ASSERT_TRUE(first.isText());
    // With time standing still, a name made from the clock alone would repeat, so something else
    // has to tell the two files apart.
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first.text()).absolutePath(),
              QFileInfo(LCJSTool::sandboxDirPath(QString())).absoluteFilePath());
    // Both files are read after the second reply was written, so an overwritten first file would
    // show here. The GBK text must also reach the disk without being converted.
    EXPECT_EQ(fnd::files::readAll(first.text()), fixture("book.xml"));
    EXPECT_EQ(fnd::files::readAll(second.text()), fixture("text_gbk.txt"));
}

TEST_F(Formats, FileRepliesArePurgedOnceTheyPileUp)
{
    ASSERT_TRUE(start());
    const QString dir = LCJSTool::sandboxDirPath(QString());
    const QString scriptFile = dir + QStringLiteral("/unzipped_by_a_script.txt");
    // This name lacks the "reply_" prefix, so the purge has to leave the file alone although it
    // lies in the same folder.
    ASSERT_TRUE(fnd::files::writeAtomically(scriptFile, "keep"));
    const QString unzipped = dir + QStringLiteral("/archive.zip_uzip");
    // The file sits two levels down in a folder ending in "_uzip", so the purge must remove a
    // whole tree and not just an empty folder.
    ASSERT_TRUE(fnd::files::writeAtomically(unzipped + QStringLiteral("/inner/data.txt"), "big"));
    // One file short of the purge count: with a count of N there are N - 1 old files, and the
    // reply fetched next makes it N.
    for (int i = 0; i < LPNetWork2::kReplyFilePurgeCount - 1; ++i)
        ASSERT_TRUE(
            fnd::files::writeAtomically(dir + QStringLiteral("/reply_old_%1").arg(i), "old"));
    const Value newest = run(asIs("/book.xml", "filePath")).response;
    // The purge runs on the global queue, so the folder may be listed only after that work has
    // finished.
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(QDir(dir).entryList({"reply_*"}, QDir::Files),
              QStringList{QFileInfo(newest.text()).fileName()});
    EXPECT_TRUE(QFileInfo::exists(scriptFile)) << "only reply files and unzipped folders go";
    EXPECT_FALSE(QFileInfo::exists(unzipped));
}

TEST(ParsedPages, AreJudgedByKindAndContent)
{
    LPNetWork2 engine;
    // A dictionary needs some content, no error and no success of 0: {list: [1], success: 0} is
    // refused despite its list, while a success of "1" as text passes. Text, data and arrays need
    // to be non-empty, and a bare number is refused.
    const struct
    {
        const char *what;
        Value page;
        bool usable;
    } cases[] = {
        {"nil", Value(), false},
        {"null", Value::null(), false},
        {"empty dictionary", Dict(), false},
        {"error", Dict{{"list", Array{1}}, {"error", "x"}}, false},
        {"success false", Dict{{"list", Array{1}}, {"success", 0}}, false},
        {"success as text", Dict{{"success", "1"}}, true},
        {"fields", Dict{{"bookName", "a"}}, true},
        {"empty text", Value(""), false},
        {"text", Value("a"), true},
        {"empty data", Value(QByteArray()), false},
        {"data", Value(QByteArray("a")), true},
        {"empty array", Array(), false},
        {"array", Array{1}, true},
        {"number", Value(5), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engine.checkParserResponse(c.page), c.usable) << c.what;
}
