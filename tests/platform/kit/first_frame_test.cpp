// Work waiting for the first frame runs once a frame has been painted, and only once; with no
// frame at all it runs after a second. Work waiting for the pending paint runs behind the
// frame a window has asked for, unless its guard is gone.

#include "platform/kit/application/first_frame.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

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

TEST(FirstFrame, WorkWaitingForThePendingPaintRunsBehindTheFrameAndItsGuard)
{
    PaintedWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.painted; }));

    // Asked for after the window wants a frame: it runs after that frame, and after the
    // events of normal priority posted later.
    window.painted = false;
    window.update();
    std::vector<QString> order;
    kit::afterPendingPaint(&window, [&] {
        order.push_back(window.painted ? QStringLiteral("task after paint")
                                       : QStringLiteral("task before paint"));
    });
    QMetaObject::invokeMethod(
        qApp, [&] { order.push_back(QStringLiteral("posted")); }, Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order,
              (std::vector<QString>{QStringLiteral("posted"), QStringLiteral("task after paint")}));

    // A guard destroyed before the task runs drops it.
    auto guard = std::make_unique<QObject>();
    bool ran = false;
    kit::afterPendingPaint(guard.get(), [&] { ran = true; });
    guard.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
