// The text page: column frames, the header colour, the theme, a long-press selection with
// its menu, and how a page looks on a phone and a pad.

#include "container_fixture.h"

#include "platform/kit/alerts/edit_menu.h"
#include "platform/kit/navigation/page_curl.h"
#include "reader/typesetting/ThemeManager.h"
#include "support/screen_window.h"

#include <QDir>
#include <QHash>

#include <cmath>

using Dir = kit::PageNavigationDirection;

namespace {

// Goes through whatever UiServices are installed at the moment. The pad tests install a copy with
// only the device changed, so the settings written here stay the same object for them.
void setSetting(const char *key, const fnd::Value &value)
{
    ui::UiServices::current().settings->setObject(value, QString::fromLatin1(key));
}

} // namespace

// Fixture for tests that check one text page. Instead of waiting for the container to typeset on
// its own, a test calls openText, then holdTypeset to hand over a chapter with a known page count,
// then gotoCp and settle, and only then looks at the current page.
class TextPageTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // QImage::save does not create missing directories, so without this the curl test's
        // picture could not be written.
        QDir().mkpath(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
        for (const char *key :
             {"tr_showCpTitle", "tr_showProgress", "tr_showFProgress", "tr_showTime",
              "tr_showBatView", "tr_showBatLabel", "tr_useLongPress"})
            setSetting(key, true);
        // A fixed charge keeps the battery widget the same in the screenshots on any machine. The
        // override is static, so TearDown has to clear it.
        BatterySource::override() = [] { return 0.76; };
        // A phone typesetting and a paper theme.
        PaibanManager &paiban = PaibanManager::sharedInstance();
        // These values live in a shared manager and outlast a test. Writing the whole set each
        // time undoes what another test changed, such as the four margins ColumnFrames sets.
        const fnd::Dict record{{"lineSpacing", 8},       {"paraSpacing", 10},
                               {"headIndent", 2},        {"titleFontSizeOffset", 6},
                               {"titleParaSpacing", 24}, {"tMargin", 52},
                               {"bMargin", 44},          {"lMargin", 24},
                               {"rMargin", 24},          {"widgetTitleTop", 22},
                               {"widgetTitleLeft", 24},  {"widgetLeft", 24},
                               {"widgetRight", 24},      {"widgetBottom", 14}};
        for (const auto &[key, value] : record)
            paiban.setCurPaibanValue(value, key);
        ThemeManager &theme = ThemeManager::sharedInstance();
        theme.setCurThemeValue(QStringLiteral("247,241,227"), QStringLiteral("bg"));
        theme.setCurThemeValue(QStringLiteral("58,52,44"), QStringLiteral("content"));
    }
    void TearDown() override
    {
        BatterySource::override() = nullptr;
        // The menu is reached through static calls, not through the fixture, so one that a test
        // left open has to be put away here.
        kit::EditMenu::hideMenu(false);
        ContainerTest::TearDown();
    }
    // Chapter cp typeset for the shown column size, cut to its first `pages` pages.
    void holdTypeset(TextReader *reader, qint64 cp, int pages)
    {
        // Typesets on the calling thread and delivers the pages through onDivisionTextFinish, so
        // they are handed over when this returns. The column size comes from the container's
        // present screen, so the window must have its final size and device before this is called.
        TextRPageContainer *c = reader->container;
        const QSizeF screen = c->screenSize();
        const QSizeF column = TextRPageContainerPage::contentRectByScreenSize(screen, true).size();
        const PaibanPages typeset = PaibanManager::sharedInstance().divisionText(
            chapterText(int(cp), 120), QStringLiteral("第%1章 夜行").arg(cp + 1), cp,
            QSizeF(column.width(), column.height() - 20), TextRPageContainerPage::doubleCol(screen),
            nullptr);
        // The loop below indexes the first pages unchecked, so a chapter that came out shorter has
        // to stop here.
        ASSERT_GE(int(typeset.size()), pages);
        // Cutting the chapter to an exact number of pages makes its page count independent of the
        // font and the column size, which the progress text in PhonePageWithTitleAndFooter relies
        // on.
        auto entries = std::make_shared<std::vector<std::any>>();
        for (int i = 0; i < pages; ++i)
            entries->emplace_back(typeset[size_t(i)]);
        c->onDivisionTextFinish(entries, cp);
    }
};

