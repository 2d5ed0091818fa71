/*
 * Follows a comic chapter from its raw text to pages ready for display. The text is parsed into
 * entries and headers, and each entry is mended, completed on the chapter's site or replaced by
 * the placeholder address, so that later pages keep their numbers. Formatting then looks each page
 * up in the picture cache to find its height and decide what to prefetch. The transformer scales
 * pictures to the screen, and its key is part of the cache key, which ties stored pictures and
 * heights to one width. The device profile is shared by the whole process, so the test that
 * changes it puts it back.
 */
#include "media/comic/ComicChapter.h"
#include "media/comic/ComicContent.h"
#include "media/comic/ComicImgTransformer.h"
#include "platform/image/image_cache.h"
#include "platform/kit/application/device_profile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using comic::kPlaceholderUrl;

// One row: the raw chapter text, and the page addresses and header fields expected from it, both
// compared in order.
struct Shape
{
    const char *name;
    QString content;
    QStringList urls;
    QList<QPair<QString, QString>> headers;
};

const QString A = QStringLiteral("http://a.test/1.png");
const QString B = QStringLiteral("https://b.test/2.webp");

// Every shape the chapter content comes in, to its pages and header fields.
TEST(ComicContentTest, ShapesGiveTheirPicturesAndHeaders)
{
    // In the raw literals \n stays two characters, a JSON escape that the parser turns into a line
    // break; in the ordinary literals it is a real line break that separates lines of content.
    // Broken JSON gives no pages when the text starts as an array, but is skipped when it is one
    // line among JSON lines. Empty content still gives one placeholder page, whereas a list of the
    // wrong kind gives none. Here a number among the headers drops only that field.
    const std::vector<Shape> shapes{
        {"object, urls as a text of lines",
         QStringLiteral(R"({"urls":"%1\n%2"})").arg(A, B),
         {A, B},
         {}},
        {"object, url instead of urls",
         QStringLiteral(R"({"url":"%1\n%2"})").arg(A, B),
         {A, B},
         {}},
        {"object, urls wins over url",
         QStringLiteral(R"({"urls":["%1"],"url":["%2"]})").arg(A, B),
         {A},
         {}},
        {"object with headers, only text fields count",
         QStringLiteral(R"({"urls":["%1"],"httpHeaders":{"Referer":"http://r.test/","X-N":3}})")
             .arg(A),
         {A},
         {{QStringLiteral("Referer"), QStringLiteral("http://r.test/")}}},
        {"object, list of another kind", QStringLiteral(R"({"urls":7})"), {}, {}},
        {"JSON lines, first headers win, bad lines skipped",
         QStringLiteral("{\"urls\":[\"%1\"]}\nnot json\n\n  "
                        "{\"url\":\"%2\",\"httpHeaders\":{\"Referer\":\"one\"}}\n"
                        "{\"urls\":[],\"httpHeaders\":{\"Referer\":\"two\"}}")
             .arg(A, B),
         {A, B},
         {{QStringLiteral("Referer"), QStringLiteral("one")}}},
        {"array of addresses", QStringLiteral(R"(["%1","%2"])").arg(A, B), {A, B}, {}},
        {"array that is no array", QStringLiteral("[not json"), {}, {}},
        {"array with a number", QStringLiteral(R"(["%1",5])").arg(A), {A, kPlaceholderUrl}, {}},
        {"plain lines, trailing spaces trimmed, leading ones not an address",
         QStringLiteral("%1   \n   %2").arg(A, B),
         {A, kPlaceholderUrl},
         {}},
        {"plain lines, empty line stays a page",
         QStringLiteral("%1\n\n%2").arg(A, B),
         {A, kPlaceholderUrl, B},
         {}},
        {"no content", QString(), {kPlaceholderUrl}, {}},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const comic::ChapterContent parsed = comic::parseContent(shape.content);
        EXPECT_EQ(comic::pageUrls(parsed, QString()), shape.urls);
        EXPECT_EQ(parsed.headers.fields(), shape.headers);
    }
}

// Addresses keep their escapes; only what may not stand in an address is encoded, and what
// cannot be parsed is the missing page, never a gap in the page numbers.
TEST(ComicContentTest, AddressesAreMendedWithoutChangingTheirQuery)
{
    // A percent sign followed by two hex digits is an escape and stays, since decoding %26 would
    // turn one query value into two fields. In "50%" and "%zz" it is a plain character and becomes
    // %25. A space inside the path is encoded, while trailing white space is dropped.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("http://a.test/p?x=1%262&y=%E4%B8%AD"),
         QStringLiteral("http://a.test/p?x=1%262&y=%E4%B8%AD")},
        {QStringLiteral("http://a.test/p?x=50%"), QStringLiteral("http://a.test/p?x=50%25")},
        {QStringLiteral("http://a.test/%zz.png"), QStringLiteral("http://a.test/%25zz.png")},
        {QStringLiteral("http://a.test/a b/中.png"),
         QStringLiteral("http://a.test/a%20b/%E4%B8%AD.png")},
        {QStringLiteral("http://a.test/1.png \n"), QStringLiteral("http://a.test/1.png")},
        {QStringLiteral("http://"), kPlaceholderUrl},
        {QStringLiteral("http//a.test/1.png"), kPlaceholderUrl},
        {QStringLiteral("httpx://a.test/1.png"), kPlaceholderUrl},
        {QStringLiteral("ftp://a.test/1.png"), kPlaceholderUrl},
    };
    for (const auto &[entry, expected] : cases)
        EXPECT_EQ(comic::normaliseEntry(entry, QString()), expected) << entry.toStdString();
}

