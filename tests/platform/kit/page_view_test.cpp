/*
 * Turns the pages of a kit::PageViewController by simulated touch and by direct call, then checks
 * which page is in front and what the delegate heard. Book makes the pages on demand as data
 * source and, as delegate, writes its callbacks to a log the tests compare. PageViewTest::open()
 * builds a controller around that Book with page 1 in front, and along() turns a share of the
 * turning axis into a point on the screen. The last test needs no controller: it paints curl
 * frames with kit::CurlPainter and reads their pixels.
 */
#include "kit_fixture.h"

#include "platform/kit/controls/controls.h"
#include "platform/kit/views/display_link.h"
#include "platform/kit/navigation/page_curl.h"
#include "platform/kit/navigation/page_view_controller.h"

#include <QDir>
#include <QPainter>

#include <cmath>

namespace {

// A page that shows its number, typeset-looking lines and a bar at its left edge, so that
// a mirrored copy is told apart from the page itself.
class NumberPage : public kit::ViewController
{
public:
    explicit NumberPage(int number) : number(number) {}
    const int number;

protected:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(QColor(250, 246, 236));
        auto *bar = new kit::View(QRectF(0, 0, 24, 844), view());
        bar->setBackgroundColor(QColor(200, 40, 40));
        auto *label = new kit::Label(QRectF(40, 60, 300, 60), view());
        label->setFont(kit::systemFont(44, true));
        label->setText(QStringLiteral("第 %1 页").arg(number));
        auto *body = new kit::Label(QRectF(40, 140, 320, 640), view());
        body->setNumberOfLines(0);
        body->setFont(kit::systemFont(17));
        body->setText(
            QString(QStringLiteral("天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。")).repeated(24));
    }
};

// The back of a leaf: blue on its left half, green on its right.
class BackPage : public kit::ViewController
{
protected:
    void viewDidLoad() override
    {
        view()->setBackgroundColor(QColor(0, 160, 0));
        // 195 is half of the 390 points a page is wide; to the right of it the green background
        // stays uncovered.
        auto *left = new kit::View(QRectF(0, 0, 195, 844), view());
        left->setBackgroundColor(QColor(0, 0, 255));
        left->setAutoresizingMask(kit::FlexibleHeight);
    }
};

// Pages are made fresh at each request, so a page is known by its number and not by its pointer.
// In a double-sided book a request from a front yields its back, and a request from that back
// yields the next front in the direction asked.
class Book : public kit::PageViewDataSource, public kit::PageViewDelegate
{
public:
    kit::ViewController *viewControllerBefore(kit::PageViewController *,
                                              kit::ViewController *vc) override
    {
        return neighbour(vc, -1);
    }
    kit::ViewController *viewControllerAfter(kit::PageViewController *,
                                             kit::ViewController *vc) override
    {
        return neighbour(vc, +1);
    }
    void willTransitionTo(kit::PageViewController *,
                          const std::vector<kit::ViewController *> &to) override
    {
        log << QStringLiteral("will %1").arg(numberOf(to.front()));
    }
    void didFinishAnimating(kit::PageViewController *, bool finished,
                            const std::vector<kit::ViewController *> &previous,
                            bool completed) override
    {
        // The two flags are logged apart as 1 or 0: a drag that snaps back gives finished=1 with
        // completed=0.
        log << QStringLiteral("did finished=%1 from=%2 completed=%3")
                   .arg(finished)
                   .arg(numberOf(previous.front()))
                   .arg(completed);
    }

    static int numberOf(kit::ViewController *vc)
    {
        // A controller that is not a NumberPage, such as a BackPage, counts as 0, which no page of
        // the book has.
        auto *page = dynamic_cast<NumberPage *>(vc);
        return page ? page->number : 0;
    }

    // Must agree with the controller's own setting, as neighbour() decides by it whether a leaf
    // has a back to offer; open() sets both.
    bool doubleSided = false;
    QStringList log;
    QStringList asked;

private:
    kit::ViewController *neighbour(kit::ViewController *vc, int step)
    {
        // Forward from page 1, the first request gets a back and stores 1 in m_lastFront; asking
        // again from that back gives 1 + 1, page 2. Backward from page 5 the same two steps give a
        // back and then page 4.
        if (doubleSided && !dynamic_cast<BackPage *>(vc)) {
            asked << QStringLiteral("back of %1").arg(numberOf(vc));
            m_lastFront = numberOf(vc);
            return new BackPage;
        }
        const int from = doubleSided ? m_lastFront : numberOf(vc);
        asked << QStringLiteral("page after back of %1").arg(from);
        const int n = from + step;
        // Null marks the ends of the book: 0 before page 1 and 11 after page 10.
        return n >= 1 && n <= 10 ? new NumberPage(n) : nullptr;
    }
    // A BackPage carries no number, so the front it was made for is remembered here. One slot is
    // enough as long as a back is asked about before another front is.
    int m_lastFront = 0;
};

