/*
 * Checks that readers of the source store see only frozen copies of its records. Edits go to the
 * live records behind dicModelList(), while snapshot() and modelByName() give what was last
 * published by save() or addModels(). One test follows single values through an edit, a save and
 * an import. The other lets pool threads read while the main thread imports, and counts any mix of
 * two imports.
 */
#include "source_fixture.h"

#include "platform/foundation/dispatch.h"

#include <atomic>

using fnd::Dict;
using fnd::Value;

namespace {

// The number gen stands both in the record and in its nested searchBook, so a copy that is frozen
// only at the top level shows up as a mismatch. Weights fall with the index: with count 3 they are
// 3, 2 and 1.
Dict generation(int gen, int count)
{
    Dict models;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("源%1").arg(i);
        models.set(name, Dict{{"sourceName", name},
                              {"sourceUrl", "https://example.com"},
                              {"weight", count - i},
                              {"gen", gen},
                              {"searchBook", Dict{{"validConfig", ""}, {"gen", gen}}}});
    }
    return models;
}

} // namespace

TEST_F(SourceStoreTest, ASnapshotIsFrozenUntilTheStoreRepublishes)
{
    BookSourceModelManager &s = make();
    s.addModels(generation(1, 3), false, false, true, false, false);
    const BookSourceModelManager::Snapshot before = s.snapshot();

    // The editor changes a live record in place; readers see it only once it is saved.
    s.dicModelList().value("源0").dict().set("weight", 100);
    s.dicModelList().value("源0")["searchBook"].dict().set("gen", 2);
    EXPECT_EQ(s.modelByName("源0")["weight"], Value(3));
    EXPECT_EQ(s.modelByName("源0")["searchBook"]["gen"], Value(1));
    s.save();
    EXPECT_EQ(s.modelByName("源0")["searchBook"]["gen"], Value(2));
    EXPECT_EQ((*before).value("源0")["searchBook"]["gen"], Value(1))
        << "a snapshot held stays as it was";

    // An import republishes the records it changed and keeps the others' frozen copies.
    const BookSourceModelManager::Snapshot saved = s.snapshot();
    s.addModels(Dict{{"源1", generation(3, 3).value("源1")}}, true, false, false, false, false);
    EXPECT_EQ(s.modelByName("源1")["gen"], Value(3));
    EXPECT_TRUE(s.modelByName("源2").same((*saved).value("源2")));
    EXPECT_FALSE(s.modelByName("源1").same(s.dicModelList().value("源1")))
        << "never the live record";
}

// Readers capture the locals by reference, so waitForGlobal() must return before this function
// ends.
TEST_F(SourceStoreTest, WorkersReadWholeSnapshotsWhileTheMainThreadImports)
{
    BookSourceModelManager &s = make();
    constexpr int kSources = 20;
    s.addModels(generation(0, kSources), true, false, false, false, false);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    constexpr int kReaders = 4;
    std::atomic<int> finished{0};
    for (int r = 0; r < kReaders; ++r) {
        fnd::dispatch::global([&] {
            // The body runs before stop is tested, so a reader that starts late still makes one
            // pass.
            do {
                // Every record of one snapshot comes from the same import.
                const BookSourceModelManager::Snapshot snap = s.snapshot();
                const qint64 gen = snap->value("源0")["gen"].toInt();
                for (const auto &[name, model] : *snap)
                    if (model["gen"].toInt() != gen || model["searchBook"]["gen"].toInt() != gen)
                        ++torn;
                // These calls do not go through snap and may already see a later import, so they
                // are compared only with what is equal in all generations.
                if (s.getSortedSourceNames().size() != kSources ||
                    s.sourceTypeBySourceName("源3") != "text")
                    ++torn;
                ++reads;
            } while (!stop);
            ++finished;
        });
    }
    for (int gen = 1; gen <= 60; ++gen) {
        s.addModels(generation(gen, kSources), true, false, gen % 3 == 0, false, false);
        // An unsaved edit of a live record runs alongside the readers, at gen 5, 10 and so on up
        // to 60.
        if (gen % 5 == 0) s.dicModelList().value("源4").dict().set("weight", gen);
    }
    stop = true;
    fnd::dispatch::waitForGlobal();
    EXPECT_EQ(finished, kReaders);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(s.modelByName("源0")["gen"], Value(60));
}
