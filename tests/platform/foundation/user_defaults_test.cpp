/*
 * Checks a key-value store kept in a file: values set through one UserDefaults and written by
 * synchronize are read by a second object built on the same path. It also covers copying on the
 * way in and out, and a write that fails and is tried again.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace fnd;

TEST(UserDefaults, TypedValuesSurviveARestart)
{
    const QString path = paths::file(paths::Library, "Preferences/test.plist");
    {
        UserDefaults d(path);
        d.set("flag", true);
        d.set("count", 12);
        d.set("name", "名字");
        // The null entry does not survive: info reads back as a dictionary holding only a.
        d.set("info", Dict{{"a", 1}, {"gone", Value::null()}});
        d.set("temp", 1);
        d.remove("temp");
        EXPECT_TRUE(d.synchronize());
    }
    UserDefaults again(path);
    EXPECT_TRUE(again.boolValue("flag"));
    EXPECT_EQ(again.integer("count"), 12);
    EXPECT_EQ(again.string("name"), "名字");
    EXPECT_EQ(again.string("count"), "12");
    EXPECT_EQ(again.dictionary("info"), (Dict{{"a", 1}}));
    EXPECT_FALSE(again.contains("temp"));
    EXPECT_TRUE(again.value("missing").isNil());
}

TEST(UserDefaults, ValuesComeBackAsCopies)
{
    UserDefaults d(paths::file(paths::Library, "Preferences/copies.plist"));
    Dict stored{{"a", 1}};
    d.set("d", stored);
    stored.set("a", 2);
    // Dict is a shared handle, so without copies in both directions the stored value would read 2
    // or 3 here.
    d.dictionary("d").set("a", 3);
    EXPECT_EQ(d.dictionary("d").value("a").toInt(), 1);
}

TEST(UserDefaults, AFailedWriteStaysPending)
{
    // A folder where the file should be makes the write fail.
    const QString path = paths::file(paths::Library, "Preferences/blocked.plist");
    QDir().mkpath(path);
    UserDefaults d(path);
    d.set("k", 1);
    EXPECT_FALSE(d.synchronize());
    // Nothing is set between the two calls, so the value that reaches the file is the one the
    // failed write kept.
    QDir(path).removeRecursively();
    EXPECT_TRUE(d.synchronize());
    UserDefaults again(path);
    EXPECT_EQ(again.integer("k"), 1);
}
