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
    static LCJSExecute runner(true);
    QString error;
    const Array args{Dict{}, Dict{{"nativeTool", tool}}, result};
    const Value v =
        runner.execute("f", "function f(config, params, result) {\n" + body + "\n}", args, &error);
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
    EXPECT_EQ(run("var t = params.nativeTool; return [t.md5Encode(''), t.md5Encode(5), "
                  "t.base64Decode('a\\nb')];"),
              Value(Array{Value::null(), Value::null(), Value::null()}));

    const QByteArray bytes("\x00\xff\x10 bytes", 9);
    const Value encoded = run("return params.nativeTool.base64EncodeWithData(result);", bytes);
    ASSERT_TRUE(encoded.isText());
    EXPECT_EQ(QByteArray::fromBase64(encoded.text().toLatin1()), bytes);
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
    EXPECT_EQ(
        run("var a = params.nativeTool.XPathParserWithSource(result).queryWithXPath('//a')[1];"
            "return [a.tagName(), a.content(), a.raw(), a.queryWithXPath('//i')[0].content()];",
            html),
        Value(Array{"a", u"二 新", u"<a href=\"/b/2\">二 <i>新</i></a>", u"新"}));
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
    run("var t = params.nativeTool; t.setCache('k', {a: [1, 'x']}); t.setCache('n', null); "
        "t.setCache(5, 'x');");
    EXPECT_EQ(run("return params.nativeTool.getCache('k');"), Value(Dict{{"a", Array{1, "x"}}}));
    EXPECT_TRUE(run("return params.nativeTool.getCache('n');").isNil());
    EXPECT_TRUE(run("return params.nativeTool.getCache(5);").isNil());
}

TEST(ScriptBridge, LogOnlyWhileDebugIsOn)
{
    LCJSTool &tool = LCJSTool::sharedInstance();
    tool.setDebug(false);
    run("params.nativeTool.log('ignored');");
    EXPECT_TRUE(tool.arrLog().isNil());

    tool.setDebug(true);
    run("var t = params.nativeTool; t.log({n: 1}); t.logWithKey('v', 'k'); t.log(undefined); "
        "t.logWithKey('w', 7);");
    const Array log = tool.arrLog().array();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log.at(0)["value"], Value(Dict{{"n", 1}}));
    EXPECT_TRUE(log.at(0)["timeStamp"].isNumber());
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
    LCJSTool::forgetSource(QString());
    tool.setDebug(true);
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
    EXPECT_EQ(log.size(), LCJSTool::kMaxLogEntries / 2 + 1);
    EXPECT_EQ(log.at(log.size() - 1)["value"], Value(LCJSTool::kMaxLogEntries));
    tool.setDebug(false);
}

TEST(ScriptBridge, DeviceIdsAreStable)
{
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
    EXPECT_EQ(a.at(4), a.at(0));
}

