/*
 * Reads the state of a running app out of grabbed screen pixels and drives it with X input, for
 * journeys built on the RoadTest fixture. The free functions turn a QImage into facts such as text
 * lines, a cover, the shelf or a HUD's bezel, and keep no state. The fixture's steps share two
 * members: window, whose frame places grabs and clicks, and screen, the last settled picture,
 * against which the next step looks for a change. SetUp brings up the display and the novel site,
 * startApp then fills window and screen, and the steps that click, type or press keys rely on
 * both. A step sends its input, waits for the picture to differ from screen, waits for it to rest
 * and stores it as the new screen.
 */
#include "road_fixture.h"

#include "support/event_loop.h"
#include "support/loopback_server.h"

#include "platform/foundation/plist.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace road {

// Images of different sizes count every pixel of both as differing, so a size change passes a
// threshold such as kRestingNoise: two phone frames of different size give over 600000 against
// 400.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) return a.width() * a.height() + b.width() * b.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading a row as QRgb needs both images to have 32-bit pixels. The mask below drops the
        // top byte, so alpha or an unused byte does not count as a difference.
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += (la[x] & 0xffffff) != (lb[x] & 0xffffff);
    }
    return count;
}

// Each pair is half open, first row with ink and first row without: ink on rows 10 to 12 gives
// (10, 13), so second minus first is the line's height.
std::vector<std::pair<int, int>> textLines(const QImage &page)
{
    if (!page.valid(4, page.height() / 2)) return {};
    // The paper colour is one sample near the left edge at half height, so that spot must be free
    // of text. A page too narrow or empty to hold it has no lines.
    const QColor paper = page.pixelColor(4, page.height() / 2);
    auto inked = [&](int y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) >
                120)
                return true;
        }
        return false;
    };
    std::vector<std::pair<int, int>> lines;
    int start = -1;
    // The loop runs one row past the page, and that extra row counts as blank, so a line touching
    // the bottom edge is still closed and reported.
    for (int y = 0; y <= page.height(); ++y) {
        const bool ink = y < page.height() && inked(y);
        if (ink && start < 0) start = y;
        if (!ink && start >= 0) {
            lines.emplace_back(start, y);
            start = -1;
        }
    }
    return lines;
}

// The cut keeps the area's full width, so lineShown compares where the line stands across the page
// as well as its glyphs.
QImage firstLine(const QImage &screen, const QRect &area)
{
    const QImage page = screen.copy(area);
    const auto lines = textLines(page);
    if (lines.empty()) return {};
    return page.copy(0, lines.front().first, page.width(),
                     lines.front().second - lines.front().first);
}

// The line must be as wide as the area, as firstLine cuts it from the same area; another width
// makes differingPixels exceed the limit. The limit follows the width alone: 390 pixels across
// allow 19 differing ones.
int lineShown(const QImage &screen, const QRect &area, const QImage &line)
{
    const QImage page = screen.copy(area);
    const auto lines = textLines(page);
    for (size_t i = 0; i < lines.size(); ++i) {
        for (int dy = -1; dy <= 1; ++dy) {
            const int top = lines[i].first + dy;
            // A cut reaching above or below the page is skipped, since it would hold rows that are
            // not on the screen.
            if (top < 0 || top + line.height() > page.height()) continue;
            if (differingPixels(page.copy(0, top, page.width(), line.height()), line) <=
                line.width() / 20)
                return int(i);
        }
    }
    return -1;
}

// The count covers the part inside the image but the division uses the whole area. A dark cover
// half outside the image gives about 0.5 and so fails the 0.6 of showsCover.
double darkShare(const QImage &image, const QRect &area)
{
    if (area.isEmpty()) return 0;
    // What lies outside the image (a window partly off the screen grabs smaller) is not dark.
    const QRect inside = area & image.rect();
    int dark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 90;
    return double(dark) / (area.width() * area.height());
}

bool showsCover(const QImage &image, const QRect &area)
{
    return darkShare(image, area) > 0.6;
}

// Both sample points have to lie inside the image before their colours are read. The ranges are
// loose, so shades of orange and green blended with the page beneath still match.
bool showsTapZones(const QImage &image)
{
    if (!image.valid(kReaderMenu) || !image.valid(kReaderNextPage)) return false;
    const QColor menu = image.pixelColor(kReaderMenu);
    const QColor next = image.pixelColor(kReaderNextPage);
    return menu.red() > 150 && menu.green() > 90 && menu.green() < 170 && menu.blue() < 110 &&
           next.green() > next.red() + 40 && next.green() > next.blue() + 40;
}

