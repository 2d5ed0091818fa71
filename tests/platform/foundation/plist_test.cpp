/*
 * Tests property lists in both formats, from values to bytes and back, through memory and through
 * files. Round trips use a sample holding the kinds a list can carry, and hand-written XML covers
 * forms the writer does not produce. Refused input gives nil and a reason, and a value that cannot
 * be written gives empty bytes or a failed write. The last part builds a document of over a
 * megabyte and checks that splitting it into runs for several threads does not change what is
 * read.
 */
#include "platform/foundation/plist.h"

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist_xml_split.h"

#include <QFile>

#include <limits>

#include <gtest/gtest.h>

using namespace fnd;

namespace {
// There is no null in here because the writers refuse one. The bytes are given with their length,
// since a plain C string would end at the leading zero byte.
Dict sample()
{
    return Dict{{"name", "书名"},
                {"count", 3},
                {"neg", -7},
                {"ratio", 0.25},
                {"progress", 0.3f},
                {"flag", true},
                {"when", Date{1.7e9}},
                {"raw", QByteArray("\x00\xff", 2)},
                {"list", Array{1, "two", Dict{{"k", "v"}}}},
                {"empty", Dict()}};
}
} // namespace

TEST(Plist, XmlAndBinaryRoundTripKeepKinds)
{
    for (bool binary : {false, true}) {
        const QByteArray bytes = binary ? plist::writeBinary(sample()) : plist::writeXml(sample());
        ASSERT_FALSE(bytes.isEmpty());
        const Value back = plist::parse(bytes);
        EXPECT_EQ(back, Value(sample())) << binary;
        // Kinds are checked one by one beside the equality, so that an integer turned into a real,
        // or a date into a number, is reported by name.
        EXPECT_TRUE(back["count"].isInt());
        EXPECT_EQ(back["neg"].toInt(), -7);
        EXPECT_TRUE(back["ratio"].isDouble());
        EXPECT_TRUE(back["when"].isDate());
        EXPECT_TRUE(back["raw"].isBytes());
        EXPECT_TRUE(back["flag"].isBool());
    }
}

