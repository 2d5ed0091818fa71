/*
 * Lays out mostly Chinese text and checks the geometry of the resulting frames and lines, from
 * attribute runs up to painted pixels. The layout tests build an AttributedString, hand it to a
 * Framesetter and ask createFrame for the text from a start index in a rectangle. Longer text is
 * paged by starting the next frame where the previous visible range ended, so the paging loops
 * need that range to be non-empty. Expected widths rest on ideographs that advance by the font
 * size, 20 units at size 20.
 */
#include "platform/text/framesetter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRawFont>

using namespace text;

namespace {

const QString kFamily = QStringLiteral("WenQuanYi Micro Hei");

// Base attributes: justified text, with both spacings zero unless given. Colour and kern are not
// set here; a test that needs them, or left alignment, changes its own copy.
Attributes body(double size = 20, double lineSpacing = 0, double paraSpacing = 0)
{
    Attributes a;
    a.font = Font{kFamily, size, false};
    ParagraphStyle style;
    style.alignment = Alignment::Justified;
    style.lineSpacing = lineSpacing;
    style.paragraphSpacing = paraSpacing;
    a.paragraphStyle = style;
    return a;
}

// Repeats a 26-character passage until it is long enough, then cuts it to n UTF-16 units:
// chinese(30) is the whole passage plus its first four characters. The passage holds a comma and a
// full stop, so wrapped lines also meet punctuation.
QString chinese(int n)
{
    const QString base = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张，寒来暑往秋收冬藏。");
    QString out;
    while (out.size() < n)
        out += base;
    return out.left(n);
}

} // namespace

TEST(AttributedStringTest, RunsSplitMergeAndCopy)
{
    AttributedString s(QStringLiteral("abcdef"), body());
    Attributes red;
    red.color = QColor(Qt::red);
    s.addAttributes({2, 2}, red);
    ASSERT_EQ(s.runs().size(), 3u);
    Range effective;
    EXPECT_EQ(s.attributesAt(3, &effective).color, QColor(Qt::red));
    EXPECT_EQ(effective, (Range{2, 2}));
    EXPECT_TRUE(s.attributesAt(3).font.has_value()); // merged, not replaced
    s.setAttributes({0, 6}, body());
    EXPECT_EQ(s.runs().size(), 1u);
    // The length of 100 runs past the end and is cut to the five characters left. Run ranges of
    // the copy count from its own start, hence {0, 5}.
    const AttributedString sub = s.substring({1, 100});
    EXPECT_EQ(sub.string(), QStringLiteral("bcdef"));
    ASSERT_EQ(sub.runs().size(), 1u);
    EXPECT_EQ(sub.runs()[0].range, (Range{0, 5}));
}

TEST(FramesetterTest, SizesArePointsWhateverTheScreen)
{
    Framesetter setter(AttributedString(QStringLiteral("永"), body(20)));
    const Frame frame = setter.createFrame(0, QRectF(0, 0, 300, 300));
    ASSERT_EQ(frame.lines().size(), 1u);
    // The expected metrics come from the raw font at 20 pixels, so one point of font size has to
    // equal one unit of the frame.
    QRawFont raw = QRawFont::fromFont(QFont(kFamily));
    raw.setPixelSize(20);
    EXPECT_NEAR(frame.lines()[0].ascent(), raw.ascent(), 0.5);
    EXPECT_NEAR(frame.lines()[0].descent(), raw.descent(), 0.5);
}

