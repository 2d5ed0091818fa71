/*
 * Checks how the items that several sites give for one book become a single record. Fields common
 * to all sites, such as the title and description, stay at the top level, while a site's own ones,
 * such as "bookId" and "detailUrl", go under its name in "_sourceIL"; "_useSName" names the source
 * in use. addSuccessSource() merges an item in and chooses the source again, and getFullBook()
 * goes the other way, giving the book as one source sees it. The choice turns on the fixture's
 * three sources: 源乙 and 源丙 have a "chapterList", 源甲 has none.
 */
#include "source_fixture.h"

#include "engine/records/BookRecord.h"
#include "engine/source/BookSourceManagerBase.h"

using fnd::Dict;
using fnd::Value;

namespace {

class MultiSourceBookTest : public SourceStoreTest
{
protected:
    MultiSourceBookTest()
    {
        const Dict chapters{{"chapterList", Dict{{"validConfig", ""}}}};
        make().addModels(Dict{{"源甲", source("源甲", {{"sourceUrl", "https://jia.example.com/"}})},
                              {"源乙", source("源乙", chapters)},
                              {"源丙", source("源丙", chapters)}},
                         false, false, false, false, false);
        // make() has to run first, because it creates the store that this manager is built on.
        base = std::make_unique<BookSourceManagerBase>(*store, *services.app);
    }

    Dict found(const QString &sourceName)
    {
        // The file is parsed again on every call, so a test may change the dictionary it gets
        // without affecting a later call.
        return fixture("book_from_two_sources.json")[sourceName].dict();
    }

    std::unique_ptr<BookSourceManagerBase> base;
};

QString repeated(const QString &unit, int count)
{
    return unit.repeated(count);
}

} // namespace

TEST_F(MultiSourceBookTest, TwoSourcesCopiesMergeIntoOneBook)
{
    const Dict fromJia = found("源甲");
    const Dict fromYi = found("源乙");
    EXPECT_EQ(services.app->getBookKey(fromJia), services.app->getBookKey(fromYi))
        << "one book to both sites";

    // The first site's search item becomes the book itself.
    Dict book = fromJia;
    // The item and the book are the same dictionary here, so the merge has to move "bookId",
    // "detailUrl" and "lastChapterTitle" into "_sourceIL" while reading from the record it is
    // changing. The key list below shows that none of them stays at the top level.
    base->addSuccessSource("源甲", book, book);
    EXPECT_EQ(book.keys(), QStringList({"bookName", "author", "cover", "desc", "cat", "status",
                                        "_sourceIL", "_useSName", "_coverSName"}));
    EXPECT_EQ(book.value("bookName"), Value("《诡秘之主》"));
    EXPECT_EQ(book.value("cover"), Value("https://jia.example.com/covers/guimi.jpg"));
    EXPECT_EQ(book.value("_useSName"), Value("源甲"));

    base->addSuccessSource("源乙", fromYi, book);
    EXPECT_EQ(book.value("_sourceIL"),
              Value(Dict{{"源甲", Dict{{"bookId", "1017"},
                                       {"detailUrl", "/book/1017.html"},
                                       {"lastChapterTitle", "第一千四百三十二章 新的旅程"}}},
                         {"源乙", Dict{{"detailUrl", "https://yi.example.com/b/88"},
                                       {"lastChapterTitle", "完本感言"}}}}));
    // The first site keeps its fields; a longer description and a missing count come in.
    EXPECT_EQ(book.value("author"), Value("爱潜水的乌贼"));
    EXPECT_EQ(book.value("cover"), Value("https://jia.example.com/covers/guimi.jpg"));
    EXPECT_EQ(book.value("cat"), Value("玄幻"));
    EXPECT_EQ(book.value("desc"), fromYi.value("desc"));
    EXPECT_EQ(book.value("wordCount"), Value("446万"));
    // 源甲 cannot list chapters and 源乙 can: the book moves to 源乙. Its cover is still 源甲's,
    // fetched as 源甲's request.
    EXPECT_EQ(book.value("_useSName"), Value("源乙"));
    EXPECT_EQ(BookRecord{book}.coverSName(), "源甲");
    // A site's reply cannot name another source as its cover's.
    Dict planted = fromYi.deepCopy();
    planted.set("_coverSName", "源甲");
    base->parseNoFatBookToFatBook("源乙", planted);
    // The conversion writes the name it was called with over the planted one.
    EXPECT_EQ(BookRecord{planted}.coverSName(), "源乙");

    // Each site's view of the book, as a query takes it.
    const Value forJia = base->getFullBook(book, "源甲");
    EXPECT_EQ(forJia["bookId"], Value("1017"));
    EXPECT_EQ(forJia["lastChapterTitle"], Value("第一千四百三十二章 新的旅程"));
    for (const char *key : {"_useSName", "_sourceIL", "_sourceILF", "_sourceILE"})
        EXPECT_FALSE(forJia.dict().contains(key)) << key;
    // With no source named, the one in use is taken, so the address is 源乙's.
    EXPECT_EQ(base->getFullBook(book)["detailUrl"], Value("https://yi.example.com/b/88"));
    forJia.dict().set("bookName", "changed");
    EXPECT_EQ(book.value("bookName"), Value("《诡秘之主》")) << "a copy of its own";
}

