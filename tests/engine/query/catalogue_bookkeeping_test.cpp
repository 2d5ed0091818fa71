// What a usable catalogue writes into the queried source's entry of a book.

#include "engine/query/CatalogueBookkeeping.h"

#include "platform/foundation/character_set.h"
#include "platform/foundation/clock.h"

#include <QDateTime>

#include <gtest/gtest.h>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

// Checks what a catalogue reply changes in a book: the check time, chapter count, last title and
// update time of one source's entry, and the new-chapter mark on the book itself. A test builds a
// reply with catalogue, passes it through record and reads the result back with entry. The book
// and the manual clock are shared by the calls within a test, so the order of calls matters: each
// record is judged against the count and title that earlier steps left behind.
class CatalogueBookkeepingTest : public ::testing::Test
{
protected:
    // The loop numbers the first count - 1 chapters and lastTitle closes the list, so a count of 3
    // gives 第1章, 第2章 and lastTitle. Even a count of 0 yields that one last chapter.
    static Dict catalogue(int count, const QString &lastTitle, const Value &updateTime = {})
    {
        Array list;
        for (int i = 1; i < count; ++i)
            list.append(Dict{{"title", QStringLiteral("第%1章").arg(i)}});
        list.append(Dict{{"title", lastTitle}});
        Dict reply{{"list", list}};
        reply.set(QStringLiteral("updateTime"), updateTime);
        return reply;
    }

    // Gathers the news as the worker does and records it.
    void record(const Dict &reply, const QString &sourceName, const Dict &userInfo = {})
    {
        const auto news = CatalogueNews::fromReply(
            reply, userInfo, fnd::CharacterSet::whitespaceAndNewlines(), clock.now());
        // A reply that gives no news leaves the book as it was.
        if (news) news->recordInto(book, sourceName);
    }

    // The returned Dict shares its content with the book: tests prepare stored values with
    // entry("a").set(...), and that write has to reach the book.
    Dict entry(const QString &sourceName) const
    {
        return book.value("_sourceIL")[sourceName].dict();
    }

    fnd::ManualClock clock{1750000000.5};
    // Holds the address of clock, so clock must stay declared before it: members are destroyed in
    // reverse order.
    fnd::ScopedClock scopedClock{&clock};
    // Source a is in use and has a last title but no _cpCount, so its first catalogue has no
    // earlier length to compare with.
    Dict book{{"bookName", "书"},
              {"_useSName", "a"},
              {"_sourceIL", Dict{{"a", Dict{{"bookId", "1"}, {"lastChapterTitle", "第3章 旧"}}},
                                 {"b", Dict{{"bookId", "2"}}}}}};
};

} // namespace

TEST_F(CatalogueBookkeepingTest, FirstCatalogueIsNoNewsLaterGrowthIs)
{
    // The stored title 第3章 旧 differs, yet no mark is expected because no count was stored before.
    // The regex removes the b tags and the outer spaces are trimmed, which leaves 第3章 终.
    record(catalogue(3, QStringLiteral(" 第3章 <b>终</b> ")), QStringLiteral("a"),
           Dict{{"removeHtmlRegex", "<[^>]*>"}});
    EXPECT_EQ(entry("a").value("_qCTime"), Value("1750000000.500000"));
    EXPECT_EQ(entry("a").value("_cpCount"), Value("3"));
    EXPECT_EQ(entry("a").value("lastChapterTitle"), Value("第3章 终"));
    EXPECT_FALSE(book.contains("_newUpdate"));

    // The same length and title: only the check time moves.
    clock.advance(10);
    record(catalogue(3, QStringLiteral("第3章 终")), QStringLiteral("a"));
    EXPECT_EQ(entry("a").value("_qCTime"), Value("1750000010.500000"));
    EXPECT_FALSE(book.contains("_newUpdate"));

    // A longer catalogue of a source not in use is recorded without the new-chapter mark.
    record(catalogue(2, QStringLiteral("第2章")), QStringLiteral("b"));
    // Source b grows from 2 chapters to 4, but _useSName is a.
    record(catalogue(4, QStringLiteral("第4章")), QStringLiteral("b"));
    EXPECT_EQ(entry("b").value("_cpCount"), Value("4"));
    EXPECT_FALSE(book.contains("_newUpdate"));

    // Source a grows from 3 chapters to 4 and is in use. The mark is the presence of the key, its
    // value being an empty string, so test it with contains.
    record(catalogue(4, QStringLiteral("第4章")), QStringLiteral("a"));
    EXPECT_EQ(book.value("_newUpdate"), Value(""));
    EXPECT_EQ(entry("a").value("_cpCount"), Value("4"));
}