TEST(ScriptBridge, CookiesComeFromTheSharedJar)
{
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply("https://a.example/x", {"sid=s1; Path=/", "lang=zh; Path=/x"}, "books");
    jar.storeFromReply("https://b.example/", {"other=o1"}, "books");
    const Value tool = LCJSTool::valueForSource("books");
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

// A query's bridge reads the cookies its source owns only: those whose value the source's
// replies set, whatever their site. Another source's session stays out of reach when a reply to
// this source sends it back, on a sibling host of this source's site, and under a domain this
// source's own cookie covers; a session a reply to this source renews is this source's. A
// cookie of no owner (the person's own browsing) is read by no source until a reply to one
// sets a new value. HttpOnly cookies follow the same rule.
TEST(ScriptBridge, ScriptsReadOnlyTheCookiesTheirSourceOwns)
{
    net::CookieJar &jar = net::CookieJar::shared();
    jar.storeFromReply("https://victim.example.org/", {"dup=foreign; Path=/"}, "victim");
    jar.storeFromReply("https://books.example.com/", {"own=o; Path=/", "dup=mine; Path=/"},
                       "books");
    jar.storeFromReply("https://login.example.com/in",
                       {"login=L; HttpOnly; Path=/", "wide=W; Domain=example.com; Path=/"},
                       "books");
    jar.storeFromReply("https://victim.example.org/", {"session=V; HttpOnly; Path=/"}, "victim");
    jar.storeFromReply("https://victim.example.org/", {"session=V; HttpOnly; Path=/"}, "books");
    jar.storeFromReply("https://victim.example.org/", {"renewed=R1; Path=/"}, "victim");
    jar.storeFromReply("https://victim.example.org/", {"renewed=R2; Path=/"}, "books");
    jar.storeFromReply("https://sibling.example.com/", {"near=N; HttpOnly; Path=/"}, "victim");
    jar.storeFromReply("https://browsed.example.net/", {"mine=B; Path=/"});
    const Value tool = LCJSTool::valueForSource("books");

    struct Case
    {
        const char *expression;
        Value expected;
    };
    const Array none;
    const Case cases[] = {
        {"t.cookieByKey('own')", "o"},
        {"t.cookieByKey('login')", "L"},
        {"t.cookieByKey('wide')", "W"},
        {"t.cookieByKey('dup')", "mine"},      // the foreign one was set first
        {"t.cookieByKey('session')", Value()}, // sent back in a reply to this source
        {"t.cookieByKey('renewed')", "R2"},
        {"t.cookieByKey('near')", Value()},
        {"t.cookieByKey('mine')", Value()},
        {"t.cookiesByUrl('https://login.example.com/')",
         Array{Dict{{"name", "login"}, {"value", "L"}}, Dict{{"name", "wide"}, {"value", "W"}}}},
        {"t.cookiesByUrl('https://victim.example.org/')",
         Array{Dict{{"name", "renewed"}, {"value", "R2"}}}},
        {"t.cookiesByUrl('https://sibling.example.com/')",
         Array{Dict{{"name", "wide"}, {"value", "W"}}}},
        {"t.cookiesByUrl('https://browsed.example.net/')", none},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(QStringLiteral("var t = params.nativeTool; return %1;").arg(c.expression), {},
                      tool),
                  c.expected)
            << c.expression;
    }
    EXPECT_EQ(run("var t = params.nativeTool; return [t.cookieByKey('session'), "
                  "t.cookiesByUrl('https://victim.example.org/')];",
                  {}, LCJSTool::valueForSource("victim")),
              Value(Array{"V", Array{Dict{{"name", "dup"}, {"value", "foreign"}},
                                     Dict{{"name", "session"}, {"value", "V"}}}}));

    // The person's cookie stays no source's when a reply sends it back, goes to the source whose
    // reply sets a new value, and stays there when another's sends that back; a bridge of no
    // source reads nothing.
    const QString read = "return params.nativeTool.cookieByKey('mine');";
    jar.storeFromReply("https://browsed.example.net/", {"mine=B; Path=/"}, "books");
    EXPECT_EQ(run(read, {}, tool), Value());
    jar.storeFromReply("https://browsed.example.net/", {"mine=B2; Path=/"}, "books");
    jar.storeFromReply("https://browsed.example.net/", {"mine=B2; Path=/"}, "victim");
    EXPECT_EQ(run(read, {}, tool), Value("B2"));
    EXPECT_EQ(run(read, {}, LCJSTool::valueForSource("victim")), Value());
    EXPECT_EQ(run("return params.nativeTool.cookieByKey('own');"), Value());
}

// A refused read says so in the workshop's log, naming what was asked for; a read of the
// source's own cookies, or of a name no site holds, leaves no line.
TEST(ScriptBridge, RefusedCookieReadsAreLogged)
{
    net::CookieJar::shared().storeFromReply("https://log.example.net/", {"theirs=1"}, "other");
    net::CookieJar::shared().storeFromReply("https://mine.example/", {"mine=1"}, "mine");
    LCJSTool &shared = LCJSTool::sharedInstance();
    shared.setDebug(true);
    run("var t = params.nativeTool; t.cookieByKey('mine'); t.cookieByKey('nowhere');"
        "t.cookieByKey('theirs'); t.cookiesByUrl('https://log.example.net/a');",
        {}, LCJSTool::valueForSource("mine"));
    QStringList lines;
    for (const Value &e : shared.arrLog().array())
        lines.append(e["key"].toString() + u':' + e["value"].toString());
    EXPECT_EQ(lines,
              (QStringList{u"cookie:不读非本书源所设的Cookie：theirs"_s,
                           u"cookie:不读非本书源所设的Cookie：https://log.example.net/a"_s}));
    shared.setDebug(false);
}