// The answer is the mean position of the matching pixels, so it is the middle of a button only
// while one such fill is on the screen; two would give a point between them.
QPoint tintFillCentre(const QImage &image)
{
    qint64 sx = 0, sy = 0, n = 0;
    // The search starts at row 48, below the navigation bar, because the bar's icons may have the
    // same tint.
    for (int y = kNavBarY * 2 + 4; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 12 && std::abs(c.green() - 122) < 12 && c.blue() > 243) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // Fewer than 2000 matching pixels are taken for tinted text or icons, not a filled button.
    // This also keeps the division away from zero.
    return n < 2000 ? QPoint(-1, -1) : QPoint(int(sx / n), int(sy / n));
}

// The magnifier is 65 points from the right edge (390 - 325), so a window 1000 wide is searched
// around x = 935. One tinted pixel in the 24 by 24 box is enough.
bool showsShelf(const QImage &image)
{
    // The magnifier keeps its distance from the window's right edge, in a wide window too.
    const QPoint magnifier(image.width() - (kPhone.width() - kShelfSearchButton.x()), kNavBarY);
    // A point outside the image (a window partly off the screen grabs smaller) is not it.
    const QRect around = QRect(magnifier - QPoint(12, 12), QSize(24, 24)) & image.rect();
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 80) return true;
        }
    return false;
}

// Flattens the groups into one dictionary keyed by book, so the result does not tell which group a
// book was in.
fnd::Dict shelvedBooks(const QString &home)
{
    fnd::Dict books;
    const fnd::Value groups =
        fnd::plist::readFile(home + QStringLiteral("/Library/appdata/qvfolder/bookShelf.plist"));
    for (const auto &[key, group] : groups.dict())
        for (const auto &[bookKey, book] : group["items"].dict())
            books.set(bookKey, book);
    return books;
}

int closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to choose a free one;
    // getsockname then reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 &&
                       ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (fd >= 0) ::close(fd);
    // A non-fatal check, because the ASSERT macros return without a value and so work only in void
    // functions. The same holds for serve and settle, which also return something after a failure.
    EXPECT_TRUE(bound) << "no free port on the loopback interface";
    return bound ? ntohs(address.sin_port) : 9; // discard: nothing answers it either
}

// Works only while a test is running, since there is no current test info otherwise. A test called
// Opens gives "road_Opens_".
QString RoadTest::shotPrefix() const
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("road_%1_").arg(QString::fromLatin1(info->name()));
}

void RoadTest::SetUp()
{
    ASSERT_TRUE(home.isValid());
    // The folder is shared with the other tests, which run at the same time: only this
    // test's shots go.
    QDir shots(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    ASSERT_TRUE(shots.mkpath(QStringLiteral(".")));
    for (const QString &old :
         shots.entryList({shotPrefix() + QStringLiteral("*.png")}, QDir::Files))
        shots.remove(old);
    const QString error = display.start(QSize(1280, 960), kStartMs);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString serverError = server.start(QStringLiteral("demo_novel"),
                                             testsupport::LoopbackServer::fixturesDir() +
                                                 QStringLiteral("/sources/demo_novel.json"),
                                             home.path(), kStartMs);
    ASSERT_TRUE(serverError.isEmpty()) << serverError.toStdString();
}

xtest::FixtureServerProcess &RoadTest::serve(const QString &site)
{
    return serve(site, site + QStringLiteral(".json"));
}

// The returned server is owned by the map and stays valid until the same sources file is served
// again, which replaces and destroys it, or until the fixture goes.
xtest::FixtureServerProcess &RoadTest::serve(const QString &site, const QString &sourcesFile)
{
    // Keyed by the sources: the same site may be served twice under other source names.
    auto &slot = m_servers[sourcesFile];
    slot = std::make_unique<xtest::FixtureServerProcess>();
    const QString error = slot->start(site,
                                      testsupport::LoopbackServer::fixturesDir() +
                                          QStringLiteral("/sources/") + sourcesFile,
                                      home.path(), kStartMs);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return *slot;
}

// The order matters: the window has to be known before grab can use its frame, and the shelf has
// to be drawn before settle, or an early blank frame that stays still would pass for the app at
// rest. The final settle gives the first input its picture to compare with.
void RoadTest::startApp(const QStringList &environment, QSize expected)
{
    app = std::make_unique<xtest::AppProcess>();
    ASSERT_TRUE(app->start(display.name(), home.path(), environment));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window = display.topWindow();
            return window.id != 0 && window.frame.width() > 200 && window.frame.height() > 400;
        },
        kStartMs))
        << "no window; the app said:\n"
        << app->log().toStdString();
    ASSERT_EQ(window.frame.size(), expected) << "the app opened in another size";
    // No window manager gives the window the keyboard focus: a click into it would.
    ASSERT_TRUE(display.focus(window.id));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsShelf(grab()); }, kStartMs));
    screen = settle();
}

