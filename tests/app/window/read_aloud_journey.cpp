// Reading aloud: the voice sheet marks the voice that reads.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QElapsedTimer>

using namespace road;

namespace {

using ReadAloudJourney = RoadTest;

// The reader's bar button that reads aloud, and the speak bar's voice button.
const QPoint kReadAloudButton(268, kNavBarY);
const QPoint kVoiceButton(77, 683);
// The voice sheet's rows, 44 points high under its bar and section title; the second is
// the Mandarin voice.
constexpr int kFirstVoiceRowTop = 92;
constexpr int kVoiceRowHeight = 44;

// The middle height of the check mark in the tint blue at the rows' right end; -1 without.
int checkMarkY(const QImage &image)
{
    qint64 sum = 0, n = 0;
    for (int y = kFirstVoiceRowTop; y < image.height(); ++y)
        for (int x = image.width() - 35; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 160) {
                sum += y;
                ++n;
            }
        }
    return n < 10 ? -1 : int(sum / n);
}

} // namespace

TEST_F(ReadAloudJourney, TheVoiceSheetMarksTheVoiceThatReads)
{
    QElapsedTimer timer;
    timer.start();
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "reader bars"));
    shot(QStringLiteral("reader_bars"));
    // The chapter is Chinese: a Chinese voice reads it, and the sheet marks that voice.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReadAloudButton, "reading aloud"));
    shot(QStringLiteral("reading_aloud"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMenu, "speak bar"));
    shot(QStringLiteral("speak_bar"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kVoiceButton, "voices"));
    shot(QStringLiteral("voices"));
    const int mark = checkMarkY(screen);
    EXPECT_GE(mark, kFirstVoiceRowTop + kVoiceRowHeight) << "no mark on the Mandarin voice";
    EXPECT_LT(mark, kFirstVoiceRowTop + 2 * kVoiceRowHeight) << "no mark on the Mandarin voice";
    ASSERT_NO_FATAL_FAILURE(quitApp());
    std::printf("read-aloud journey ran %.1f s\n", timer.elapsed() / 1000.0);
}
