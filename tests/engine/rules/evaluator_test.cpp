/*
 * Runs whole rules through valueForNode against parsed HTML, JSON, XML and plain text. A rule is a
 * chain of steps: paths are tried until one finds something, then replace and "%@result" steps
 * rework that value. The key, the removeHtml flag and the action in the context decide whether the
 * answer is a list, stripped text or markup. Most checks are table rows passed to expectTable, and
 * the last test covers the size cap and the note it leaves behind.
 */
#include "engine/rules/RuleLanguage.h"
#include "platform/foundation/files.h"
#include "platform/foundation/limit_note.h"
#include "platform/foundation/json.h"
#include "platform/html/dom.h"
#include "platform/html/xml_dictionary.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

QByteArray fixture(const char *name)
{
    return fnd::files::readAll(QStringLiteral(QUORVEL_FIXTURES_DIR "/rules/") +
                               QString::fromUtf8(name));
}

Value page()
{
    return fnd::ObjectPtr(html::Document::parse(fixture("item_page.html")));
}

// The user info is nil and the script runner null in both contexts, so rules evaluated with them
// must not contain "@js:" steps. They differ only in the action, which changes how markup becomes
// text.
const rules::EvalContext kSearch{Dict{{"actionID", "searchBook"}}, Value(), nullptr};
const rules::EvalContext kChapter{Dict{{"actionID", "chapterContent"}}, Value(), nullptr};

// A row usually gives just the rule and the expected value; the defaults then ask for a stripped
// "title" in a search. The context is held by pointer, so it must outlive the table, as the two
// constants above do.
struct Case
{
    const char *rule;
    Value expected;
    const char *key = "title";
    bool removeHtml = true;
    const rules::EvalContext *ctx = &kSearch;
};

// The rule and key are printed on failure because the rows share one assertion, whose line alone
// would not tell them apart.
void expectTable(const Value &node, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(rules::valueForNode(node, QString::fromUtf8(c.rule), c.key, c.removeHtml, *c.ctx),
                  c.expected)
            << c.rule << " as " << c.key;
}

} // namespace

TEST(RuleEvaluator, MarkupTable)
{
    expectTable(
        page(),
        {
            // Fallbacks run only while nothing was found; found-but-empty is the empty text.
            {"//div[@class='missing']/text() || //div[@class='b']/text()", "B text"},
            {"//div[@class='a'] || //div[@class='b']/text()", ""},
            // One union step; texts joined with line feeds in document order.
            {"//li/a/@href | //h1/@title", "heading\n/b/1.html\n/b/2.html"},
            {"//h1/text()|@replace:x", "Hello"},
            {"//h1/text()|| @replace:x", " He llo"},
            {"//h1/text()||x@replace:   ", "xHexllo"},
            {"//h1/text()||a@replace:b@replace:c", "xHexllo"},
            {"//div[@id='br']||\n@replace:<br>", "<div id=\"br\">a\nb</div>", "title", false},
            {"//title/text()||%@result 1", "T 1"},
            {"//nothing||%@result 1", Value()},
            {"//table", Value()},
            {"//ul/li[1]/a", "Book One"},
            {"//ul/li[1]/a", "<a href=\"/b/1.html\">Book <b>One</b></a>", "title", false},
            // The chapter text: HTML stripped, line breaks kept; attributes stay as they are.
            // (The parser turns &nbsp; into U+00A0 before the pattern could see the entity.)
            {"//div[@id='content']", u"line1\nline2\nline3\u00a0end", "content", true, &kChapter},
            {"//div[@id='br']", "a\nb", "content", true, &kChapter},
            {"//div[@id='note']/@data-note", "<b>kept</b>", "content", true, &kChapter},
            {"//div[@id='note']",
             "<div id=\"note\" data-note=\"&lt;b&gt;kept&lt;/b&gt;\">note</div>", "content", false,
             &kChapter},
            {"//div[@id='br']", "ab", "content", true, &kSearch},
        });
}

