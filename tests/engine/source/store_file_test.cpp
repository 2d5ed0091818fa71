/*
 * Checks what the source store writes to disk and what it makes of that file at the next start.
 * The tests save through addModels or plant bytes at savePath(), then build a store with make() or
 * restart() and compare its records, their order and lastChangeTime with what was there before.
 * The clock moves only when a test advances it, so a later lastChangeTime shows that a save took
 * place and an equal one that none did.
 */
#include "source_fixture.h"

#include "core/codec/LCViewLayerDraw.h"

using fnd::Dict;
using fnd::Value;

TEST_F(SourceStoreTest, TheStoreSurvivesARestart)
{
    BookSourceModelManager &s = make();
    ASSERT_TRUE(s.addModels(fixture("stored_sources.json"), false, false, true, false, true));
    // A deep copy, so that the comparison after the restart does not rest on data shared with the
    // first store.
    const Value before = s.dicModelList().deepCopy();
    const double savedAt = s.lastChangeTime();
    EXPECT_EQ(savedAt, clock.now());

    // Without this step a save made during the load would stamp the same time again, and the check
    // of lastChangeTime below could not notice it.
    clock.advance(3600);
    BookSourceModelManager &again = restart();
    EXPECT_EQ(Value(again.dicModelList()), before);
    EXPECT_EQ(again.dicModelList().keys(), before.dict().keys()) << "the store keeps its order";
    // The pin has to come back from the JSON as a floating-point number, not as an integer.
    EXPECT_TRUE(again.dicModelList().value("甲站")["toTop"].isDouble());
    EXPECT_EQ(again.lastChangeTime(), savedAt) << "a plain load writes nothing";
    // The file is the codec's encipherment of compact JSON.
    const QByteArray bytes = fnd::files::readAll(savePath());
    EXPECT_EQ(LCViewLayerDraw::decrypt(bytes, LCViewLayerDraw::defaultKey()).value_or(QByteArray()),
              fnd::json::write(before));
}

TEST_F(SourceStoreTest, SavingAnEmptyStoreDeletesTheFileAndKeepsTheTime)
{
    BookSourceModelManager &s = make();
    s.addModels(Dict{{"a", source("a")}}, false, false, true, false, false);
    ASSERT_TRUE(QFile::exists(savePath()));
    const double savedAt = s.lastChangeTime();
    // Moves the clock away from savedAt, so the equal time below shows that emptying the store is
    // not stamped as a change.
    clock.advance(10);
    s.reset();
    EXPECT_FALSE(QFile::exists(savePath()));
    EXPECT_TRUE(s.dicModelList().isEmpty());
    EXPECT_EQ(s.lastChangeTime(), savedAt);
    EXPECT_TRUE(restart().dicModelList().isEmpty());
}

TEST_F(SourceStoreTest, ADamagedFileLeavesTheStoreEmptyUntilTheNextSave)
{
    // Each entry fails one step later than the one before: the first does not decipher, the second
    // deciphers to JSON that breaks off, and the third is valid JSON but a list where a dictionary
    // of sources is needed.
    const QList<QByteArray> damaged = {
        QByteArray("plain text, not enciphered"),
        LCViewLayerDraw::encrypt("{\"a\": {\"sourceName\": ", LCViewLayerDraw::defaultKey()),
        LCViewLayerDraw::encrypt("[1, 2]", LCViewLayerDraw::defaultKey()),
    };
    for (const QByteArray &bytes : damaged) {
        ASSERT_TRUE(fnd::files::writeAtomically(savePath(), bytes));
        BookSourceModelManager &s = make();
        EXPECT_TRUE(s.dicModelList().isEmpty());
        EXPECT_EQ(fnd::files::readAll(savePath()), bytes) << "kept until the next save";
    }
    // Members that are not records are left out; the rest load.
    const Dict mixed{{"a", source("a")}, {"b", "text"}, {"c", fnd::Array{1}}};
    ASSERT_TRUE(fnd::files::writeAtomically(
        savePath(),
        LCViewLayerDraw::encrypt(fnd::json::write(mixed), LCViewLayerDraw::defaultKey())));
    EXPECT_EQ(make().dicModelList().keys(), QStringList{"a"});
}

TEST_F(SourceStoreTest, ALaunchOfANewVersionUpgradesAndOverridesStoredSources)
{
    Dict old = fixture("old_dom_source.json").dict();
    make().addModels(Dict{{"旧规则站", old}}, false, false, true, false, false);
    // Imported at this version: already upgraded on the way in.
    EXPECT_TRUE(store->dicModelList().value("旧规则站")["searchBook"].dict().contains("list"));

    // A file written by an older version still holds the old names.
    ASSERT_TRUE(fnd::files::writeAtomically(
        savePath(), LCViewLayerDraw::encrypt(fnd::json::write(Dict{{"旧规则站", old}}),
                                             LCViewLayerDraw::defaultKey())));
    testsupport::AppServices::setConfig(
        Dict{{"customSourceModelInfo", Dict{{"旧规则站", Dict{{"weight", 8}, {"enable", true}}}}}});
    const double before = store->lastChangeTime();
    clock.advance(100);
    // The launch under another version is what makes the load run the upgrade and apply the
    // overrides. The clock stands 100 past the earlier save, so the save that follows shows in
    // lastChangeTime.
    BookSourceModelManager &s = restart("2.57.0");
    const Value model = s.dicModelList().value("旧规则站");
    EXPECT_TRUE(model["searchBook"].dict().contains("list"));
    EXPECT_EQ(model["weight"], Value(8));
    EXPECT_EQ(model["enable"], Value(true));
    EXPECT_GT(s.lastChangeTime(), before) << "a load that changed records saves them";
    EXPECT_EQ(onDisk()["旧规则站"], model);

    // The same version again: the file is read as it is.
    const double saved = s.lastChangeTime();
    clock.advance(100);
    EXPECT_EQ(restart().lastChangeTime(), saved);
}
