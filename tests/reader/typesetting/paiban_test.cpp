/*
 * Exercises how PaibanManager settles on a current record from configured presets, stored defaults
 * and values changed by hand, and how it keeps and imports custom records. Every test starts from
 * one shared configuration whose lists differ by device kind. Tests that need earlier state write
 * the defaults or the custom file first and call make() before reading. Results are checked
 * through the manager and, where persistence matters, in the defaults or the file too. Import
 * tests also watch the messages collected in reports and whether the source file still exists.
 */
#include "typesetting_fixture.h"

#include "platform/foundation/plist.h"

#include <QFileInfo>

#include <thread>

using namespace readertest;

namespace {

fnd::Dict preset(const QString &id, const QString &title, int lineSpacing)
{
    return fnd::Dict{{"paibanId", id}, {"title", title}, {"lineSpacing", lineSpacing}};
}

// A row with no paibanId. It stands ahead of the presets in the plain list, so code that took the
// first row blindly would return a record without an id.
fnd::Dict actionRow(const QString &title)
{
    return fnd::Dict{{"title", title}, {"cf_items", fnd::Array()}};
}

// The first presets are "a" in the plain list, "n" in the notch list and "p" in the pad list, so
// the id of the current record tells which list was read. "b" stands in both the plain and the
// notch list with the same values, so tests on the notched phone can choose it as well.
fnd::Dict configWithPresets()
{
    return fnd::Dict{
        {"rmd_paibanListV2",
         fnd::Array{actionRow("更多排版"), preset("a", "甲", 4), preset("b", "乙", 8)}},
        {"rmd_paibanListV2_Notch", fnd::Array{preset("n", "刘海", 6), preset("b", "乙", 8)}},
        {"rmd_paibanListV2_Pad", fnd::Array{preset("p", "平板", 7)}},
    };
}

// The file behind the custom list. Reading it directly proves that a change reached the disk and
// not just the manager's memory.
QString customPath()
{
    return LCCommonTool::sharedInstance().appDataDirPath() + QStringLiteral("/customPaiban");
}

} // namespace

class PaibanTest : public TypesettingTest
{
protected:
    PaibanTest() : TypesettingTest(configWithPresets()) {}

    // A manager on a device of its own kind over the same defaults and configuration.
    std::unique_ptr<PaibanManager> onDevice(bool pad, double height,
                                            std::unique_ptr<LCDeviceInfoManager> &device,
                                            std::unique_ptr<LCLocalConfigBase> &config)
    {
        LCDeviceInfoManager::Environment env;
        env.pad = pad;
        env.screenHeight = height;
        env.bundleVersion = services.bundleVersion();
        // The caller owns the device and configuration, so they outlive the call that builds the
        // manager from them. Each call replaces both, which is why the tests use a returned
        // manager within a single expression.
        device =
            std::make_unique<LCDeviceInfoManager>(env, *services.defaults, services.reachability);
        config = std::make_unique<LCLocalConfigBase>(services.client, *device);
        // Done before the manager is built, so a configuration set between two calls shows in the
        // next manager's answer.
        config->updateConfig(QString(), true);
        return std::make_unique<PaibanManager>(*config, *device, *services.settings, *fonts,
                                               *services.defaults, reports.hooks());
    }
};

TEST_F(PaibanTest, CurrentRecordResolvesByDeviceAndStoredValues)
{
    // The test phone has a notch: its own list, whose first preset is taken.
    EXPECT_EQ(paiban->curPaiban()["paibanId"], fnd::Value("n"));

    std::unique_ptr<LCDeviceInfoManager> device;
    std::unique_ptr<LCLocalConfigBase> config;
    // A phone without a notch, and a pad whose configuration has no pad list, read the
    // plain list and skip the action row before its first preset.
    EXPECT_EQ(onDevice(false, 667, device, config)->curPaiban()["paibanId"], fnd::Value("a"));
    // The pad list is still configured here, so its own first preset wins over the plain list.
    EXPECT_EQ(onDevice(true, 1180, device, config)->curPaiban()["paibanId"], fnd::Value("p"));
    // Takes the pad list away; the same pad must now fall back to the plain list instead of
    // finding nothing.
    testsupport::AppServices::setConfig(
        fnd::Dict{{"rmd_paibanListV2", fnd::Array{preset("a", "甲", 4)}}});
    EXPECT_EQ(onDevice(true, 1180, device, config)->curPaiban()["paibanId"], fnd::Value("a"));
}