void RoadTest::quitApp()
{
    // The log is read before the process object is dropped. Afterwards app is null, which
    // waitForFetch checks for.
    ASSERT_TRUE(app->quit(kStartMs)) << app->log().toStdString();
    app.reset();
}

void RoadTest::resizeWindow(QSize size)
{
    ASSERT_TRUE(display.resize(window.id, size));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The frame is read anew on each try, because grabs and clicks are placed by it and
            // would otherwise use the old geometry.
            window = display.topWindow();
            return window.frame.size() == size;
        },
        kStepMs));
    screen = settle();
}

// A fatal failure inside a helper returns from that helper only, so each call is wrapped to stop
// the journey here too. Callers need the same wrapper around this method.
void RoadTest::openFirstResult(xtest::FixtureServerProcess &site, const QString &word)
{
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(word));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/api/search")));
    // The comparison is still with the screen kept after typing, so results drawn before the wait
    // for the fetch returned count as a change.
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("search results"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
}

void RoadTest::openDemoNovelAtTheGuide()
{
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kShelfSearchButton, "search"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"剑来"_qs));
    ASSERT_TRUE(display.key(QStringLiteral("Return")));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return showsCover(grab(), kSearchResultCover); }, kStepMs));
    // Waiting for the cover does not update screen. Without this the click below would be compared
    // with the picture from before the search and would seem to have worked at once.
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kFirstSearchResult, "detail"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsCover(grab(), kDetailCover); }, kStepMs));
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsTapZones(grab()); }, kStepMs));
    screen = settle();
}

void RoadTest::openDemoNovel()
{
    ASSERT_NO_FATAL_FAILURE(openDemoNovelAtTheGuide());
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "guide left"));
}

// Rest means four calm pairs of frames in a row, 250 ms apart, so about one second. Each pair is a
// frame and the one before it, and a pair differing by more than kRestingNoise starts the count
// again.
QImage RoadTest::settle()
{
    QImage last = grab();
    int calm = 0;
    testsupport::waitUntil(
        [&] {
            // A condition that is never true turns waitUntil into a plain pause of 250 ms.
            testsupport::waitUntil([] { return false; }, 250);
            const QImage next = grab();
            calm = differingPixels(last, next) <= kRestingNoise ? calm + 1 : 0;
            last = next;
            return calm >= 4;
        },
        kStepMs);
    EXPECT_GE(calm, 4) << "the screen never came to rest";
    return last;
}

// screen must still hold the picture from before the input. An effect of 400 pixels or fewer is
// taken for noise and reported as no change.
void RoadTest::settleAfterChange(const char *step)
{
    const bool changed = testsupport::waitUntil(
        [&] { return differingPixels(screen, grab()) > kRestingNoise; }, kStepMs);
    // The picture is saved before the assertion, which leaves the method. Spaces in the step
    // become underscores: "search results" is saved as failed_search_results.
    if (!changed) shot(QStringLiteral("failed_") + QString::fromLatin1(step).replace(u' ', u'_'));
    ASSERT_TRUE(changed) << step << ": the screen did not change";
    screen = settle();
}

void RoadTest::typeAndSettle(const QString &text)
{
    ASSERT_TRUE(display.typeText(text));
    settleAfterChange("typing");
}

void RoadTest::clickAndSettle(QPoint inWindow, const char *step)
{
    // The display takes its own coordinates: with the window at (100, 50), the point (325, 22) is
    // clicked at (425, 72).
    ASSERT_TRUE(display.click(window.frame.topLeft() + inWindow));
    settleAfterChange(step);
}

void RoadTest::rightClickAndSettle(QPoint inWindow, const char *step)
{
    // Button 3 is the right one in X's numbering.
    ASSERT_TRUE(display.click(window.frame.topLeft() + inWindow, 3));
    settleAfterChange(step);
}

