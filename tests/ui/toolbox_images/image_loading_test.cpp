/*
 * These tests write real image files into the documents folder and load them through the interface
 * tool. They check the resulting size and scale, and that a cached load can be found in the common
 * tool's cache under a key that depends on the requested size.
 */
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"

#include "platform/foundation/paths.h"
#include "platform/kit/views/image.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Creates missing folders first, since QImage::save does not, and fills the image with one colour
// because only its size matters.
QString writeImage(const QString &relative, QSize size)
{
    const QString path = fnd::paths::file(fnd::paths::Documents, relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    img.save(path);
    return path;
}

} // namespace

TEST(ImageLoading, LoadsResizesAndCachesUnderTheSizedKey)
{
    auto &tool = LCCommonTool::sharedInstance();
    LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
    writeImage("img/cover.png", QSize(40, 60));
    const QImage natural = uiTool.loadImage("img/cover.png", fnd::paths::Documents, false,
                                            QSizeF(0, 0), true, QString(), -1);
    ASSERT_FALSE(natural.isNull());
    EXPECT_EQ(natural.size(), QSize(40, 60));
    // A size of 0 x 0 asks for the natural size, and the key is then just the relative path.
    EXPECT_FALSE(kit::imageOf(tool.getCacheByType(QString(), "img/cover.png")).isNull());

    const QImage sized = uiTool.loadImage("img/cover.png", fnd::paths::Documents, false,
                                          QSizeF(20, 20), true, QString(), -1);
    // The 40 x 60 file becomes exactly 20 x 20, so its proportions are not kept.
    EXPECT_EQ(sized.deviceIndependentSize().toSize(), QSize(20, 20));
    // The sized key appends width and height with two decimals and then the scale argument, here
    // -1, so each size is cached apart from the natural image.
    EXPECT_FALSE(
        kit::imageOf(tool.getCacheByType(QString(), "img/cover.png_20.00_20.00_-1")).isNull());

    // A cached image answers even after the file is gone.
    QFile::remove(fnd::paths::file(fnd::paths::Documents, "img/cover.png"));
    EXPECT_FALSE(uiTool
                     .loadImage("img/cover.png", fnd::paths::Documents, false, QSizeF(0, 0), true,
                                QString(), -1)
                     .isNull());
    EXPECT_TRUE(uiTool
                    .loadImage("img/missing.png", fnd::paths::Documents, false, QSizeF(0, 0), true,
                               QString(), -1)
                    .isNull());
}

TEST(ImageLoading, ScaleMarkedFilesAndBundleImages)
{
    writeImage("img/mark@2x.png", QSize(40, 40));
    const QImage marked = LCInterfaceTool::sharedInstance().loadImage(
        "img/mark", fnd::paths::Documents, false, QSizeF(0, 0), false, QString(), 2);
    ASSERT_FALSE(marked.isNull());
    EXPECT_EQ(marked.devicePixelRatio(), 2.0);
    EXPECT_TRUE(kit::isTemplateImage(marked));
    EXPECT_FALSE(LCInterfaceTool::sharedInstance()
                     .loadBundleImage("LCR_Checkmark", false, QSizeF(0, 0), true)
                     .isNull());
}
