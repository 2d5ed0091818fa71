/*
 * Tests the bridge as rule scripts see it, by running small JavaScript bodies and comparing the
 * converted return values. The run() helper wraps a body in a function, passes the bridge in
 * params and hands test data over as the third argument. The cases cover digests, XPath, AES, the
 * script cache, the debug log, device ids and cookies. Cache, log and cookie jar outlive a single
 * run, so some tests reset them first and the cookie tests work through named partitions.
 */
#include "core/toolbox/LCCommonTool.h"
#include "engine/script/LCJSExecute.h"
#include "engine/script/LCJSTool.h"
#include "platform/html/dom.h"
#include "platform/net/cookie_jar.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// Runs a function body the way rule scripts run: f(config, params, result) with a query's
// bridge (by default one of no source, which reads no cookie) in params.nativeTool.
Value run(const QString &body, const Value &result = Value(),
          const Value &tool = LCJSTool::valueForSource({}))
{
    // One runner serves all calls, so its machine is reused from run to run. Script globals do not
    // carry over between runs; a value that survives must have been kept by the bridge.
    static LCJSExecute runner(true);
    QString error;
    const Array args{Dict{}, Dict{{"nativeTool", tool}}, result};
    const Value v =
        runner.execute("f", "function f(config, params, result) {\n" + body + "\n}", args, &error);
    // The error is set for a missing function or an empty script. A body that throws leaves it
    // empty and gives nil.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return v;
}

} // namespace

