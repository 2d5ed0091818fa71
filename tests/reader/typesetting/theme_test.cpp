#include "typesetting_fixture.h"

#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"
#include "reader/typesetting/ThemeManager.h"
#include "ui/toolbox/LCInterfaceTool.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

using namespace readertest;

class ThemeTest : public TypesettingTest
{
protected:
    ThemeTest()
    {
        const fnd::Value themes =
            fnd::json::parse(fixtureText(QStringLiteral("textReaderTheme.json")).toUtf8());
        services.app->setBaseConfig(fnd::Dict{{"textReaderTheme", themes}});
        make();
    }
    void make()
    {
        themes = std::make_unique<ThemeManager>(*services.app, *services.device, *services.defaults,
                                                reports.hooks());
    }
    // Whether the view paints something at its centre (no subviews here: a pattern).
    static bool paints(kit::View &view)
    {
        const QImage shot = view.snapshot(false, 1);
        return qAlpha(shot.pixel(shot.width() / 2, shot.height() / 2)) > 0;
    }
    QImage tile() const
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor(10, 20, 30));
        return image;
    }

    std::unique_ptr<ThemeManager> themes;
};

TEST_F(ThemeTest, FirstThemeAndNightMode)
{
    EXPECT_EQ(themes->curTheme()["themeId"], fnd::Value(200));
    themes->setDarkModel(true);
    EXPECT_EQ(themes->curTheme()["themeId"], fnd::Value(900));
    EXPECT_TRUE(services.defaults->boolValue(QStringLiteral("tr_darkModel")));
    // Choosing a theme in night mode leaves night mode and shows the choice.
    themes->setCurThemeId(101);
    EXPECT_FALSE(themes->darkModel());
    EXPECT_EQ(themes->curTheme()["themeId"], fnd::Value(101));
    EXPECT_EQ(services.defaults->dictionary(QStringLiteral("tr_themeInfo"))["themeId"],
              fnd::Value(101));
    // The theme already current in day mode: nothing happens (the same dictionary stays).
    fnd::Dict current = themes->curTheme();
    themes->setCurThemeId(101);
    EXPECT_TRUE(current.same(themes->curTheme()));
    // In night mode the loaded theme is the night one, so the same id leaves night mode.
    themes->setDarkModel(true);
    themes->setCurThemeId(101);
    EXPECT_FALSE(themes->darkModel());
    EXPECT_EQ(themes->curTheme()["themeId"], fnd::Value(101));
    // An unknown id keeps the stored theme.
    themes->setCurThemeId(4242);
    EXPECT_EQ(themes->curTheme()["themeId"], fnd::Value(101));
}

TEST_F(ThemeTest, ChangingValuesMakesTheThemeTheUsersOwn)
{
    themes->setDarkModel(true);
    themes->setCurThemeValue("200,0,0", QStringLiteral("content"));
    EXPECT_FALSE(themes->darkModel());
    fnd::Dict theme = themes->curTheme();
    EXPECT_FALSE(theme.contains(QStringLiteral("themeId")));
    EXPECT_EQ(theme["content"], fnd::Value("200,0,0"));
    EXPECT_EQ(theme["bg"], fnd::Value("30,32,36")); // the night theme's other values
    EXPECT_EQ(theme["img"], fnd::Value("readview_night@2x.png"));
    themes->setCurThemeValue("1,2,3", QStringLiteral("header"));
    EXPECT_TRUE(themes->curTheme().contains(QStringLiteral("img")));
    themes->setCurThemeValue("9,9,9", QStringLiteral("bg"));
    EXPECT_FALSE(themes->curTheme().contains(QStringLiteral("img")));
    make();
    EXPECT_EQ(themes->curTheme()["bg"], fnd::Value("9,9,9"));
}

TEST_F(ThemeTest, DeletingAUserThemeKeepsOnlyImagesInUse)
{
    auto withImage = [&](const QString &title) {
        const QString path = themes->newCusImgPath();
        EXPECT_TRUE(tile().save(path));
        fnd::Dict theme{{"title", title}, {"bg", "1,1,1"}, {"img", QFileInfo(path).fileName()}};
        themes->addCusTheme(theme);
        return path;
    };
    const QString first = withImage(QStringLiteral("一"));
    const QString second = withImage(QStringLiteral("二"));
    const QString third = withImage(QStringLiteral("三"));
    ASSERT_NE(first, second); // one clock tick, two files
    // The current theme uses the first image but is not a user theme any more.
    themes->setCurThemeId(themes->arrThemeCus().at(0)["themeId"].toInt());
    themes->setCurThemeValue("5,5,5", QStringLiteral("content"));
    themes->removeCusThemeByIndex(0);
    themes->removeCusThemeByIndex(0);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo::exists(third));
    EXPECT_EQ(fnd::plist::readFile(LCCommonTool::sharedInstance().appDataDirPath() +
                                   QStringLiteral("/customTheme"))
                  .array()
                  .size(),
              1);
}