TEST(Plist, NullsAndObjectsRefuseToWrite)
{
    QString error;
    EXPECT_TRUE(plist::writeXml(Dict{{"a", Value::null()}}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Stripping leaves an empty dictionary, which is a valid list, so the null alone was the cause
    // of the refusal above.
    EXPECT_FALSE(plist::writeXml(stripNulls(Dict{{"a", Value::null()}})).isEmpty());
}

TEST(Plist, MalformedInputGivesNil)
{
    // Two of these stop in the middle of open elements, and the binary one has the right signature
    // but nothing behind it that could be a complete list.
    const QByteArray bad[] = {"", "garbage", "<plist><dict><key>a</key>", "bplist00\x01\x02",
                              "<?xml version=\"1.0\"?><plist><array><integer>x"};
    for (const QByteArray &b : bad) {
        QString error;
        EXPECT_TRUE(plist::parse(b, &error).isNil()) << b.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Plist, BinaryDictionaryWithANonTextKeyIsRefused)
{
    // Found by fuzzing: a key reference pointing at a number used to abort the process.
    QString error;
    for (const char *name :
         {"binary-dict-key-not-a-string.bplist", "binary-nested-key-not-a-string.bplist"}) {
        const QString path = QStringLiteral(QUORVEL_FIXTURES_DIR "/plist/") + QLatin1String(name);
        error.clear();
        EXPECT_TRUE(plist::readFile(path, &error).isNil()) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

TEST(Plist, FilesAreWrittenWholeAndReadBack)
{
    const QString path = paths::file(paths::Library, "t/sample.plist");
    ASSERT_TRUE(plist::writeFile(path, sample()));
    EXPECT_EQ(plist::readFile(path), Value(sample()));
    // A failed write leaves the old file as it was.
    EXPECT_FALSE(plist::writeFile(path, Dict{{"x", Value::null()}}));
    EXPECT_EQ(plist::readFile(path), Value(sample()));
}

TEST(Plist, AReadAheadIsTakenOnceAndLaterReadsSeeTheFile)
{
    const QString path = paths::file(paths::Library, "t/ahead.plist");
    ASSERT_TRUE(plist::writeFile(path, sample()));
    plist::readAhead(path);
    plist::readAhead(path); // one read under way is enough
    EXPECT_EQ(plist::readFile(path), Value(sample()));
    // What is written after the read ahead was taken is what the next read sees.
    ASSERT_TRUE(plist::writeFile(path, Dict{{"changed", 1}}));
    EXPECT_EQ(plist::readFile(path), Value(Dict{{"changed", 1}}));

    const QString missing = paths::file(paths::Library, "t/none.plist");
    // Reading ahead has no result to report, so a missing file must not fail here; the reason has
    // to come out of the readFile that collects it.
    plist::readAhead(missing);
    QString error;
    EXPECT_TRUE(plist::readFile(missing, &error).isNil());
    EXPECT_TRUE(error.contains(QStringLiteral("cannot read"))) << error.toStdString();
}

TEST(Plist, XmlTextIsEscapedAndNumbersReadBackExactly)
{
    // Holds the characters that XML reserves, one outside the 16-bit range, a control character, a
    // tab and half of a surrogate pair. On reading back, 0x01 is gone, the tab is kept and the
    // half pair has become U+FFFD.
    const QString tricky =
        QString::fromUtf8("a<b>&c \"d' 中文 😀") + QChar(0x01) + u'\t' + QChar(0xD800) + u'z';
    const Dict d{{"k<&>", tricky},
                 {"d1", 1750000000.123456},
                 {"d2", 0.1},
                 {"d3", -1e-300},
                 {"big", std::numeric_limits<qint64>::min()},
                 {"f", 0.3f},
                 {"when", Date{1700000123.75}}};
    const QByteArray xml = plist::writeXml(d);
    EXPECT_FALSE(xml.contains("DOCTYPE"));
    const Value back = plist::parse(xml);
    // Control characters cannot stand in XML and a lone surrogate is no character.
    EXPECT_EQ(back["k<&>"].text(), QString::fromUtf8("a<b>&c \"d' 中文 😀\t\uFFFDz"));
    EXPECT_EQ(back["d1"].toDouble(), 1750000000.123456);
    EXPECT_EQ(back["d2"].toDouble(), 0.1);
    EXPECT_EQ(back["d3"].toDouble(), -1e-300);
    EXPECT_EQ(back["big"].toInt(), std::numeric_limits<qint64>::min());
    // The float is written with the digits that identify it as a float. Widened to double first,
    // 0.3f would read back as about 0.300000012 and fail here.
    EXPECT_EQ(back["f"].toDouble(), 0.3);
    EXPECT_EQ(back["when"].date().secondsSince1970, 1700000123.0) << "whole seconds in XML";
}

TEST(Plist, SkippingNullsWritesWhatStrippingWould)
{
    const Dict withNulls{
        {"a", Value::null()}, {"b", Array{1, Value::null(), Dict{{"c", Value::null()}}}}, {"d", 2}};
    // stripNulls works on a deep copy, so the check below on the untouched tree says something
    // about writeXmlSkippingNulls alone. The two outputs are compared as bytes, not as parsed
    // values.
    EXPECT_EQ(plist::writeXmlSkippingNulls(withNulls),
              plist::writeXml(stripNulls(withNulls.deepCopy())));
    EXPECT_TRUE(withNulls.value("a").isNull()) << "the tree itself is left as it is";
}

// XML lists from elsewhere: the forms the reader accepts beyond what the writer produces.
TEST(Plist, XmlFormsFromOtherWriters)
{
    struct Case
    {
        const char *xml;
        Value expected;
    };
    // Integers follow C notation: 0x1F is 31 and 010 is octal 8. 18446744073709551615 is 2^64 - 1
    // and wraps to -1 in a signed 64-bit integer, unlike in JSON, where it becomes a double. The
    // plist element may be missing altogether, white space inside base64 is skipped, an empty
    // element gives the empty value of its kind, and text after the closing plist tag is ignored.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
         "1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
         "version=\"1.0\"><dict><key>k</key>"
         "<integer>5</integer></dict></plist>",
         Dict{{"k", 5}}},
        {"<dict><key>a&amp;b</key><string>&lt;x&gt; &quot;q&quot; &apos;s&apos; "
         "&#20013;&#x4E2D;&#128512;</string></dict>",
         Dict{{"a&b", QString::fromUtf8("<x> \"q\" 's' 中中😀")}}},
        {"<array><string>a<![CDATA[<b>&amp;]]>c</string><string><!-- note -->d</string></array>",
         Array{"a<b>&amp;c", "d"}},
        {"<plist><dict><key>s</key><string/><key>d</key><dict/><key>a</key><array/><key>i</"
         "key><integer/>"
         "<key>t</key><true/><key>f</key><false/><key>b</key><data/></dict></plist>",
         Dict{{"s", ""},
              {"d", Dict()},
              {"a", Array()},
              {"i", 0},
              {"t", true},
              {"f", false},
              {"b", QByteArray()}}},
        {"<array><integer>0x1F</integer><integer>010</integer><integer>+7</integer><integer> 42 "
         "</integer>"
         "<integer>18446744073709551615</integer></array>",
         Array{31, 8, 7, 42, -1}},
        {"<array><real>1e5</real><real>  3.25 </real><real>+infinity</real></array>",
         Array{1e5, 3.25, std::numeric_limits<double>::infinity()}},
        {"<array><date>2001-01-01T00:00:00Z</date><date>2023-11-14T22:15:23Z</date></array>",
         Array{Date{978307200}, Date{1700000123}}},
        {"<data>\n  SGVs\n  bG8=\n</data>", QByteArray("Hello")},
        // A repeated key keeps its first place and its last value; a key before another key
        // is the value's text; a key left without a value is dropped.
        {"<dict><key>a</key><integer>1</integer><key>b</key><key>x</key><key>a</key><integer>3</"
         "integer>"
         "<key>c</key></dict>",
         Dict{{"a", 3}, {"b", "x"}}},
        {"<plist version=\"1.0\" x='y'><dict  ><key >k</key><string >v</string "
         "></dict></plist>trailing",
         Dict{{"k", "v"}}},
    };
    for (const Case &c : cases) {
        QString error;
        const Value v = plist::parse(QByteArray(c.xml), &error);
        EXPECT_EQ(v, c.expected) << c.xml;
        EXPECT_TRUE(error.isEmpty()) << c.xml << " " << error.toStdString();
    }
}

TEST(Plist, MalformedXmlGivesNilWithAReason)
{
    // Besides unclosed and mismatched tags, these cover an unknown entity and an unknown element,
    // a dictionary that does not start with a key, and a list without a value. The two character
    // references lie outside what is allowed: 0 is no XML character, and 0x110000 is one past the
    // last Unicode code point.
    for (const char *xml :
         {"<plist><dict><key>a</key>", "<plist><string>a &foo; b</string></plist>",
          "<plist><foo/></plist>", "<plist><array></dict></plist>",
          "<plist><dict><string>x</string></dict></plist>", "<plist></plist>",
          "<plist>hello</plist>", "<plist><string>a<b>c</b></string></plist>",
          "<plist><string>&#0;</string></plist>", "<plist><string>&#x110000;</string></plist>",
          "<plist><!-- open", "<plist><string>x</string"}) {
        QString error;
        EXPECT_TRUE(plist::parse(QByteArray(xml), &error).isNil()) << xml;
        EXPECT_TRUE(error.startsWith(u"malformed property list")) << xml;
    }
}

// Nesting past 512 levels is read through but left out, as for binary lists; deeper still
// costs no stack.
TEST(Plist, ValuesNestedPastTheLimitAreLeftOut)
{
    // nested(2) gives two arrays around the number 1. The outermost array is level 1, so depth - 1
    // steps inwards reach the innermost one.
    auto nested = [](int depth) {
        QByteArray xml = "<plist>";
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        xml += "<integer>1</integer>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        return xml + "</plist>";
    };
    Value inner = plist::parse(nested(512));
    for (int i = 0; i < 511; ++i)
        inner = inner.at(0);
    EXPECT_EQ(inner, Value(Array{1})) << "512 levels are kept";
    // The 513th array is still there but empty: what is dropped is the number inside it. An
    // off-by-one in the limit would show either here or in the 512 case above.
    inner = plist::parse(nested(513));
    for (int i = 0; i < 512; ++i)
        inner = inner.at(0);
    EXPECT_EQ(inner, Value(Array())) << "the value below the limit is left out";
    EXPECT_TRUE(plist::parse(nested(100000)).isArray());
}

namespace {

// A shelf-like document of over a megabyte: most of it one dictionary of 3,000 entries, with
// a comment holding markup between two entries, markup inside a CDATA section and a key
// repeated at the very end; and the value it must read as.
struct BigDocument
{
    QByteArray xml;
    Dict value;
};

// Builds the text and the expected value side by side, so a change to one needs the matching
// change to the other. An entry takes about 400 bytes, half of them padding, which brings 3,000
// entries to about 1.2 MB; without the padding the document would fall below a megabyte.
BigDocument bigDocument()
{
    const QByteArray padding(200, 'x');
    QByteArray items;
    Dict books;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray key = "book" + QByteArray::number(i);
        QByteArray name = "书" + QByteArray::number(i) + " &amp; co";
        QString nameText = QString::fromUtf8("书%1 & co").arg(i);
        // Taken for real markup, this text would close the dictionary in the middle and start a
        // false entry, which would mislead any search for a place to split that ignores CDATA.
        if (i == 1500) {
            name = "<![CDATA[</dict><key>y</key>]]>";
            nameText = QStringLiteral("</dict><key>y</key>");
        }
        items += "\n\t\t<key>" + key + "</key>\n\t\t<dict><key>bookName</key><string>" + name +
                 "</string><key>n</key><integer>" + QByteArray::number(i) +
                 "</integer><key>list</key><array><real>0.5</real><dict/></array><key>pad</"
                 "key><string>" +
                 padding + "</string></dict>";
        if (i == 1000) items += "<!-- <key>fake</key><string>x</string> -->";
        books.set(QString::fromUtf8(key), Dict{{"bookName", nameText},
                                               {"n", i},
                                               {"list", Array{0.5, Dict()}},
                                               {"pad", QString::fromUtf8(padding)}});
    }
    // The first book0 opens the dictionary and this one ends it, so they fall into different runs.
    // Joining the runs must still let the later value win, as it does within a single run.
    items += "<key>book0</key><string>late</string>\n";
    books.set(QStringLiteral("book0"), QStringLiteral("late"));
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
        "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
        "<dict><key>0</key><dict><key>title</key><string>默认书架</string><key>items</key><dict>" +
        items + "</dict></dict><key>after</key><true/></dict></plist>\n";
    return {xml, Dict{{"0", Dict{{"title", "默认书架"}, {"items", books}}}, {"after", true}}};
}

} // namespace

// Big documents are read on several threads, one run of their widest dictionary each: the
// runs start at entries, and the value is the one reading in one pass gives.
TEST(Plist, ABigDocumentReadOnSeveralThreadsReadsAsInOnePass)
{
    const BigDocument doc = bigDocument();
    ASSERT_GT(doc.xml.size(), 1 << 20);

    const plist::detail::XmlSplit split =
        plist::detail::splitXml(doc.xml.constData(), size_t(doc.xml.size()), 4);
    // Four runs have five bounds, each run reaching from one bound to the next. The depth of 2
    // matches the two dictionaries around items: the root and the one under "0". The bounds point
    // into doc.xml, so it must stay unchanged while they are in use.
    ASSERT_EQ(split.bounds.size(), 5u);
    EXPECT_EQ(split.depth, 2u);
    EXPECT_TRUE(QByteArray(doc.xml.constData(), split.open - doc.xml.constData())
                    .endsWith("<key>items</key>"));
    // The inner bounds must sit exactly at the start of an entry's key, or a run would begin in
    // the middle of a value. The last bound is the closing tag of the split dictionary.
    for (size_t i = 1; i + 1 < split.bounds.size(); ++i)
        EXPECT_TRUE(QByteArray(split.bounds[i], 5) == "<key>") << i;
    EXPECT_TRUE(QByteArray(split.bounds.back(), 7) == "</dict>");

    QString error;
    EXPECT_EQ(plist::parse(doc.xml, &error), Value(doc.value));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    // A file that big is read where it lies, not copied: the values outlive the mapping.
    const QString path = paths::file(paths::Library, "t/big.plist");
    ASSERT_TRUE(files::writeAtomically(path, doc.xml));
    Value fromFile = plist::readFile(path, &error);
    EXPECT_EQ(fromFile, Value(doc.value));

    // A fault inside one run: the document as a whole is malformed.
    QByteArray broken = doc.xml;
    // The integer 2500 occurs once, in an entry well past the first run, so the fault has to be
    // carried back from a later run instead of giving a list with a gap. The same bytes are then
    // read from a file to cover that route too.
    broken.replace("<integer>2500</integer>", "<integer>2500</integr>");
    EXPECT_TRUE(plist::parse(broken, &error).isNil());
    EXPECT_TRUE(error.startsWith(u"malformed property list")) << error.toStdString();
    ASSERT_TRUE(files::writeAtomically(path, broken));
    EXPECT_TRUE(plist::readFile(path, &error).isNil());
    EXPECT_TRUE(error.startsWith(u"malformed property list")) << error.toStdString();
}
