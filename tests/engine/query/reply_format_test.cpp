// Formatting of usable replies: chapter text clean-up, catalogue titles, store-page
// entries, related words and the merge of a book detail.

#include "query_fixture.h"

#include "engine/query/CatalogueBookkeeping.h"
#include "engine/query/ReplyFormatter.h"
#include "support/event_loop.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Runs the formatter directly on hand-made replies. The text source "txt" and the comic "pics" are
// there because chapter text is treated differently by source type.
class ReplyFormatTest : public QueryTest
{
protected:
    ReplyFormatTest() { addSources(Array{source("txt"), source("pics", "comic")}); }

    // The extra entries are merged last, so a test can add keys or override the source and book
    // key set here.
    Value chapter(const Value &reply, const QString &sourceName = QStringLiteral("txt"),
                  Dict extra = {})
    {
        Dict userInfo{{"querySourceName", sourceName}, {"bookKey", "书_作者"}};
        userInfo.merge(extra);
        return formatter.chapterText(reply, userInfo);
    }

    // Declared before the formatter because members are built in this order and the formatter is
    // given this table. Tests fill it afterwards, and the formatter sees those updates.
    ContentFilterTable filters;
    ReplyFormatter formatter{{*services.app, *services.settings, *store, books}, filters};
};

} // namespace

TEST_F(ReplyFormatTest, ChapterTextOfTextSources)
{
    struct Case
    {
        const char *what;
        qint64 fanJian;
        Value reply;
        QString expected;
    };
    // Holds three runs: two ideographic spaces, two plain ones, and a no-break space followed by a
    // plain one. Each becomes one plain space; the single space before the newline is already
    // right.
    const QString spaced = QStringLiteral("\u3000\u3000说书  这\u00A0 门 \n");
    // A run is two or more blanks of these kinds. A lone no-break space therefore stays as it is,
    // tabs are not counted, and a newline ends a run, so each paragraph keeps one opening space.
    const Case cases[] = {
        {"runs of spaces become one; no trimming", 0, spaced, QStringLiteral(" 说书 这 门 \n")},
        {"single spaces and tabs stay; a run at the end", 0,
         QStringLiteral(" a\t\tb c \u00A0\u3000"), QStringLiteral(" a\t\tb c ")},
        {"the whole text one run", 0, QStringLiteral("\u00A0 "), QStringLiteral(" ")},
        {"paragraphs each opening with a run, single spaces between", 0,
         QStringLiteral("\u3000\u3000甲 乙\n\u3000\u3000丙\u00A0丁\n  \u3000戊 \u00A0"),
         QStringLiteral(" 甲 乙\n 丙\u00A0丁\n 戊 ")},
        {"a dictionary gives its content", 0, Dict{{"content", spaced}},
         QStringLiteral(" 说书 这 门 \n")},
        {"simplified", 1, QStringLiteral("說書這門"), QStringLiteral("说书这门")},
        {"traditional", 2, QStringLiteral("说书这门"), QStringLiteral("說書這門")},
        {"any other setting leaves the characters", 3, QStringLiteral("说書"),
         QStringLiteral("说書")},
    };
    for (const Case &c : cases) {
        // Set for every row, as the value would otherwise carry over from the one before. The
        // formatter already exists, so it must read the setting when it formats.
        services.defaults->set(QStringLiteral("fanjianZi"), c.fanJian);
        EXPECT_EQ(chapter(c.reply), Value(c.expected)) << c.what;
    }
}

TEST_F(ReplyFormatTest, FilterMeetsTheConvertedText)
{
    services.defaults->set(QStringLiteral("fanjianZi"), 2);
    // The two records tell the order of steps apart. Conversion first turns the text into the
    // traditional form, which the first record matches; filtering first would have hit the second
    // and left "never" in the result.
    filters.update(QStringLiteral("书_作者"),
                   Array{Dict{{"lcrecordkey_key", "說書"}, {"lcrecordkey_content", "講古"}},
                         Dict{{"lcrecordkey_key", "说书"}, {"lcrecordkey_content", "never"}}});
    EXPECT_EQ(chapter(QStringLiteral("他说书")), Value(QStringLiteral("他講古")));
    // Another book's text is not filtered.
    EXPECT_EQ(formatter.chapterText(QStringLiteral("说书"),
                                    Dict{{"querySourceName", "txt"}, {"bookKey", "别_人"}}),
              Value(QStringLiteral("說書")));
}

