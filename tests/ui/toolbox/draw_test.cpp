/*
 * These tests pin down the drawing helpers of the two shared tool objects: parsing colours from
 * text, resizing and filling images, laying out tag buttons, pausing a layer rotation and taking
 * snapshots. Each test calls a helper and checks its result by pixel, frame, cache key or layer
 * value. The rotation test depends on the fixture's manual clock, so angles are exact at chosen
 * moments. The snapshot tests also check that a scroll view is left as it was found and that a
 * cache lookup finds an image stored on disk.
 */
#include "toolbox_ui_fixture.h"

#include "platform/image/image_manager.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/scroll_view.h"

#include <QBuffer>

namespace {

using DrawTest = ToolboxUiTest;

TEST_F(DrawTest, HexColours)
{
    const QColor orange = commonTool.colorWithHexString(QStringLiteral("#FF8800"), false);
    ASSERT_TRUE(orange.isValid());
    EXPECT_EQ(orange.red(), 255);
    EXPECT_EQ(orange.green(), 136);
    EXPECT_EQ(orange.blue(), 0);
    // Case, surrounding white space and the prefixes do not matter, and "0x" and "#" may even
    // stand together: each of these must reduce to the same six digits.
    for (const char *text : {"FF8800", "0XFF8800", "  ff8800\n", "0x#ff8800"})
        EXPECT_EQ(commonTool.colorWithHexString(QString::fromLatin1(text), false), orange) << text;
    EXPECT_EQ(commonTool.colorWithHexString(QStringLiteral("#FF8800"), true), orange);
    // Exactly six digits must remain after the prefix. Here none, three, eight and five remain,
    // and each yields an invalid QColor instead of a guess.
    for (const char *bad : {"", "#FFF", "FF88001", "#FF880"})
        EXPECT_FALSE(commonTool.colorWithHexString(QString::fromLatin1(bad), false).isValid())
            << bad;
    EXPECT_EQ(commonTool.colorWithHexString(QStringLiteral("ZZ8800"), false).red(), 0)
        << "bad digits read as 0";
}

TEST_F(DrawTest, CommaColours)
{
    const QColor red = commonTool.colorWithRgbString(QStringLiteral("255,0,0"), false);
    EXPECT_EQ(red, QColor(255, 0, 0));
    // The tolerance is needed because QColor stores alpha as an integer, so 0.5 does not come back
    // exactly.
    EXPECT_NEAR(commonTool.colorWithRgbString(QStringLiteral("255,0,0,0.5"), true).alphaF(), 0.5,
                0.01);
    // A single number is used for all channels, so "128" is a grey, whereas two numbers fit no
    // form and give an invalid colour.
    const QColor grey = commonTool.colorWithRgbString(QStringLiteral("128"), false);
    EXPECT_EQ(grey.red(), 128);
    EXPECT_EQ(grey.blue(), 128);
    EXPECT_FALSE(commonTool.colorWithRgbString(QStringLiteral("1,2"), false).isValid());
    EXPECT_FALSE(commonTool.colorWithRgbString(QString(), false).isValid());
}

TEST_F(DrawTest, ResizeKeepsTheSameImageUnlessForced)
{
    QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    // Copies of a QImage share a cacheKey until one is changed, so equal keys prove that the input
    // came back without being redrawn.
    EXPECT_EQ(tool.reSizeImage(img, QSizeF(40, 20), false, false, 1).cacheKey(), img.cacheKey());
    // A zero width wins over the force flag: the source is returned untouched.
    EXPECT_EQ(tool.reSizeImage(img, QSizeF(0, 20), false, true).cacheKey(), img.cacheKey());
    const QImage redrawn = tool.reSizeImage(img, QSizeF(40, 20), false, true, 1);
    EXPECT_NE(redrawn.cacheKey(), img.cacheKey());
    // The size is in points and the last argument is the scale, so 10 x 10 at scale 3 gives 30 x
    // 30 pixels.
    const QImage big = tool.reSizeImage(img, QSizeF(10, 10), true, false, 3);
    EXPECT_EQ(big.size(), QSize(30, 30));
    EXPECT_TRUE(tool.reSizeImage(QImage(), QSizeF(10, 10), false, true).isNull());
    const QImage fill = commonTool.imageWithColor(Qt::red, QSizeF(5, 3));
    EXPECT_EQ(fill.size(), QSize(5, 3));
    EXPECT_EQ(fill.pixelColor(2, 1), QColor(Qt::red));
}

TEST_F(DrawTest, TagButtonsWrapAndAreReused)
{
    auto *box = new kit::View(QRectF(0, 100, 260, 200), root->view());
    const QFont font = kit::systemFont(14);
    // A button is as wide as its text plus 10 of padding on both sides. The three-character titles
    // are taken to be equally wide, so one width serves for the row arithmetic below.
    const double w = commonTool.sizeWithFont(font, QStringLiteral("标签甲")).width() + 2 * 10;
    // These two guards check the font before the layout is judged: three buttons, their two gaps
    // and the left inset must fit in 260, and a fourth must not. With another font the wrap
    // expected below would prove nothing.
    ASSERT_LT(3 * w + 2 * 10 + 10, 260.0);
    ASSERT_GT(4 * w + 3 * 10 + 10, 260.0);
    fnd::Dict named;
    named.set(QStringLiteral("cf_title"), QStringLiteral("标签丁"));
    // The list mixes the accepted kinds of entry: plain strings, a dictionary that carries its
    // title under cf_title, and a number, which has no title and shows "error".
    const fnd::Array five{QStringLiteral("标签甲"), QStringLiteral("标签乙"),
                          QStringLiteral("标签丙"), named, 5};
    auto buttons = tool.addBiaoQianToView(box, {}, five, QString(), font, {}, QPointF(10, 10), 30,
                                          10, 10, 8, {Qt::white}, {}, 4, 1, Qt::gray);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[3]->title(), QStringLiteral("标签丁"));
    EXPECT_EQ(buttons[4]->title(), QStringLiteral("error"));
    EXPECT_EQ(buttons[0]->frame().topLeft(), QPointF(10, 10));
    EXPECT_EQ(buttons[2]->frame().top(), 10);
    // The second row starts at the left inset again, at 10 + 30 + 8 = 48: top inset, button height
    // and row gap.
    EXPECT_EQ(buttons[3]->frame().topLeft(), QPointF(10, 48)) << "the fourth starts a new row";
    EXPECT_EQ(buttons[1]->tag(), 1);
    EXPECT_EQ(buttons[0]->backgroundColor(), QColor(Qt::white));