TEST(ScriptBridge, DigestsAndBase64)
{
    EXPECT_EQ(run("return params.nativeTool.md5Encode('abc');"),
              Value("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(run("return params.nativeTool.sha1Encode('abc');"),
              Value("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(run("var t = params.nativeTool; return t.base64Decode(t.base64Encode('汉字 ok'));"),
              Value(u"汉字 ok"));
    // Empty text, a number and Base64 with a line break are all refused. Inside a returned array a
    // missing answer arrives as null, whereas the same answer returned alone is nil.
    EXPECT_EQ(run("var t = params.nativeTool; return [t.md5Encode(''), t.md5Encode(5), "
                  "t.base64Decode('a\\nb')];"),
              Value(Array{Value::null(), Value::null(), Value::null()}));

    // The length is given because the literal starts with a zero byte, where a length-less
    // constructor would stop. The 0xff byte is not valid UTF-8, so the data must cross into the
    // script as bytes and not as text.
    const QByteArray bytes("\x00\xff\x10 bytes", 9);
    const Value encoded = run("return params.nativeTool.base64EncodeWithData(result);", bytes);
    ASSERT_TRUE(encoded.isText());
    EXPECT_EQ(QByteArray::fromBase64(encoded.text().toLatin1()), bytes);
    // Text is not accepted in place of data, even though it could be encoded.
    EXPECT_TRUE(run("return params.nativeTool.base64EncodeWithData('text');").isNil());
    EXPECT_EQ(run("return params.nativeTool.stringByObject(result);", Dict{{"a", 1}}),
              Value(R"({"a":1})"));
    EXPECT_EQ(run("return params.nativeTool.stringByObject(5);"), Value("5"));
}

TEST(ScriptBridge, XPathParserDocumentsAndElements)
{
    const QString html = uR"(<html><head><title>标题</title></head><body>
        <a href="/b/1" class="x">一</a><a href="/b/2">二 <i>新</i></a></body></html>)"_s;
    EXPECT_EQ(run("return "
                  "params.nativeTool.XPathParserWithSource(result).queryWithXPath('//"
                  "a')[0].attributes();",
                  html),
              Value(Dict{{"href", "/b/1"}, {"class", "x"}}));
    // The second link shows the difference between the accessors: content() joins the text of
    // nested elements, "二 " and "新", while raw() keeps the markup including the element's own tag.
    EXPECT_EQ(
        run("var a = params.nativeTool.XPathParserWithSource(result).queryWithXPath('//a')[1];"
            "return [a.tagName(), a.content(), a.raw(), a.queryWithXPath('//i')[0].content()];",
            html),
        Value(Array{"a", u"二 新", u"<a href=\"/b/2\">二 <i>新</i></a>", u"新"}));
    // A parsed document answers the element-only calls with this hint instead of failing, and
    // attributes() wraps it in a dictionary under "title". Queries do work on the document, so the
    // title is found once.
    const char16_t *hint = u"请在Child中使用";
    EXPECT_EQ(run("var d = params.nativeTool.XPathParserWithSource(result);"
                  "return [d.tagName(), d.raw(), d.content(), d.attributes(), "
                  "d.queryWithXPath('//title').length];",
                  html),
              Value(Array{hint, hint, hint, Dict{{"title", hint}}, 1}));
    EXPECT_TRUE(run("return params.nativeTool.XPathParserWithSource(5);").isNil());
    // Elements a script returns come back as the native elements.
    const Value back =
        run("return params.nativeTool.XPathParserWithSource(result).queryWithXPath('//a');", html);
    ASSERT_EQ(back.array().size(), 2);
    EXPECT_EQ(back.array().at(1).objectAs<html::Element>()->content(), u"二 新"_s);
}

TEST(ScriptBridge, AesCbcDecryptionAgainstKnownVectors)
{
    // Produced with the openssl command line: enc -aes-N-cbc of the UTF-8 plain text.
    const QString plain = u"Quorvel AES-CBC vector 汉字"_s;
    // Keys of 16, 24 and 32 characters select AES-128, AES-192 and AES-256. The text is 29 bytes
    // in UTF-8 (23 ASCII characters and two of three bytes each), so padding fills it to 32 bytes,
    // which is 44 characters of Base64. The last row repeats the first key without an IV and has a
    // cipher text of its own.
    const struct
    {
        const char *key, *iv, *cipher;
    } vectors[] = {
        {"0123456789abcdef", "abcdefghijklmnop", "bQNTmU+JIDQMtLu2xRrrQkFv3AXK7lfGSw48WUhMjAw="},
        {"0123456789abcdefghijklmn", "abcdefghijklmnop",
         "KTUtTa9Wv5gdE9NUJL4JJ5XwhDQhvRfJA9y1Kc27j3g="},
        {"0123456789abcdefghijklmnopqrstuv", "abcdefghijklmnop",
         "EGq3xty2/Y1IL2Fb2G5jbQVEnRdE0Kyxuht8AUZFq3Y="},
        {"0123456789abcdef", nullptr, "ptAlAA2xO5Qy3it7AVOqiwKxsuQARklNE9JQOF8f3io="},
    };
    for (const auto &v : vectors) {
        const Value args =
            Dict{{"key", v.key}, {"iv", v.iv ? Value(v.iv) : Value()}, {"cipher", v.cipher}};
        EXPECT_EQ(run("var t = params.nativeTool;"
                      "return "
                      "t.stringByObject(t.dataByAesDecryptWithBase64StringWithKeyWithIv(result."
                      "cipher, result.key, result.iv));",
                      args),
                  Value(plain))
            << v.key;
        const QByteArray cipherBytes = QByteArray::fromBase64(v.cipher);
        // The same cipher text in two forms of data: "raw" holds the decoded bytes, while "b64"
        // holds the Base64 characters as bytes. Each goes to its own entry point, and both must
        // give the same plain text.
        const Value withData = Dict{{"key", v.key},
                                    {"iv", v.iv ? Value(v.iv) : Value()},
                                    {"raw", cipherBytes},
                                    {"b64", QByteArray(v.cipher)}};
        EXPECT_EQ(
            run("var t = params.nativeTool;"
                "return [t.stringByObject(t.dataByAesDecryptWithDataWithKeyWithIv(result.raw, "
                "result.key, result.iv)),"
                "        "
                "t.stringByObject(t.dataByAesDecryptWithBase64DataWithKeyWithIv(result.b64, "
                "result.key, result.iv))];",
                withData),
            Value(Array{plain, plain}))
            << v.key;
    }
    // A 10-character key, a wrong key (bad padding), Base64 with a line break, no data.
    EXPECT_EQ(
        run("var t = params.nativeTool, c = 'bQNTmU+JIDQMtLu2xRrrQkFv3AXK7lfGSw48WUhMjAw=';"
            "return [t.dataByAesDecryptWithBase64StringWithKeyWithIv(c, '0123456789', "
            "'abcdefghijklmnop'),"
            "        t.dataByAesDecryptWithBase64StringWithKeyWithIv(c, 'fedcba9876543210', "
            "'abcdefghijklmnop'),"
            "        "
            "t.dataByAesDecryptWithBase64StringWithKeyWithIv('bQNTmU+"
            "JIDQM\\ntLu2xRrrQkFv3AXK7lfGSw48WUhMjAw=',"
            "                                           '0123456789abcdef', 'abcdefghijklmnop'),"
            "        t.dataByAesDecryptWithDataWithKeyWithIv('text', '0123456789abcdef')];"),
        Value(Array{Value::null(), Value::null(), Value::null(), Value::null()}));
}

TEST(ScriptBridge, CacheKeepsValuesAcrossRuns)
{
    // The nested value must come back whole in a later run. Storing null leaves nothing to read,
    // and a key that is not text is ignored.
    run("var t = params.nativeTool; t.setCache('k', {a: [1, 'x']}); t.setCache('n', null); "
        "t.setCache(5, 'x');");
    EXPECT_EQ(run("return params.nativeTool.getCache('k');"), Value(Dict{{"a", Array{1, "x"}}}));
    EXPECT_TRUE(run("return params.nativeTool.getCache('n');").isNil());
    EXPECT_TRUE(run("return params.nativeTool.getCache(5);").isNil());
}

TEST(ScriptBridge, LogOnlyWhileDebugIsOn)
{
    LCJSTool &tool = LCJSTool::sharedInstance();
    // With debug off the log is nil, not an empty array; line by line the test tells these two
    // states apart.
    tool.setDebug(false);
    run("params.nativeTool.log('ignored');");
    EXPECT_TRUE(tool.arrLog().isNil());

    tool.setDebug(true);
    // Four calls are expected to leave three entries. The first two are checked by value, so one
    // of the last two, with an undefined value or a numeric key, adds none.
    run("var t = params.nativeTool; t.log({n: 1}); t.logWithKey('v', 'k'); t.log(undefined); "
        "t.logWithKey('w', 7);");
    const Array log = tool.arrLog().array();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.at(0)["value"], Value(Dict{{"n", 1}}));
    EXPECT_TRUE(log.at(0)["timeStamp"].isNumber());
    // Without a key of its own, an entry uses its time stamp as the key.
    EXPECT_EQ(log.at(0)["key"], log.at(0)["timeStamp"]);
    EXPECT_EQ(log.at(1)["key"], Value("k"));
    EXPECT_EQ(log.at(1)["value"], Value("v"));
    EXPECT_TRUE(log.at(2)["key"].isNumber());

    tool.setDebug(true); // switching on again clears the log
    EXPECT_TRUE(tool.arrLog().array().isEmpty());
    tool.setDebug(false);
    EXPECT_TRUE(tool.arrLog().isNil());
}