TEST_F(ReplyFormatTest, ChapterTextOfOtherSourcesIsOnlyTrimmed)
{
    services.defaults->set(QStringLiteral("fanjianZi"), 2);
    // Both the conversion setting and this filter would change the text of a text source. For the
    // comic the "a", the double space and the simplified characters all stay, and only the outer
    // blanks go.
    filters.update(QStringLiteral("书_作者"), Array{Dict{{"lcrecordkey_key", "a"}}});
    EXPECT_EQ(chapter(QStringLiteral("\n a  说书 \n"), QStringLiteral("pics")),
              Value(QStringLiteral("a  说书")));
}

TEST_F(ReplyFormatTest, ChapterHtmlStrippedWhenTheReplyAsks)
{
    const Dict strip{{"removeHtmlKeys", Array{"content"}}, {"removeHtmlRegex", "<[^>]*>"}};
    // The line break tag becomes a newline, although the pattern alone would have deleted it and
    // joined the two characters.
    EXPECT_EQ(chapter(QStringLiteral("<b>一</b><br/>二"), QStringLiteral("txt"), strip),
              Value(QStringLiteral("一\n二")));
    // Without the two removal keys the tags are left in the text.
    EXPECT_EQ(chapter(QStringLiteral("<b>一</b>")), Value(QStringLiteral("<b>一</b>")));
}

TEST_F(ReplyFormatTest, CatalogueTitles)
{
    const Dict reply{{"list", Array{Dict{{"title", " 第一章 <i>开始</i> "}, {"url", "/1"}},
                                    Dict{{"title", "上\n下"}, {"url", "/2"}},
                                    Dict{{"title", " \n\u3000"}, {"url", "/3"}},
                                    Dict{{"url", "/4"}}, Dict{{"title", 5}}}}};
    // Nothing is returned: the entries of the reply are changed in place, so the list is read from
    // the same reply afterwards.
    formatter.chapterList(
        reply, Dict{{"removeHtmlKeys", Array{"title", "url"}}, {"removeHtmlRegex", "<[^>]*>"}});
    const Array list = reply["list"].array();
    EXPECT_EQ(list.at(0)["title"], Value(QStringLiteral("第一章 开始")));
    // A newline inside a title becomes a dot, while blanks and newlines at its ends are trimmed.
    EXPECT_EQ(list.at(1)["title"], Value(QStringLiteral("上.下")));
    // A blank or missing title is made up from the entry's position counted from 1, so index 2
    // gives chapter 3 and index 3 gives chapter 4.
    EXPECT_EQ(list.at(2)["title"], Value(QStringLiteral("第3章")));
    EXPECT_EQ(list.at(3)["title"], Value(QStringLiteral("第4章")));
    // A numeric title is kept as text rather than replaced by a made-up one.
    EXPECT_EQ(list.at(4)["title"], Value(QStringLiteral("5")));
    EXPECT_EQ(list.at(1)["url"], Value("/2"));
}

// The last title the shelf keeps for a source is the one the catalogue lists: a book read to
// its last chapter compares the two to say it is finished.
TEST_F(ReplyFormatTest, TheShelfKeepsTheLastTitleAsTheCatalogueListsIt)
{
    const Dict userInfo{{"removeHtmlKeys", Array{"title"}}, {"removeHtmlRegex", "<[^>]*>"}};
    // These cover a newline inside, tags with outer blanks, and a CRLF between ideographic spaces,
    // the places where two separate clean-ups could drift apart.
    for (const char *raw : {"第3集\n暗彩条", " 第3集 <i>暗彩条</i>\n", "\u3000第3集\r\n终\u3000"}) {
        SCOPED_TRACE(raw);
        const Dict reply{{"list", Array{Dict{{"title", "第1集"}}, Dict{{"title", raw}}}}};
        // Works on a deep copy taken before chapterList rewrites the reply, so the title here is
        // derived from the raw text and not from one already cleaned.
        const auto news = CatalogueNews::fromReply(reply.deepCopy(), userInfo,
                                                   services.app->bookInfoCharSet(), 0);
        ASSERT_TRUE(news.has_value());
        formatter.chapterList(reply, userInfo);
        // The two results are compared with each other, not with a fixed text: the clean-up may
        // change as long as both sides change together.
        EXPECT_EQ(news->lastTitle.toStdString(),
                  reply["list"].array().at(1)["title"].toString().toStdString());
    }
}

