/*
 * Checks HTML parsing and XPath queries: which encoding a page is read in, what elements,
 * attributes and text nodes report, and how queries behave on a document and inside one element. A
 * page goes through Document::parse, query gives a list of elements, and contents turns that list
 * into texts to compare. Later tests look at state that outlasts a call, such as the XPath context
 * of a document and the compiled expressions and work budget of a thread, and check that one query
 * or parse does not disturb the next.
 */
#include "platform/foundation/files.h"
#include "platform/foundation/limit_note.h"
#include "platform/foundation/work_budget.h"
#include "platform/html/dom.h"

#include <gtest/gtest.h>
#include <thread>

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// The folder macro is joined to the literal beside it, so the build must define it as a string
// literal.
QByteArray fixture(const char *name)
{
    return files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/html/") + QString::fromUtf8(name));
}

// Keeps the order of the query result, so comparing these lists checks document order as well.
QStringList contents(const html::Elements &elements)
{
    QStringList out;
    for (const auto &e : elements)
        out.append(e->content());
    return out;
}

} // namespace

TEST(HtmlDocument, ReadsTheTextAsUtf8WhateverTheMetaTagSays)
{
    auto doc = html::Document::parse(fixture("meta_gbk_page_in_utf8.html"));
    EXPECT_EQ(contents(doc->query("//title")), QStringList{u"斗破苍穹"_s});
    // The no-break space stays U+00A0 in the content and is not turned into a plain space.
    EXPECT_EQ(contents(doc->query("//p")), QStringList{u"天才少年\u00a0萧炎"_s});
}

TEST(HtmlDocument, UndecodedBytesFollowTheMetaTagWhenNoEncodingIsGiven)
{
    const QByteArray gbkPage = QByteArray("<html><head><meta charset=\"gbk\"><title>") +
                               QByteArray("\xba\xba\xd7\xd6") +
                               QByteArray("</title></head></html>");
    // An empty encoding is not the same as leaving the argument out: the empty one lets the meta
    // tag decide, while the default ignores it, and the same GBK bytes then give another title.
    EXPECT_EQ(contents(html::Document::parse(gbkPage, QByteArray())->query("//title")),
              QStringList{u"汉字"_s});
    EXPECT_NE(contents(html::Document::parse(gbkPage)->query("//title")), QStringList{u"汉字"_s});
}

