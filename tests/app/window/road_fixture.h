#pragma once
// What every journey of the road test shares: the built program in a real window on a virtual
// X display, driven by X pointer and keyboard events, on the demo sites served by the fixture
// server. Every step waits for what the app shows or fetches, never for a fixed time, and
// leaves a screenshot under the test's screenshots folder, named for its test.

#include "app_processes.h"
#include "x_display.h"

#include "platform/foundation/value.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace road {

// Generous bounds for a loaded machine; each only ends a step that has hung.
constexpr int kStartMs = 120000;
constexpr int kStepMs = 90000;

// Pixels that may differ between two frames of a screen at rest: a text cursor blinks.
constexpr int kRestingNoise = 400;

// Where things are in the phone window the app opens (390 x 844 points, drawn at one pixel a
// point): the navigation bar at the top (a desktop window has no status bar above it), the
// detail's bottom bar above the 34-point home-indicator area.
constexpr QSize kPhone(390, 844);
constexpr int kNavBarY = 22;
inline const QPoint kShelfSearchButton(kPhone.width() - 65, kNavBarY);
inline const QPoint kBackButton(30, kNavBarY);
inline const QPoint kFirstSearchResult(kPhone.width() / 2, 44 + 60);
inline const QPoint kDetailReadButton(kPhone.width() * 3 / 4, kPhone.height() - 34 - 25);
inline const QPoint kFirstShelfBook(kPhone.width() / 2, 44 + 54);
// The shelf's folder button opens the left drawer, whose "管理分组" row ends its second
// section; that screen's bar has "编辑" at its right end and "新增" beside it.
inline const QPoint kLeftMenuButton(24, kNavBarY);
inline const QPoint kManageGroupsRow(100, 485);
inline const QPoint kEditButton(kPhone.width() - 28, kNavBarY);
inline const QPoint kAddGroupButton(kPhone.width() - 76, kNavBarY);
// The reader's tap zones in a three by three grid: the middle shows the bars, the right
// column turns to the next page; its bar's back button is an arrow at the left edge.
inline const QPoint kReaderMenu(kPhone.width() / 2, kPhone.height() / 2);
inline const QPoint kReaderNextPage(kPhone.width() * 5 / 6, kPhone.height() / 2);
inline const QPoint kReaderBack(18, kNavBarY);
// The page's text, without the status lines above and below it (the clock changes).
inline const QRect kReaderText(0, 50, kPhone.width(), 750);
// Covers as the search list, the detail and the shelf draw them.
inline const QRect kSearchResultCover(15, 56, 73, 97);
inline const QRect kDetailCover(16, 61, 92, 122);
inline const QRect kShelfCover(16, 56, 60, 84);
// The buttons of an empty screen or of a load error are one below the other, 52 points
// apart; the first is filled with the tint blue.
constexpr int kStackedButtonStep = 52;

int differingPixels(const QImage &a, const QImage &b);
// The rows of a page's text lines: runs of rows with ink (far from the paper at the left
// edge), top to bottom.
std::vector<std::pair<int, int>> textLines(const QImage &page);
// The first line of text in an area of the screen, as drawn; null when there is none.
QImage firstLine(const QImage &screen, const QRect &area);
// Which of the area's lines is drawn as the line given (same glyphs, same place across the
// area, give or take a row); -1 when none is.
int lineShown(const QImage &screen, const QRect &area, const QImage &line);
// The share of an area's pixels that are dark: the demo book's cover is night blue.
double darkShare(const QImage &image, const QRect &area);
bool showsCover(const QImage &image, const QRect &area);
// The reader's first-use guide to its tap zones is up: the middle zone is orange, the right
// column green.
bool showsTapZones(const QImage &image);
// The middle of what is filled with the tint blue (0, 122, 255): the first button of an empty
// screen or of a load error; (-1, -1) when there is none.
QPoint tintFillCentre(const QImage &image);
// The shelf's bar is drawn: its magnifier is in the tint blue.
bool showsShelf(const QImage &image);
// The shelf's books as the app saved them, by book key, over every group.
fnd::Dict shelvedBooks(const QString &home);
// A port of the loopback interface on which nothing listens: the system handed it out and
// took it back, so a connection to it is refused at once.
int closedLoopbackPort();

