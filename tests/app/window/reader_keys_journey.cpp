// The reader's keys after something laid over it has gone: the first reading's guide to the
// tap zones asks in a sheet what a zone does, and "保存并退出" there leaves the guide; an alert
// over the reader takes Return while it shows. Once either has gone, the arrows turn the
// pages again, as they did before it came.

#include "road_fixture.h"

#include "support/event_loop.h"

using namespace road;

namespace {

// An action sheet rises from the bottom: its "取消" alone above the home-indicator area, its
// other choices in a box above that, 57 points a row; the last of them is just above the gap.
const QPoint kSheetLastChoice(kPhone.width() / 2, kPhone.height() - 34 - 57 - 8 - 57 / 2);
// The reader's bottom bar has "设置", whose panel has "排版" in its strip of lists; the
// typesetting list's custom section ends with "保存当前排版".
const QPoint kReaderSettings(244, 785);
const QPoint kTypesettingButton(161, 707);
const QPoint kSaveTypesettingRow(100, 722);
// Once a preset is saved it is the custom section's first row, where the save row was, and
// the save row is below it; a right click on the preset opens its actions, "重命名", "删除"
// and "分享" from the left. An alert's two buttons share its bottom row, the cancel at left.
const QPoint kStandardRow(100, 537);
const QPoint kCustomRow(100, 722);
const QRect kCustomRowBox(0, 700, kPhone.width(), 44);
const QPoint kDeleteAction(279, 722);
const QPoint kAlertCancel(127, 459);

class ReaderKeysJourney : public RoadTest
{
protected:
    // An arrow key turns the page: the text changes from what it was.
    void expectTurn(const QString &key, const QImage &before, const char *step)
    {
        ASSERT_TRUE(display.key(key));
        const bool turned = testsupport::waitUntil(
            [&] { return differingPixels(grab().copy(kReaderText), before) > kRestingNoise; },
            10000);
        screen = settle();
        shot(QString::fromLatin1(step).replace(u' ', u'_'));
        ASSERT_TRUE(turned) << step << ": " << key.toStdString() << " turned no page";
    }
};

} // namespace

TEST_F(ReaderKeysJourney, TheArrowsTurnPagesAfterTheTapZoneSheetCloses)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovelAtTheGuide());
    shot(QStringLiteral("tap_zones"));

    // The middle zone asks what it should do; "保存并退出" keeps the zones and leaves the guide.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "zone sheet"));
    shot(QStringLiteral("zone_sheet"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSheetLastChoice, "guide saved"));
    shot(QStringLiteral("guide_saved"));
    ASSERT_FALSE(showsTapZones(screen)) << "保存并退出 left the guide up";

    const QImage first = screen.copy(kReaderText);
    ASSERT_NO_FATAL_FAILURE(expectTurn(QStringLiteral("Right"), first, "right after the sheet"));
    const QImage second = screen.copy(kReaderText);
    ASSERT_NO_FATAL_FAILURE(expectTurn(QStringLiteral("Left"), second, "left after the sheet"));
    // The same page again: far nearer to the first than the second is (its glyphs may be
    // drawn a shade apart).
    EXPECT_LT(differingPixels(screen.copy(kReaderText), first) * 10, differingPixels(second, first))
        << "Left did not go back to the first page";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}

// An alert over the reader: the typesetting list's "保存当前排版" asks for the preset's name,
// and Return in its field saves it. Deleting the new preset asks "删除确认" in an alert without
// fields, which takes the keyboard while it shows: answered by its "取消", or by Return (its
// "删除"), the arrows turn pages again.
TEST_F(ReaderKeysJourney, TheArrowsTurnPagesAfterAnAlertOverTheReaderCloses)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderSettings, "settings panel"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kTypesettingButton, "typesetting list"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kSaveTypesettingRow, "name asked"));
    ASSERT_NO_FATAL_FAILURE(typeAndSettle(u"夜读"_qs));
    shot(QStringLiteral("name_alert"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "preset saved"));
    shot(QStringLiteral("preset_saved"));
    // The preset in use cannot be deleted: back to "标准" first.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kStandardRow, "standard chosen"));

    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kCustomRow, "row actions"));
    shot(QStringLiteral("row_actions"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDeleteAction, "delete asked"));
    shot(QStringLiteral("delete_asked"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kAlertCancel, "delete cancelled"));
    shot(QStringLiteral("delete_cancelled"));
    const QImage kept = screen;
    QImage first = screen.copy(kReaderText);
    ASSERT_NO_FATAL_FAILURE(expectTurn(QStringLiteral("Right"), first, "right after cancel"));
    QImage second = screen.copy(kReaderText);
    ASSERT_NO_FATAL_FAILURE(expectTurn(QStringLiteral("Left"), second, "left after cancel"));

    // Again, answered by Return: the preset goes and the arrows turn pages.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderSettings, "settings panel again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kTypesettingButton, "typesetting list again"));
    ASSERT_NO_FATAL_FAILURE(rightClickAndSettle(kCustomRow, "row actions again"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDeleteAction, "delete asked again"));
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Return"), "preset deleted"));
    shot(QStringLiteral("preset_deleted"));
    // The custom row is gone: "保存当前排版" moved up into its place.
    EXPECT_GT(differingPixels(screen.copy(kCustomRowBox), kept.copy(kCustomRowBox)), kRestingNoise)
        << "Return did not delete the preset";
    first = screen.copy(kReaderText);
    ASSERT_NO_FATAL_FAILURE(expectTurn(QStringLiteral("Right"), first, "right after return"));
    second = screen.copy(kReaderText);
    ASSERT_NO_FATAL_FAILURE(expectTurn(QStringLiteral("Left"), second, "left after return"));
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