TEST_F(MultiSourceBookTest, TheSourceInUseFollowsTheChoiceRules)
{
    struct Case
    {
        const char *what;
        Value current;
        QString added;
        QString expected;
    };
    // The source in use changes only when it is missing, gone from the store or unable to list
    // chapters while the added one can. A local book's pseudo-source is not in the store either,
    // yet it stays, unlike the deleted site in the row above it.
    const Case cases[] = {
        {"none yet: the first", Value(), "源甲", "源甲"},
        {"cannot list chapters: leaves for one that can", "源甲", "源乙", "源乙"},
        {"can list chapters: stays", "源乙", "源丙", "源乙"},
        {"neither can: stays", "源甲", "源甲", "源甲"},
        {"gone from the store: leaves", "已删除站", "源丙", "源丙"},
        {"a local book keeps its pseudo-source", "localSourceText", "源乙", "localSourceText"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dict book{
            {"bookName", "书"}, {"author", "人"}, {"_sourceIL", Dict()}, {"_useSName", c.current}};
        base->addSuccessSource(c.added, Dict{{"bookId", "1"}}, book);
        EXPECT_EQ(book.value("_useSName"), Value(c.expected));
        // The added source is recorded whether or not it becomes the one in use.
        EXPECT_TRUE(book.value("_sourceIL").dict().contains(c.added));
    }
}

TEST_F(MultiSourceBookTest, FieldsAreLimitedAndTheFirstSourceWins)
{
    const QString title30 = repeated("长", 30);
    Dict book{{"bookName", title30},
              {"author", "人"},
              {"cover", repeated("x", 300)},
              {"desc", repeated("述", 700)},
              {"bookId", "9"}};
    // The limits act differently: the title of 30 characters is cut to 20 and the description of
    // 700 to 500, but the cover of 300 is dropped whole, since part of an address would lead
    // nowhere.
    base->parseNoFatBookToFatBook("源乙", book);
    EXPECT_EQ(book.value("bookName"), Value(repeated("长", 20)));
    EXPECT_FALSE(book.contains("cover")) << "an over-long cover is no cover";
    EXPECT_EQ(book.value("desc").text().size(), 500) << "a conversion cuts the description";

    // A later source with the full title changes nothing; a longer description is not taken
    // once the stored one has 500 characters.
    base->addSuccessSource(
        "源丙", Dict{{"bookName", title30}, {"desc", repeated("新", 900)}, {"bookId", "1"}}, book);
    EXPECT_EQ(book.value("bookName"), Value(repeated("长", 20)));
    EXPECT_EQ(book.value("desc"), Value(repeated("述", 500)));

    struct DescCase
    {
        const char *what;
        Value stored;
        QString incoming;
        QString expected;
    };
    // The 500 limit depends on the path taken. An empty description takes all 1000 characters,
    // while replacing a stored one of 100 with one of 800 keeps only 500. A stored text of exactly
    // 500 already counts as full.
    const DescCase descs[] = {
        {"empty: filled whole", Value(), repeated("a", 1000), repeated("a", 1000)},
        {"short: replaced by a longer one, cut to 500", repeated("s", 100), repeated("l", 800),
         repeated("l", 500)},
        {"not replaced by a shorter one", repeated("s", 100), repeated("l", 50),
         repeated("s", 100)},
        {"500 or more: never replaced", repeated("s", 500), repeated("l", 800), repeated("s", 500)},
    };
    for (const DescCase &c : descs) {
        SCOPED_TRACE(c.what);
        Dict b{{"bookName", "书"}, {"_sourceIL", Dict()}, {"desc", c.stored}};
        base->addSuccessSource("源乙", Dict{{"desc", c.incoming}}, b);
        EXPECT_EQ(b.value("desc"), Value(c.expected));
    }

    // A cut never leaves half of a surrogate pair.
    Dict b{{"_sourceIL", Dict()}};
    // The emoji takes two UTF-16 units, so the text has 19 + 2 + 1 = 22 and a cut at 20 would fall
    // inside the pair. The whole emoji goes, leaving 19.
    base->addSuccessSource("源乙", Dict{{"bookName", repeated("a", 19) + QString::fromUtf8("😀z")}},
                           b);
    EXPECT_EQ(b.value("bookName"), Value(repeated("a", 19)));
}

TEST_F(MultiSourceBookTest, WhatASourceGivesDecidesWhatIsRecorded)
{
    // 源乙 is a known source with one failure; 源丙 is unknown to "_sourceIL" and carries both a
    // failure and an absence mark.
    Dict book{{"bookName", "书"},
              {"author", "人"},
              {"_useSName", "源乙"},
              {"_sourceIL", Dict{{"源乙", Dict{{"bookId", "1"}}}}},
              {"_sourceILF", Dict{{"源丙", Dict{{"_aCount", 2}}}, {"源乙", Dict{{"_aCount", 1}}}}},
              {"_sourceILE", Dict{{"源丙", Dict()}}}};
    // A plain copy would share the dictionary and so equal the book whatever happened to it; only
    // a deep copy can show a change.
    const Dict before = book.deepCopy();

    // Only a chapter title from an unknown source: nothing to record.
    base->addSuccessSource("源丙", Dict{{"lastChapterTitle", "第九章"}}, book);
    EXPECT_EQ(book, before);
    // No item at all for an unknown source: nothing either.
    base->addSuccessSource("源丙", Value(), book);
    EXPECT_EQ(book, before);
    // No item for a known source: its marks clear and the choice runs again.
    book.set("_useSName", "源甲");
    // 源甲 was set just above as the source in use and cannot list chapters, so running the choice
    // again moves the book to 源乙.
    base->addSuccessSource("源乙", Value(), book);
    EXPECT_FALSE(book.value("_sourceILF").dict().contains("源乙"));
    EXPECT_EQ(book.value("_useSName"), Value("源乙"));
    // A new source that has the book loses its failure and absence marks.
    base->addSuccessSource("源丙", Dict{{"detailUrl", "/d"}}, book);
    // 源乙's failure mark went in the earlier step, so removing 源丙's leaves nothing in either
    // dictionary.
    EXPECT_TRUE(book.value("_sourceILF").dict().isEmpty());
    EXPECT_TRUE(book.value("_sourceILE").dict().isEmpty());
    // A source with no name is ignored.
    const Dict now = book.deepCopy();
    base->addSuccessSource(QString(), Dict{{"bookId", "1"}}, book);
    EXPECT_EQ(book, now);
}

TEST_F(MultiSourceBookTest, FullBooksAndLocalSources)
{
    EXPECT_TRUE(base->getFullBook(Dict{{"desc", "无名"}}).isNil()) << "no book key";
    const Dict noSource{{"bookName", "书"}, {"author", "人"}};
    // With no source to lay over it the record is handed back itself and not as a copy, so a
    // change to the result would change the book.
    EXPECT_TRUE(base->getFullBook(noSource).dict().same(noSource))
        << "no source: the record itself";

    Dict local{{"bookName", "本地书"}, {"author", ""}};
    base->addLocalSource(local, "localSourceText", "第3章");
    EXPECT_EQ(local.value("_useSName"), Value("localSourceText"));
    EXPECT_EQ(local.value("_sourceIL")["localSourceText"],
              Value(Dict{{"lastChapterTitle", "第3章"}}));
    // 源乙 is added to the book's sources, but the local pseudo-source stays in use, so the chapter
    // title below is still the local one.
    base->addSuccessSource("源乙", Dict{{"bookId", "5"}}, local);
    EXPECT_EQ(local.value("_useSName"), Value("localSourceText"));
    EXPECT_EQ(base->getFullBook(local)["lastChapterTitle"], Value("第3章"));
}