void RoadTest::dragAndSettle(QPoint from, QPoint to, const char *step)
{
    ASSERT_TRUE(display.drag(window.frame.topLeft() + from, window.frame.topLeft() + to));
    settleAfterChange(step);
}

void RoadTest::keyAndSettle(const QString &keyName, const char *step)
{
    ASSERT_TRUE(display.key(keyName));
    settleAfterChange(step);
}

void RoadTest::waitForFetch(const QString &path, int n, int status)
{
    waitForFetch(server, path, n, status);
}

void RoadTest::waitForFetch(xtest::FixtureServerProcess &site, const QString &path, int n,
                            int status)
{
    const bool fetched = site.waitForHits(path, n, kStepMs, status);
    if (!fetched) shot(QStringLiteral("failed_fetch"));
    ASSERT_TRUE(fetched) << "the app never fetched " << path.toStdString() << "\n"
                         << (app ? app->log().toStdString() : std::string());
}

void RoadTest::shot(const QString &name)
{
    // The counter is padded to two digits and shared with shotDisplay, so file names sort in the
    // order taken: road_Opens_03_detail.png follows number 02 of either kind.
    const QString path = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/%1%2_%3.png")
                             .arg(shotPrefix())
                             .arg(++m_shots, 2, 10, QChar(u'0'))
                             .arg(name);
    EXPECT_TRUE(grab().save(path)) << path.toStdString();
}

void RoadTest::shotDisplay(const QString &name)
{
    const QString path = QStringLiteral(QUORVEL_SCREENSHOT_DIR "/%1%2_%3.png")
                             .arg(shotPrefix())
                             .arg(++m_shots, 2, 10, QChar(u'0'))
                             .arg(name);
    EXPECT_TRUE(display.grab(QRect(QPoint(), display.screenSize())).save(path))
        << path.toStdString();
}

namespace {

// The bezel's box from which pixels are of it: the rows and columns crossing the bezel hold
// many of them; text elsewhere (its edges may be of that grey) holds few.
HudBezel bezelBox(const QImage &image, const std::function<bool(int x, int y)> &ofBezel)
{
    // Counting the matching pixels per row and per column finds the box without tracing its
    // outline, so scattered pixels of the same grey have little effect.
    std::vector<int> rows(size_t(image.height())), columns(size_t(image.width()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ofBezel(x, y)) {
                ++rows[size_t(y)];
                ++columns[size_t(x)];
            }
    // Takes the first and last index with at least 40 matches and ignores dips between them, as
    // rows crossed by the bezel's text may hold fewer: counts 5, 60, 12, 70 give (1, 3).
    const auto span = [](const std::vector<int> &counts) {
        int first = -1, last = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[size_t(i)] >= 40) {
                if (first < 0) first = i;
                last = i;
            }
        return std::make_pair(first, last);
    };
    const auto [top, bottom] = span(rows);
    const auto [left, right] = span(columns);
    if (top < 0 || left < 0) return {};
    // A QRect built from two corners includes both, so rows 100 to 199 make a height of 100.
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    HudBezel bezel{box, 0};
    // The second pass checks that the box is really filled: one of 120 by 100 needs 6000 matching
    // pixels. It also counts the light ones of text and mark.
    int inBezel = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            inBezel += ofBezel(x, y);
            bezel.light += qGray(image.pixel(x, y)) > 170;
        }
    // A HUD's bezel is larger than 60 by 40 points and mostly of its grey.
    if (box.width() < 60 || box.height() < 40 || inBezel < box.width() * box.height() / 2)
        return {};
    return bezel;
}

} // namespace

// Accepts a nearly neutral grey with red from 42 to 56. Black at four fifths leaves a fifth of
// what is beneath, so white becomes 51 and a light grey of 210 becomes 42.
HudBezel hudBezel(const QImage &image)
{
    return bezelBox(image, [&image](int x, int y) {
        const QRgb c = image.pixel(x, y);
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        return std::max({r, g, b}) - std::min({r, g, b}) < 8 && r >= 42 && r <= 56;
    });
}