TEST_F(ThemeTest, ImportsLocaliseTheImageAndConsumeOnlyTheInboxCopy)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tile().save(&buffer, "PNG");
    }
    const QString withImage = inboxCopy(
        QStringLiteral("图.qms"),
        fnd::plist::writeXml(fnd::Dict{
            {"title", "图"}, {"bg", "1,2,3"}, {"img", "../../etc/passwd"}, {"imgData", png}}));
    themes->importCusTheme(withImage);
    EXPECT_EQ(reports.huds.last(), QStringLiteral("导入主题'图'|请刷新列表"));
    EXPECT_FALSE(QFileInfo::exists(withImage));
    fnd::Dict imported = themes->arrThemeCus().last().dict();
    EXPECT_TRUE(imported["img"].toString().startsWith(QStringLiteral("customImg")));
    EXPECT_FALSE(imported.contains(QStringLiteral("imgData")));
    EXPECT_TRUE(QFileInfo::exists(themes->customImgDirPath() + QLatin1Char('/') +
                                  imported["img"].toString()));

    // No image bytes: no image, even when the file named a bundle image. A user's own file
    // stays where it is.
    const QString users = services.root() + QStringLiteral("/纸.qms");
    fnd::plist::writeFile(users, fnd::Dict{{"title", "纸"}, {"img", "readview_paper@2x.png"}});
    themes->importCusTheme(users);
    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_FALSE(themes->arrThemeCus().last().dict().contains(QStringLiteral("img")));

    themes->importCusTheme(inboxCopy(QStringLiteral("坏.qms"), "garbage"));
    EXPECT_EQ(reports.huds.last(), QStringLiteral("导入失败|错误的主题文件"));
    EXPECT_EQ(themes->arrThemeCus().size(), 2);
}

TEST_F(ThemeTest, APictureThatIsNoPictureIsRefused)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tile().save(&buffer, "PNG");
    }
    struct Case
    {
        const char *name;
        fnd::Value imgData;
    };
    const Case cases[] = {
        {"text bytes", QByteArray("这不是图片")},
        {"a picture cut short", png.left(png.size() / 2)},
        {"a picture's header only", png.left(24)},
        {"empty", QByteArray()},
        {"a string, not data", QStringLiteral("iVBORw0KGgo=")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file =
            inboxCopy(QStringLiteral("坏图.qms"),
                      fnd::plist::writeXml(
                          fnd::Dict{{"title", "坏图"}, {"bg", "1,2,3"}, {"imgData", c.imgData}}));
        themes->importCusTheme(file);
        EXPECT_EQ(reports.huds.last(), QStringLiteral("导入失败|主题里的背景图片无法识别"));
        EXPECT_TRUE(themes->arrThemeCus().isEmpty());
        EXPECT_TRUE(QDir(themes->customImgDirPath()).entryList(QDir::Files).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

// A black RGB picture of that size as a PNG, made without holding its pixels: every byte of
// its rows is zero, so its one deflate block (fixed codes) is a literal zero followed by copies
// of the byte before, 258 at a time.
QByteArray blackPng(int width, int height)
{
    const quint64 raw = quint64(height) * (1 + quint64(width) * 3);
    QByteArray deflated("\x78\x01", 2);
    quint32 pending = 0;
    int bits = 0;
    const auto put = [&](quint32 value, int count) {
        pending |= value << bits;
        for (bits += count; bits >= 8; bits -= 8, pending >>= 8)
            deflated.append(char(pending & 0xFF));
    };
    // Huffman codes go in most significant bit first: these are reversed.
    const quint32 literalZero = 0x0C, length258 = 0xA3, distance1 = 0, endOfBlock = 0;
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    put(literalZero, 8);
    quint64 left = raw - 1;
    for (; left >= 258; left -= 258) {
        put(length258, 8);
        put(distance1, 5);
    }
    for (; left > 0; --left)
        put(literalZero, 8);
    put(endOfBlock, 7);
    if (bits > 0) put(0, 8 - bits);
    // Adler-32 of zeros: the sum stays 1, the sum of sums counts the bytes.
    deflated += bigEndian(quint32(raw % 65521) << 16 | 1);

    const auto chunk = [](const char *type, const QByteArray &data) {
        const QByteArray body = QByteArray(type) + data;
        return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
    };
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height)) +
                              QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", deflated) +
           chunk("IEND", {});
}

} // namespace