TEST_F(TextPageTest, ColumnFrames)
{
    // With these margins a column loses 20 + 16 = 36 points of width and 40 + 30 = 70 of height. A
    // single column on 844 x 390 is therefore 808 x 320. With two columns each half loses the 36:
    // 1280 / 2 - 36 = 604, and the right one starts at 640 + 20 = 660.
    PaibanManager &paiban = PaibanManager::sharedInstance();
    paiban.setCurPaibanValue(20, QStringLiteral("lMargin"));
    paiban.setCurPaibanValue(16, QStringLiteral("rMargin"));
    paiban.setCurPaibanValue(40, QStringLiteral("tMargin"));
    paiban.setCurPaibanValue(30, QStringLiteral("bMargin"));
    setSetting("tr_iPadDoubleCol", true);
    // A phone never has two columns.
    EXPECT_EQ(TextRPageContainerPage::contentRectByScreenSize({844, 390}, true),
              QRectF(20, 40, 808, 320));
    // A window wider than any phone in landscape (a desktop's full screen) has two.
    EXPECT_EQ(TextRPageContainerPage::contentRectByScreenSize({1280, 720}, false),
              QRectF(660, 40, 604, 650));
    // At 1023 wide there is still one column, 1023 - 36 = 987, so the width at which a second one
    // appears lies above 1023 and no higher than 1280.
    EXPECT_EQ(TextRPageContainerPage::contentRectByScreenSize({1023, 720}, true),
              QRectF(20, 40, 987, 650));

    LCDeviceInfoManager::Environment env;
    env.pad = true;
    LCDeviceInfoManager pad(env, *services->defaults, services->reachability);
    ui::UiServices installed = ui::UiServices::current();
    installed.device = &pad;
    ui::UiServices::install(installed);
    // On a pad, landscape halves 1180 to 590: both columns are 590 - 36 = 554 wide, starting at 20
    // and 610. Portrait keeps one column of 820 - 36 = 784, even with the double column setting
    // on.
    EXPECT_EQ(TextRPageContainerPage::contentRectByScreenSize({1180, 820}, true),
              QRectF(20, 40, 554, 750));
    EXPECT_EQ(TextRPageContainerPage::contentRectByScreenSize({1180, 820}, false),
              QRectF(610, 40, 554, 750));
    EXPECT_EQ(TextRPageContainerPage::contentRectByScreenSize({820, 1180}, true),
              QRectF(20, 40, 784, 1110));
    // Margins wider than the screen still leave 100 x 100.
    paiban.setCurPaibanValue(500, QStringLiteral("lMargin"));
    paiban.setCurPaibanValue(500, QStringLiteral("tMargin"));
    // Plain subtraction would give 400 - 500 - 16 for the width and 400 - 500 - 30 for the height,
    // both negative.
    const QRectF tiny = TextRPageContainerPage::contentRectByScreenSize({400, 400}, true);
    EXPECT_GE(tiny.width(), 100);
    EXPECT_GE(tiny.height(), 100);
    // The installed services point at the local pad object, so the fixture's device must be back
    // before this function returns.
    installed.device = services->device.get();
    ui::UiServices::install(installed);
}

TEST_F(TextPageTest, HeaderColourWithoutAHeaderIsHeldToTheColourRange)
{
    auto header = [](const char *bg, const char *content) {
        return TextRPageContainerPage::headerColor(fnd::Dict{{"bg", bg}, {"content", content}});
    };
    // With no header entry each channel is 0.6 x (background + content): 0.6 x (255 + 0) = 153.
    EXPECT_EQ(header("255,255,255", "0,0,0"), QColor(153, 153, 153));
    // 0.6 x (255 + 255) is above the range: full intensity.
    EXPECT_EQ(header("255,255,255", "255,255,255"), QColor(255, 255, 255));
    // 0.6 x (250 + 60) = 186, 0.6 x (240 + 50) = 174 and 0.6 x (220 + 40) = 156. Comparing rgb()
    // looks at 8 bits a channel, whereas QColor's own equality also sees finer differences left by
    // the arithmetic.
    EXPECT_EQ(header("250,240,220", "60,50,40").rgb(), QColor(186, 174, 156).rgb());
    // A header entry is taken as it is, and the background plays no part.
    EXPECT_EQ(
        TextRPageContainerPage::headerColor(fnd::Dict{{"bg", "1,1,1"}, {"header", "10,20,30"}})
            .rgb(),
        QColor(10, 20, 30).rgb());
}

