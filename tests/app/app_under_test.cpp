// Each case of the app tests begins with an empty inbox and ends its app (app_under_test.h).

#include "app_under_test.h"

#include "core/device/LCDeviceInfoManager.h"

#include <gtest/gtest.h>

namespace {

class EachCase : public ::testing::EmptyTestEventListener
{
    // The home is fresh when the program starts: its device facts are read then, so the
    // process's launches are the home's first use whatever the program a case ran in the home
    // recorded before them.
    void OnTestProgramStart(const ::testing::UnitTest &) override
    {
        LCDeviceInfoManager::sharedInstance();
    }
    void OnTestStart(const ::testing::TestInfo &) override
    {
        QDir(testapp::inboxPath()).removeRecursively();
    }
    void OnTestEnd(const ::testing::TestInfo &) override { testapp::end(); }
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EachCase);
    return true;
}();

} // namespace