// One thread parses one document after another; none may inherit what the one before it
// asked for or met: an encoding given, a meta tag obeyed, twenty thousand tag names.
TEST(HtmlDocument, EachParseReadsAsIfItWereTheThreadsFirst)
{
    const QByteArray gbkPage = QByteArray("<html><head><meta charset=\"gbk\"><title>") +
                               QByteArray("\xba\xba\xd7\xd6") +
                               QByteArray("</title></head></html>");
    const QByteArray plainUtf8 = u"<html><head><title>汉字</title></head></html>"_s.toUtf8();
    QByteArray manyNames;
    for (int i = 0; i < 20'000; ++i)
        manyNames += "<t" + QByteArray::number(i) + ">x</t" + QByteArray::number(i) + ">";
    struct Case
    {
        const char *what;
        QByteArray page;
        QByteArray encoding;
        // Empty stands for "anything but 汉字", not for "no title": a page read in the wrong
        // encoding has no single text worth pinning.
        QStringList titles;
    };
    // The order is part of the test, since all cases run on one thread. The page that relies on
    // its meta tag comes right after a parse with a given encoding, and again after a page without
    // a tag, so a setting carried over from the parse before would change its title.
    const QList<Case> cases = {
        {"meta ignored under a given encoding", gbkPage, "UTF-8", {}},
        {"meta obeyed without one", gbkPage, {}, {u"汉字"_s}},
        {"twenty thousand tag names", manyNames, "UTF-8", {}},
        {"UTF-8 bytes without a meta tag", plainUtf8, {}, {u"汉字"_s}},
        {"meta obeyed again", gbkPage, {}, {u"汉字"_s}},
    };
    for (const Case &c : cases) {
        const QStringList titles =
            contents(html::Document::parse(c.page, c.encoding)->query("//title"));
        if (c.titles.isEmpty())
            EXPECT_NE(titles, QStringList{u"汉字"_s}) << c.what;
        else
            EXPECT_EQ(titles, c.titles) << c.what;
    }
}

TEST(HtmlDocument, QueriesWithUnionsInDocumentOrder)
{
    auto doc = html::Document::parse(fixture("search_list.html"));
    // The expression names the picture first, yet each link's address comes before its picture's,
    // because a union is given in document order. The third item adds no picture address, hence
    // five entries.
    EXPECT_EQ(
        contents(doc->query("//img/@src | //li/a/@href")),
        (QStringList{"/book/1.html", "/c/1.jpg", "/book/2.html", "/c/2.jpg", "/book/3.html"}));
    EXPECT_EQ(contents(doc->query("//span[@class='author']/text()")),
              (QStringList{u"作者甲"_s, u"作者乙"_s, u"作者丙"_s}));
}

TEST(HtmlDocument, ElementFields)
{
    auto doc = html::Document::parse(fixture("search_list.html"));
    const html::Elements links = doc->query("//li/a");
    ASSERT_EQ(links.size(), 3u);
    const html::ElementPtr third = links[2];
    EXPECT_EQ(third->tagName(), "a");
    // Content runs through child elements: the text inside b is joined to the text before it,
    // while raw keeps the tags.
    EXPECT_EQ(third->content(), u"书三 完本"_s);
    EXPECT_EQ(third->raw(), u"<a href=\"/book/3.html\" title=\"第三本\">书三 <b>完本</b></a>"_s);
    EXPECT_EQ(third->attributes(), (Dict{{"href", "/book/3.html"}, {"title", u"第三本"}}));

    // Attributes and text nodes come back as elements too: an attribute takes its own name as tag
    // name, a text node takes "text", and the content is the value itself.
    const html::ElementPtr href = doc->query("//li/a/@href").front();
    EXPECT_EQ(href->tagName(), "href");
    EXPECT_EQ(href->content(), "/book/1.html");
    EXPECT_TRUE(href->attributes().isEmpty());
    const html::ElementPtr text = doc->query("//span/text()").front();
    EXPECT_EQ(text->tagName(), "text");
    EXPECT_EQ(text->raw(), u"作者甲"_s);
}

TEST(HtmlDocument, AQueryOnAnElementStaysInsideIt)
{
    auto doc = html::Document::parse(fixture("search_list.html"));
    const html::Elements items = doc->query("//li[@class='item']");
    ASSERT_EQ(items.size(), 3u);
    const QStringList expected[] = {{"/book/1.html"}, {"/book/2.html"}, {"/book/3.html"}};
    for (size_t i = 0; i < items.size(); ++i) {
        // In plain XPath "//a" starts at the document's root and would find all three links from
        // each item. Here an element's query treats its own subtree as the whole document, so the
        // three spellings agree.
        EXPECT_EQ(contents(items[i]->query("//a/@href")), expected[i]);
        EXPECT_EQ(contents(items[i]->query(".//a/@href")), expected[i]);
        EXPECT_EQ(contents(items[i]->query("a/@href")), expected[i]);
        // Asked twice, the element answers from the same copy of its subtree.
        EXPECT_EQ(contents(items[i]->query("//a/@href")), expected[i]);
    }
    EXPECT_TRUE(items[0]->query("//div[@id='next']").empty());
    // The element is the top node of its own subtree, so an absolute path has to name it first,
    // and "//li" finds the item itself.
    EXPECT_EQ(items[0]->query("/li").size(), 1u);
    EXPECT_EQ(items[0]->query("//li").size(), 1u);
    // An attribute's subtree is its value.
    EXPECT_EQ(contents(doc->query("//li/a/@title").front()->query("/text()")),
              QStringList{u"第一本"_s});
}

TEST(HtmlDocument, TheRootQueryGivesTheDocumentNode)
{
    auto doc = html::Document::parse(fixture("search_list.html"));
    const html::Elements root = doc->query("/");
    ASSERT_EQ(root.size(), 1u);
    EXPECT_TRUE(root[0]->isDocumentNode());
    EXPECT_TRUE(root[0]->content().contains(u"下一页"_s));
    EXPECT_TRUE(root[0]->raw().contains(u"<div id=\"next\">"_s));
    EXPECT_EQ(root[0]->query("//li").size(), 3u);
}

TEST(HtmlDocument, UnusableQueriesAndInputGiveNothing)
{
    auto doc = html::Document::parse(fixture("search_list.html"));
    // count and string are well formed but yield a number and a text instead of nodes; both kinds
    // of unusable query end in the same empty list.
    for (const char *xpath : {"", "//a[", "count(//a)", "string(//title)", "//a/@", "]]"})
        EXPECT_TRUE(doc->query(xpath).empty()) << xpath;
    for (const QByteArray &input : {QByteArray(), QByteArray("\0\0", 2), QByteArray("<<<>>>")})
        EXPECT_TRUE(html::Document::parse(input)->query("//a").empty());
}

TEST(HtmlDocument, ElementsKeepTheirDocumentAlive)
{
    html::ElementPtr link;
    {
        auto doc = html::Document::parse(fixture("search_list.html"));
        link = doc->query("//div[@id='next']/a").front();
    }
    // The local handle to the document is gone by now, so both the content and a fresh query must
    // work from what the link itself keeps.
    EXPECT_EQ(link->content(), u"下一页"_s);
    EXPECT_EQ(contents(link->query("/a/@href")), QStringList{"/search?page=2"});
}

TEST(HtmlDocument, SeparateDocumentsOnSeparateThreads)
{
    const QByteArray page = fixture("search_list.html");
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    // Each thread counts in its own slot of a vector that is never resized meanwhile, so no lock
    // is needed. The slots are read only after every thread is joined.
    for (size_t t = 0; t < good.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                auto doc = html::Document::parse(page);
                const html::Elements items = doc->query("//li");
                // The size is tested first, because items[1] would be out of range on a short
                // result.
                if (items.size() == 3 && items[1]->query("//a").front()->content() == u"书二"_s)
                    ++good[t];
            }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(good, std::vector<int>(8, 50));
}

// Queries on one document share its XPath context: one that gives up at the step limit, or
// fails, leaves nothing behind for the next.
TEST(HtmlDocument, AQueryPastTheStepLimitGivesNothingAndTheNextIsWhole)
{
    QByteArray page = "<html><body>";
    for (int i = 0; i < 3000; ++i)
        page += "<p><b>" + QByteArray::number(i) + "</b></p>";
    auto doc = html::Document::parse(page + "</body></html>");
    const html::ElementPtr body = doc->query("//body").front();
    struct Case
    {
        const char *xpath;
        size_t found;
    };
    // Costly and malformed expressions stand between ones with known counts, so anything they left
    // in the shared context would show in the next row.
    const Case cases[] = {
        {"//*[count(//*) < 0]", 0}, {"//p", 3000}, {"//p[last()]/b", 1},
        {"//p[position() < 3]", 2}, {"//b[", 0},   {"//p[2]/b/text()", 1},
        {"//*[count(//*) < 0]", 0}, {"//b", 3000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(doc->query(c.xpath).size(), c.found) << c.xpath;
        // Every p and b lies inside the body, so its own subtree must give the same counts as the
        // document.
        EXPECT_EQ(body->query(c.xpath).size(), c.found) << "inside the body: " << c.xpath;
    }
    EXPECT_EQ(contents(doc->query("//p[last()]/b")), QStringList{"2999"});
}

// A thread keeps its compiled expressions; far more distinct ones than it keeps, asked over
// and over with malformed ones among them, each still answer for themselves.
TEST(HtmlDocument, ManyDistinctQueriesEachAnswerForThemselves)
{
    QByteArray page = "<html><body>";
    for (int i = 0; i < 300; ++i)
        page += "<p><b>" + QByteArray::number(i) + "</b></p>";
    auto doc = html::Document::parse(page + "</body></html>");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            // XPath positions start at 1 and the numbers in the page at 0, so "//p[1]/b" holds
            // "0".
            const QString xpath = QStringLiteral("//p[%1]/b").arg(i + 1);
            ASSERT_EQ(contents(doc->query(xpath)), QStringList{QString::number(i)})
                << xpath.toStdString();
            // The closing bracket is left out on purpose, and the number makes each malformed text
            // a distinct one. A round thus asks 600 different expressions, and the second round
            // asks them all again.
            ASSERT_TRUE(doc->query(QStringLiteral("//p[%1").arg(i)).empty());
        }
    }
}