// A script that caches or logs in a loop cannot grow either without end.
TEST(ScriptBridge, CacheAndLogAreBounded)
{
    LCJSTool &tool = LCJSTool::sharedInstance();
    // The loop below must bring the cache exactly to its limit, so whatever earlier runs stored
    // under no source has to go first.
    LCJSTool::forgetSource(QString());
    tool.setDebug(true);
    // The first loop stores exactly kScriptCacheEmptyAt keys. Overwriting "bulk1" adds no key, so
    // "bulk2" still reads 2; "fresh" is one key too many, after which "bulk1" is gone and "fresh"
    // reads 1. The second loop runs up to and including its limit, so it logs one entry more than
    // the log may hold.
    const Value kept = run(
        QStringLiteral(
            "var t = params.nativeTool; for (var i = 0; i < %1; ++i) t.setCache('bulk' + i, i);"
            "t.setCache('bulk1', 'again'); var kept = t.getCache('bulk2'); t.setCache('fresh', 1);"
            "for (var j = 0; j <= %2; ++j) t.log(j);"
            "return [kept, t.getCache('bulk1'), t.getCache('fresh')];")
            .arg(LCJSTool::kScriptCacheEmptyAt)
            .arg(LCJSTool::kMaxLogEntries));
    // A key already there is replaced in place; a new key empties the full cache first.
    EXPECT_EQ(kept, Value(Array{2, Value::null(), 1}));
    const Array log = tool.arrLog().array();
    // The entry beyond the limit makes the log drop its older half before it is added. With a
    // limit of 10, say, the eleventh entry would leave 10 / 2 + 1 = 6.
    EXPECT_EQ(log.size(), LCJSTool::kMaxLogEntries / 2 + 1);
    // The newest entry survives the trimming, and its value is the last loop counter.
    EXPECT_EQ(log.at(log.size() - 1)["value"], Value(LCJSTool::kMaxLogEntries));
    tool.setDebug(false);
}