TEST(RuleEvaluator, ListsOfElementsAndTheEmptyPath)
{
    const Value doc = page();
    const Value items = rules::valueForNode(doc, "//ul/li", "list", false, kSearch);
    ASSERT_EQ(items.array().size(), 2);
    // A path starting with "//" searches below the given node, not the whole page: from the second
    // item it finds only "/b/2.html". Reading fields item by item depends on this.
    EXPECT_EQ(rules::valueForNode(items.at(1), "//a/@href", "detailUrl", true, kSearch),
              Value("/b/2.html"));
    // The empty path means the node itself, here reduced to its text because removeHtml is set.
    EXPECT_EQ(rules::valueForNode(items.at(0), "", "title", true, kSearch), Value("Book One"));

    // Asked for as a list, the empty path still gives an array, with the document as its one
    // element, so callers can loop over it as over other lists.
    const Value whole = rules::valueForNode(doc, "", "list", false, kSearch);
    ASSERT_EQ(whole.array().size(), 1);
    EXPECT_TRUE(whole.at(0).objectAs<html::Element>()->isDocumentNode());
    const QString text = rules::valueForNode(doc, "", "content", true, kChapter).toString();
    EXPECT_TRUE(text.contains(u"line3\u00a0end"));
    EXPECT_FALSE(text.contains("var x"));
    EXPECT_FALSE(text.contains('<'));
}

TEST(RuleEvaluator, StructureAndPlainTable)
{
    const Value json = fnd::json::parse(fixture("key_paths.json"));
    expectTable(json,
                {
                    {"data/missing || data/name", "n"},
                    {"data/nothing || data/name", "n"}, // null counts as nothing between steps
                    {"data/nothing", Value::null()},    // ... but a final null stays
                    {"data/count||%@result本", "12本"},
                    {"data/list||%@result", "[\"x\",\"y\"]"},
                    {"data/books[1]/name||book-%@result", "book-b1"},
                    {"", json},
                });
    const Value xml = html::dictionaryWithXmlData(fixture("books.xml"));
    expectTable(xml, {
                         {"books/book[2]/title", "Emma"},
                         {"books/book[-1]/_id", "32"},
                         {"$.books.book[*].writer", Array{"Herbert", "Austen"}},
                         {"status", "ok"},
                     });
    // A path has nothing to walk in a plain text and hands it on unchanged, so in the second row
    // "x" yields "plain text" and the next step appends "!".
    expectTable(Value("plain text"), {{"//a", "plain text"}, {"x||%@result!", "plain text!"}});
    EXPECT_TRUE(rules::valueForNode(Value(), "x", "title", true, kSearch).isNil());
    EXPECT_TRUE(rules::valueForNode(json, Value(), "title", true, kSearch).isNil());
}

// A replace step or a "%@result" expansion that would make a text past the cap gives nil and
// leaves its reason; one just within the cap is made.
TEST(RuleEvaluator, ReplaceStepsAndExpansionsAreCapped)
{
    // Discards a note that earlier work may have left, so that the one read below belongs to this
    // evaluation.
    fnd::takeLimitNote();
    // 1 << 20 is 1048576 characters. Times 17 that is 17825792, above the cap of 16777216; times
    // 16 it is exactly the cap.
    const QString million(1 << 20, u'a');
    // Each of the million "a" becomes 17 characters: 17 M, past the cap of 16 M.
    const QString grow = QString(17, u'b') + QStringLiteral("@replace:a");
    // The leading "x" is a path that leaves the text as it is, which lets the replace step work on
    // the full million characters.
    EXPECT_TRUE(rules::valueForNode(Value(million), "x||" + grow, "title", true, kSearch).isNil());
    EXPECT_EQ(fnd::takeLimitNote(), QStringLiteral("规则结果超过16777216字，已停止"));
    // Sixteen times is exactly the cap.
    const QString within = QString(16, u'b') + QStringLiteral("@replace:a");
    EXPECT_EQ(
        rules::valueForNode(Value(million), "x||" + within, "title", true, kSearch).text().size(),
        rules::kMaxRuleTextChars);
    // A result that just fits must leave no note, or a caller would report a stop that did not
    // happen.
    EXPECT_EQ(fnd::takeLimitNote(), QString());

    // Here the growth comes from the template: seventeen placeholders each take the full text,
    // which passes the cap without a replace step.
    const QString expand = QStringLiteral("%@result").repeated(17);
    EXPECT_TRUE(
        rules::valueForNode(Value(million), "x||" + expand, "title", true, kSearch).isNil());
    EXPECT_FALSE(fnd::takeLimitNote().isEmpty());
}