TEST(FramesetterTest, FramesPartitionTheStringAndEveryLineFits)
{
    QString text;
    // Paragraph lengths stay between 30 and 119 characters: i = 3 gives 30 + 111 % 90 = 51. Every
    // seventh paragraph, starting with the first, is followed by an empty one, so blank lines take
    // part in the paging.
    for (int i = 0; i < 40; ++i)
        text += chinese(30 + (i * 37) % 90) +
                (i % 7 == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    Framesetter setter(AttributedString(text, body(19, 6, 9)));
    const QRectF rect(0, 0, 335, 607);
    qsizetype p = 0;
    int frames = 0;
    while (p < text.size()) {
        const Frame frame = setter.createFrame(p, rect);
        ASSERT_EQ(frame.visibleRange().location, p);
        // Has to be an ASSERT: an empty range would leave p where it is and the loop would not
        // end.
        ASSERT_GT(frame.visibleRange().length, 0);
        qsizetype expect = p;
        for (const Line &line : frame.lines()) {
            EXPECT_EQ(line.range().location, expect);
            expect = line.range().end();
            // The origin is on the baseline, measured up from the bottom edge; taking it and the
            // ascent from the height gives the line's top measured down.
            const double top = rect.height() - line.origin().y() - line.ascent();
            EXPECT_GE(top, -1e-9);
            EXPECT_LE(top + line.ascent() + line.descent(), rect.height() + 1e-6);
            EXPECT_LE(line.origin().x() + line.width(), rect.width() + 0.5);
        }
        EXPECT_EQ(expect, frame.visibleRange().end());
        p = frame.visibleRange().end();
        ++frames;
    }
    EXPECT_EQ(p, text.size());
    EXPECT_GT(frames, 2);
}

TEST(FramesetterTest, LineAdvanceParagraphSpacingAndTheBreakInTheLastLine)
{
    // Two one-line paragraphs: the second line's top is the first's glyph box + leading +
    // line spacing + paragraph spacing.
    const QString text = QStringLiteral("第一段\n第二段");
    Framesetter setter(AttributedString(text, body(20, 7, 11)));
    const Frame frame = setter.createFrame(0, QRectF(0, 0, 300, 300));
    ASSERT_EQ(frame.lines().size(), 2u);
    const Line &a = frame.lines()[0];
    const Line &b = frame.lines()[1];
    EXPECT_EQ(a.range(), (Range{0, 4})); // the "\n" is in the first paragraph's last line
    EXPECT_EQ(b.range(), (Range{4, 3}));
    const double topA = 300 - a.origin().y() - a.ascent();
    const double topB = 300 - b.origin().y() - b.ascent();
    EXPECT_DOUBLE_EQ(topA, 0);
    EXPECT_NEAR(topB, a.ascent() + a.descent() + a.leading() + 7 + 11, 1e-9);
}

TEST(FramesetterTest, ALineTallerThanTheFrameGivesAnEmptyFrame)
{
    Framesetter setter(AttributedString(QStringLiteral("大字"), body(200)));
    // At size 200 the line cannot fit a height of 100. The range then has length zero at the start
    // index, so a caller that pages by its end makes no progress and has to stop.
    const Frame frame = setter.createFrame(0, QRectF(0, 0, 300, 100));
    EXPECT_TRUE(frame.lines().empty());
    EXPECT_EQ(frame.visibleRange(), (Range{0, 0}));
}

TEST(FramesetterTest, JustifiedLinesButNotTheLast)
{
    const QString text = chinese(50) + QStringLiteral("\n");
    Framesetter setter(AttributedString(text, body(20)));
    // Fifteen ideographs of 20 take 300 of the 305 units, so a first line whose end caret is at
    // 305 has had the other 5 spread over it.
    const Frame frame = setter.createFrame(0, QRectF(0, 0, 305, 600));
    ASSERT_GE(frame.lines().size(), 2u);
    const Line &first = frame.lines().front();
    const Line &last = frame.lines().back();
    // The first line's last caret sits at the right edge; the last line's does not.
    EXPECT_NEAR(first.offsetForIndex(first.range().end()), 305, 1.0);
    // The last index of this line is the newline, so end() - 1 is the caret after its last visible
    // character.
    EXPECT_LT(last.offsetForIndex(last.range().end() - 1), 300);
}

TEST(FramesetterTest, OffsetsAndIndexesOfALineRoundTrip)
{
    const QString text = QStringLiteral("一二三四五");
    Attributes left = body(20);
    left.paragraphStyle->alignment = Alignment::Left;
    Framesetter setter(AttributedString(text, left));
    const Frame frame = setter.createFrame(0, QRectF(0, 0, 300, 100));
    ASSERT_EQ(frame.lines().size(), 1u);
    const Line &line = frame.lines()[0];
    // Index 5 is the caret after the last character. Two units right of a caret is still nearest
    // to it: 42 maps back to 2, and 102, past the text, to 5.
    for (qsizetype i = 0; i <= 5; ++i) {
        const double x = line.offsetForIndex(i);
        EXPECT_NEAR(x, 20.0 * double(i), 0.5);
        EXPECT_EQ(line.indexForPosition(x + 2), i);
    }
    EXPECT_EQ(line.indexForPosition(-10), 0);
}

// A kern adds its points after every character, ideographs and letters alike, in a run of
// its own or after a run without one; a justified line then holds fewer characters.
TEST(FramesetterTest, AKernIsAddedAfterEveryCharacter)
{
    const QString text = QStringLiteral("一二三ab");
    for (const double kern : {0.5, 1.0, 1.5, 2.0, 7.25}) {
        Attributes plain = body(20);
        plain.paragraphStyle->alignment = Alignment::Left;
        Attributes spaced = plain;
        spaced.kern = kern;
        for (const bool afterAPlainRun : {false, true}) {
            AttributedString string(afterAPlainRun ? QStringLiteral("甲") : QString(), plain);
            const qsizetype at = string.length();
            string.append(text, spaced);
            Framesetter setter(string);
            const Frame frame = setter.createFrame(0, QRectF(0, 0, 1000, 100));
            ASSERT_EQ(frame.lines().size(), 1u);
            const Line &line = frame.lines()[0];
            const double start = line.offsetForIndex(at);
            for (qsizetype i = 1; i <= 3; ++i)
                EXPECT_NEAR(line.offsetForIndex(at + i) - start, (20 + kern) * double(i), 0.05)
                    << "kern " << kern << (afterAPlainRun ? " after a plain run" : "");
            // The letters' advances are not known beforehand, so their natural width is measured
            // without a kern; the spaced pair has to be wider by one kern for each letter.
            Framesetter unspaced(AttributedString(QStringLiteral("ab"), plain));
            const double ab =
                unspaced.createFrame(0, QRectF(0, 0, 1000, 100)).lines()[0].offsetForIndex(2);
            EXPECT_NEAR(line.offsetForIndex(at + 5) - line.offsetForIndex(at + 3), ab + 2 * kern,
                        0.05)
                << "kern " << kern;
        }
    }

    // The same justified paragraph, wider spaced: fewer characters a line.
    auto firstLine = [](double kern) {
        Attributes a = body(20);
        if (kern != 0) a.kern = kern;
        Framesetter setter(AttributedString(chinese(60), a));
        return setter.createFrame(0, QRectF(0, 0, 346, 600)).lines()[0].range().length;
    };
    qsizetype before = firstLine(0);
    for (const double kern : {0.5, 1.0, 1.5, 2.0}) {
        const qsizetype now = firstLine(kern);
        // Neighbouring kerns may give equal counts, so a step only must not grow; the strict drop
        // is checked between 0 and 2.
        EXPECT_LE(now, before) << "kern " << kern;
        before = now;
    }
    EXPECT_LT(firstLine(2.0), firstLine(0));
}

TEST(FramesetterTest, SurrogatePairsAreNeverSplit)
{
    // Narrow frame: every line holds at least one whole character.
    QString text;
    for (int i = 0; i < 10; ++i)
        text += QString::fromUcs4(U"\U00020000");
    Framesetter setter(AttributedString(text, body(20)));
    qsizetype p = 0;
    while (p < text.size()) {
        // Five units are narrower than one character of 20, so width alone leaves no room for any;
        // a line still has to take a whole pair, or p would not advance.
        const Frame frame = setter.createFrame(p, QRectF(0, 0, 5, 1000));
        ASSERT_FALSE(frame.lines().empty());
        for (const Line &line : frame.lines()) {
            EXPECT_FALSE(text.at(line.range().location).isLowSurrogate());
            EXPECT_FALSE(text.at(line.range().end() - 1).isHighSurrogate());
        }
        p = frame.visibleRange().end();
    }
}

TEST(FramesetterTest, SuggestedSizeCoversItsLines)
{
    const QString text = chinese(40);
    Framesetter setter(AttributedString(text, body(20, 5)));
    Range fit;
    const QSizeF size = setter.suggestFrameSize({0, text.size()}, QSizeF(200, 10000), &fit);
    EXPECT_EQ(fit, (Range{0, text.size()}));
    const Frame frame = setter.createFrame(0, QRectF(QPointF(0, 0), size));
    EXPECT_EQ(frame.visibleRange().end(), text.size());
    // One unit less has to lose the last line, so the suggested height may not be padded.
    const Frame smaller = setter.createFrame(0, QRectF(0, 0, 200, size.height() - 1));
    EXPECT_LT(smaller.visibleRange().end(), text.size());
}

TEST(FramesetterTest, StartingInsideALineLaysOutFromThere)
{
    const QString text = chinese(60);
    Framesetter setter(AttributedString(text, body(20)));
    // About ten characters fit in 200 units, so index 7 falls inside what would be the first line
    // from 0.
    const Frame frame = setter.createFrame(7, QRectF(0, 0, 200, 1000));
    ASSERT_FALSE(frame.lines().empty());
    EXPECT_EQ(frame.lines()[0].range().location, 7);
    EXPECT_EQ(frame.visibleRange().end(), text.size());
}

TEST(FramesetterTest, DrawingPaintsInsideTheFrame)
{
    Attributes a = body(24);
    a.color = QColor(Qt::black);
    a.strokeWidth = -3;
    Framesetter setter(AttributedString(QStringLiteral("粗体字"), a));
    const Frame frame = setter.createFrame(0, QRectF(0, 0, 200, 50));
    // The image leaves a margin of 10 around the 200 by 50 frame, which covers y from 10 to 60
    // once drawn at (10, 10). The count of stray pixels allows about one pixel more.
    QImage image(220, 70, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    frame.draw(painter, QPointF(10, 10));
    painter.end();
    int dark = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++dark;
                if (x < 9 || y < 9 || y > 61) ++outside;
            }
    // Without a minimum of dark pixels, a drawing that painted nothing would pass the check below.
    EXPECT_GT(dark, 100);
    EXPECT_EQ(outside, 0);
}

// Kept glyphs only spare the shaping: the page draws the same pixels, however often it is
// drawn, for plain, coloured, stroked and mixed runs.
TEST(FramesetterTest, KeptGlyphsDrawTheSamePixels)
{
    Attributes coloured = body(20);
    coloured.color = QColor(200, 40, 40);
    Attributes stroked = body(26);
    stroked.color = QColor(Qt::black);
    stroked.strokeWidth = -3;
    AttributedString mixed(QStringLiteral("第一章 山路\n"), stroked);
    mixed.append(QStringLiteral("　　") + chinese(90) + QStringLiteral("\n") + chinese(40),
                 coloured);
    const struct
    {
        const char *name;
        AttributedString string;
    } cases[] = {
        {"plain", AttributedString(chinese(120), body(20))},
        {"coloured", AttributedString(chinese(120), coloured)},
        {"title and body", mixed},
    };
    // Draws one frame the given number of times and returns the last image. The image is cleared
    // each round, since soft text edges blended over an earlier drawing would darken, and the
    // painter ends with the round, before the image is filled again or returned.
    auto draw = [](const AttributedString &string, bool keep, int times) {
        Framesetter setter(string);
        setter.setKeepsGlyphs(keep);
        const Frame frame = setter.createFrame(0, QRectF(0, 0, 300, 400));
        QImage image(320, 420, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < times; ++i) {
            image.fill(Qt::white);
            QPainter painter(&image);
            frame.draw(painter, QPointF(10, 10));
        }
        return image;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage reference = draw(c.string, false, 1);
        EXPECT_EQ(draw(c.string, true, 1), reference);
        EXPECT_EQ(draw(c.string, true, 3), reference);
    }
}
