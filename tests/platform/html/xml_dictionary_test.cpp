/*
 * Feeds small XML texts to the dictionary converter and compares what comes back. The well-formed
 * cases are written out as JSON, so one string covers names, nesting and lists together. Other
 * tests read single keys to check text encoding and entities, and the last expects nil instead of
 * a partial dictionary. The tests share no state.
 */
#include "platform/foundation/json.h"
#include "platform/html/xml_dictionary.h"

#include <gtest/gtest.h>

using namespace fnd;

TEST(XmlDictionary, MapsElementsAttributesAndTextByTheConvention)
{
    struct Case
    {
        const char *xml;
        const char *json;
    } cases[] = {
        {R"(<book id="7"><title> A </title><tag>x</tag><tag>y</tag><note/></book>)",
         R"({"__name":"book","_id":"7","title":"A","tag":["x","y"]})"},
        // The root stays a dictionary; text of an element with attributes or children stays
        // under "__text", in pieces when children part it.
        {"<r>hi</r>", R"({"__name":"r","__text":"hi"})"},
        {"<r/>", R"({"__name":"r"})"},
        {R"(<r><a k="v">t</a></r>)", R"({"__name":"r","a":{"_k":"v","__text":"t"}})"},
        {"<r><a>one<b>x</b>two</a></r>", R"({"__name":"r","a":{"b":"x","__text":["one","two"]}})"},
        // Nested lists, CDATA as text, comments dropped.
        {"<r><list><i><n>1</n></i><i><n>2</n></i></list></r>",
         R"({"__name":"r","list":{"i":[{"n":"1"},{"n":"2"}]}})"},
        {"<r><c><![CDATA[<b>bold</b>]]></c><!-- note --></r>",
         R"({"__name":"r","c":"<b>bold</b>"})"},
        // Empty elements are left out; one after a same-named sibling still makes an array.
        {"<r><e/><e>  </e><a><b/></a></r>", R"({"__name":"r"})"},
        {"<r><i/><i>x</i></r>", R"({"__name":"r","i":"x"})"},
        {"<r><i>x</i><i/></r>", R"({"__name":"r","i":["x"]})"},
        // Namespaces: prefixes stay in names, declarations are attributes.
        {R"(<feed xmlns="urn:a" xmlns:m="urn:m"><m:item m:k="1">v</m:item></feed>)",
         R"({"__name":"feed","_xmlns":"urn:a","_xmlns:m":"urn:m","m:item":{"_m:k":"1","__text":"v"}})"},
        {"<r><t>a &amp; b &#x6C49;</t></r>", R"({"__name":"r","t":"a & b 汉"})"},
    };
    for (const Case &c : cases) {
        const Value got = html::dictionaryWithXmlString(QString::fromUtf8(c.xml));
        // The whole text is compared, so the key order in each expected string counts as well, for
        // example "b" before "__text" in the mixed content case.
        EXPECT_EQ(json::writeText(got).toStdString(), c.json) << c.xml;
    }
}

TEST(XmlDictionary, EncodingComesFromTheDeclarationForBytesOnly)
{
    const QByteArray gbk = QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><r><t>") +
                           QByteArray("\xba\xba\xd7\xd6") + QByteArray("</t></r>");
    EXPECT_EQ(html::dictionaryWithXmlData(gbk)["t"], Value(u"汉字"));
    const QString decoded =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><r><t>汉字</t></r>");
    // The string already holds decoded characters, so the GBK named in its declaration must not be
    // applied to them a second time.
    EXPECT_EQ(html::dictionaryWithXmlString(decoded)["t"], Value(u"汉字"));
}

TEST(XmlDictionary, DeclaredEntitiesAreNotExpanded)
{
    const char *xml[] = {
        R"(<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]><r><t>a&x;</t></r>)",
        R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]><r><t>&b;</t></r>)",
    };
    // The reference adds nothing but the text around it stays: "a&x;" gives "a".
    EXPECT_EQ(html::dictionaryWithXmlString(QString::fromUtf8(xml[0]))["t"], Value("a"));
    // Here the reference is the element's whole text. With nothing put in its place "t" is empty,
    // and empty elements are left out, so only the root's name remains.
    EXPECT_EQ(html::dictionaryWithXmlString(QString::fromUtf8(xml[1])).dict().keys(),
              QStringList{"__name"});
}

TEST(XmlDictionary, NotWellFormedGivesNil)
{
    // The cases are an empty text, an unclosed and a mismatched tag, bare text, an unknown entity
    // and a second root.
    for (const char *xml : {"", "<r>", "<r></s>", "text", "<r>&undeclared;</r>", "<a/><b/>"})
        EXPECT_TRUE(html::dictionaryWithXmlString(QString::fromUtf8(xml)).isNil()) << xml;
    EXPECT_TRUE(html::dictionaryWithXmlData(QByteArray("\xff\xfe<", 3)).isNil());
}