TEST_F(ReplyFormatTest, StorePageEntries)
{
    // Forbidden books are keyed as name, underscore, author, so the entry below with this name and
    // author must vanish from the page.
    services.app->setForbidBookkeys(Dict{{"禁书_某人", "不可看"}});
    // Six entries go in and three come out: the one without a name, the forbidden one and the
    // non-dictionary are dropped.
    const Dict reply{
        {"list",
         Array{
             Dict{{"bookName", " 甲 "}, {"author", ""}, {"cover", " /c/1.jpg "}, {"desc", " 好 "}},
             Dict{{"author", "无名"}}, Dict{{"bookName", "禁书"}, {"author", "某人"}},
             Dict{{"bookName", "乙"},
                  {"author", "某"},
                  {"cover", " x http://c/2.jpg"},
                  {"desc", " "}},
             Dict{{"bookName", "丙"}, {"cover", 7}, {"desc", 8}}, fnd::Value("noise")}}};
    formatter.bookWorld(reply, Dict{{"host", "https://site.example.com"}}, Dict());
    const Array list = reply["list"].array();
    ASSERT_EQ(list.size(), 3);
    // The cover is trimmed and, being a path, gets the host in front. The empty author is removed
    // as a key, not kept as an empty string.
    EXPECT_EQ(list.at(0), Value(Dict{{"bookName", "甲"},
                                     {"cover", "https://site.example.com/c/1.jpg"},
                                     {"desc", "好"}}));
    // A cover that already contains an http address is left exactly as it came, leading blank
    // included; a description of blanks only is removed.
    EXPECT_EQ(list.at(1),
              Value(Dict{{"bookName", "乙"}, {"author", "某"}, {"cover", " x http://c/2.jpg"}}));
    // A cover or description that is not text is removed, but the entry itself stays.
    EXPECT_EQ(list.at(2), Value(Dict{{"bookName", "丙"}}));

    // When no entry has a usable name the list ends up empty rather than being left unfiltered.
    const Dict nameless{{"list", Array{Dict{{"author", "a"}}, Dict{{"bookName", ""}}}}};
    formatter.bookWorld(nameless, Dict(), Dict());
    EXPECT_TRUE(nameless["list"].array().isEmpty());
}

TEST_F(ReplyFormatTest, RelatedWords)
{
    // Strings and the text titles of dictionaries are kept in order; the number is skipped.
    EXPECT_EQ(ReplyFormatter::relatedWords(Dict{{"list", Array{"a", Dict{{"title", "b"}}, 3}}}),
              (Array{"a", "b"}));
    // A bare array works too. A numeric title is not turned into text here, unlike in the
    // catalogue.
    EXPECT_EQ(ReplyFormatter::relatedWords(Array{Dict{{"title", 1}}, "c"}), (Array{"c"}));
}

TEST_F(ReplyFormatTest, DetailMergesIntoTheQueriedBook)
{
    // The book is known to "txt" alone, while the detail below comes from "pics", so the merge has
    // to create a new site entry.
    Dict queried = book(QStringLiteral("书"), QStringLiteral("作者"), {QStringLiteral("txt")});
    const Dict detail{
        {"bookName", "别名"}, {"author", "别人"}, {"desc", "简介"}, {"detailUrl", "/d/9"}};
    // The detail's own name and author are taken out of it, so the book keeps its identity. The
    // rest is written into the queried book, which is shared with userInfo and not copied.
    formatter.mergeDetail(detail, Dict{{"queryBook", queried}, {"querySourceName", "pics"}});
    EXPECT_FALSE(detail.contains("bookName"));
    EXPECT_FALSE(detail.contains("author"));
    EXPECT_EQ(queried.value("bookName"), Value("书"));
    EXPECT_EQ(queried.value("desc"), Value("简介"));
    // The detail address belongs to one site, so it is looked up under the entry of the site that
    // answered.
    EXPECT_EQ(queried.value("_sourceIL")["pics"]["detailUrl"], Value("/d/9"));
}