// under must be the same view without the HUD, since pixels are compared place by place; images of
// different size give an empty bezel.
HudBezel hudBezel(const QImage &image, const QImage &under)
{
    if (image.size() != under.size()) return {};
    return bezelBox(image, [&image, &under](int x, int y) {
        const QRgb c = image.pixel(x, y), was = under.pixel(x, y);
        // A channel of 255 should become 51, and 48 to 54 is accepted. Pixels that did not change
        // are excluded below, because black stays black under the HUD and would match everywhere.
        const auto dimmed = [](int now, int before) { return std::abs(now - before / 5) <= 3; };
        return c != was && dimmed(qRed(c), qRed(was)) && dimmed(qGreen(c), qGreen(was)) &&
               dimmed(qBlue(c), qBlue(was));
    });
}

namespace {

// The light pixels of an area, and those with a light pixel at most one pixel away: the same
// font drawn by two processes differs by a pixel at the edges of its strokes.
struct Ink
{
    // at is filled completely before near is worked out, because near also looks at the pixels to
    // the right and below. The area must lie inside the image; coordinates from here on are
    // relative to its corner.
    Ink(const QImage &image, const QRect &area)
        : width(area.width()), height(area.height()), at(size_t(width * height)), near(at.size())
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                at[index(x, y)] = qGray(image.pixel(area.left() + x, area.top() + y)) > 128;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near[index(x, y)] = near[index(x, y)] || (*this)(x + dx, y + dy);
    }
    size_t index(int x, int y) const { return size_t(y * width + x); }
    bool operator()(int x, int y) const
    {
        // Points outside the area count as no ink, so the loops over neighbours and the matching
        // may step over the border.
        return x >= 0 && y >= 0 && x < width && y < height && at[index(x, y)];
    }
    bool nearInk(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && near[index(x, y)];
    }
    QRect box() const
    {
        QRect r;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at[index(x, y)]) r |= QRect(x, y, 1, 1);
        return r;
    }

    // Members are initialised in this order: the size of at needs width and height, and near needs
    // at.
    int width, height;
    std::vector<bool> at, near;
};

} // namespace

bool bezelShowsLine(const QImage &image, const HudBezel &bezel, const QString &line, int pixelSize)
{
    // The line drawn as the bezel's label draws it, on the bezel's grey.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The 8 spare pixels each way leave a margin around the text, so strokes reaching past their
    // advance are not cut off.
    QImage drawn(metrics.horizontalAdvance(line) + 8, metrics.height() + 8, QImage::Format_RGB32);
    drawn.fill(QColor(48, 48, 48));
    {
        QPainter p(&drawn);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(drawn.rect(), Qt::AlignCenter, line);
    }
    const Ink expected(drawn, drawn.rect());
    const QRect box = expected.box();
    // A line without ink, such as one of spaces, would otherwise match an empty stretch of the
    // bezel.
    if (box.isEmpty()) return false;
    // One pixel in thirty of the drawn ink may differ: 900 pixels allow 30, and fewer than 30
    // allow none.
    const int allowed = int(std::count(expected.at.begin(), expected.at.end(), true)) / 30;

    // Every place on the bezel, away from its rounded corners: each pixel of ink, drawn here or
    // shown, must have ink of the other near it, and the rest of the rows must hold none (the
    // line is not part of a longer one).
    const Ink shown(image, bezel.box.adjusted(10, 2, -10, -2));
    // An empty bezel shrinks to a negative size, so neither loop runs and the answer is false. The
    // loops below stop as soon as a place exceeds the allowance, which keeps trying every place
    // affordable.
    for (int top = 0; top + box.height() <= shown.height; ++top)
        for (int left = 0; left + box.width() <= shown.width; ++left) {
            int differ = 0;
            for (int y = 0; y < box.height() && differ <= allowed; ++y)
                for (int x = 0; x < shown.width && differ <= allowed; ++x) {
                    // Maps a bezel pixel to the drawn line: with the ink box starting at 4 and the
                    // place at 30, x = 33 is compared with column 7.
                    const int ex = box.left() + x - left, ey = box.top() + y;
                    // Beyond one pixel either side of the line, ink counts as a difference, so a
                    // word is not found inside a longer text. Rows above and below are not looked
                    // at, which leaves room for a mark or other lines.
                    if (x < left - 1 || x > left + box.width()) {
                        differ += shown(x, top + y);
                        continue;
                    }
                    differ += expected(ex, ey) && !shown.nearInk(x, top + y);
                    differ += shown(x, top + y) && !expected.nearInk(ex, ey);
                }
            if (differ <= allowed) return true;
        }
    return false;
}

} // namespace road