class RoadTest : public ::testing::Test
{
protected:
    // Starts the display and the demo's novel site, whose sources go into the app's home.
    void SetUp() override;

    // Serves another demo site ("demo_comic", "demo_video", "demo_audio") with its sources
    // put into the app's home; call before startApp.
    xtest::FixtureServerProcess &serve(const QString &site);
    // The same with the sources of another file of tests/fixtures/sources/ ("x.json"): other
    // sources for the site, or a second copy of it under other source names.
    xtest::FixtureServerProcess &serve(const QString &site, const QString &sourcesFile);

    // Starts the app with extra environment and waits for its window to show the shelf at
    // rest; the window must have the expected size (the phone profile unless told).
    void startApp(const QStringList &environment = {}, QSize expected = kPhone);
    void quitApp();
    // Gives the window another size, as a person dragging its border does, and waits for the
    // screen laid out for it.
    void resizeWindow(QSize size);
    // From the shelf: searches the word, waits for the site's answer and opens the first
    // result's detail.
    void openFirstResult(xtest::FixtureServerProcess &site, const QString &word);
    // From the shelf: searches the demo novel, opens its detail and reads it, up to the first
    // reading's guide to the tap zones.
    void openDemoNovelAtTheGuide();
    // The same, leaving the guide; ends on the chapter's first page.
    void openDemoNovel();

    QImage grab() const { return display.grab(window.frame); }
    // Waits until the window has shown the same screen for a second, and answers it.
    QImage settle();
    // Waits until the screen differs from the one before the last input, then for it to
    // rest; keeps it as the current screen.
    void settleAfterChange(const char *step);
    // Types into the focused field and waits for the screen to show it.
    void typeAndSettle(const QString &text);

    // Input at a point of the window, in window coordinates, and the screen it leads to.
    void clickAndSettle(QPoint inWindow, const char *step);
    void rightClickAndSettle(QPoint inWindow, const char *step);
    // A press at one point, a move to the other and a release: a swipe or a drag.
    void dragAndSettle(QPoint from, QPoint to, const char *step);
    void keyAndSettle(const QString &keyName, const char *step);

    // The site answered a request of the path (its n-th) with the status.
    void waitForFetch(const QString &path, int n = 1, int status = 200);
    void waitForFetch(xtest::FixtureServerProcess &server, const QString &path, int n = 1,
                      int status = 200);

    // Saves what the window shows as a step's screenshot, named for the test.
    void shot(const QString &name);
    // The same of the whole display, with every window on it.
    void shotDisplay(const QString &name);

    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/quorvel-road-XXXXXX")};
    xtest::XDisplay display;
    // The demo's novel site.
    xtest::FixtureServerProcess server;
    std::unique_ptr<xtest::AppProcess> app;
    xtest::XDisplay::Window window;
    QImage screen;

private:
    QString shotPrefix() const;

    std::map<QString, std::unique_ptr<xtest::FixtureServerProcess>> m_servers;
    int m_shots = 0;
};

// The bezel of a HUD: the box of its dark grey (black at four fifths over a light screen),
// empty when none shows fully opaque: a HUD fading in or out is not found. light: the pixels of its
// text and mark on it.
struct HudBezel
{
    QRect box;
    int light = 0;
    bool shown() const { return !box.isEmpty(); }
};
HudBezel hudBezel(const QImage &image);
// The same over a busy screen (a page of text): the pixels of the bezel are those the HUD's
// black at four fifths made of the screen under it.
HudBezel hudBezel(const QImage &image, const QImage &under);
// Whether the bezel shows the line of text as the app draws it: white in the system font of
// that pixel size, bold. The ink (light pixels) of the line drawn here with the same font is
// looked for at every place on the bezel, pixel by pixel give or take one.
bool bezelShowsLine(const QImage &image, const HudBezel &bezel, const QString &line, int pixelSize);

} // namespace road
