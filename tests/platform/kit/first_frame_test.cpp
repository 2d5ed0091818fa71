// Work waiting for the first frame runs once a frame has been painted, and only once; with no
// frame at all it runs after a second.

#include "platform/kit/first_frame.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QWidget>

namespace {

class PaintedWidget : public QWidget
{
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override { painted = true; }
};

} // namespace

TEST(FirstFrame, WorkWaitingForTheFirstFrameRunsOnceTheFrameIsPainted)
{
    PaintedWidget window;
    window.resize(200, 100);
    window.show();
    bool paintedFirst = false;
    int runs = 0;
    kit::afterFirstFrame([&] {
        paintedFirst = window.painted;
        ++runs;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs > 0; }));
    EXPECT_TRUE(paintedFirst);
    // The longest wait passing afterwards runs nothing a second time.
    QElapsedTimer past;
    past.start();
    testsupport::waitUntil([&] { return past.elapsed() > 1200; }, 2000);
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, WorkWaitingForAFrameThatNeverComesRunsAfterASecond)
{
    QElapsedTimer waited;
    waited.start();
    qint64 ranAfter = -1;
    kit::afterFirstFrame([&] { ranAfter = waited.elapsed(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ranAfter >= 0; }));
    EXPECT_GE(ranAfter, 1000);
}
