/*
 * Checks that divisionText cuts a chapter into pages of columns without losing, doubling or
 * overfilling text, and that reading progress converts to a page index and back. Expected text is
 * the title followed by preparedBody, and columns are measured again by a Framesetter of their
 * own. Asking for two columns pairs up the same columns, while passing a heights vector gives
 * scroll rows, whose text starts differently. Spacing and indent come from the record passed in,
 * the font size from the stored defaults.
 */
#include "typesetting_fixture.h"

#include "platform/foundation/plist.h"
#include "platform/text/framesetter.h"

#include <thread>

using namespace readertest;

namespace {

const QSizeF kPhoneColumn(335, 607);

// The expected numbers below follow from these values: the title size is the body's 20 plus the
// offset 6, and the extra height of a scroll row is paraSpacing 12 times 1.65, or 19.8.
fnd::Dict standardRecord()
{
    return fnd::Dict{{"lineSpacing", 9},      {"paraSpacing", 12},      {"wordSpacing", 0.5},
                     {"headIndent", 2},       {"fontWeight", 0},        {"titleFontSizeOffset", 6},
                     {"titleLineSpacing", 6}, {"titleParaSpacing", 26}, {"titleFontWeight", 1}};
}

// Puts nothing between columns, so a character dropped or repeated at a break shows up as a
// difference from the prepared text.
QString joined(const PaibanPages &pages)
{
    QString all;
    for (const PaibanPage &page : pages)
        for (const text::AttributedString &column : page)
            all += column.string();
    return all;
}

// Gives the running end offset of each column: columns of 300 and 280 characters give 300 and 580.
// One moved break changes the list even if the number of pages stays the same.
std::vector<qsizetype> breaks(const PaibanPages &pages)
{
    std::vector<qsizetype> out;
    qsizetype at = 0;
    for (const PaibanPage &page : pages)
        for (const text::AttributedString &column : page)
            out.push_back(at += column.length());
    return out;
}

} // namespace

class PaginationTest : public TypesettingTest
{
};

TEST_F(PaginationTest, AChapterFillsColumnsThatPartitionItsPreparedText)
{
    const QString chapter = fixtureText(QStringLiteral("chapter_12000.txt"));
    ASSERT_EQ(chapter.size(), 12000);
    const fnd::Dict record = standardRecord();
    const PaibanPages pages = paiban->divisionText(chapter, QStringLiteral("第一章 山雨欲来"), 0,
                                                   kPhoneColumn, false, nullptr, record);
    ASSERT_GT(pages.size(), 10u);
    // No separator is added after the title, because the prepared body begins with its own line
    // break.
    const QString prepared =
        QStringLiteral("第一章 山雨欲来") + paiban->preparedBody(chapter, record);
    EXPECT_EQ(joined(pages), prepared);
    for (const PaibanPage &page : pages) {
        ASSERT_EQ(page.size(), 1u);
        const text::AttributedString &column = page[0];
        ASSERT_FALSE(column.isEmpty());
        // No column begins or ends inside a surrogate pair.
        EXPECT_FALSE(column.string().front().isLowSurrogate());
        EXPECT_FALSE(column.string().back().isHighSurrogate());
        // Set alone in the same area, every column fits one frame whole.
        text::Framesetter alone(column);
        // The visible range would come out shorter than the column if the text did not fit, so
        // equal lengths prove that nothing is cut off.
        const text::Frame frame = alone.createFrame(0, QRectF(QPointF(), kPhoneColumn));
        EXPECT_EQ(frame.visibleRange().length, column.length());
        for (const text::Line &line : frame.lines())
            EXPECT_LE(line.origin().x() + line.width(), kPhoneColumn.width() + 0.5);
    }
}