    // Passing the earlier buttons back in makes the call reuse them. Two titles for five buttons
    // leave the last three hidden, not deleted, so the returned list still equals the old one.
    const auto again = tool.addBiaoQianToView(
        box, buttons, fnd::Array{QStringLiteral("a"), QStringLiteral("b")}, QString(), font, {},
        QPointF(10, 10), 30, 10, 10, 8, {}, {}, 4, 0, QColor());
    EXPECT_EQ(again, buttons);
    EXPECT_FALSE(again[1]->hidden());
    for (size_t i = 2; i < 5; ++i)
        EXPECT_TRUE(again[i]->hidden()) << i;

    const auto wide =
        tool.addBiaoQianToView(box, {}, fnd::Array{QString(60, QChar(u'长'))}, QString(), font, {},
                               QPointF(10, 10), 30, 10, 10, 8, {}, {}, 4, 0, QColor());
    // An overlong title is capped at the box width less the inset on both sides, 260 - 2 * 10 =
    // 240, and its text may shrink to 0.8 of its size.
    EXPECT_EQ(wide[0]->frame().width(), 240);
    EXPECT_EQ(wide[0]->titleMinimumScaleFactor(), 0.8);
}

TEST_F(DrawTest, PausingAndResumingARotation)
{
    auto *cover = new kit::View(QRectF(0, 0, 50, 50), root->view());
    kit::Layer &layer = cover->layer();
    // The last two flags select the action: true alone starts or resumes, false followed by true
    // pauses.
    tool.runRotationAnimation(cover, 0.0, 6.283, 10, 1e9, QStringLiteral("spin"), false, true);
    EXPECT_EQ(layer.animation(QStringLiteral("spin")), nullptr) << "pausing nothing starts nothing";
    tool.runRotationAnimation(cover, 0.0, 6.283, 10, 1e9, QStringLiteral("spin"), true);
    ASSERT_NE(layer.animation(QStringLiteral("spin")), nullptr);
    // 2.5 of the 10 seconds is a quarter turn, hence 6.283 * 0.25.
    clock.advance(2.5);
    const double before = *layer.presentationValue(QStringLiteral("transform.rotation.z"), 0);
    EXPECT_NEAR(before, 6.283 * 0.25, 1e-6);

    tool.runRotationAnimation(cover, 0.0, 6.283, 10, 1e9, QStringLiteral("spin"), false, true);
    const double pausedAt = layer.timeOffset;
    // Time that passes during the pause must not count towards the angle.
    clock.advance(3);
    tool.runRotationAnimation(cover, 0.0, 6.283, 10, 1e9, QStringLiteral("spin"), false, true);
    EXPECT_EQ(layer.timeOffset, pausedAt) << "a second pause keeps the first pause time";
    EXPECT_NEAR(*layer.presentationValue(QStringLiteral("transform.rotation.z"), 0), before, 1e-6);

    tool.runRotationAnimation(cover, 0.0, 6.283, 10, 1e9, QStringLiteral("spin"), true);
    EXPECT_NEAR(*layer.presentationValue(QStringLiteral("transform.rotation.z"), 0), before, 1e-6)
        << "it continues where it stopped";
    const double begin = layer.beginTime;
    clock.advance(1);
    tool.runRotationAnimation(cover, 0.0, 6.283, 10, 1e9, QStringLiteral("spin"), true);
    EXPECT_EQ(layer.beginTime, begin) << "resuming a running animation does nothing";
    // Only running time counts: 2.5 seconds before the pause and 1 after it make 3.5 of 10, hence
    // 0.35. The 3 paused seconds are left out.
    EXPECT_NEAR(*layer.presentationValue(QStringLiteral("transform.rotation.z"), 0), 6.283 * 0.35,
                1e-6);
}