// An address without a scheme is completed on the site the chapter came from, as the engine
// completes a source's relative addresses; anything with another scheme, or with no chapter
// address to complete it on, is the missing page.
TEST(ComicContentTest, RelativeAddressesAreCompletedOnTheChaptersSite)
{
    // Has a port, a deep path and a query to show what is taken over: scheme, host and port only.
    // So "m/img/x.png" lands at the site's root and not under /book/7/, and "//cdn.test/x.png",
    // which names its own host, takes just the scheme.
    const QString chapter = QStringLiteral("http://m.test:8080/book/7/1.json?p=1");
    const struct
    {
        QString entry;
        QString chapter;
        QString expected;
    } cases[]{
        {QStringLiteral("/m/img/x.png"), chapter, QStringLiteral("http://m.test:8080/m/img/x.png")},
        {QStringLiteral("m/img/x.png"), chapter, QStringLiteral("http://m.test:8080/m/img/x.png")},
        {QStringLiteral(" /m/a b.png \n"), chapter,
         QStringLiteral("http://m.test:8080/m/a%20b.png")},
        {QStringLiteral("/m/x.png?k=1%262"), chapter,
         QStringLiteral("http://m.test:8080/m/x.png?k=1%262")},
        {QStringLiteral("//cdn.test/x.png"), chapter, QStringLiteral("http://cdn.test/x.png")},
        {QStringLiteral("://cdn.test/x.png"), chapter, QStringLiteral("http://cdn.test/x.png")},
        {QStringLiteral("/x.png"), QStringLiteral("https://secure.test/c/1"),
         QStringLiteral("https://secure.test/x.png")},
        {QStringLiteral("/m/img/x.png"), QString(), kPlaceholderUrl},
        {QStringLiteral("/m/img/x.png"), QStringLiteral("not an address"), kPlaceholderUrl},
        {QStringLiteral("javascript:alert(1)"), chapter, kPlaceholderUrl},
        {QStringLiteral("data:image/png;base64,AAAA"), chapter, kPlaceholderUrl},
        {QStringLiteral("ftp://a.test/1.png"), chapter, kPlaceholderUrl},
        {QStringLiteral("   "), chapter, kPlaceholderUrl},
    };
    for (const auto &c : cases)
        EXPECT_EQ(comic::normaliseEntry(c.entry, c.chapter), c.expected)
            << c.entry.toStdString() << " from " << c.chapter.toStdString();
}

TEST(ComicImgTransformerTest, FitsToTheNarrowerSideAndNamesItInTheKey)
{
    const kit::DeviceProfile saved = kit::DeviceProfile::current();
    kit::DeviceProfile profile = saved;
    profile.size = QSizeF(390, 844);
    kit::DeviceProfile::setCurrent(profile);
    const auto upright = ComicImgTransformer::sharedInstance();
    EXPECT_EQ(upright->transformerKey(), QStringLiteral("ComicImageTransformer({390})"));
    // Turning the device swaps the sides but not the narrower one, so the key stays the same and
    // pictures cached upright are still found.
    profile.size = QSizeF(844, 390);
    kit::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(ComicImgTransformer::sharedInstance()->transformerKey(),
              QStringLiteral("ComicImageTransformer({390})"));

    QImage wide(1000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The target is 390 points at a scale of 2, so 780 pixels wide. The height follows in
    // proportion: 3000 * 780 / 1000 = 2340.
    const QImage fitted = upright->transformedImage(wide, QString());
    EXPECT_EQ(fitted.size(), QSize(780, 2340));
    EXPECT_EQ(fitted.devicePixelRatio(), 2.0);
    QImage exact(390, 780, QImage::Format_RGB32);
    exact.fill(Qt::green);
    const QImage redrawn = upright->transformedImage(exact, QString());
    EXPECT_EQ(redrawn.size(), QSize(780, 1560))
        << "a picture as wide as the screen is kept at the same scale";
    EXPECT_EQ(redrawn.devicePixelRatio(), 2.0);
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::blue);
    EXPECT_EQ(upright->transformedImage(small, QString()).size(), QSize(780, 390))
        << "small pictures grow too";
    // Reached even when a check above fails, because EXPECT does not leave the function. An ASSERT
    // in between could return early and leave the altered profile to later tests.
    kit::DeviceProfile::setCurrent(saved);
}