TEST_F(PaginationTest, PageBreaksAreTheSameEveryRunAndOnFourThreadsAtOnce)
{
    const QString chapter = fixtureText(QStringLiteral("chapter_12000.txt"));
    const fnd::Dict record = standardRecord();
    const auto reference = breaks(paiban->divisionText(chapter, QStringLiteral("第一章"), 0,
                                                       kPhoneColumn, false, nullptr, record));
    EXPECT_EQ(breaks(paiban->divisionText(chapter, QStringLiteral("第一章"), 0, kPhoneColumn, false,
                                          nullptr, record)),
              reference);
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never reallocates under them.
    std::vector<std::vector<qsizetype>> results(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop moves on while the thread runs. The chapter
    // is shared and only read, while each call gets its own deep copy of the record.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            results[size_t(i)] =
                breaks(paiban->divisionText(chapter, QStringLiteral("第一章"), 0, kPhoneColumn,
                                            false, nullptr, record.deepCopy()));
        });
    // All threads must end before the results are compared, and before the locals they hold by
    // reference go away.
    for (auto &t : threads)
        t.join();
    for (const auto &r : results)
        EXPECT_EQ(r, reference);
}

TEST_F(PaginationTest, TwoColumnsPairInOrderAndScrollHeightsFollowTheColumns)
{
    const QString chapter = fixtureText(QStringLiteral("chapter_12000.txt"));
    const fnd::Dict record = standardRecord();
    const PaibanPages single = paiban->divisionText(chapter, QStringLiteral("第一章"), 0,
                                                    kPhoneColumn, false, nullptr, record);
    const PaibanPages paired = paiban->divisionText(chapter, QStringLiteral("第一章"), 0,
                                                    kPhoneColumn, true, nullptr, record);
    // Rounds up for an odd count: 7 columns make 4 pages, the last with one column. Column 5 is
    // then found on page 2, second place.
    ASSERT_EQ(paired.size(), (single.size() + 1) / 2);
    for (size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(paired[i / 2][i % 2].string(), single[i][0].string());
    EXPECT_EQ(paired.back().size(), single.size() % 2 ? 1u : 2u);

    std::vector<double> heights;
    const PaibanPages rows = paiban->divisionText(chapter, QStringLiteral("第一章"), 0,
                                                  kPhoneColumn, false, &heights, record);
    ASSERT_EQ(heights.size(), rows.size());
    // Scroll rows put two line breaks before the title, so their text and breaks are not those of
    // the pages above.
    EXPECT_TRUE(rows[0][0].string().startsWith(QStringLiteral("\n\n第一章")));
    // The last row is left out of the bounds. The others lie between 0.3 × 607 = 182.1 and 607 +
    // 19.8 = 626.8.
    for (size_t i = 0; i + 1 < heights.size(); ++i) {
        EXPECT_GE(heights[i], 0.3 * kPhoneColumn.height());
        EXPECT_LE(heights[i], kPhoneColumn.height() + 12 * 1.65 + 1e-9);
    }
}

TEST_F(PaginationTest, ScrollHeightsOfShortColumns)
{
    fnd::Dict record = standardRecord();
    std::vector<double> heights;
    // A few short lines: the floor of 0.3 times the height.
    paiban->divisionText(QStringLiteral("短短一行"), QStringLiteral("标题"), 0, kPhoneColumn, false,
                         &heights, fnd::Dict());
    ASSERT_EQ(heights.size(), 1u);
    // The text needs far less than 182.1 points, so the floor decides the height.
    EXPECT_DOUBLE_EQ(heights[0], 0.3 * 607);

    // A column that ends with a paragraph break gets the paragraph-based extra space.
    QString longText;
    // With sixty paragraphs of one short line each, columns are likely to end right at a paragraph
    // break, the case wanted here.
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("一行一段。\n");
    // Row i is compared with height i below, so the entry from the first call must not stay in
    // front.
    heights.clear();
    const PaibanPages rows = paiban->divisionText(longText, QStringLiteral("标题"), 0,
                                                  QSizeF(335, 300), false, &heights, record);
    bool sawBreakEnd = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i][0].string().endsWith(u'\n')) continue;
        sawBreakEnd = true;
        text::Framesetter alone(rows[i][0]);
        // Measured in 400 points although the column had 300, so the limit does not cut the
        // height. A used height of 270 gives 289.8; one of 60 gives 79.8 and is raised to the
        // floor of 90.
        const QSizeF used = alone.suggestFrameSize({0, rows[i][0].length()}, QSizeF(335, 400));
        EXPECT_NEAR(heights[i], std::max(used.height() + 12 * 1.65, 0.3 * 300), 1e-6);
    }
    // Without this the test would pass even if the loop had skipped every row.
    EXPECT_TRUE(sawBreakEnd);
}