TEST(ScriptBridge, DeviceIdsAreStable)
{
    // Each id is asked for twice to show that it does not change. In a template "0" stands for a
    // digit and "a" for a lowercase letter, so "0000-aaaa" gives four digits, the separator and
    // four letters.
    const Value ids = run(
        "var t = params.nativeTool;"
        "return [t.deviceId(), t.deviceId(), t.deviceIdWithTemplateWithSeparator('0000-aaaa', '-'),"
        "        t.deviceIdWithTemplateWithSeparator('0000-aaaa', '-'), "
        "t.deviceIdWithTemplateWithSeparator(result, '')];",
        QString(129, u'a'));
    const Array a = ids.array();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(a.at(0).text()).hasMatch());
    EXPECT_EQ(a.at(1), a.at(0));
    EXPECT_TRUE(QRegularExpression("^[0-9]{4}-[a-z]{4}$").match(a.at(2).text()).hasMatch());
    EXPECT_EQ(a.at(3), a.at(2));
    // The template of 129 characters with an empty separator is not filled in; the plain device id
    // comes back instead.
    EXPECT_EQ(a.at(4), a.at(0));
}

TEST(ScriptBridge, CookiesComeFromTheSharedJar)
{
    net::CookieJar &jar = net::CookieJar::shared();
    // The arguments are the partition, the address that replied and its Set-Cookie fields.
    jar.storeFromReply("books", "https://a.example/x", {"sid=s1; Path=/", "lang=zh; Path=/x"});
    jar.storeFromReply("books", "https://b.example/", {"other=o1"});
    const Value tool = LCJSTool::valueForSource("books");
    // A lookup by key needs no address, so it finds cookies of both sites. A lookup by address
    // puts the longer path first: "lang" with /x precedes "sid" with /, though it was stored
    // later. Arguments that are no address give null.
    EXPECT_EQ(
        run("var t = params.nativeTool;"
            "return [t.cookieByKey('sid'), t.cookieByKey('other'), t.cookieByKey('none'),"
            "        t.cookiesByUrl('https://a.example/x/y'), t.cookiesByUrl('https://b.example/'),"
            "        t.cookiesByUrl('not a url'), t.cookiesByUrl(3)];",
            {}, tool),
        Value(Array{
            "s1", "o1", Value::null(),
            Array{Dict{{"name", "lang"}, {"value", "zh"}}, Dict{{"name", "sid"}, {"value", "s1"}}},
            Array{Dict{{"name", "other"}, {"value", "o1"}}}, Value::null(), Value::null()}));
}

