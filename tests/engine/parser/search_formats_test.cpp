// One search page in each reply format parses into the same kind of book list.

#include "engine/parser/DomModelParser.h"
#include "parser_fixtures.h"
#include "platform/foundation/text_encoding.h"
#include "platform/html/xml_dictionary.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Parses one search page as GBK HTML, as JSON and as XML, and checks that each gives the same
// shape of book list. In every test, parse adds the format's rules to a common searchBook config
// and returns the response, and expectBooks compares its list with rows of expected values. This
// array links the two: a row lists its values in this order, so changing the order here means
// changing every row.
const char *const kBookFields[] = {"bookName", "author", "cover", "detailUrl", "lastChapterTitle"};

Dict parse(const Value &reply, const Dict &rules)
{
    DomModelParser parser;
    Dict config{{"actionID", "searchBook"}, {"parserID", "DOM"}, {"validConfig", 1}};
    config.merge(rules);
    QString error;
    const Value r =
        parser.getResponseInfoForResponse(reply, config, Dict{{"parserParams", Dict()}}, &error);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so does not
    // compile in a function with a result. After a reported error the response still goes back to
    // the caller's own checks.
    EXPECT_TRUE(error.isEmpty());
    return r.dict();
}

void expectBooks(const Dict &response, const std::vector<std::vector<Value>> &books)
{
    EXPECT_TRUE(response.value("success").toBool());
    const Array list = response.value("list").array();
    // Stops here on a wrong length, so the loops index neither list past its end. It leaves only
    // this function: the calling test goes on with its remaining checks.
    ASSERT_EQ(list.size(), qsizetype(books.size()));
    for (size_t i = 0; i < books.size(); ++i)
        for (size_t f = 0; f < std::size(kBookFields); ++f)
            EXPECT_EQ(list.at(qsizetype(i))[kBookFields[f]], books[i][f]) << i << kBookFields[f];
}

} // namespace

TEST(SearchFormats, GbkSitePage)
{
    const auto text = fnd::encoding::decode(parserFixture("search_gbk.html"), fnd::encoding::kGBK);
    // The decoded text is dereferenced below, so a failed decoding has to end the test here.
    ASSERT_TRUE(text);
    const Dict r =
        parse(htmlReply(*text), Dict{{"list", "//div[@class='result-item']"},
                                     {"bookName", "//h3/a/text()"},
                                     {"author", "//p[@class='author']/span/text()"},
                                     {"cover", "//img/@src"},
                                     {"detailUrl", "//h3/a/@href"},
                                     {"lastChapterTitle", "//p[@class='latest']/a/text()"},
                                     {"nextPageUrl", "//a[@class='next']/@href"}});
    expectBooks(
        r,
        {{u"斗破苍穹", u"天蚕土豆", "/cover/1001.jpg", "/book/1001/", u"第一千六百二十三章 结束"},
         {u"凡人修仙传", u"忘语", "/cover/1002.jpg", "/book/1002/", u"第二千四百四十六章 飞升"},
         {u"雪中悍刀行", u"烽火戏诸侯", "/cover/1003.jpg", "/book/1003/",
          u"第一千一百零五章 天下"}});
    // The link is expected with its percent escapes intact, and its presence goes with
    // autoRequestMore being true.
    EXPECT_EQ(r.value("nextPageUrl"), Value("/search.php?q=%B6%B7&page=2"));
    EXPECT_EQ(r.value("autoRequestMore"), Value(true));
}

TEST(SearchFormats, JsonApiReply)
{
    // The rules are key paths here instead of XPath. The detailUrl rule puts a value into a
    // template: the id 5001 takes the place of %@result and gives /book/5001.html.
    const Dict r = parse(fnd::json::parse(parserFixture("search_api.json")),
                         Dict{{"list", "data/books"},
                              {"bookName", "name"},
                              {"author", "author/name"},
                              {"cover", "cover"},
                              {"detailUrl", "id||/book/%@result.html"},
                              {"lastChapterTitle", "$.lastChapter.title"},
                              {"nextPageUrl", "data/next"}});
    expectBooks(r, {{u"诡秘之主", u"爱潜水的乌贼", "https://img.example.com/5001.jpg",
                     "/book/5001.html", u"第一千三百九十四章 完本感言"},
                    {u"全职高手", u"蝴蝶蓝", "https://img.example.com/5002.jpg", "/book/5002.html",
                     u"第一千七百二十八章 荣耀"}});
    // A null next page means the last page: no further request.
    EXPECT_FALSE(r.contains("autoRequestMore"));
    EXPECT_FALSE(r.contains("nextPageUrl"));
}

TEST(SearchFormats, XmlReply)
{
    // The XML becomes a dictionary first, so the rules are key paths as for JSON. The success flag
    // that expectBooks checks is mapped from the reply's own status.
    const Dict r = parse(html::dictionaryWithXmlData(parserFixture("search_reply.xml")),
                         Dict{{"list", "books/book"},
                              {"bookName", "title"},
                              {"author", "writer"},
                              {"cover", "img/_src"},
                              {"detailUrl", "link"},
                              {"lastChapterTitle", "last"},
                              {"success", "status"}});
    expectBooks(r, {{u"三体", u"刘慈欣", "/covers/31.png", "/novel/31.html", u"第三部 死神永生"},
                    {u"球状闪电", u"刘慈欣", "/covers/32.png", "/novel/32.html", u"尾声"}});
}