TEST_F(PaginationTest, PreparedTextAndItsAttributes)
{
    const struct
    {
        // An invalid QVariant stands for a record without headIndent, which must give the same
        // text as an indent of 0.
        QVariant indent;
        QString expected;
    } cases[] = {
        {2, QStringLiteral("\n\u3000\u3000a\n\u3000\u3000b")},
        {0, QStringLiteral("\na\nb")},
        {QVariant(), QStringLiteral("\na\nb")},
        {1000000000,
         QStringLiteral("\n\u3000\u3000\u3000\u3000a\n\u3000\u3000\u3000\u3000b")}, // held to 4
    };
    for (const auto &c : cases) {
        fnd::Dict record;
        if (c.indent.isValid())
            record.set(QStringLiteral("headIndent"), qint64(c.indent.toLongLong()));
        // The input has a Windows line ending, a blank line and leading spaces. The blank line and
        // the spaces vanish, and each paragraph gets one line break and its indent in front.
        EXPECT_EQ(paiban->preparedBody(QStringLiteral("a\r\n\r\n  b"), record), c.expected)
            << c.indent.toString().toStdString();
    }

    const PaibanPages pages =
        paiban->divisionText(QStringLiteral("正文"), QStringLiteral("标题"), 3, kPhoneColumn, false,
                             nullptr, standardRecord());
    ASSERT_EQ(pages.size(), 1u);
    const text::AttributedString &column = pages[0][0];
    EXPECT_EQ(column.string(), QStringLiteral("标题\n\u3000\u3000正文"));
    text::Range titleRun;
    const text::Attributes title = column.attributesAt(0, &titleRun);
    EXPECT_EQ(titleRun, (text::Range{0, 2})); // the "\n" after the title is the body's
    EXPECT_EQ(title.font->size, 26);
    EXPECT_EQ(title.font->family, kTestFont);
    // The title's weight of 1 shows as a stroke width of -1. The body's weight of 0 leaves the
    // attribute unset, which is not the same as a stroke of 0.
    EXPECT_EQ(title.strokeWidth, -1.0);
    const text::Attributes body = column.attributesAt(2);
    EXPECT_EQ(body.font->size, 20);
    EXPECT_EQ(body.kern, 0.5);
    EXPECT_FALSE(body.strokeWidth.has_value());
    EXPECT_EQ(body.paragraphStyle->alignment, text::Alignment::Justified);
    EXPECT_EQ(body.paragraphStyle->lineSpacing, 9);

    // An empty chapter gives its title and a notice on a single page, even in an area of 20 by 20
    // points that is far too small for them.
    const PaibanPages empty = paiban->divisionText(QString(), QStringLiteral("空章"), 0,
                                                   QSizeF(20, 20), false, nullptr, fnd::Dict());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0][0].string(), QStringLiteral("空章\n当前章节无内容"));
}

TEST_F(PaginationTest, ALineTallerThanTheFrameStillMovesPaginationOn)
{
    // A stored font size from an older version, far beyond what a 100 point area holds.
    services.defaults->set(QStringLiteral("tr_fontSize"), 150);
    const QString chapter = QStringLiteral("一二三四五六七八九十。\n天地玄黄，宇宙洪荒。");
    const PaibanPages pages = paiban->divisionText(chapter, QStringLiteral("大"), 0,
                                                   QSizeF(100, 100), false, nullptr, fnd::Dict());
    // No line of this size fits the area, so each column has to take some text anyway or
    // pagination would never reach the end. The joined text shows that nothing is skipped on the
    // way.
    EXPECT_EQ(joined(pages), QStringLiteral("大") + paiban->preparedBody(chapter, fnd::Dict()));
    for (const PaibanPage &page : pages)
        EXPECT_FALSE(page[0].isEmpty());
}