// Queries, subtree copies and node texts are charged to the thread's work budget: once it is
// spent they give nothing (leaving its note), and with the budget gone they answer again.
TEST(HtmlDocument, WorkPastTheThreadsBudgetGivesNothing)
{
    QByteArray page = "<html><body>";
    for (int i = 0; i < 300; ++i)
        page += "<p><b>" + QByteArray::number(i) + "</b></p>";
    auto doc = html::Document::parse(page + "</body></html>");
    fnd::takeLimitNote();
    {
        fnd::WorkBudget budget(2000, QStringLiteral("太复杂"));
        const html::Elements items = doc->query("//p");
        ASSERT_EQ(items.size(), 300u);
        int answered = 0;
        for (const html::ElementPtr &item : items) {
            // The count doubles as the expected text: item 0 must answer "0" before item 1 is
            // checked against "1". From the first empty answer on the count stays behind, so it
            // ends as the number of items answered before the budget ran out.
            if (contents(item->query("b")) == QStringList{QString::number(answered)}) ++answered;
        }
        EXPECT_GT(answered, 0);
        // Only running out partway is pinned, not the exact item, so the cost of a single step may
        // shift without breaking the test.
        EXPECT_LT(answered, 300);
        EXPECT_TRUE(doc->query("//p").empty());
        // An empty content here does not mean an empty node: this item holds "0". The limit note
        // is what tells the two apart.
        EXPECT_EQ(items.front()->content(), QString());
        EXPECT_EQ(items.front()->raw(), QString());
        EXPECT_EQ(fnd::takeLimitNote(), QStringLiteral("太复杂"));
    }
    // The same document is asked again, which shows that the refused calls did not leave empty
    // results behind in it.
    EXPECT_EQ(doc->query("//p").size(), 300u);
    EXPECT_EQ(doc->query("//p").back()->content(), QStringLiteral("299"));
}
#include "platform/html/dom.h"
#include <gtest/gtest.h>

// The text of an element or the document: every text below it in document order, script text
// and entities included, comments and the document type declaration left out.
TEST(HtmlDocument, TheTextOfANodeIsTheTextBelowItInOrder)
{
    auto doc = html::Document::parse(
        QByteArray("<!DOCTYPE html><html><head><script>if(a<b&&c)x()</script></head>"
                   "<body>a<!--note-->b&amp;c<p>e<br>f<i>g</i></p>&#x4e66;</body></html>"));
    struct Case
    {
        const char *xpath;
        QString text;
    };
    // The comment's text is missing from the body and the document, yet a comment selected by
    // itself does give its text. The script's "<" and "&&" come through as written, while &amp;
    // and &#x4e66; are decoded.
    const Case cases[] = {
        {"//p", u"efg"_s},
        {"//body", u"ab&cefg书"_s},
        {"//script", u"if(a<b&&c)x()"_s},
        {"/", u"if(a<b&&c)x()ab&cefg书"_s},
        {"//comment()", u"note"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(doc->query(c.xpath).front()->content(), c.text) << c.xpath;
}
