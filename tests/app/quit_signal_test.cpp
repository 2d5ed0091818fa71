// The app ends through its normal quit on SIGTERM and SIGINT: it exits with status 0
// instead of being killed, so its quit-time saves run.

#include "received_app.h"

#include <gtest/gtest.h>

TEST(QuitSignals, TerminationSignalsQuitTheAppNormally)
{
    for (int signal : {SIGTERM, SIGINT}) {
        AppProcess app;
        ASSERT_TRUE(app.start(QDir::currentPath())) << "the app never started";
        EXPECT_TRUE(app.endBySignal(signal)) << "signal " << signal << "\n"
                                             << app.log().toStdString();
    }
}