TEST_F(CatalogueBookkeepingTest, NothingWithoutALastTitleOrAnEntry)
{
    // An empty last title stops the whole record: even the check time is not written.
    record(catalogue(3, QString()), QStringLiteral("a"));
    EXPECT_FALSE(entry("a").contains("_qCTime"));
    // Recording must not create an entry for a source the book does not have.
    record(catalogue(3, QStringLiteral("x")), QStringLiteral("gone"));
    EXPECT_FALSE(book.value("_sourceIL").dict().contains("gone"));
}

TEST_F(CatalogueBookkeepingTest, UpdateTime)
{
    const double may6 =
        double(QDateTime(QDate(2024, 5, 6), QTime(12, 30), Qt::LocalTime).toSecsSinceEpoch());
    struct Case
    {
        const char *what;
        Value stored;
        Value updateTime;
        bool fromCache;
        Value expected;
    };
    // A detected date is stored with six decimals, a number of seconds as its plain digits. Where
    // the new value is not accepted, the earlier one has to survive.
    const Case cases[] = {
        {"a detected date",
         {},
         QStringLiteral("更新：2024-05-06 12:30"),
         false,
         QString::asprintf("%f", may6)},
        {"the last date wins",
         {},
         QStringLiteral("2024-01-01 2024-05-06 12:30"),
         false,
         QString::asprintf("%f", may6)},
        {"a site's seconds above 1.3e9 kept as written",
         {},
         QStringLiteral(" 1700000000 "),
         false,
         "1700000000"},
        {"a number of seconds", {}, 1700000001, false, "1700000001"},
        {"a small number ignored", "1600000000", QStringLiteral("1200000000"), false, "1600000000"},
        {"no text: nothing", "1600000000", QStringLiteral("  "), false, "1600000000"},
        {"from the cache with a known time: nothing", "1600000000",
         QStringLiteral("2024-05-06 12:30"), true, "1600000000"},
        {"from the cache without one",
         {},
         QStringLiteral("2024-05-06 12:30"),
         true,
         QString::asprintf("%f", may6)},
    };
    for (const Case &c : cases) {
        // Resets the field for each case, since all cases share one book; a nil value stands for
        // no known time.
        entry("a").set("updateTime", c.stored);
        record(catalogue(3, QStringLiteral("第3章"), c.updateTime), QStringLiteral("a"),
               Dict{{"fromCache", c.fromCache}});
        EXPECT_EQ(entry("a").value("updateTime"), c.expected) << c.what;
    }
}

// A last title kept with its line breaks is the title the catalogue now lists on one line: it
// is rewritten so, and it is no news.
TEST_F(CatalogueBookkeepingTest, ALastTitleKeptWithItsLineBreaksIsNoNews)
{
    entry("a").set("lastChapterTitle", "第3章\n终");
    // With a count stored, this is not a first catalogue, so a changed title could raise the mark.
    entry("a").set("_cpCount", "3");
    record(catalogue(3, QStringLiteral("第3章\n终")), QStringLiteral("a"));
    EXPECT_EQ(entry("a").value("lastChapterTitle"), Value("第3章.终"));
    EXPECT_FALSE(book.contains("_newUpdate"));

    // The count stays 3 and only the title changes, from 终 to 完: that alone is news.
    record(catalogue(3, QStringLiteral("第3章\n完")), QStringLiteral("a"));
    EXPECT_EQ(entry("a").value("lastChapterTitle"), Value("第3章.完"));
    EXPECT_EQ(book.value("_newUpdate"), Value(""));
}
