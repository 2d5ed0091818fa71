// Icons drawn from the icon font's own file sit where the same glyph drawn as centred text
// in the font matched by family sits, with the same ink.

#include "kit_fixture.h"

#include "platform/kit/views/image.h"

#include <QPainter>

namespace {

// Where a glyph's visible pixels lie and how much they cover, so two renderings can be compared
// without matching pixel by pixel.
struct Ink
{
    QRect box;
    double alpha = 0;
};

// Counts any pixel that isn't fully transparent, antialiased edges included. A blank image gives
// an empty box and zero alpha.
Ink inkOf(const QImage &image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int a = qAlpha(image.pixel(x, y)); a > 0) {
                // Uniting with a null rectangle yields the other one, so the first pixel needs no
                // special case.
                ink.box |= QRect(x, y, 1, 1);
                ink.alpha += a;
            }
    return ink;
}

QImage asCentredText(char16_t glyph, int px)
{
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, which would otherwise count as ink.
    img.fill(Qt::transparent);
    QFont font(QStringLiteral("Material Design Icons"));
    font.setPixelSize(px);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, QString(QChar(glyph)));
    return img;
}

} // namespace

TEST_F(KitTest, IconsSitAndInkAsTheFontsCentredText)
{
    using namespace kit::icons;
    for (const char16_t glyph : {Plus, Magnify, FolderOutline, Close, Delete, Play, Refresh}) {
        for (const int points : {18, 24}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << int(glyph) << std::dec << " at " << points);
            // At scale 2 an 18 point icon is 36 pixels wide, so the reference is drawn at points *
            // 2.
            const QImage icon = kit::iconImage(glyph, points, Qt::black, 2);
            ASSERT_EQ(icon.size(), QSize(points * 2, points * 2));
            EXPECT_EQ(icon.devicePixelRatio(), 2.0);
            const Ink drawn = inkOf(icon);
            const Ink expected = inkOf(asCentredText(glyph, points * 2));
            ASSERT_FALSE(expected.box.isEmpty());
            EXPECT_LE(std::abs(drawn.box.left() - expected.box.left()), 1);
            EXPECT_LE(std::abs(drawn.box.top() - expected.box.top()), 1);
            EXPECT_LE(std::abs(drawn.box.right() - expected.box.right()), 1);
            EXPECT_LE(std::abs(drawn.box.bottom() - expected.box.bottom()), 1);
            // Total coverage may differ by 3 percent, which leaves room for antialiasing but not
            // for a different weight.
            EXPECT_NEAR(drawn.alpha, expected.alpha, expected.alpha * 0.03);
        }
    }
}
