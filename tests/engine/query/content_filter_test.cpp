// A book's content filter: deletions and replacements, longest text first, one pattern for
// five deletions or more, and the table of installed filters.

#include "engine/query/ContentFilter.h"

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;

namespace {

// A deletion comes in two forms. Without a second argument the replacement is a null string and
// the content key is left out; record("www", "") passes an empty but non-null string, so the key
// is stored with empty text.
Dict record(const QString &find, const QString &replacement = {})
{
    Dict r{{"lcrecordkey_key", find}};
    if (!replacement.isNull()) r.set(QStringLiteral("lcrecordkey_content"), replacement);
    return r;
}

// EXPECT_TRUE records a failure but does not stop, so the null check keeps a missing filter from
// being dereferenced.
QString filtered(const Array &records, const QString &text)
{
    auto filter = ContentFilter::make(records);
    EXPECT_TRUE(filter);
    return filter ? filter->apply(text) : QString();
}

} // namespace

TEST(ContentFilter, FourDeletionsAreReplacementsLongestFirst)
{
    // Four of these delete; "abc" has a replacement and does not count towards the five.
    const Array records{record("ab"), record("广告"), record("abc", "X"), record("本站"),
                        record("www")};
    auto filter = ContentFilter::make(records);
    ASSERT_TRUE(filter);
    // No combined pattern is built here, so all five records stay in items as plain replacements.
    EXPECT_FALSE(filter->value);
    ASSERT_EQ(filter->items.size(), 5);
    EXPECT_EQ(filter->items.at(0)["lcrecordkey_key"], fnd::Value("abc"));
    EXPECT_EQ(filter->items.at(1)["lcrecordkey_key"], fnd::Value("www"));
    // "abc" is replaced before "ab" could cut it; plain replacement keeps case.
    EXPECT_EQ(filter->apply(QStringLiteral("abc广告ab ABC本站")), QStringLiteral("X ABC"));
}

TEST(ContentFilter, FiveDeletionsMakeOneCaseInsensitivePattern)
{
    // "www" with an empty replacement is the fifth deletion. The cat record replaces, so it alone
    // stays in items beside the pattern.
    const Array records{record("ABC"),  record("广告"),    record("a.b"),
                        record("本站"), record("www", ""), record("猫", "狗")};
    auto filter = ContentFilter::make(records);
    ASSERT_TRUE(filter);
    ASSERT_TRUE(filter->value);
    ASSERT_EQ(filter->items.size(), 1);
    // "ABC" removes "abc" and "www" removes "WWW", as case is ignored. The dot in "a.b" is
    // literal, so "axb" survives.
    EXPECT_EQ(filter->apply(QStringLiteral("abc|a.b|axb|WWW|广告|猫")),
              QStringLiteral("||axb|||狗"));
}

TEST(ContentFilter, RecordsWithoutTextAreDropped)
{
    // An empty key, a missing key and a non-dictionary are skipped without spoiling the list; only
    // b to c is left, so "abc" becomes "acc".
    EXPECT_EQ(filtered(Array{record(""), Dict{{"lcrecordkey_content", "x"}}, fnd::Value("noise"),
                             record("b", "c")},
                       QStringLiteral("abc")),
              QStringLiteral("acc"));
}

TEST(ContentFilter, TableInstallsReplacesAndRemoves)
{
    ContentFilterTable table;
    table.update(QStringLiteral("book"), Array{record("x")});
    auto first = table.filterFor(QStringLiteral("book"));
    ASSERT_TRUE(first);
    table.update(QStringLiteral("book"), Array{record("y")});
    // The earlier filter stays whole for whoever still holds it.
    EXPECT_EQ(first->apply(QStringLiteral("xy")), QStringLiteral("y"));
    EXPECT_EQ(table.filterFor(QStringLiteral("book"))->apply(QStringLiteral("xy")),
              QStringLiteral("x"));

    // A nil value and an empty array both remove the filter. It is installed again in each round
    // so that there is something to remove.
    for (const fnd::Value &removal : {fnd::Value(), fnd::Value(Array())}) {
        table.update(QStringLiteral("book"), Array{record("y")});
        table.update(QStringLiteral("book"), removal);
        EXPECT_FALSE(table.filterFor(QStringLiteral("book")));
    }
    // An empty book key installs nothing, even with a usable record.
    table.update(QString(), Array{record("y")});
    EXPECT_FALSE(table.filterFor(QString()));
}
