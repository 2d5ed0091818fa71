// Where the window opens on the desktop: a first window leaves its place to the window manager
// (which puts its title bar on the screen), and a window the person moved opens again with its
// frame where it was. The display has no window manager: what the window asks of one is read
// from its WM_NORMAL_HINTS, as the window manager reads it.

#include "road_fixture.h"

#include "support/event_loop.h"

#include "platform/foundation/plist.h"

using namespace road;

namespace {

using WindowPlaceJourney = RoadTest;

// The gravity that places the frame's top-left corner at the asked position.
constexpr int kNorthWest = 1;

} // namespace

TEST_F(WindowPlaceJourney, AFirstWindowIsPlacedByTheWindowManagerAndAMovedOneOpensWhereItWas)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("first_start"));
    const xtest::XDisplay::PlaceHints first = display.placeHints(window.id);
    ASSERT_TRUE(first.read) << "the window has no WM_NORMAL_HINTS";
    EXPECT_FALSE(first.userPosition || first.programPosition)
        << "a first window asks for the place " << first.position.x() << ", " << first.position.y()
        << " (gravity " << first.gravity << ") instead of leaving it to the window manager";

    // Moved by its title bar, quit, started again: the frame is where the person left it.
    const QPoint moved(150, 60);
    ASSERT_TRUE(display.move(window.id, moved));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            window = display.topWindow();
            return window.frame.topLeft() == moved;
        },
        kStepMs));
    ASSERT_NO_FATAL_FAILURE(quitApp());
    ASSERT_NO_FATAL_FAILURE(startApp());
    shot(QStringLiteral("restarted"));
    EXPECT_EQ(window.frame.topLeft(), moved);
    const xtest::XDisplay::PlaceHints kept = display.placeHints(window.id);
    ASSERT_TRUE(kept.read) << "the window has no WM_NORMAL_HINTS";
    EXPECT_TRUE(kept.userPosition || kept.programPosition) << "the kept place is not asked for";
    EXPECT_EQ(kept.position, moved);
    EXPECT_EQ(kept.gravity, kNorthWest) << "the kept place is asked for the window inside the "
                                           "frame: the title bar goes above it";
    ASSERT_NO_FATAL_FAILURE(quitApp());

    // A kept frame whose title bar would lie off the screen's free area (a panel or another
    // monitor took its place meanwhile) is not restored: the title bar could not be reached to
    // move the window back. The window manager places the window.
    const QString defaults = home.path() + QStringLiteral("/Library/Preferences/quorvel.plist");
    const struct
    {
        const char *what;
        QPoint place;
    } offScreen[] = {
        {"above the screen", QPoint(150, -30)},
        {"at the screen's right edge", QPoint(display.screenSize().width() - 20, 60)},
    };
    for (const auto &c : offScreen) {
        SCOPED_TRACE(c.what);
        fnd::Value settings = fnd::plist::readFile(defaults);
        ASSERT_TRUE(settings.isDict()) << "the app kept no defaults";
        settings.dict().set(QStringLiteral("kit_windowFrame"),
                            fnd::Array{c.place.x(), c.place.y(), kPhone.width(), kPhone.height()});
        ASSERT_TRUE(fnd::plist::writeFile(defaults, settings));
        // Its window is looked at as soon as it is mapped: one restored off the screen could
        // not be grabbed.
        app = std::make_unique<xtest::AppProcess>();
        ASSERT_TRUE(app->start(display.name(), home.path(), {}));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                window = display.topWindow();
                return window.id != 0 && window.frame.width() > 200;
            },
            kStartMs))
            << app->log().toStdString();
        const xtest::XDisplay::PlaceHints placed = display.placeHints(window.id);
        ASSERT_TRUE(placed.read) << "the window has no WM_NORMAL_HINTS";
        EXPECT_FALSE(placed.userPosition || placed.programPosition)
            << "the window asks for the kept place " << placed.position.x() << ", "
            << placed.position.y() << ", where its title bar is off the screen";
        EXPECT_NE(window.frame.topLeft(), c.place);
        ASSERT_TRUE(testsupport::waitUntil([&] { return showsShelf(grab()); }, kStartMs));
        shot(QStringLiteral("title_bar_off_the_screen"));
        ASSERT_NO_FATAL_FAILURE(quitApp());
    }
}
