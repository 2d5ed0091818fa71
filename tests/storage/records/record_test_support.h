#pragma once
// Shared by the record tests: a folder per test under the run's QUORVEL_HOME, folders that
// can be "blocked" (a plain file in their place, so writes into them fail even for root),
// and a record content holding every kind a property list keeps.

#include "platform/foundation/value.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace recordtest {

inline QString freshFolder(const QString &name)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString dir = qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/records/") +
                        QString::fromUtf8(info->test_suite_name()) + u'.' +
                        QString::fromUtf8(info->name()) + u'/' + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

inline void blockFolder(const QString &dir)
{
    QDir(dir).removeRecursively();
    QFile f(dir);
    f.open(QIODevice::WriteOnly);
}

inline void unblockFolder(const QString &dir)
{
    QFile::remove(dir);
    QDir().mkpath(dir);
}

// Property-list dates keep whole seconds in XML, so the sample's date is a whole second.
inline fnd::Dict sampleContent()
{
    return fnd::Dict{{"title", "It's \"第一章\" <b>&amp;</b> 😀"},
                     {"cpIndex", 42},
                     {"big", qint64(1) << 40},
                     {"negative", -3},
                     {"progress", 0.25},
                     {"done", true},
                     {"when", fnd::Date{1700000123}},
                     {"raw", QByteArray("\x00\x01\xfe\xff", 4)},
                     {"list", fnd::Array{1, 2.5, "three", fnd::Dict{{"k", false}}}},
                     {"empty", fnd::Dict()}};
}

inline void expectSampleKinds(const fnd::Value &v)
{
    EXPECT_TRUE(v["cpIndex"].isInt());
    EXPECT_TRUE(v["big"].isInt());
    EXPECT_TRUE(v["negative"].isInt());
    EXPECT_TRUE(v["progress"].isDouble());
    EXPECT_TRUE(v["done"].isBool());
    EXPECT_TRUE(v["when"].isDate());
    EXPECT_TRUE(v["raw"].isBytes());
    EXPECT_TRUE(v["list"].at(0).isInt());
    EXPECT_TRUE(v["list"].at(1).isDouble());
    EXPECT_TRUE(v["list"].at(3)["k"].isBool());
}

} // namespace recordtest
