// What the drawing shortcuts leave on screen: a view with an opaque background hides what is
// behind it and nothing more (what it stops covering shows again), and a picture drawn pixel
// for pixel on the device comes out as the painter's own image draw.

#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/views/image.h"
#include "platform/kit/views/view.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>

#include <functional>
#include <vector>

namespace {

const QColor kBehind(200, 30, 30);
const QColor kFront(20, 40, 220);

struct CoverCase
{
    const char *name;
    std::function<void(kit::View &)> change;
    QPointF at;       // where to look, in the parent's points
    bool behindShows; // the parent's colour shows there (alone or mixed)
};

} // namespace

TEST_F(KitTest, AnOpaqueViewHidesOnlyWhatItCovers)
{
    const std::vector<CoverCase> cases = {
        {"opaque", [](kit::View &) {}, {50, 50}, false},
        {"clear background", [](kit::View &v) { v.setBackgroundColor(QColor()); }, {50, 50}, true},
        {"translucent background",
         [](kit::View &v) { v.setBackgroundColor(QColor(20, 40, 220, 128)); },
         {50, 50},
         true},
        {"rounded corners", [](kit::View &v) { v.setCornerRadius(30); }, {11, 11}, true},
        {"half alpha", [](kit::View &v) { v.setAlpha(0.5); }, {50, 50}, true},
        {"turned",
         [](kit::View &v) { v.setTransform(QTransform().rotate(30)); },
         {10.5, 10.5},
         true},
        {"shrunk by a fraction",
         [](kit::View &v) { v.setFrame(QRectF(10, 10, 79.6, 80)); },
         {89.7, 50},
         true},
    };
    auto *root = new kit::ViewController;
    show(root);
    for (const CoverCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Shown in a window: Qt leaves out what visible opaque views cover.
        auto *parent = new kit::View(QRectF(0, 0, 100, 100), root->view());
        parent->setBackgroundColor(kBehind);
        auto *front = new kit::View(QRectF(10, 10, 80, 80), parent);
        front->setBackgroundColor(kFront);
        c.change(*front);
        // The snapshot starts white: white where the parent was wrongly left out.
        const QImage shot = parent->snapshot(true, 2);
        const QColor seen = shot.pixelColor(int(c.at.x() * 2), int(c.at.y() * 2));
        const bool reddish = seen.red() > seen.green() + 50;
        EXPECT_EQ(reddish, c.behindShows) << qPrintable(seen.name());
        EXPECT_EQ(shot.pixelColor(4, 4), kBehind);
        delete parent;
    }
}

TEST_F(KitTest, AnImageViewHidesWhatItsOpaquePictureCovers)
{
    QImage opaque(160, 160, QImage::Format_RGB32), withAlpha(160, 160, QImage::Format_ARGB32);
    opaque.fill(kFront);
    withAlpha.fill(QColor(20, 40, 220, 100));
    struct Case
    {
        const char *name;
        QImage picture;
        kit::ContentMode mode;
        bool behindShows; // at the view's top left corner
    };
    QImage wide(160, 80, QImage::Format_RGB32);
    wide.fill(kFront);
    const std::vector<Case> cases = {
        {"opaque picture filling the view", opaque, kit::ContentMode::ScaleAspectFit, false},
        {"picture with alpha", withAlpha, kit::ContentMode::ScaleToFill, true},
        {"letterboxed picture", wide, kit::ContentMode::ScaleAspectFit, true},
        {"picture filled over the view", wide, kit::ContentMode::ScaleAspectFill, false},
    };
    auto *root = new kit::ViewController;
    show(root);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *parent = new kit::View(QRectF(0, 0, 100, 100), root->view());
        parent->setBackgroundColor(kBehind);
        auto *view = new kit::ImageView(parent);
        view->setFrame(QRectF(10, 10, 80, 80));
        view->setContentMode(c.mode);
        view->setImage(c.picture);
        const QColor seen = parent->snapshot(true, 2).pixelColor(21, 21);
        EXPECT_EQ(seen.red() > seen.green() + 50, c.behindShows) << qPrintable(seen.name());
        delete parent;
    }
}

TEST_F(KitTest, PicturesDrawnPixelForPixelMatchThePaintersOwnDraw)
{
    QImage picture(90, 60, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, random.generate() | 0xff000000u);
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        const QRectF target(QPointF(4, 7), QSizeF(picture.size()) / scale);
        const auto canvas = [scale] {
            QImage image(QSize(60, 50) * scale, QImage::Format_RGB32);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::white);
            return image;
        };
        // A translated and clipped painter, as a widget inside a window paints.
        const auto setUp = [](QPainter &p) {
            p.translate(2, 3);
            p.setClipRect(QRectF(0, 0, 40, 35));
        };
        QImage expected = canvas(), drawn = canvas();
        {
            QPainter p(&expected);
            setUp(p);
            p.drawImage(target, picture);
        }
        {
            QPainter p(&drawn);
            setUp(p);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            ASSERT_TRUE(kit::drawPixelForPixel(p, target, picture));
        }
        EXPECT_EQ(drawn, expected);
    }
    // Off the device's pixel grid or at another size it draws nothing and says so.
    QImage image(QSize(100, 100), QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    QPainter p(&image);
    EXPECT_FALSE(
        kit::drawPixelForPixel(p, QRectF(QPointF(0.5, 0), QSizeF(picture.size())), picture));
    EXPECT_FALSE(kit::drawPixelForPixel(p, QRectF(0, 0, 45, 30), picture));
    p.scale(2, 2);
    EXPECT_FALSE(kit::drawPixelForPixel(p, QRectF(QPointF(0, 0), QSizeF(picture.size())), picture));
    p.end();
    EXPECT_EQ(image, blank);
}

// A view destroyed while it animates ends its animations unfinished; their completions come
// after it is gone, so that a completion guarding the view sees it gone rather than reaching
// into a half-destroyed object.
TEST_F(KitTest, AnimationsOfADestroyedViewCompleteOnceItIsGone)
{
    kit::setAnimationsEnabled(true);
    auto *view = new kit::View(window.get());
    QPointer<kit::View> guard(view);
    std::vector<std::pair<bool, bool>> completions; // (finished, view still there)
    kit::animate(
        0.3, [&] { view->setAlpha(0); },
        [&](bool finished) { completions.emplace_back(finished, !guard.isNull()); });
    delete view;
    QCoreApplication::processEvents();
    kit::setAnimationsEnabled(false);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].first);
    EXPECT_FALSE(completions[0].second) << "the completion ran inside the view's destructor";
}
