/*
 * Exercises LCCommonDb, a store of key-value tables over SQLite that also runs free statements.
 * Text goes in through setString and comes back through the key lookups, whole-table reads or
 * executeDbQuery, whose back type picks the shape of the result. Table existence and, on request,
 * query results are remembered in memory, so the tests separate what memory answers from what the
 * file holds. Most tests use the fixture's emptied database and manual clock; the last one opens a
 * store without a path.
 */
#include "storage/database/LCCommonDb.h"

#include "database_fixture.h"

#include "platform/foundation/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Texts that must come back exactly: quotes, statement-looking text, format markers,
// control characters, non-ASCII, surrogate pairs, nothing at all, and a long one.
const QStringList &awkwardTexts()
{
    // Built once and kept for the whole run, which is what makes returning a reference valid.
    static const QStringList texts = {
        "It's Mr. O'Brien's book",
        "\"double\" and `back` quotes",
        "'); DROP TABLE AppConfig; --",
        "%@ %1 %f ? ?1 :name @x $y",
        QString::fromUtf8("\x01\x02\t\n\r\x1b\x7f end"),
        "汉字與繁體 😀🀄",
        "",
        QString(100000, u'书'),
    };
    return texts;
}

} // namespace

TEST_F(DatabaseTest, SchemasReadBackAsCreated)
{
    // The key column is the primary key, so a table holds at most one row per key.
    db->createValueKeyTable("AppConfig");
    db->createValueKeyTable("speech_settings");
    EXPECT_EQ(schemaOf("AppConfig"),
              "CREATE TABLE AppConfig (key TEXT NOT NULL, value TEXT NOT NULL, createdTime TEXT "
              "NOT NULL, PRIMARY KEY(key))");
    EXPECT_EQ(schemaOf("speech_settings"),
              "CREATE TABLE speech_settings (key TEXT NOT NULL, value TEXT NOT NULL, createdTime "
              "TEXT NOT NULL, PRIMARY KEY(key))");
}

TEST_F(DatabaseTest, AwkwardTextsSurviveAsKeysAndValues)
{
    // The argument order is value, key, table. This pass stores each text as a key; the loop below
    // stores it as a value under k, which matches none of them. The null table name stands for
    // AppConfig, and left(20) keeps the value for the long text short.
    for (const QString &text : awkwardTexts())
        db->setString("value of " + text.left(20), text, {});
    // A second store on the same file has to see each write made through db.
    LCCommonDb fresh(databasePath());
    for (const QString &text : awkwardTexts()) {
        db->setString(text, "k", {});
        const QString back = fresh.stringForKey("k");
        EXPECT_EQ(back, text);
        // Null means no such row, so a stored empty text must come back empty but not null.
        EXPECT_FALSE(back.isNull());
        EXPECT_EQ(fresh.stringForKey(text), "value of " + text.left(20));
    }
    EXPECT_TRUE(fresh.existTable("AppConfig", false));
}

TEST_F(DatabaseTest, KeyValueRowsCarryTheirWriteTime)
{
    // Looking up a missing key creates the default table, as the next two checks show.
    EXPECT_TRUE(db->stringForKey("absent").isNull());
    EXPECT_TRUE(db->existTable("AppConfig", false));
    EXPECT_EQ(db->allObjectFromTable(), fnd::Value(fnd::Array()));

    db->setString("v1", "k1");
    clock.advance(1.25);
    db->setString("v2", "k2", "other");
    // k2 went into the table named other, so only k1 is listed here.
    EXPECT_EQ(db->allObjectFromTable(QString()),
              fnd::Value(fnd::Array{fnd::Dict{
                  {"key", "k1"}, {"value", "v1"}, {"createdTime", "1700000000.500000"}}}));
    // The clock moved from 1700000000.5 by 1.25, and times are kept as text with six decimals.
    EXPECT_EQ(db->objectForKey("k2", "createdTime", "other"), fnd::Value("1700000001.750000"));
    EXPECT_TRUE(db->objectForKey(QString(), "value").isNil());
    EXPECT_TRUE(db->objectForKey("k1", "nosuchcolumn").isNil());

    // A null value deletes the row, here in the default table.
    db->setString(QString(), "k1", QString());
    EXPECT_TRUE(db->stringForKey("k1").isNull());
    // A null key writes nothing, so the table stays empty after k1 was deleted.
    db->setString("ignored", QString());
    EXPECT_EQ(db->allObjectFromTable().array().size(), 0);
}