TEST_F(TextPageTest, PhonePageWithTitleAndFooter)
{
    TextReader *reader = openText(20);
    holdTypeset(reader, 4, 10);
    reader->container->gotoCp(4, 2, 0, true, true, Dir::Forward, false);
    settle();
    auto *page = static_cast<TextRPageContainerPage *>(reader->container->curPageVC());
    // Chapter and page indexes count from 0, the labels from 1. The book's progress counts the
    // page shown as read: (4 + 3/10) / 20 = 21.50%.
    EXPECT_EQ(page->widgetViewB()->progressLb()->text(), QStringLiteral("3/10  21.50%"));
    EXPECT_EQ(page->titleLb()->text(), QStringLiteral("第5章"));
    EXPECT_FALSE(page->textViewL()->string().isEmpty());
    EXPECT_EQ(page->textViewR(), nullptr);
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/reader_phone_page.png")));
}

TEST_F(TextPageTest, LongPressSelectsAParagraphAndTheMenuPostsIt)
{
    TextReader *reader = openText(20);
    holdTypeset(reader, 4, 3);
    reader->container->gotoCp(4, 1, 0, true, true, Dir::Forward, false);
    settle();
    TextReadTV *tv = reader->container->curPageTV();
    ASSERT_TRUE(tv->useLongPress());
    QStringList searched, filtered;
    QObject context;
    auto &center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(TextReadTV::kSearchContent, &context,
                       [&](const fnd::Notification &n) { searched << n.object.toString(); });
    center.addObserver(TextReadTV::kFilterContent, &context,
                       [&](const fnd::Notification &n) { filtered << n.object.toString(); });

    // The driver takes window coordinates, so the point inside the text view is converted first.
    const QPointF inWindow = tv->convertPoint(QPointF(120, tv->bounds().height() * 0.4), nullptr);
    driver.longPress(inWindow);
    settle();
    ASSERT_FALSE(tv->arrSelectedRect().empty());
    const QString selected = tv->selectedText();
    EXPECT_TRUE(selected.startsWith(u"第5章第")) << selected.toStdString();
    // U+3000 is the ideographic space that commonly indents Chinese paragraphs; it must not end up
    // in the text that is posted.
    EXPECT_FALSE(selected.contains(QChar(0x3000)));
    EXPECT_TRUE(kit::EditMenu::isMenuVisible());
    EXPECT_FALSE(tv->lCursorView()->isHidden());
    EXPECT_TRUE(
        driver.saveScreenshot(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/reader_selection_menu.png")));

    tv->menuSearch();
    EXPECT_EQ(searched, QStringList{selected});
    EXPECT_TRUE(tv->arrSelectedRect().empty());
    EXPECT_TRUE(tv->lCursorView()->isHidden());
    // Searching cleared the selection, so the filter needs a new one. The same point must pick the
    // same paragraph, since the result is compared with the first selection.
    driver.longPress(inWindow);
    settle();
    tv->menuFilter();
    EXPECT_EQ(filtered, QStringList{selected});

    // A new text clears the selection; a view made without long press ignores one.
    driver.longPress(inWindow);
    settle();
    tv->setAttString(text::AttributedString(QStringLiteral("新的一页")));
    EXPECT_TRUE(tv->arrSelectedRect().empty());
    TextReadTV plain(QRectF(0, 0, 100, 100), false);
    // Set directly, without any gesture, the rectangles are still refused.
    plain.setArrSelectedRect({QRectF(0, 0, 10, 10)});
    EXPECT_TRUE(plain.arrSelectedRect().empty());
}

TEST_F(TextPageTest, PadLandscapeShowsTwoColumns)
{
    LCDeviceInfoManager::Environment env;
    env.pad = true;
    LCDeviceInfoManager pad(env, *services->defaults, services->reachability);
    ui::UiServices installed = ui::UiServices::current();
    installed.device = &pad;
    // The device service decides whether two columns are allowed, while the DeviceProfile below
    // gives the window its size. Both have to say pad, and both are put back at the end.
    ui::UiServices::install(installed);
    setSetting("tr_iPadDoubleCol", true);
    kit::DeviceProfile landscape = kit::DeviceProfile::pad();
    landscape.size = QSizeF(1180, 820);
    root = new kit::ViewController;
    nav = testsupport::showInWindow(window, root, landscape);

    TextReader *reader = openText(20);
    // holdTypeset measures this screen, so landscape must have reached the container before the
    // chapter is typeset.
    ASSERT_GT(reader->container->screenSize().width(), reader->container->screenSize().height());
    holdTypeset(reader, 4, 5);
    reader->container->gotoCp(4, 2, 0, true, true, Dir::Forward, false);
    settle();
    auto *page = static_cast<TextRPageContainerPage *>(reader->container->curPageVC());
    ASSERT_NE(page->textViewR(), nullptr);
    EXPECT_FALSE(page->textViewR()->string().isEmpty());
    // The right column starts a left margin past the middle: on a screen 1180 wide with the
    // fixture's margin of 24, at 590 + 24 = 614.
    EXPECT_EQ(page->textViewR()->frame().x(),
              reader->container->screenSize().width() / 2 +
                  PaibanManager::sharedInstance().curPaiban().value("lMargin").toInt());
    EXPECT_TRUE(driver.saveScreenshot(
        QStringLiteral(QUORVEL_SCREENSHOT_DIR "/reader_pad_two_columns.png")));
    // Portrait drops the right column.
    window->transitionToSize(QSizeF(820, 1180));
    settle();
    // The page pointer is the one fetched before the rotation: the same page object has to drop
    // its right view.
    EXPECT_EQ(page->textViewR(), nullptr);
    // The window goes while the pad device is still installed. The profile and the device are
    // restored after it, before the local pad object ends.
    window.reset();
    kit::DeviceProfile::setCurrent(kit::DeviceProfile::phone());
    installed.device = services->device.get();
    ui::UiServices::install(installed);
}

namespace {

// The colour most pixels of a square of the image have (the paper between the strokes of
// any text), the square given in points.
QColor paperAround(const QImage &image, double scale, const QPointF &centre, double half = 4)
{
    // Counts exact colours, so the flat paper wins over the many blended shades at the edges of
    // strokes.
    QHash<QRgb, int> counts;
    const QRect square = QRectF(centre - QPointF(half, half), QSizeF(2 * half, 2 * half))
                             .intersected(QRectF(QPointF(), QSizeF(image.size()) / scale))
                             .toRect();
    // QRect's bottom and right name the last row and column, and the loops stop before them. With
    // half 4, a whole-point centre and scale 3, the square is 8 points wide but 7 are read, 21
    // pixels each way.
    for (int y = int(square.top() * scale); y < int(square.bottom() * scale); ++y) {
        for (int x = int(square.left() * scale); x < int(square.right() * scale); ++x)
            ++counts[image.pixel(x, y)];
    }
    // If the square lies wholly off the image nothing is counted and the result is black.
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    // Every channel must be within the tolerance by itself; alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST_F(TextPageTest, CurlHalfWayShowsTheMirroredBack)
{
    TextReader *reader = openText(20, 1);
    holdTypeset(reader, 4, 4);
    TextRPageContainer *c = reader->container;
    c->gotoCp(4, 1, 0, true, true, Dir::Forward, false);
    settle();
    // Two coordinate systems are in use from here on: page is in the container's own points, as
    // are the fold and the turn snapshot, while r is in window points, as the driver and its
    // screenshot need.
    const QRectF page = c->view()->bounds();
    const QRectF r = c->view()->convertRect(page, nullptr);
    // The page's paper, from its left margin before the turn.
    const QImage before = driver.screenshot();
    const double shotScale = before.width() / kit::DeviceProfile::current().size.width();
    // Six points in, with a square reaching 4 to each side, stays inside the 24-point left margin,
    // so no text is sampled.
    const QColor paper =
        paperAround(before, shotScale, r.topLeft() + QPointF(6, page.height() / 2));

    const double y = r.center().y() + 160;
    // The press lies 30 points below the line the finger then follows, which is what gives the
    // leaf a tilt.
    const QPointF grab(r.right() - 10, y + 30);
    driver.press(grab);
    QPointF finger;
    // Eight even steps carry the finger 45% of the width to the left. The last position is kept,
    // because the pose is computed from it below.
    for (int i = 1; i <= 8; ++i)
        driver.moveTo(finger = QPointF(r.right() - 10 - i * (r.width() * 0.45 / 8), y));
    ASSERT_TRUE(c->isTurning());
    const QImage shot = c->turnSnapshot();
    EXPECT_TRUE(shot.save(QStringLiteral(QUORVEL_SCREENSHOT_DIR "/reader_curl_half.png")));

    // Where the fold lies for this drag (the leaf's free edge follows the finger).
    const kit::CurlPose pose =
        kit::curlPoseForDrag(page, grab - r.topLeft(), finger - r.topLeft(), false, false);
    // The fold is worked out here separately from the container. Equal progress shows that the
    // sample points below belong to the turn that was drawn.
    EXPECT_NEAR(pose.progress, c->turnProgress(), 1e-9);
    EXPECT_NE(pose.tilt, 0);
    const kit::CurlFold fold = kit::curlFold(page, pose.progress, pose.tilt, false);
    const double scale = shot.width() / page.width();
    // A point d before the fold shows the leaf's back, the point pi r + d past the fold
    // folded over onto it: the reader's back page (the page mirrored), lightly washed
    // towards white as paper seen from behind. The back reaches as far as that point
    // stays on the leaf.
    const double turned = M_PI * fold.radius;
    // Walks outward a point at a time until the folded-over part leaves the leaf. The inset of 4
    // matches the half size of paperAround's square.
    double reach = 0;
    while (page.adjusted(4, 4, -4, -4).contains(fold.point + (turned + reach + 1) * fold.normal))
        reach += 1;
    // More than 20 puts the sample at reach / 2 over 10 points from both the fold and the back's
    // edge, clear of its own square.
    ASSERT_GT(reach, 20) << "the back is hardly shown";
    const QPointF onBack = fold.point - reach / 2 * fold.normal;
    // Mixes 60/255 of white into a channel; the 127 rounds to nearest. The theme's blue of 227
    // becomes (44265 + 15300 + 127) / 255 = 234, far enough from 227 for the check against plain
    // paper to tell them apart.
    const auto wash = [](int c) { return (c * 195 + 255 * 60 + 127) / 255; };
    const QColor washed(wash(paper.red()), wash(paper.green()), wash(paper.blue()));
    EXPECT_TRUE(near(paperAround(shot, scale, onBack), washed, 1))
        << paperAround(shot, scale, onBack).name().toStdString() << " "
        << washed.name().toStdString();
    EXPECT_FALSE(near(paperAround(shot, scale, onBack), paper, 1));
    // Before the back's edge the leaf lies flat, its front as it was; past the bend its
    // shadow darkens the page below, and beyond the shadow that page shows as it is.
    EXPECT_EQ(paperAround(shot, scale, QPointF(6, page.height() / 2)), paper);
    // The shadow fades with distance, so a small square of half 1 is read here.
    const QPointF inShadow = fold.point + fold.radius * 1.2 * fold.normal;
    EXPECT_LT(paperAround(shot, scale, inShadow, 1).lightness(), paper.lightness() - 5);
    // The extra 8 points keep the whole sampling square beyond 2.5 radii from the fold.
    const QPointF below = fold.point + (fold.radius * 2.5 + 8) * fold.normal;
    ASSERT_TRUE(page.contains(below));
    EXPECT_EQ(paperAround(shot, scale, below), paper);

    // The finger is lifted and the turn left to finish, so none is under way when the fixture is
    // torn down.
    driver.release(QPointF(r.right() - 10, y));
    settle();
}