TEST_F(PaibanTest, AStoredIdWinsOnlyWhenItNamesAPreset)
{
    // The stored record carries no id, only a line spacing of 13 that no preset has, so it can be
    // told apart from every preset.
    services.defaults->set(QStringLiteral("tr_paibanInfo"), fnd::Dict{{"lineSpacing", 13}});
    services.defaults->set(QStringLiteral("tr_paibanId"), "zzz");
    make();
    EXPECT_EQ(paiban->curPaiban()["lineSpacing"], fnd::Value(13));
    // An id that resolves to nothing stays in the defaults; it is not dropped as if it had been
    // applied.
    EXPECT_TRUE(services.defaults->contains(QStringLiteral("tr_paibanId")));

    // Now the id names a preset, which beats the stored 13. By the time the record has been read,
    // the key is gone, so the id is applied once.
    services.defaults->set(QStringLiteral("tr_paibanId"), "b");
    make();
    EXPECT_EQ(paiban->curPaiban()["paibanId"], fnd::Value("b"));
    EXPECT_FALSE(services.defaults->contains(QStringLiteral("tr_paibanId")));
}

TEST_F(PaibanTest, ChangingAValueLeavesThePresetAndChoosingItAppliesItAgain)
{
    paiban->setCurPaibanId("b");
    EXPECT_EQ(paiban->curPaiban()["lineSpacing"], fnd::Value(8));
    // Held to show that a change by hand edits the current dictionary in place: same() compares
    // identity, not content.
    fnd::Dict same = paiban->curPaiban();
    paiban->setCurPaibanValue(20, QStringLiteral("lineSpacing"));
    EXPECT_TRUE(same.same(paiban->curPaiban()));
    // With line spacing 20 the record no longer equals "b", so it must not go on claiming that id.
    EXPECT_FALSE(paiban->curPaiban().contains(QStringLiteral("paibanId")));
    EXPECT_EQ(services.defaults->dictionary(QStringLiteral("tr_paibanInfo"))["lineSpacing"],
              fnd::Value(20));
    // The record lost its id above, so choosing "b" is not a repeat of the current choice and has
    // to bring 8 back.
    paiban->setCurPaibanId("b");
    EXPECT_EQ(paiban->curPaiban()["lineSpacing"], fnd::Value(8));
    // An unknown id keeps the stored record.
    paiban->setCurPaibanId("nope");
    EXPECT_EQ(paiban->curPaiban()["paibanId"], fnd::Value("b"));
    // Workers read a copy that follows every change.
    paiban->setCurPaibanValue(3, QStringLiteral("paraSpacing"));
    EXPECT_EQ(paiban->curPaibanCopy()["paraSpacing"], fnd::Value(3));
    // Since the current record is edited in place, a worker sharing that dictionary could see it
    // change while reading; the copy has to be a separate one.
    EXPECT_FALSE(paiban->curPaibanCopy().same(paiban->curPaiban()));
}