TEST_F(DrawTest, SnapshotsAndTextSizes)
{
    auto *v = new kit::View(QRectF(0, 0, 20, 10), root->view());
    v->setBackgroundColor(Qt::green);
    const QImage shot = tool.imageWithView(v, true);
    // The 20 x 10 view is rendered at three pixels per point.
    EXPECT_EQ(shot.size(), QSize(60, 30));
    EXPECT_EQ(shot.pixelColor(30, 15), QColor(Qt::green));
    EXPECT_TRUE(tool.imageWithView(nullptr, false).isNull());
    const QFont font = kit::systemFont(16);
    const QSizeF one = commonTool.sizeWithFont(font, QStringLiteral("书架 书架 书架 书架"));
    const QSizeF wrapped = commonTool.sizeWithFont(font, QStringLiteral("书架 书架 书架 书架"),
                                                   QSizeF(one.width() / 2, 1000));
    EXPECT_GT(wrapped.height(), one.height());
    EXPECT_LE(wrapped.width(), one.width() / 2);
}

} // namespace

namespace {

using SnapshotTest = ToolboxUiTest;

TEST_F(SnapshotTest, ScrollViewIsDrawnWholeAndPutBack)
{
    auto *scroll = new kit::ScrollView(QRectF(0, 100, 390, 300), root->view());
    scroll->setContentSize(QSizeF(390, 900));
    for (int i = 0; i < 3; ++i) {
        auto *band = new kit::View(QRectF(0, i * 300, 390, 300), scroll);
        band->setBackgroundColor(i == 0 ? Qt::red : i == 1 ? Qt::green : Qt::blue);
    }
    // At offset 450 the visible part runs from 450 to 750, half green and half blue. The rows
    // sampled below, 150 and 850, both lie outside it, so they have the right colours only if the
    // whole content was drawn.
    scroll->setContentOffset(QPointF(0, 450));
    const QImage whole = tool.imageWithView(scroll, false, true);
    const double scale = whole.devicePixelRatio();
    ASSERT_EQ(whole.size(), (QSizeF(390, 900) * scale).toSize());
    EXPECT_EQ(whole.pixelColor(10, int(150 * scale)), QColor(Qt::red));
    EXPECT_EQ(whole.pixelColor(10, int(850 * scale)), QColor(Qt::blue));
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, 450)) << "the offset is put back";
    EXPECT_EQ(scroll->frame(), QRectF(0, 100, 390, 300));
    // Without the check, what shows on screen: the green and blue bands at the offset.
    const QImage shown = tool.imageWithView(scroll, false, false);
    EXPECT_EQ(shown.size(), (QSizeF(390, 300) * scale).toSize());
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::green));
}

TEST_F(SnapshotTest, NetImageFromCacheNeverDownloads)
{
    EXPECT_TRUE(tool.getNetImageFromCache(QString()).isNull());
    const QString url = QStringLiteral("http://127.0.0.1:9/never-served.png");
    EXPECT_TRUE(tool.getNetImageFromCache(url).isNull());
    QImage cover(30, 40, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "png");
    image::ImageManager &manager = image::ImageManager::shared();
    // The PNG goes straight to the disk cache under the key the manager derives from the URL, so
    // the lookup below must use that same key. The miss just before must not be remembered as a
    // final answer.
    manager.cache().storeToDisk(manager.cacheKeyForURL(url), png);
    EXPECT_EQ(tool.getNetImageFromCache(url).size(), QSize(30, 40));
}

} // namespace