TEST_F(DatabaseTest, ExistenceIsRememberedOnlyWhenYes)
{
    // Asked twice because a remembered no would make the store deny the table after it is created.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(db->existTable("later", true));
    db->createValueKeyTable("later");
    EXPECT_TRUE(db->existTable("later", true));

    // A table dropped behind the store's back still answers yes from memory...
    db->executeDbQuery("drop table later", {}, 2);
    // With true the remembered flag is enough; with false the database is asked, and it no longer
    // has the table.
    EXPECT_TRUE(db->existTable("later", true));
    EXPECT_FALSE(db->existTable("later", false));
    // ...until dropTable forgets the flag, whether or not the table was there.
    db->dropTable("later");
    EXPECT_FALSE(db->existTable("later", true));
    EXPECT_FALSE(db->existTable(QString(), true));
}

TEST_F(DatabaseTest, ResultShapesFollowBackType)
{
    db->setString("v1", "a");
    db->setString("v2", "b");
    // The alias has a capital V to show how names are treated: rows keep Value, while back type 3
    // lists it as value.
    const QString all = "select key, value AS Value from AppConfig order by key";
    const QString none = "select key, value from AppConfig where key = ?";
    // One statement with its bound values, back type and optional column, and the result it must
    // give.
    struct Case
    {
        QString sql;
        QList<fnd::Value> args;
        int backType;
        QString column;
        fnd::Value expected;
    };
    // Back type 1 gives all rows, 0 the first row, and a column name reduces each row to that
    // value. No match gives an empty array for 1 but nil for 0, while a statement that fails gives
    // nil even for 1. A NULL column stays in the row as a null value, and the blob is built with
    // its length because it begins with a zero byte.
    const Case cases[] = {
        {all,
         {},
         1,
         {},
         fnd::Array{fnd::Dict{{"key", "a"}, {"Value", "v1"}},
                    fnd::Dict{{"key", "b"}, {"Value", "v2"}}}},
        {all, {}, 1, "Value", fnd::Array{"v1", "v2"}},
        {none, {"zz"}, 1, {}, fnd::Array()},
        {all, {}, 0, {}, fnd::Dict{{"key", "a"}, {"Value", "v1"}}},
        {all, {}, 0, "key", "a"},
        {none, {"zz"}, 0, {}, fnd::Value()},
        {all, {}, 3, {}, fnd::Array{"key", "value"}},
        {all, {}, 4, {}, fnd::Value()},
        {all, {}, 2, {}, fnd::Value()},
        {"select nonsense from", {}, 1, {}, fnd::Value()},
        {none, {}, 0, {}, fnd::Value()}, // a missing bound value
        {"", {}, 1, {}, fnd::Value()},
        {"select null as n, 7 as i, 2.5 as d, x'00ff' as b",
         {},
         0,
         {},
         fnd::Dict{
             {"n", fnd::Value::null()}, {"i", 7}, {"d", 2.5}, {"b", QByteArray("\0\xff", 2)}}},
    };
    for (const Case &c : cases) {
        const fnd::Value got = db->executeDbQuery(c.sql, c.args, c.backType, c.column);
        EXPECT_EQ(got, c.expected) << c.sql.toStdString() << " / " << c.backType;
        // The type is compared separately, so that for example the integer 7 has to come back as
        // an integer.
        EXPECT_EQ(got.type(), c.expected.type()) << c.sql.toStdString() << " / " << c.backType;
    }
}

