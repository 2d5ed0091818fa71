// Each case of the app tests begins with an empty inbox and ends its app (app_under_test.h).

#include "app_under_test.h"

#include <gtest/gtest.h>

namespace {

class EachCase : public ::testing::EmptyTestEventListener
{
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