struct Style
{
    const char *name;
    kit::PageTransitionStyle style;
    kit::PageNavigationOrientation orientation;
};

// GoogleTest builds a new fixture for each test, so book starts out empty; within a test that
// loops over the styles it is shared by all the controllers, and its log has to be cleared by
// hand.
class PageViewTest : public KitTest
{
protected:
    // The side setting, data source and delegate are in place before page 1 is set, and that set
    // is not animated, so no turn is needed to reach the first page.
    void open(const Style &s, bool doubleSided = false)
    {
        pvc = new kit::PageViewController(s.style, s.orientation);
        pvc->setDoubleSided(doubleSided);
        book.doubleSided = doubleSided;
        pvc->setDataSource(&book);
        pvc->setDelegate(&book);
        pvc->setViewControllers({new NumberPage(1)}, kit::PageNavigationDirection::Forward, false);
        show(pvc);
        vertical = s.orientation == kit::PageNavigationOrientation::Vertical;
    }
    // Reads the first controller only: after a double-sided turn the list also holds the back of a
    // leaf.
    int page() const { return Book::numberOf(pvc->viewControllers().front()); }
    // A point at a share of the way along the turning axis, in the middle across it.
    QPointF along(double share) const
    {
        // For example, along(0.9) is (351, 422) in a horizontal style and (195, 759.6) in the
        // vertical one.
        return vertical ? QPointF(195, 844 * share) : QPointF(390 * share, 422);
    }
    // Going from a high share to a low one turns forward, the reverse turns back.
    void swipe(double from, double to) { driver.drag(along(from), along(to), 12); }

    kit::PageViewController *pvc = nullptr;
    Book book;
    bool vertical = false;
};

// Tests pick entries by position, 0 for the slide and 2 for the curl, so the order must stay.
const Style kStyles[] = {
    {"slide", kit::PageTransitionStyle::Scroll, kit::PageNavigationOrientation::Horizontal},
    {"vertical", kit::PageTransitionStyle::Scroll, kit::PageNavigationOrientation::Vertical},
    {"curl", kit::PageTransitionStyle::PageCurl, kit::PageNavigationOrientation::Horizontal},
};

TEST_F(PageViewTest, SwipesAndTapsTurnBothWaysInEveryStyle)
{
    for (const Style &s : kStyles) {
        SCOPED_TRACE(s.name);
        // Cleared before open(), so the full comparison below also proves that setting page 1
        // reports nothing.
        book.log.clear();
        open(s);
        swipe(0.9, 0.1);
        EXPECT_EQ(page(), 2);
        driver.tapAt(along(0.9));
        driver.advanceClock(0.5); // the tap recognizer waits no longer than its interval
        EXPECT_EQ(page(), 3);
        swipe(0.1, 0.9);
        EXPECT_EQ(page(), 2);
        driver.tapAt(along(0.1));
        EXPECT_EQ(page(), 1);
        // Before page 1 the data source gives null, so neither gesture may start a turn: the log
        // below has eight entries for the four turns made, and none for these two or for the tap
        // in the middle.
        swipe(0.1, 0.9);
        driver.tapAt(along(0.1));
        EXPECT_EQ(page(), 1) << "nothing before the first page";
        driver.tapAt(along(0.5));
        EXPECT_EQ(page(), 1) << "the middle does not turn";
        EXPECT_EQ(book.log, QStringList({"will 2", "did finished=1 from=1 completed=1", "will 3",
                                         "did finished=1 from=2 completed=1", "will 2",
                                         "did finished=1 from=3 completed=1", "will 1",
                                         "did finished=1 from=2 completed=1"}));
        EXPECT_FALSE(pvc->isTurning());
        EXPECT_EQ(pvc->childViewControllers().size(), 1u) << "pages turned away are let go";
        window->setRootViewController(nullptr);
    }
}

TEST_F(PageViewTest, DragReleasedEarlySnapsBackAndReportsNotCompleted)
{
    for (const Style &s : kStyles) {
        SCOPED_TRACE(s.name);
        book.log.clear();
        open(s);
        // A fifth of the way, 78 points horizontally or about 169 vertically, is enough to begin a
        // turn but not to carry it through.
        swipe(0.9, 0.7);
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(book.log, QStringList({"will 2", "did finished=1 from=1 completed=0"}));
        EXPECT_EQ(pvc->childViewControllers().size(), 1u);
        EXPECT_FALSE(pvc->isTurning());
        window->setRootViewController(nullptr);
    }
}

