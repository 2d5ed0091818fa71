#include "typesetting_fixture.h"

#include "platform/text/framesetter.h"
#include "reader/typesetting/LCCoreTextUtil.h"

using namespace readertest;

namespace {

// Used both to divide the text and to lay it out; different sizes would break lines and pages in
// different places.
const QSizeF kArea(300, 400);
constexpr double kLs = 10;

// View coordinates (y down) of a point inside line i, x from its origin.
QPointF inLine(const text::Frame &frame, size_t i, double x, double dy = 0)
{
    const text::Line &line = frame.lines()[i];
    // Flips the baseline to y down, then moves up half the ascent to land inside the glyphs. With
    // height 400, baseline at 300 and ascent 16, y is 400 - 300 - 8 = 92.
    return {line.origin().x() + x,
            frame.rect().height() - line.origin().y() - line.ascent() / 2 + dy};
}

} // namespace

class SelectionTest : public TypesettingTest
{
protected:
    SelectionTest()
    {
        // Both values must be set before any text is divided, since the expected gaps and indents
        // rest on them.
        paiban->setCurPaibanValue(kLs, QStringLiteral("lineSpacing"));
        paiban->setCurPaibanValue(2, QStringLiteral("headIndent"));
    }

    text::Frame frameOf(const text::AttributedString &column)
    {
        // Kept as a member so that a test can read the laid-out string afterwards; another call
        // replaces it.
        setter = std::make_unique<text::Framesetter>(column);
        return setter->createFrame(0, QRectF(QPointF(), kArea));
    }

    text::AttributedString firstColumn(const QString &chapter, bool scrolling = false)
    {
        // Passing a heights vector is what asks for scrolling mode; the heights themselves are
        // dropped.
        std::vector<double> heights;
        return paiban->divisionText(chapter, QStringLiteral("标题"), 0, kArea, false,
                                    scrolling ? &heights : nullptr)[0][0];
    }

    LCCoreTextUtil util{*paiban};
    std::unique_ptr<text::Framesetter> setter;
};