// A background the reader could not load (the image reader refuses pictures past its
// allocation limit) is refused at the import, told by the picture's header; a large one the
// reader loads imports.
TEST_F(ThemeTest, APictureTooLargeForTheReaderIsRefused)
{
    const struct
    {
        int side;
        const char *hud;
    } cases[] = {
        {20000, "导入失败|主题里的背景图片太大（20000×20000像素），最多3355万像素"},
        {2000, "导入主题'大图'|请刷新列表"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.side);
        const QByteArray png = blackPng(c.side, c.side);
        const QString file = inboxCopy(
            QStringLiteral("大图.qms"),
            fnd::plist::writeXml(fnd::Dict{{"title", "大图"}, {"bg", "1,2,3"}, {"imgData", png}}));
        const qsizetype before = themes->arrThemeCus().size();
        themes->importCusTheme(file);
        EXPECT_EQ(reports.huds.last(), QString::fromUtf8(c.hud));
        EXPECT_FALSE(QFileInfo::exists(file));
        // The import agrees with the reader's own load of the picture.
        const bool imported = themes->arrThemeCus().size() == before + 1;
        EXPECT_EQ(imported, !QImage::fromData(png).isNull());
        if (imported) {
            const QString img = themes->arrThemeCus().last()["img"].toString();
            EXPECT_EQ(
                kit::readImageFile(themes->customImgDirPath() + QLatin1Char('/') + img).size(),
                QSize(c.side, c.side));
        }
    }
}

TEST_F(ThemeTest, BackgroundsArePaintedByFillMode)
{
    kit::ImageView imageView;
    imageView.setFrame(QRectF(0, 0, 200, 300));
    kit::View widget;
    widget.setFrame(QRectF(0, 0, 50, 50));
    themes->setCurThemeId(103); // proportional fill
    themes->resetBgImageView(&imageView, &widget);
    EXPECT_EQ(imageView.contentMode(), kit::ContentMode::ScaleAspectFill);
    EXPECT_FALSE(imageView.image().isNull());
    EXPECT_TRUE(paints(widget));

    themes->setCurThemeId(101); // tiles
    themes->resetBgImageView(&imageView, nullptr);
    EXPECT_TRUE(imageView.image().isNull());
    EXPECT_TRUE(paints(imageView));

    // Stretched: prepared at the view's size once; a new size keeps it until another image.
    themes->setCurThemeValue(1, QStringLiteral("imgStyle"));
    LCCommonTool::sharedInstance().clearCacheByType(QStringLiteral("cct_reader_themeImg"), 0);
    themes->resetBgImageView(&imageView, nullptr);
    EXPECT_EQ(imageView.contentMode(), kit::ContentMode::ScaleToFill);
    EXPECT_EQ(imageView.image().deviceIndependentSize(), QSizeF(200, 300));
    imageView.setFrame(QRectF(0, 0, 120, 80));
    themes->resetBgImageView(&imageView, nullptr);
    EXPECT_EQ(imageView.image().deviceIndependentSize(), QSizeF(200, 300));

    themes->setCurThemeId(200); // no image
    themes->resetBgImageView(&imageView, &widget);
    EXPECT_TRUE(imageView.image().isNull());
    EXPECT_FALSE(paints(widget));
}

TEST_F(ThemeTest, AFreshInstallHasTheAppsOwnThemes)
{
    // No theme list in the base configuration: the bundled one serves.
    services.app->setBaseConfig(fnd::Dict());
    make();
    QStringList titles;
    for (const fnd::Value &theme : themes->arrThemeChun())
        titles << theme["title"].toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("素白"), QStringLiteral("米黄"),
                                   QStringLiteral("护眼"), QStringLiteral("浅灰")}));
    EXPECT_EQ(themes->arrThemeWenli().size(), 3);
    EXPECT_FALSE(themes->textReaderTheme()["colors"].array().isEmpty());
    // Every texture the themes name is in the bundle.
    for (const fnd::Value &theme : themes->arrThemeWenli())
        EXPECT_FALSE(
            LCInterfaceTool::sharedInstance()
                .loadImage(QStringLiteral("dir_res/dir_readview/") + theme["img"].toString(), 0,
                           true, QSizeF(), false, QString(), -1)
                .isNull());
    EXPECT_EQ(themes->curTheme()["title"].toString(), QStringLiteral("素白"));
    // Night mode draws dark.
    themes->setDarkModel(true);
    const QColor bg = LCCommonTool::sharedInstance().colorWithRgbString(
        themes->curTheme()["bg"].toString(), false);
    EXPECT_LT(bg.lightness(), 60);
    themes->setDarkModel(false);
}