TEST_F(PageViewTest, LifeCycleOfTheTurnedPages)
{
    open(kStyles[0]);
    QStringList log;
    auto *second = new LogScreen(QStringLiteral("second"), &log);
    book.log.clear();
    pvc->setViewControllers({second}, kit::PageNavigationDirection::Forward, false);
    EXPECT_EQ(log,
              QStringList({"second viewDidLoad", "second viewWillAppear", "second viewDidAppear"}));
    EXPECT_TRUE(book.log.isEmpty()) << "a page set by the owner is not the user's turn";
}

TEST_F(PageViewTest, DoubleSidedCurlAsksForTheBackAndShowsItMirrored)
{
    open(kStyles[2], true);
    // The finger stays down at about 0.3 of the width, which holds the turn open while its frame
    // is examined.
    driver.press(along(0.95));
    for (double x = 0.9; x >= 0.3; x -= 0.1)
        driver.moveTo(along(x));
    EXPECT_EQ(book.asked, QStringList({"back of 1", "page after back of 1"}));
    ASSERT_TRUE(pvc->isTurning());
    const QImage frame = pvc->turnSnapshot().convertToFormat(QImage::Format_RGB32);
    // Every fourth pixel of every fourth row is read, so 200 blue samples stand for some 3200
    // pixels. The limits still accept a somewhat darkened blue or green, while the cream paper
    // fails both on its red.
    int blue = 0, green = 0;
    for (int y = 0; y < frame.height(); y += 4) {
        for (int x = 0; x < frame.width(); x += 4) {
            const QColor c = frame.pixelColor(x, y);
            blue += c.blue() > 150 && c.red() < 120 && c.green() < 120;
            green += c.green() > 100 && c.red() < 80 && c.blue() < 80;
        }
    }
    // Turned over, the back's left half lies next to the spine: its right half is still
    // bent under the fold, out of sight.
    EXPECT_GT(blue, 200);
    EXPECT_EQ(green, 0);
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/pages");
    QDir().mkpath(dir);
    frame.save(dir + QStringLiteral("/curl_double_sided.png"));
    driver.moveTo(along(0.05));
    driver.release(along(0.05));
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(pvc->viewControllers().size(), 2u) << "the page and its leaf's back";
}

TEST_F(PageViewTest, AnimatedSetRunsOnTheFrameClock)
{
    kit::SteppedFrameClock frames;
    open(kStyles[2]);
    bool done = false;
    // The callback writes to a local variable, so the turn has to end before the test returns, as
    // it does below.
    pvc->setViewControllers({new NumberPage(5)}, kit::PageNavigationDirection::Forward, true,
                            [&](bool finished) { done = finished; });
    ASSERT_TRUE(pvc->isTurning());
    frames.step(10); // a little under half the turn's time
    EXPECT_GT(pvc->turnProgress(), 0.4);
    EXPECT_LT(pvc->turnProgress(), 1.0);
    EXPECT_FALSE(done);
    // With 22 frames in all the turn is past its end, and only now may the callback have run.
    frames.step(12);
    EXPECT_TRUE(done);
    EXPECT_FALSE(pvc->isTurning());
    EXPECT_EQ(page(), 5);
    EXPECT_TRUE(book.log.isEmpty());
}

TEST_F(PageViewTest, ScreenshotsHalfWay)
{
    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/pages");
    QDir().mkpath(dir);
    for (const Style &s : kStyles) {
        open(s);
        driver.press(along(0.95));
        // Eight moves of 0.06 bring the finger from 0.95 to 0.47. In the horizontal styles it also
        // sinks 4 points a move, 32 in all.
        for (int i = 1; i <= 8; ++i)
            driver.moveTo(along(0.95 - 0.06 * i) + QPointF(0, vertical ? 0 : 4 * i));
        ASSERT_TRUE(pvc->isTurning());
        EXPECT_GT(pvc->turnProgress(), 0.2);
        EXPECT_LT(pvc->turnProgress(), 0.8);
        driver.saveScreenshot(dir + QStringLiteral("/%1_half_way.png").arg(s.name));
        driver.release(along(0.95));
        window->setRootViewController(nullptr);
    }
    // Grabbed at the bottom corner and pulled up and across, the fold tilts.
    open(kStyles[2]);
    driver.press(QPointF(380, 830));
    // Ends at (172, 590), 208 points left of the start and 240 above it; the release below is at
    // that same point.
    for (int i = 1; i <= 8; ++i)
        driver.moveTo(QPointF(380 - 26 * i, 830 - 30 * i));
    ASSERT_TRUE(pvc->isTurning());
    EXPECT_GT(pvc->turnProgress(), 0.2);
    EXPECT_LT(pvc->turnProgress(), 0.8);
    driver.saveScreenshot(dir + QStringLiteral("/curl_tilted_half_way.png"));
    driver.release(QPointF(172, 590));
}

