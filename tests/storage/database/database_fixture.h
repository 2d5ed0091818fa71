#pragma once
// Every database test opens the same file and starts by dropping every table in it, which
// also forgets the existence flags the process-wide memory cache holds for them.

#include "storage/database/LCCommonDb.h"

#include "platform/foundation/clock.h"

#include <gtest/gtest.h>

#include <memory>

class DatabaseTest : public ::testing::Test
{
protected:
    static QString databasePath()
    {
        return qEnvironmentVariable("QUORVEL_HOME") + QStringLiteral("/test.sqlite");
    }

    void SetUp() override
    {
        db = std::make_unique<LCCommonDb>(databasePath());
        const fnd::Value names =
            db->executeDbQuery(QStringLiteral("select name from sqlite_master where type='table'"),
                               {}, 1, QStringLiteral("name"));
        for (const fnd::Value &name : names.array())
            db->dropTable(name.toString());
    }

    // The schema text SQLite kept for a table (it drops "IF NOT EXISTS").
    QString schemaOf(const QString &table)
    {
        return db
            ->executeDbQuery(QStringLiteral("select sql from sqlite_master where name = ?"),
                             {table}, 0, QStringLiteral("sql"))
            .toString();
    }

    fnd::ManualClock clock{1700000000.5};
    fnd::ScopedClock scoped{&clock};
    std::unique_ptr<LCCommonDb> db;
};