// A query's bridge reads its source's partition only: cookies of the same names and sites
// that other sources' requests, or requests of no source, received stay out of reach, HttpOnly
// or not, whichever came first or last; a bridge of no source reads nothing at all.
TEST(ScriptBridge, ScriptsReadOnlyTheirSourcesPartition)
{
    net::CookieJar &jar = net::CookieJar::shared();
    struct Store
    {
        const char *partition;
        const char *url;
        QStringList fields;
    };
    // The order matters. "dup" reaches the other partition before "books" and "own" reaches it
    // afterwards, so a lookup that ignored partitions would go wrong on one of them, whether it
    // took the first or the last match. "wide" names the parent domain, so it also applies to the
    // books and sibling hosts.
    const Store stores[] = {
        {"victim", "https://victim.example.org/", {"dup=foreign; Path=/", "session=V; HttpOnly"}},
        {"books", "https://books.example.com/", {"own=o; Path=/", "dup=mine; Path=/"}},
        {"books", "https://login.example.com/in", {"wide=W; Domain=example.com; Path=/"}},
        {"victim", "https://sibling.example.com/", {"near=N; HttpOnly; Path=/"}},
        {"", "https://browsed.example.net/", {"mine=B; Path=/", "own=person; Path=/"}},
        {"victim", "https://books.example.com/", {"own=stolen; Path=/", "late=L; Path=/"}},
    };
    for (const Store &st : stores)
        jar.storeFromReply(st.partition, st.url, st.fields);
    const Value books = LCJSTool::valueForSource("books");
    const Value victim = LCJSTool::valueForSource("victim");

    struct Case
    {
        const char *expression;
        // Points at one of the two bridges above; the failure message compares this address to say
        // whose bridge was asked.
        const Value *tool;
        Value expected;
    };
    // A valid address without cookies gives an empty list, while a key that is not found gives
    // nil.
    const Array none;
    const Case cases[] = {
        {"t.cookieByKey('own')", &books, "o"},
        {"t.cookieByKey('dup')", &books, "mine"},
        {"t.cookieByKey('session')", &books, Value()},
        {"t.cookieByKey('near')", &books, Value()},
        {"t.cookieByKey('mine')", &books, Value()},
        {"t.cookieByKey('late')", &books, Value()},
        {"t.cookiesByUrl('https://books.example.com/')", &books,
         Array{Dict{{"name", "own"}, {"value", "o"}}, Dict{{"name", "dup"}, {"value", "mine"}},
               Dict{{"name", "wide"}, {"value", "W"}}}},
        {"t.cookiesByUrl('https://sibling.example.com/')", &books,
         Array{Dict{{"name", "wide"}, {"value", "W"}}}},
        {"t.cookiesByUrl('https://victim.example.org/')", &books, none},
        {"t.cookiesByUrl('https://browsed.example.net/')", &books, none},
        {"t.cookieByKey('session')", &victim, "V"},
        {"t.cookieByKey('own')", &victim, "stolen"},
        {"t.cookieByKey('wide')", &victim, Value()},
        {"t.cookiesByUrl('https://victim.example.org/')", &victim,
         Array{Dict{{"name", "dup"}, {"value", "foreign"}},
               Dict{{"name", "session"}, {"value", "V"}}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(QStringLiteral("var t = params.nativeTool; return %1;").arg(c.expression), {},
                      *c.tool),
                  c.expected)
            << c.expression << (c.tool == &books ? " by books" : " by victim");
    }
    // The shared bridge belongs to no source, and reads not even the no-source partition: a
    // list of none, as for a source without cookies there, so scripts that count it still run.
    EXPECT_EQ(run("var t = params.nativeTool; return [t.cookieByKey('mine'), "
                  "t.cookiesByUrl('https://browsed.example.net/')];"),
              Value(Array{Value::null(), Array{}}));
}