// Solid pages: where each colour shows in a frame tells where the fold lies.
QImage solidPage(QColor color, int scale = 1)
{
    // At scale 3 the image has 1170 by 2532 pixels, but its device pixel ratio of 3 keeps it at
    // 390 by 844 points, the same page at either scale.
    QImage page(390 * scale, 844 * scale, QImage::Format_RGB32);
    page.setDevicePixelRatio(scale);
    page.fill(color);
    return page;
}

// The first pixel of a row, from the spine, that shows the green page below.
int firstGreen(const QImage &frame, int y)
{
    for (int x = 0; x < frame.width(); ++x) {
        const QColor c = frame.pixelColor(x, y);
        // Green is measured against the other channels, so a darkened green still counts, while
        // black does not, as 0 > 0 is false.
        if (c.green() > 2 * c.red() && c.green() > 2 * c.blue()) return x;
    }
    return -1;
}

// Drawn one to one on the device the frame goes in pieces around the fold; scaled (pages
// snapshotted at 3x on a 1x screen) it goes whole. Either way nothing of the black target
// shows through.
TEST(CurlPainterTest, TiltedFoldsSlantAndEveryFrameOfATurnDrawsAlike)
{
    const QRectF page(0, 0, 390, 844);
    for (const int scale : {1, 3}) {
        for (const double tilt : {0.0, 0.25, -0.25}) {
            SCOPED_TRACE(QStringLiteral("scale %1 tilt %2").arg(scale).arg(tilt).toStdString());
            kit::TurnFrame f;
            f.leaf = solidPage(QColor(220, 0, 0), scale);
            f.under = solidPage(QColor(0, 200, 0), scale);
            f.leafBack = solidPage(QColor(0, 0, 230), scale);
            f.progress = 0.5;
            f.tilt = tilt;
            // A painter's first frame samples the back where it lies; once a tilt holds, the
            // back is turned over once and copied.
            QImage first(390, 844, QImage::Format_RGB32), steady(390, 844, QImage::Format_RGB32);
            // None of the three pages is black, so a pixel the painter leaves out stays dark and
            // is counted below.
            first.fill(Qt::black);
            steady.fill(Qt::black);
            kit::CurlPainter fresh, turning;
            {
                QPainter p(&first);
                p.setRenderHint(QPainter::Antialiasing); // as views paint
                fresh.paint(p, page, f);
            }
            {
                QPainter p(&steady);
                p.setRenderHint(QPainter::Antialiasing);
                // Both frames go onto the same image, so the comparison sees the second, drawn
                // once the tilt has held.
                turning.paint(p, page, f);
                turning.paint(p, page, f);
            }
            int differing = 0, dark = 0;
            for (int y = 0; y < 844; ++y) {
                for (int x = 0; x < 390; ++x) {
                    differing += first.pixel(x, y) != steady.pixel(x, y);
                    const QColor c = first.pixelColor(x, y);
                    dark += std::max({c.red(), c.green(), c.blue()}) < 40;
                }
            }
            EXPECT_LE(differing, 844) << "at most a pixel a row along the back's edges";
            EXPECT_EQ(dark, 0);
            // Beyond the bend the page below shows; that edge runs parallel to the fold.
            const int high = firstGreen(first, 300), low = firstGreen(first, 544);
            ASSERT_GT(high, 0);
            ASSERT_GT(low, 0);
            // Rows 300 and 544 lie 244 apart. With a tilt of 0.25 radians the edge is about 62
            // pixels further from the spine in the upper row, with -0.25 as much nearer, and with
            // 0 it is upright.
            EXPECT_NEAR(high - low, 244 * std::tan(tilt), 2);
            // Just before that edge the leaf's back has turned over; towards the spine its
            // front still lies flat.
            const QColor turned = first.pixelColor(high - 45, 300);
            EXPECT_GT(turned.blue(), 2 * turned.red());
            int front = 0;
            for (int y = 0; y < 844; y += 4)
                for (int x = 0; x < 390; x += 4)
                    front += first.pixelColor(x, y).red() > 200;
            // One pixel in sixteen is sampled, and more than a tenth of them, 2057, must show the
            // flat front.
            EXPECT_GT(front, 390 * 844 / 16 / 10);
        }
    }
}

} // namespace
