// Key words in a shown page through the bundled script: highlight, remove, replace, undo,
// with words that hold quotes and script text taken as plain text.

#include "engine/webview/SearchWebView_WK.h"
#include "platform/web/page.h"
#include "webview_fixture.h"

using namespace webtest;

namespace {

class Keywords : public WebViewTest
{
protected:
    // The order matters: the server must run before the page is loaded, and the page must have
    // finished before the bundled script goes in, because a new document would drop it.
    void SetUp() override
    {
        WebViewTest::SetUp();
        ASSERT_TRUE(start());
        bool loaded = false;
        QObject::connect(&page, &web::Page::loadFinished,
                         [&](bool ok, const QUrl &) { loaded = ok; });
        page.load(QUrl(server.url(QStringLiteral("/words.html"))));
        ASSERT_TRUE(testsupport::waitUntil([&] { return loaded; }));
        words.loadLocalJSFile();
    }
    // Runs after every call made before it (scripts of a page run in order).
    QString eval(const QString &script)
    {
        // The page answers later through a callback, so the call waits for it. Results are read as
        // strings, which is why the tests wrap counts in String().
        QVariant result;
        bool done = false;
        page.runJavaScript(script, [&](const QVariant &r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
        return result.toString();
    }
    // textContent joins the text of nested elements, so highlight spans do not show up in it.
    QString text(const char *id)
    {
        return eval(
            QStringLiteral("document.getElementById('%1').textContent").arg(QLatin1String(id)));
    }

    // page stands before words because words is built from it, and members are built in the order
    // of their declaration.
    web::Page page{QString()};
    SearchWebView_WK words{page};
};

} // namespace

TEST_F(Keywords, HighlightMarksEveryOccurrenceAndUndoes)
{
    // The paragraph "a" holds the word twice, so two spans are expected.
    words.highlightAllOccurencesOfString(QStringLiteral("山海"));
    EXPECT_EQ(
        eval(QStringLiteral("String(document.querySelectorAll('span.MyAppHighlight').length)")),
        QStringLiteral("2"));
    EXPECT_EQ(text("a"), QStringLiteral("山海 之间 山海")) << "the text itself is unchanged";
    // The second word also occurs twice. Marks left from the first would make the count 4, and the
    // apostrophe must not end the script string it is passed in.
    words.highlightAllOccurencesOfString(QStringLiteral("IT'S"));
    EXPECT_EQ(
        eval(QStringLiteral("String(document.querySelectorAll('span.MyAppHighlight').length)")),
        QStringLiteral("2"))
        << "a new word replaces the old marks; case is ignored";
    words.removeAllHighlights();
    EXPECT_EQ(
        eval(QStringLiteral("String(document.querySelectorAll('span.MyAppHighlight').length)")),
        QStringLiteral("0"));
    // Marking splits a text node around each word. Unless the pieces are joined again, a later
    // search could miss a word that spans two of them.
    EXPECT_EQ(eval(QStringLiteral("String(document.getElementById('b').childNodes.length)")),
              QStringLiteral("1"))
        << "the text nodes are joined again";
}

TEST_F(Keywords, RemoveAndReplaceTakeWordsAsPlainText)
{
    // The space belongs to the word, so only one space is left between the other two.
    words.removeAllOccurencesOfString(QStringLiteral(" 之间"));
    EXPECT_EQ(text("a"), QStringLiteral("山海 山海"));
    words.replaceAllOccurencesOfString(QStringLiteral("it's"), QStringLiteral("it was"));
    // Pasted unescaped into a script call, this replacement would close the string and run alert.
    // It has to end up as visible text.
    words.replaceAllOccurencesOfString(QStringLiteral("\"quoted\""),
                                       QStringLiteral("'); alert(1); ('"));
    EXPECT_EQ(text("b"), QStringLiteral("it was '); alert(1); (' and it was here"));
    words.replaceAllOccurencesOfString(QStringLiteral("here"), std::nullopt);
    EXPECT_EQ(text("b"), QStringLiteral("it was '); alert(1); (' and it was here"))
        << "nil does nothing";
    EXPECT_EQ(eval(QStringLiteral("untouched")), QStringLiteral("山海"))
        << "scripts are left alone";
    // This call gives no result back. The eval after it is queued behind it, so the title is
    // already set when it is read.
    words.runJavaScript(QStringLiteral("document.title = 'ran'"));
    EXPECT_EQ(eval(QStringLiteral("document.title")), QStringLiteral("ran"));
}
