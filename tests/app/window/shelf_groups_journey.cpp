// The shelf's groups, managed from the left drawer: a new group's name prompt takes the
// keyboard as it opens, and Enter in it confirms.

#include "road_fixture.h"

#include "support/event_loop.h"

#include "platform/foundation/plist.h"

#include <QElapsedTimer>

using namespace road;

namespace {

// The titles of the shelf's groups as the app saved them.
QStringList savedGroupTitles(const QString &home)
{
    QStringList titles;
    const fnd::Value groups =
        fnd::plist::readFile(home + QStringLiteral("/Library/appdata/qvfolder/bookShelf.plist"));
    for (const auto &[key, group] : groups.dict())
        titles << group[u"title"_qs].toString();
    return titles;
}

using ShelfGroupsJourney = RoadTest;

} // namespace

// "新增" (offered while the list is edited) asks for the new group's name: typing goes into the
// prompt at once, without a click into its field, and Enter makes the group as "确定" does.
TEST_F(ShelfGroupsJourney, TheNewGroupPromptTakesTypingAtOnceAndEnterConfirms)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLeftMenuButton, "left drawer"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kManageGroupsRow, "groups"));
    shot(QStringLiteral("groups"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kEditButton, "groups editing"));
    const QImage groups = screen;
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAddGroupButton, "new group prompt"));
    shot(QStringLiteral("prompt"));
    // A name long enough to change more pixels than a blinking caret does, in letters of the
    // keyboard's layout: xdotool remaps a key for each other character, and on a loaded
    // machine one may reach the app under the next one's mapping.
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"wuxia novels"_qs));
    shot(QStringLiteral("prompt_typed"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "group made"));
    shot(QStringLiteral("group_made"));
    EXPECT_GT(differingPixels(screen, groups), kRestingNoise) << "the list shows no new group";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return savedGroupTitles(home.path()).contains(u"wuxia novels"_qs); }, kStepMs))
        << "Enter made no group: " << savedGroupTitles(home.path()).join(u", "_qs).toStdString();
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("new group prompt journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
