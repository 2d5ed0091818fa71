// Before the web engine starts: as root it is told to run without its sandbox (it would end
// the app otherwise), unless it already is; anyone else keeps the sandbox.

#include "platform/web/profile.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const char *value) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had = false;
};

TEST(EngineSandbox, RootRunsTheEngineWithoutItsSandboxOthersKeepIt)
{
    struct Case
    {
        bool root;
        const char *disableSandbox; // nullptr: not set
        const char *flags;
        bool switchSet; // the environment switch afterwards
    };
    const Case cases[] = {
        {true, nullptr, nullptr, true},
        {true, nullptr, "--disable-gpu", true},
        // Already off by a flag: the environment is left alone.
        {true, nullptr, "--disable-gpu --no-sandbox", false},
        {true, "1", nullptr, true},
        {false, nullptr, nullptr, false},
        {false, nullptr, "--no-sandbox", false},
    };
    for (const Case &c : cases) {
        ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", c.disableSandbox);
        ScopedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", c.flags);
        web::Profile::startEngineAs(c.root);
        EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), c.switchSet)
            << "root " << c.root << ", flags " << (c.flags ? c.flags : "(none)");
        EXPECT_EQ(web::Profile::engineSandboxOff(), c.root || c.flags)
            << "root " << c.root << ", flags " << (c.flags ? c.flags : "(none)");
    }
}

} // namespace