// Values that come back to a preset's own make it the current preset again, as if chosen:
// its own by hand, another's by hand, and a stepped value back with its steps' rounding.
TEST_F(PaibanTest, ValuesBackToAPresetsOwnMakeItThatPresetAgain)
{
    // Presets are matched by value, not by title: "n" has spacing 6, and setting 8 turns it into
    // "b". In the stepped case the sum ends near 2.8e-17 rather than 0, so an exact comparison
    // would miss "b", which names no wordSpacing at all.
    const struct
    {
        const char *name;
        const char *from;
        std::vector<std::pair<const char *, double>> steps;
        // Null when the last step must leave the record without a preset id.
        const char *preset;
    } cases[] = {
        {"its own line spacing again", "b", {{"lineSpacing", 20}, {"lineSpacing", 8}}, "b"},
        {"another's line spacing", "n", {{"lineSpacing", 8}}, "b"},
        {"spacing stepped up and down",
         "b",
         {{"wordSpacing", 0.1},
          {"wordSpacing", 0.1 + 0.1},
          {"wordSpacing", 0.1 + 0.1 + 0.1},
          {"wordSpacing", 0.1 + 0.1 + 0.1 - 0.1},
          {"wordSpacing", 0.1 + 0.1 + 0.1 - 0.1 - 0.1},
          {"wordSpacing", 0.1 + 0.1 + 0.1 - 0.1 - 0.1 - 0.1}},
         "b"},
        {"a value no preset has", "b", {{"lineSpacing", 20}}, nullptr},
    };
    for (const auto &c : cases) {
        // Choosing a preset first clears what the previous case changed.
        paiban->setCurPaibanId(c.from);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            paiban->setCurPaibanValue(c.steps[i].second, QString::fromLatin1(c.steps[i].first));
            // Steps before the last must have no id; the last one is judged against the expected
            // preset below.
            if (i + 1 < c.steps.size()) {
                EXPECT_TRUE(paiban->curPaiban().value("paibanId").isNothing())
                    << c.name << ", step " << i;
            }
        }
        if (c.preset) {
            // The id alone is not enough: after moving from "n" to "b" the title must be that of
            // "b" too.
            EXPECT_EQ(paiban->curPaiban().value("paibanId"), fnd::Value(c.preset)) << c.name;
            EXPECT_EQ(paiban->curPaiban().value("title"),
                      paiban->paibanById(c.preset).dict().value("title"))
                << c.name;
        } else {
            EXPECT_TRUE(paiban->curPaiban().value("paibanId").isNothing()) << c.name;
        }
    }
}

TEST_F(PaibanTest, ValuesAreHeldToTheirRangesWhenStoredAndRead)
{
    // Far outside on both sides: 1000000000 is held to 4 and -50 to 0. The line spacing is text,
    // so it has to be read as a number before it can be held to 40.
    services.defaults->set(QStringLiteral("tr_paibanInfo"), fnd::Dict{{"headIndent", 1000000000},
                                                                      {"lMargin", -50},
                                                                      {"lineSpacing", "1e300"},
                                                                      {"title", "坏的"}});
    make();
    const fnd::Dict record = paiban->curPaiban();
    EXPECT_EQ(record["headIndent"], fnd::Value(4));
    EXPECT_EQ(record["lMargin"], fnd::Value(0));
    EXPECT_EQ(record["lineSpacing"].toDouble(), 40);
    // The setter clamps as well, so -3 is kept as 0.
    paiban->setCurPaibanValue(-3, QStringLiteral("paraSpacing"));
    EXPECT_EQ(paiban->curPaiban()["paraSpacing"], fnd::Value(0));
    // Records handed to the pagination directly are held on reading.
    EXPECT_EQ(paiban->paibanValue(fnd::Dict{{"tMargin", 9999}}, QStringLiteral("tMargin")), 150);
}

TEST_F(PaibanTest, CustomListKeepsTheSaveRowLast)
{
    // With nothing saved the list is not empty: it already holds the save row.
    fnd::Array list = paiban->arrPaibanCus();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0), fnd::Value(PaibanManager::saveRow()));
    // Added without an id. The manager inserts it before the save row and gives it one.
    paiban->addCusPaiban(fnd::Dict{{"title", "我的"}, {"lineSpacing", 5}});
    list = paiban->arrPaibanCus();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0)["title"], fnd::Value("我的"));
    EXPECT_TRUE(list.at(0)["paibanId"].isNonEmptyText());
    // The file holds the save row too, in the same order as the list in memory.
    const fnd::Array stored = fnd::plist::readFile(customPath()).array();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1), fnd::Value(PaibanManager::saveRow()));
    paiban->removeCusPaibanByIndex(1); // the save row is never removed
    EXPECT_EQ(paiban->arrPaibanCus().size(), 2);
    paiban->removeCusPaibanByIndex(0);
    EXPECT_EQ(fnd::plist::readFile(customPath()).array().size(), 1);
}