TEST_F(PaginationTest, ProgressAndPageIndexConvertBothWays)
{
    // The first page gives 0, the last 1, and a page between them its middle: index 4 of 10 is (4
    // + 0.5) / 10 = 0.45. With no pages, the progress passed in comes back.
    const struct
    {
        qint64 count, index;
        float progress;
        // True takes the progress from the index; false keeps the progress passed in, held to the
        // range 0 to 1.
        bool use;
        float expected;
    } progress[] = {
        {10, 9, 0.3f, true, 1.0f},   {10, 0, 0.3f, true, 0.0f}, {10, 4, 0.3f, true, 0.45f},
        {10, 4, 0.3f, false, 0.3f},  {0, 4, 0.7f, true, 0.7f},  {10, 4, 1.5f, false, 1.0f},
        {10, 4, -2.0f, false, 0.0f},
    };
    for (const auto &c : progress)
        EXPECT_EQ(PaibanManager::pageProgressByPageCount(c.count, c.index, c.progress, c.use),
                  c.expected);

    // A progress above 0 decides the page: 0.55 of 10 is 5.5, so page 5, and 1.0 would be page 10
    // and is held to 9. A progress of 0 falls back to the index, held to 0..9. With no pages the
    // answer is 0.
    const struct
    {
        qint64 count, index;
        float progress;
        // True takes the index even when there is a progress: 7 wins over 0.5.
        bool use;
        qint64 expected;
    } index[] = {
        {10, 3, 0.999f, false, 9}, {10, 3, 0.0f, false, 3}, {10, 30, 0.0f, false, 9},
        {10, -3, 0.0f, false, 0},  {10, 3, 1.0f, false, 9}, {10, 3, 0.55f, false, 5},
        {10, 7, 0.5f, true, 7},    {0, 3, 0.5f, false, 0},
    };
    for (const auto &c : index)
        EXPECT_EQ(PaibanManager::pageIndexByPageCount(c.count, c.index, c.progress, c.use),
                  c.expected);

    for (qint64 count : {1, 2, 7, 100, 1000}) {
        for (qint64 i = 0; i < count; ++i) {
            // The middle of a page leaves room for float rounding on both sides: 0.45 of 10 is 4.5
            // and cuts to 4, where a value on the page's edge could slip to the page before.
            const float p = PaibanManager::pageProgressByPageCount(count, i, 0, true);
            EXPECT_EQ(PaibanManager::pageIndexByPageCount(count, 0, p, false), i)
                << count << " " << i;
        }
    }
}

TEST_F(PaginationTest, ProgressRoundTripsThroughTheShelfPlistAsAFloat)
{
    fnd::Array values;
    for (qint64 i = 0; i < 997; ++i)
        values.append(PaibanManager::pageProgressByPageCount(997, i, 0, true));
    const fnd::Dict record{{"_lRecord", fnd::Dict{{"progress", values}}}};
    const QString path = services.root() + QStringLiteral("/shelf.plist");
    ASSERT_TRUE(fnd::plist::writeFile(path, record));
    const fnd::Array back = fnd::plist::readFile(path)["_lRecord"]["progress"].array();
    ASSERT_EQ(back.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        // An exact comparison: the plist has to keep enough digits for the same float to come
        // back.
        EXPECT_EQ(back.at(i).toFloat(), values.at(i).toFloat());
        // The index passed is 0, so past the first page the stored progress alone has to lead back
        // to the page.
        EXPECT_EQ(PaibanManager::pageIndexByPageCount(997, 0, back.at(i).toFloat(), false), i);
    }
}
