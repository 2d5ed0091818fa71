/*
 * Checks how request parameters turn into text and bytes: a form string, a query joined to an
 * address, or a form, JSON or plist body with its content type. The first two tests call plain
 * string functions; the later ones pass a net::Request to setters that fill its url or its body
 * and return false when they refuse. A Request left at its default method takes its parameters in
 * the address, so tests that expect a body set Post first.
 */
#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text_encoding.h"
#include "platform/net/request_body.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;
namespace body = net::body;

TEST(FormBody, PairsKeepTheGivenOrderNestAndEscape)
{
    struct Case
    {
        const char *what;
        Dict params;
        const char *expected;
    };
    // Nested keys are written in brackets, and the brackets are escaped as part of the key: q
    // holding k gives q[k]=v, sent as q%5Bk%5D=v. Array items all repeat ids[] with no index, so
    // only their order in the output tells their position.
    const Case cases[] = {
        {"order as given", Dict{{"z", 1}, {"a", 2}, {"m", 3}}, "z=1&a=2&m=3"},
        {"nested dictionary", Dict{{"q", Dict{{"k", "v"}, {"n", 2}}}}, "q%5Bk%5D=v&q%5Bn%5D=2"},
        {"array items", Dict{{"ids", Array{1, 2}}}, "ids%5B%5D=1&ids%5B%5D=2"},
        {"null leaves the key", Dict{{"flag", Value::null()}, {"b", "x"}}, "flag&b=x"},
        {"empty containers give nothing", Dict{{"e", Array{}}, {"d", Dict{}}, {"b", "x"}}, "b=x"},
        {"numbers print as text", Dict{{"i", 7}, {"f", 1.5}, {"t", true}}, "i=7&f=1.5&t=1"},
        {"unreserved and / ? stay", Dict{{"u", "a-b.c_d~e/f?g"}}, "u=a-b.c_d~e/f?g"},
        {"delimiters escaped", Dict{{"s", "a b&c=d+e:f#g@h!i'j(k)l*m,n;o$p[q]"}},
         "s=a%20b%26c%3Dd%2Be%3Af%23g%40h%21i%27j%28k%29l%2Am%2Cn%3Bo%24p%5Bq%5D"},
        {"UTF-8 text", Dict{{"kw", "中文"}}, "kw=%E4%B8%AD%E6%96%87"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(body::form(c.params), QByteArray(c.expected)) << c.what;
}

TEST(FormBody, QueryJoinsAfterAnExistingQueryAndBeforeAFragment)
{
    EXPECT_EQ(body::withQuery("http://h/p", "a=1"), "http://h/p?a=1");
    EXPECT_EQ(body::withQuery("http://h/p?x=0", "a=1"), "http://h/p?x=0&a=1");
    // Text after # belongs to the fragment, so the query has to go in front of it; put at the end,
    // a=1 would become part of "top".
    EXPECT_EQ(body::withQuery("http://h/p#top", "a=1"), "http://h/p?a=1#top");
    EXPECT_EQ(body::withQuery("http://h/p", ""), "http://h/p");
}

TEST(RequestParameters, EachKindLandsWhereItsSerializerPutsIt)
{
    const Dict params{{"a", 1}, {"b", "x y"}};

    net::Request get;
    get.url = "http://h/s";
    ASSERT_TRUE(body::setParameters(get, params, body::Kind::Json));
    EXPECT_EQ(get.url, "http://h/s?a=1&b=x%20y") << "GET sends even JSON parameters in the address";
    EXPECT_TRUE(get.body.isEmpty());

    net::Request form;
    form.method = net::Method::Post;
    ASSERT_TRUE(body::setParameters(form, params, body::Kind::Form));
    EXPECT_EQ(form.body, "a=1&b=x%20y");
    EXPECT_EQ(form.headers.value("content-type"), "application/x-www-form-urlencoded");

    net::Request json;
    json.method = net::Method::Post;
    json.headers.set("Content-Type", "application/json; charset=utf-8");
    ASSERT_TRUE(body::setParameters(json, params, body::Kind::Json));
    // Parsing the body back compares the values, so the check doesn't depend on the serializer's
    // spacing.
    EXPECT_EQ(fnd::json::parse(json.body), Value(params));
    EXPECT_EQ(json.headers.value("Content-Type"), "application/json; charset=utf-8")
        << "a given type stays";

    net::Request plist;
    plist.method = net::Method::Post;
    ASSERT_TRUE(body::setParameters(plist, params, body::Kind::Plist));
    EXPECT_TRUE(plist.body.startsWith("<?xml"));
    EXPECT_EQ(fnd::plist::parse(plist.body), Value(params));
    EXPECT_EQ(plist.headers.value("Content-Type"), "application/x-plist");
}

TEST(RequestParameters, UnserializableParametersAreRefusedWithAReason)
{
    net::Request r;
    r.method = net::Method::Post;
    QString why;
    EXPECT_FALSE(body::setParameters(r, Value("a=1"), body::Kind::Form, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(body::setParameters(r, Value(5), body::Kind::Json, &why));
    // Property lists have no null type, so a single null inside the dictionary is enough to refuse
    // the whole.
    EXPECT_FALSE(
        body::setParameters(r, Value(Dict{{"n", Value::null()}}), body::Kind::Plist, &why));
    // The same request went through all three refusals, so an empty body shows that none of them
    // left partial output behind.
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(body::setParameters(r, Value(), body::Kind::Form))
        << "no parameters change nothing";
}

TEST(FormattedParameters, TextTravelsInTheGivenEncoding)
{
    const QString text = QStringLiteral("kw=中文 书&p=1%#");
    const QByteArray gbk = *fnd::encoding::encode(text, fnd::encoding::kGBK);

    net::Request post;
    post.method = net::Method::Post;
    ASSERT_TRUE(body::setFormattedParameters(post, text, fnd::encoding::kGBK));
    // The body carries the GBK bytes as they are, with no percent escapes, unlike the address
    // below.
    EXPECT_EQ(post.body, gbk);

    net::Request get;
    get.url = "http://h/s";
    ASSERT_TRUE(body::setFormattedParameters(get, text, fnd::encoding::kGBK));
    // In an address each non-ASCII GBK byte is escaped, so 中 becomes %D6%D0. The = and & stay
    // because the text is already formatted as pairs, while the space, % and # become %20, %25 and
    // %23.
    EXPECT_EQ(get.url, "http://h/s?kw=%D6%D0%CE%C4%20%CA%E9&p=1%25%23");

    EXPECT_FALSE(body::setFormattedParameters(post, QStringLiteral("😀"), fnd::encoding::kGBK))
        << "GBK has no emoji";
    EXPECT_FALSE(body::escapeQuery("a", 0x12345));
}