TEST_F(PaibanTest, AnOlderSaveRowIsReplaced)
{
    // This save row has just a title. It must be recognised and swapped for the current one; taken
    // for a preset, it would leave three rows instead of two.
    fnd::plist::writeFile(customPath(),
                          fnd::Array{preset("c1", "旧的", 3), fnd::Dict{{"title", "保存排版"}}});
    make();
    const fnd::Array list = paiban->arrPaibanCus();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0)["paibanId"], fnd::Value("c1"));
    EXPECT_EQ(list.at(1), fnd::Value(PaibanManager::saveRow()));
    EXPECT_EQ(paiban->paibanById("c1")["title"], fnd::Value("旧的"));
}

TEST_F(PaibanTest, ImportsAddWithAFreshIdAndConsumeOnlyTheInboxCopy)
{
    // Shares id and title with the configured "b" but not headIndent, so a differing value does
    // not make it a new preset.
    const QByteArray shared =
        fnd::plist::writeXml(fnd::Dict{{"paibanId", "b"}, {"title", "乙"}, {"headIndent", 999}});
    // The same preset as here: refused, and the inbox copy is gone.
    const QString same = inboxCopy(QStringLiteral("乙.qts"), shared);
    paiban->importCusPaiban(same);
    EXPECT_EQ(reports.huds.last(), QStringLiteral("导入失败|已存在排版'乙'"));
    EXPECT_FALSE(QFileInfo::exists(same));

    // From another installation: added each time with a new id, indent held to its range.
    const QByteArray other =
        fnd::plist::writeXml(fnd::Dict{{"paibanId", "x"}, {"title", "外来"}, {"headIndent", 999}});
    paiban->importCusPaiban(inboxCopy(QStringLiteral("外来.qts"), other));
    EXPECT_EQ(reports.huds.last(), QStringLiteral("导入排版'外来'|请刷新列表"));
    // A file the user keeps elsewhere is read but never deleted.
    const QString users = services.root() + QStringLiteral("/外来.qts");
    QFile f(users);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(other);
    f.close();
    paiban->importCusPaiban(users);
    EXPECT_TRUE(QFileInfo::exists(users));
    // Two imports of the same bytes plus the save row make 3; the refused file added nothing. Had
    // the file's id "x" been kept, the two entries could not be told apart by id.
    const fnd::Array list = paiban->arrPaibanCus();
    ASSERT_EQ(list.size(), 3);
    EXPECT_NE(list.at(0)["paibanId"], fnd::Value("x"));
    EXPECT_NE(list.at(0)["paibanId"], list.at(1)["paibanId"]);
    EXPECT_EQ(list.at(1)["headIndent"], fnd::Value(4));

    // A file that cannot be parsed still uses up its inbox copy.
    const QString bad = inboxCopy(QStringLiteral("坏.qts"), "not a plist");
    paiban->importCusPaiban(bad);
    EXPECT_EQ(reports.huds.last(), QStringLiteral("导入失败|错误的排版文件"));
    EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST_F(PaibanTest, AWorkerBeforeTheFirstReadSeesTheSameRecord)
{
    fnd::Dict seen;
    // The copy must resolve the record by itself, with no earlier read on the main thread to
    // prepare it. Joining before seen is read keeps the two threads from touching it at once.
    std::thread worker([&] { seen = paiban->curPaibanCopy(); });
    worker.join();
    EXPECT_EQ(seen["paibanId"], fnd::Value("n"));
    EXPECT_EQ(paiban->curPaiban(), seen);
}