TEST_F(DatabaseTest, CachedQueriesAnswerFromMemoryByStatementAndValues)
{
    db->setString("old", "k");
    const QString sql = "select value from AppConfig where key = ?";
    // The last argument names the cache that remembers this answer.
    EXPECT_EQ(db->executeDbQuery(sql, {"k"}, 0, "value", "cct_dbtest"), fnd::Value("old"));
    db->setString("new", "k");
    // Writing the row does not refresh the cache, so the old value is still given.
    EXPECT_EQ(db->executeDbQuery(sql, {"k"}, 0, "value", "cct_dbtest"), fnd::Value("old"));
    // The answer remembered for back type 0 is not used for back type 1.
    EXPECT_EQ(db->executeDbQuery(sql, {"k"}, 1, "value", "cct_dbtest"),
              fnd::Value(fnd::Array{"new"}));
    EXPECT_EQ(db->executeDbQuery(sql, {"k"}, 0, "value"), fnd::Value("new"));
    // Nothing found is not remembered.
    EXPECT_TRUE(db->executeDbQuery(sql, {"k2"}, 0, "value", "cct_dbtest").isNil());
    db->setString("now", "k2");
    EXPECT_EQ(db->executeDbQuery(sql, {"k2"}, 0, "value", "cct_dbtest"), fnd::Value("now"));
}

TEST_F(DatabaseTest, TableNamesThatCannotBeWrittenIntoAStatementAreRefused)
{
    // This row must outlive the names tried below, two of which would matter if pasted into a drop
    // statement.
    db->setString("safe", "k");
    for (const QString &name : {QString("AppConfig; DROP TABLE AppConfig"), QString("a b"),
                                QString(""), QString("1abc"), QString("tab\"le")}) {
        // A table name can't be bound as a value and has to be part of the statement text, hence
        // the strict check on its form.
        db->setString("v", "k", name);
        EXPECT_TRUE(db->stringForKey("k", name).isNull()) << name.toStdString();
        // A refused name gives nil, unlike a valid empty table, which gives an empty array.
        EXPECT_TRUE(db->allObjectFromTable(name).isNil());
        db->dropTable(name);
    }
    EXPECT_EQ(db->stringForKey("k"), "safe");
    EXPECT_TRUE(LCCommonDb::isValidTableName("cpCached0123456789abcdef0123456789abcdef"));
}

TEST_F(DatabaseTest, CallersFromThePoolAreSerialisedThroughTheQueue)
{
    // 12 tables times 25 keys makes 300 tasks. Each writes a key of its own and must read back the
    // same value, while the first tasks to reach a table also create it.
    constexpr int kTables = 12;
    constexpr int kKeys = 25;
    // Atomic because pool threads count in it at the same time.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < kTables; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            fnd::dispatch::global([&, t, k] {
                const QString table = QStringLiteral("pool_%1").arg(t);
                const QString value = QStringLiteral("it's %1/%2").arg(t).arg(k);
                db->setString(value, QString::number(k), table);
                if (db->stringForKey(QString::number(k), table) != value) ++mismatches;
            });
        }
    }
    // Tasks hold references to locals of this test, so it can't return before they are done.
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(mismatches, 0);
    for (int t = 0; t < kTables; ++t)
        EXPECT_EQ(db->allObjectFromTable(QStringLiteral("pool_%1").arg(t)).array().size(), kKeys);
}

TEST_F(DatabaseTest, KeyChainValuesLiveInTheUserDefaults)
{
    // Here the key comes first and the value second, the reverse of setString. A null value
    // removes the entry.
    db->setKeyChain("lc_userId", "abc'def");
    EXPECT_EQ(db->getKeyChain("lc_userId"), "abc'def");
    db->setKeyChain("lc_userId", QString());
    EXPECT_TRUE(db->getKeyChain("lc_userId").isNull());
    db->setKeyChain(QString(), "x");
    EXPECT_TRUE(db->getKeyChain(QString()).isNull());
}

TEST(DatabaseWithoutPath, EveryCallAnswersNothing)
{
    // Braces matter: with parentheses this line would declare a function instead of a store.
    LCCommonDb db{QString()};
    db.setString("v", "k");
    EXPECT_TRUE(db.stringForKey("k").isNull());
    // Even a statement that needs no table answers nil.
    EXPECT_TRUE(db.executeDbQuery("select 1", {}, 0).isNil());
    EXPECT_FALSE(db.existTable("AppConfig", false));
    EXPECT_TRUE(db.allObjectFromTable().isNil());
}