// Pictures the loader hands over already at the screen's width (it decodes wide pictures at
// that width) are only relabelled while they are within the bound; beyond it, in pixels or in
// bytes, they are drawn again within it.
TEST(ComicImgTransformerTest, PicturesAtTheFittedWidthAreKeptOnlyWithinTheBound)
{
    const ComicImgTransformer transformer(390);
    // In the second row both sides shrink by about 0.83 to keep the proportions: 780 to 647 and
    // 31200 to 25905, so the result is narrower than the screen's 780 pixels. The third row keeps
    // its size, as going from 8 to 4 bytes a pixel is enough: 74,880,000 bytes become 37,440,000.
    const struct
    {
        QSize size;
        QImage::Format format;
        QSize fitted;
        bool sameBits; // kept as it was, only its scale set
    } cases[] = {
        {{780, 2340}, QImage::Format_RGB32, {780, 2340}, true},
        // 24 Mi pixels (a 1000 x 40000 strip as decoded): scaled down whole.
        {{780, 31200}, QImage::Format_RGB32, {647, 25905}, false},
        // Within the pixels but 8 bytes a pixel (a 16-bit PNG): drawn again at 4.
        {{780, 12000}, QImage::Format_RGBA64, {780, 12000}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size.height());
        QImage picture(c.size, c.format);
        picture.fill(Qt::darkGreen);
        // Only compared later, never read through. constBits() does not detach, and the picture is
        // moved in below, because a second reference would make setting the scale copy the pixels
        // and the address would differ even for a kept picture.
        const uchar *bits = picture.constBits();
        const QImage fitted = transformer.transformedImage(std::move(picture), QString());
        EXPECT_EQ(fitted.size(), c.fitted);
        EXPECT_EQ(fitted.devicePixelRatio(), 2.0);
        EXPECT_EQ(fitted.constBits() == bits, c.sameBits);
        EXPECT_LE(fitted.sizeInBytes(), ComicImgTransformer::kMaxBytes);
        // Samples the middle of the last row, which would show a long picture that was cut off or
        // left unpainted at its end.
        EXPECT_EQ(fitted.pixelColor(fitted.width() / 2, fitted.height() - 1),
                  QColor(Qt::darkGreen));
    }
}

// Heights are read back from the cache beside a cached picture; pictures not cached are
// prefetched and stand at the screen's longer side.
TEST(ComicChapterTest, FormatReadsStoredHeightsAndListsWhatToPrefetch)
{
    QTemporaryDir dir;
    image::ImageCache cache(dir.path());
    image::ImageManager manager(cache);
    const image::Context context = ComicImgTransformer::webImageContext();
    const QString cachedKey = manager.cacheKeyForURL(A, context);
    // The bytes are no real picture: for this test the entry only has to exist under the key. The
    // height is stored under the same key, so another transformer width would not read it back.
    ASSERT_TRUE(cache.storeToDisk(cachedKey, QByteArray("picture")));
    comic::storeHeight(cache, cachedKey, 1234);

    // With no chapter address "nope" cannot be completed and becomes the placeholder. Only the
    // first page has a stored height, so the other two get the 844 passed in. The prefetch list
    // leaves out both the cached page and the placeholder, and so is shorter than urls and cannot
    // be indexed by page number.
    const ComicFormat made = comic::format(QStringLiteral("%1\nnope\n%2").arg(A, B), QString(),
                                           true, context, manager, 844);
    EXPECT_EQ(made.urls, (QStringList{A, kPlaceholderUrl, B}));
    EXPECT_EQ(made.heights, (std::vector<double>{1234, 844, 844}));
    EXPECT_EQ(made.prefetch, QStringList{B});
    EXPECT_TRUE(comic::format(A, QString(), false, context, manager, 844).heights.empty());
    EXPECT_NE(cachedKey, manager.cacheKeyForURL(A, {})) << "the key names the transformer";
}

} // namespace