TEST_F(SelectionTest, TheGapBetweenLinesBelongsToTheNearerLine)
{
    const text::Frame frame = frameOf(firstColumn(
        QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳")));
    ASSERT_GE(frame.lines().size(), 3u);
    const text::Line &upper = frame.lines()[1];
    // The line's top in view coordinates, so it can be compared with touches.
    const double upperTop = kArea.height() - upper.origin().y() - upper.ascent();
    // The line's box ends here and a gap of 10 follows, split at its middle: 4.9 below the box
    // still hits the upper line, 5.1 hits the lower one.
    const double boxEnd = upperTop + upper.ascent() + upper.descent() + upper.leading();
    const double x = upper.origin().x() + 30;
    EXPECT_EQ(util.indexByTouchPoint({x, boxEnd + kLs / 2 - 0.1}, frame),
              upper.indexForPosition(30));
    const text::Line &lower = frame.lines()[2];
    EXPECT_EQ(util.indexByTouchPoint({x, boxEnd + kLs / 2 + 0.1}, frame),
              lower.indexForPosition(30));
    // Below the text area, as in an empty frame, there is no character, which is reported as -1.
    EXPECT_EQ(util.indexByTouchPoint({x, kArea.height() + 50}, frame), -1);
    EXPECT_EQ(util.indexByTouchPoint({x, 10}, text::Frame()), -1);
}

TEST_F(SelectionTest, RangesThatOnlyTouchDoNotOverlap)
{
    // Ranges are location and length with the end excluded: {0, 5} covers 0 to 4, so a range
    // starting at 5 shares nothing with it.
    EXPECT_EQ(LCCoreTextUtil::unionSelectedRange({0, 5}, {5, 3}),
              (text::Range{LCCoreTextUtil::kNotFound, 0}));
    EXPECT_EQ(LCCoreTextUtil::unionSelectedRange({0, 5}, {9, 3}),
              (text::Range{LCCoreTextUtil::kNotFound, 0}));
    // 2 to 6 and 4 to 13 share 4 to 6, hence {4, 3}.
    EXPECT_EQ(LCCoreTextUtil::unionSelectedRange({2, 5}, {4, 10}), (text::Range{4, 3}));
}

TEST_F(SelectionTest, RangeRectanglesCoverEachLineTheRangeTouches)
{
    const text::Frame frame = frameOf(firstColumn(
        QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳")));
    ASSERT_GE(frame.lines().size(), 3u);
    const text::Line &l1 = frame.lines()[1];
    const text::Line &l2 = frame.lines()[2];
    const text::Range range{l1.range().location + 2, l1.range().length};
    const auto rects = util.contentRectsByRange(range, frame);
    ASSERT_TRUE(rects.has_value());
    ASSERT_EQ(rects->size(), 2u);
    EXPECT_NEAR((*rects)[0].x(), l1.origin().x() + l1.offsetForIndex(range.location), 1e-9);
    // The bottom edge, with y up: half the line spacing below the descent. The other half lies
    // above the line, so the height grows by the whole spacing.
    EXPECT_NEAR((*rects)[0].y(), l1.origin().y() - l1.descent() - kLs / 2, 1e-9);
    EXPECT_NEAR((*rects)[0].height(), l1.ascent() + l1.descent() + l1.leading() + kLs, 1e-9);
    EXPECT_NEAR((*rects)[1].x(), l2.origin().x(), 1e-9);
    // An empty range gives no value at all, unlike the line break below, which gives a value
    // holding no rectangles.
    EXPECT_FALSE(util.contentRectsByRange({3, 0}, frame).has_value());

    // A range over only the "\n" that ends the title's line has no rectangle there.
    const text::Line &title = frame.lines()[0];
    ASSERT_TRUE(setter->attributedString().string().at(title.range().end() - 1) == u'\n');
    const auto onBreak = util.contentRectsByRange({title.range().end() - 1, 1}, frame);
    ASSERT_TRUE(onBreak.has_value());
    EXPECT_TRUE(onBreak->empty());
}

TEST_F(SelectionTest, HandleDragsNeverEmptyOrInvertTheSelection)
{
    const text::Frame frame = frameOf(firstColumn(
        QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳")));
    const text::Line &line = frame.lines()[1];
    // Three characters into the line, leaving room to drag the left handle backwards.
    const qsizetype start = line.range().location + 3;
    text::Range selection{start, 4};
    // One unit past a character's left edge, so the touch resolves to that character: here the
    // first one after the selection. The last argument of contentRectsByPoint picks the handle,
    // false for left and true for right. Either touch would leave an empty selection, so both are
    // refused and the range stays as it was.
    const QPointF onEnd = inLine(frame, 1, line.offsetForIndex(start + 4) + 1);
    const QPointF onStart = inLine(frame, 1, line.offsetForIndex(start) + 1);

    EXPECT_FALSE(util.contentRectsByPoint(onEnd, selection, frame, false).has_value());
    EXPECT_FALSE(util.contentRectsByPoint(onStart, selection, frame, true).has_value());
    EXPECT_EQ(selection, (text::Range{start, 4}));

    // Left handle one character left; right handle two characters right.
    ASSERT_TRUE(util.contentRectsByPoint(inLine(frame, 1, line.offsetForIndex(start - 1) + 1),
                                         selection, frame, false));
    EXPECT_EQ(selection, (text::Range{start - 1, 5}));
    ASSERT_TRUE(util.contentRectsByPoint(inLine(frame, 1, line.offsetForIndex(start + 6) + 1),
                                         selection, frame, true));
    // The touched index becomes the excluded end: start + 6 minus start - 1 gives 7.
    EXPECT_EQ(selection, (text::Range{start - 1, 7}));
    // The left handle past the end is ignored.
    EXPECT_FALSE(
        util.contentRectsByPoint(inLine(frame, 2, 5), selection, frame, false).has_value());
}

TEST_F(SelectionTest, LongPressSelectsTheParagraphWithoutItsIndent)
{
    QString paragraph;
    for (int i = 0; i < 3; ++i)
        paragraph += QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张");
    const text::AttributedString column = firstColumn(paragraph + QStringLiteral("\n第二段。"));
    const text::Frame frame = frameOf(column);
    const QString source = column.string();
    text::Range selection{0, 0};
    const auto rects =
        util.paragraphRectsByTouchPoint(inLine(frame, 2, 10), selection, frame, source);
    ASSERT_TRUE(rects.has_value());
    // The title has no such character, so this finds the first one after the indent.
    const qsizetype begin = source.indexOf(QStringLiteral("天"));
    const qsizetype end = source.indexOf(u'\n', begin) + 1; // the closing "\n" included
    EXPECT_EQ(selection, (text::Range{begin, end - begin}));
    const text::Line &first = frame.lines()[1];
    // The rectangle starts at that character and not at the line's origin, so the indent stays
    // unmarked.
    EXPECT_NEAR(rects->front().x(), first.origin().x() + first.offsetForIndex(begin), 1e-9);
}

TEST_F(SelectionTest, LongPressOnBlankLinesOrAContinuedParagraph)
{
    // Scrolling mode opens with two blank lines: nothing to select there.
    const text::AttributedString scrolled = firstColumn(QStringLiteral("正文一段。"), true);
    text::Frame frame = frameOf(scrolled);
    text::Range selection{0, 0};
    EXPECT_FALSE(
        util.paragraphRectsByTouchPoint(inLine(frame, 0, 1), selection, frame, scrolled.string())
            .has_value());

    // A paragraph that began on the previous page is selected from this page's first line.
    QString longParagraph;
    // 640 characters, to overflow the first page; the assertion on the page count guards that.
    for (int i = 0; i < 40; ++i)
        longParagraph += QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张");
    const PaibanPages pages =
        paiban->divisionText(longParagraph, QStringLiteral("标题"), 0, kArea, false, nullptr);
    ASSERT_GE(pages.size(), 2u);
    const text::AttributedString &second = pages[1][0];
    frame = frameOf(second);
    ASSERT_TRUE(
        util.paragraphRectsByTouchPoint(inLine(frame, 3, 10), selection, frame, second.string())
            .has_value());
    // Indexes count from the start of this column's text, not the chapter's, and a continued
    // paragraph has no indent to skip.
    EXPECT_EQ(selection.location, 0);
}
