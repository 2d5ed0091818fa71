/*
 * Renders labels and plain views into images without a window and judges them by their pixels.
 * Text is located by the bounding box of its dark pixels, which shows alignment, wrapping and
 * truncation without exact glyph shapes. One label is changed step by step, so each check also
 * shows that the previous layout was dropped. The alpha test reads blended colours and checks when
 * a view gains or loses its graphics effect.
 */
#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"

namespace {

// The columns and rows of a snapshot that hold dark (text) pixels.
QRect ink(const QImage &img)
{
    // Stays null when no pixel is dark, which is how callers detect that nothing was drawn.
    QRect r;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) < 128) r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

TEST(LabelTest, DrawsAlignedWrappedAndChangedTextFromItsCachedLayout)
{
    kit::Label label(QRectF(0, 0, 300, 80));
    label.setFont(kit::systemFont(17));
    label.setText(QStringLiteral("书名"));
    struct Case
    {
        Qt::Alignment align;
        int low, high; // where the ink's centre may lie
    };
    // Two characters at size 17 are roughly 34 wide in a label of 300, so their centre lies near
    // 17, 150 or 283.
    for (const Case &c : {Case{Qt::AlignLeft, 0, 40}, Case{Qt::AlignHCenter, 130, 170},
                          Case{Qt::AlignRight, 260, 300}}) {
        label.setAlignment(c.align | Qt::AlignVCenter);
        const QRect r = ink(label.snapshot(true, 1));
        ASSERT_FALSE(r.isNull());
        EXPECT_GE(r.center().x(), c.low) << int(c.align);
        EXPECT_LE(r.center().x(), c.high) << int(c.align);
    }
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Zero lifts the line limit. Thirty characters at about 17 each need some 510, more than the
    // 300 available, so they wrap.
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"));
    const QRect wrapped = ink(label.snapshot(true, 1));
    EXPECT_GT(wrapped.height(), 30) << "the text wraps onto a second line";
    EXPECT_LE(wrapped.right(), 300);
    label.setNumberOfLines(1);
    const QRect one = ink(label.snapshot(true, 1));
    EXPECT_LT(one.height(), 25) << "one line, cut with an ellipsis";
    EXPECT_GT(one.width(), 250);
    label.setText(QStringLiteral("短"));
    EXPECT_LT(ink(label.snapshot(true, 1)).width(), 25) << "a new text is laid out again";
    EXPECT_EQ(label.sizeThatFits(QSizeF(300, 80)).height(),
              std::ceil(QFontMetricsF(label.font()).height()));
}

TEST(LabelTest, ALineBreakInTheTextStartsANewLine)
{
    kit::Label label(QRectF(0, 0, 300, 80));
    label.setFont(kit::systemFont(17));
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("短\n短"));
    const QRect r = ink(label.snapshot(true, 1));
    EXPECT_GT(r.height(), 30) << "two lines";
    EXPECT_LT(r.width(), 25) << "one character on each";
}

} // namespace

namespace {

TEST(ViewAlphaTest, ALeafPaintsItsOwnAlphaAndASubtreeGetsALayer)
{
    kit::View screen(QRectF(0, 0, 40, 40));
    screen.setBackgroundColor(Qt::white);
    auto *view = new kit::View(QRectF(0, 0, 40, 40), &screen);
    view->setBackgroundColor(Qt::black);
    view->setAlpha(0.5);
    EXPECT_EQ(view->graphicsEffect(), nullptr) << "no effect layer for a view without subviews";
    // Black at half alpha over white comes out near 128.
    EXPECT_NEAR(qGray(screen.snapshot(true, 1).pixel(20, 20)), 128, 3);
    auto *child = new kit::View(QRectF(0, 0, 10, 10), view);
    child->setBackgroundColor(Qt::red);
    // The alpha was set before the child existed, so adding a subview has to bring in the effect
    // by itself.
    EXPECT_NE(view->graphicsEffect(), nullptr) << "its alpha now covers a subtree";
    const QImage shot = screen.snapshot(true, 1);
    EXPECT_NEAR(qGray(shot.pixel(20, 20)), 128, 3);
    // The layer first puts opaque red over black, then blends the result at half onto white: green
    // is 128 and red stays 255. Fading the child separately over the grey would give a green of
    // about 64.
    EXPECT_NEAR(qGreen(shot.pixel(5, 5)), 128, 3) << "the child fades with its superview";
    EXPECT_EQ(qRed(shot.pixel(5, 5)), 255);
    view->setAlpha(1);
    EXPECT_EQ(view->graphicsEffect(), nullptr);
}

} // namespace
