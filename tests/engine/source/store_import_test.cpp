#include "source_fixture.h"

#include "engine/network/NetworkHud.h"
#include "support/event_loop.h"

#include "core/codec/LCViewLayerDraw.h"
#include "platform/foundation/dispatch.h"
#include "platform/net/cookie_jar.h"

#include <QFile>

using fnd::Dict;
using fnd::Value;
using Lists = BookSourceModelManager::ImportLists;

namespace {

void expectLists(const Lists &got, const Lists &want)
{
    EXPECT_EQ(got.added, want.added);
    EXPECT_EQ(got.updated, want.updated);
    EXPECT_EQ(got.unchanged, want.unchanged);
    EXPECT_EQ(got.needsNewer, want.needsNewer);
}

// Keeps the alerts the store asks for; the store shows nothing itself.
class AlertLog final : public NetworkHud
{
public:
    fnd::ObjectPtr showLoading(const QString &, bool) override { return {}; }
    void hideLoading(const fnd::ObjectPtr &) override {}
    void showTip(const QString &, const QString &) override {}
    void showNotice(const QString &, const QString &) override {}
    void showAlert(const QString &title, const QString &message) override
    {
        alerts.append(title + "|" + message);
    }
    QStringList alerts;
};

} // namespace

TEST_F(SourceStoreTest, AReceivedQbsImportsNewNewerEqualAndOlderSourcesWithTheRightLists)
{
    BookSourceModelManager &s = make();
    auto alerts = std::make_shared<AlertLog>();
    s.setHud(alerts);
    ASSERT_TRUE(s.addModels(fixture("stored_sources.json"), false, false, true, false, true));
    EXPECT_TRUE(alerts->alerts.isEmpty()) << "no alert without the tip";
    const Value stored = s.dicModelList().deepCopy();
    listUpdates = 0;
    clock.advance(60);

    // 甲站's login, which the update must keep: its partition is named by the source's name.
    net::CookieJar::shared().storeFromReply("甲站", "https://jia.example/login",
                                            {"sid=JIA-1; Path=/"});

    // The file as it arrives: enciphered JSON, handed over as the opener does.
    const Value received =
        BookSourceModelManager::modelsFromQbs(fixtureBytes("received_sources.qbs"));
    ASSERT_EQ(received, fixture("received_sources.json"));
    Lists lists;
    EXPECT_TRUE(s.addModels(received, false, true, true, false, false, &lists));
    expectLists(lists, {{"丁站"}, {"甲站"}, {"乙站", "丙站"}, {"戊站"}});
    EXPECT_EQ(listUpdates, 1);
    EXPECT_EQ(alerts->alerts,
              QStringList{"同步提示|" + BookSourceModelManager::importTipText(lists)});

    const Dict now = s.dicModelList();
    EXPECT_EQ(now.keys(), QStringList({"甲站", "乙站", "丙站", "丁站"}));
    // Newer: replaced, but the pin stays the one the user set here, and so does the source's
    // cookie partition.
    EXPECT_EQ(now.value("甲站")["weight"], Value(6));
    EXPECT_EQ(net::CookieJar::shared().cookiesNamed("甲站", "sid").size(), 1);
    EXPECT_EQ(now.value("甲站")["toTop"], stored["甲站"]["toTop"]);
    // Equal and older: kept as stored.
    EXPECT_EQ(now.value("乙站"), stored["乙站"]);
    EXPECT_EQ(now.value("丙站"), stored["丙站"]);
    // New: stored without the pin it came with.
    EXPECT_FALSE(now.value("丁站").dict().contains("toTop"));
    // Saved at once.
    EXPECT_EQ(onDisk(), Value(now));
    EXPECT_EQ(s.lastChangeTime(), clock.now());
    EXPECT_EQ(services.defaults->doubleValue("source_changeTime"), clock.now());
}

TEST_F(SourceStoreTest, TheImportFlagsDecideWhatChanges)
{
    struct Case
    {
        const char *what;
        bool replace, updateOnly, fromCloud;
        Dict incoming;
        bool result;
        Lists lists;
        Value storedPin; // "toTop" of 甲站 afterwards
    };
    const Dict same = source("甲站", {{"lastModifyTime", 10}, {"toTop", 99}});
    const Case cases[] = {
        {"equal time: unchanged",
         false,
         false,
         false,
         {{"甲站", same}},
         false,
         {{}, {}, {"甲站"}, {}},
         7},
        {"replace: updated again",
         true,
         false,
         false,
         {{"甲站", same}},
         true,
         {{}, {"甲站"}, {}, {}},
         7},
        {"from the cloud: its pin wins",
         true,
         false,
         true,
         {{"甲站", same}},
         true,
         {{}, {"甲站"}, {}, {}},
         99},
        {"update only: nothing new", false, true, false, {{"新站", source("新站")}}, false, {}, 7},
        {"needs a newer app even with replace",
         true,
         false,
         false,
         {{"甲站", source("甲站", {{"miniAppVersion", "2.56.1"}, {"lastModifyTime", 50}})}},
         false,
         {{}, {}, {}, {"甲站"}},
         7},
        {"an app of that version is enough",
         false,
         false,
         false,
         {{"甲站", source("甲站", {{"miniAppVersion", "2.56.0"}, {"lastModifyTime", 50}})}},
         true,
         {{}, {"甲站"}, {}, {}},
         7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BookSourceModelManager &s = make();
        s.reset();
        s.addModels(Dict{{"甲站", source("甲站", {{"lastModifyTime", 10}, {"toTop", 7}})}}, false,
                    false, true, false, true);
        Lists lists;
        EXPECT_EQ(s.addModels(c.incoming.deepCopy(), c.replace, false, true, c.updateOnly,
                              c.fromCloud, &lists),
                  c.result);
        expectLists(lists, c.lists);
        EXPECT_EQ(s.dicModelList().value("甲站")["toTop"], c.storedPin);
        EXPECT_FALSE(s.dicModelList().contains("新站"));
    }
}

TEST_F(SourceStoreTest, NothingImportableChangesNothing)
{
    BookSourceModelManager &s = make();
    for (const Value &models : {Value(), Value(fnd::Array{source("a")}), Value(Dict()), Value("x"),
                                Value(Dict{{"a", Dict{{"sourceName", "a"}}}})}) {
        EXPECT_FALSE(s.addModels(models, true, false, true, false, false));
    }
    EXPECT_TRUE(s.dicModelList().isEmpty());
    EXPECT_EQ(listUpdates, 0);
    EXPECT_FALSE(QFile::exists(savePath()));
}

TEST_F(SourceStoreTest, WithoutAutoSaveTheImportStaysInMemory)
{
    BookSourceModelManager &s = make();
    EXPECT_TRUE(s.addModels(Dict{{"a", source("a")}}, false, false, false, false, false));
    EXPECT_TRUE(s.dicModelList().contains("a"));
    EXPECT_TRUE(s.snapshot()->contains("a")) << "readers see it before any save";
    EXPECT_FALSE(QFile::exists(savePath()));
    EXPECT_EQ(listUpdates, 1);
}

TEST_F(SourceStoreTest, TheImportTipListsEachNonEmptyOutcome)
{
    EXPECT_EQ(BookSourceModelManager::importTipText({{"a", "b"}, {"c"}, {"d", "e"}, {"f"}}),
              "\n导入(2个):\na,b\n\n更新(1个):\nc\n\n无须更新:\nd,e\n\n需升级App版本:\nf\n");
    EXPECT_EQ(BookSourceModelManager::importTipText({{}, {}, {"d"}, {}}), "\n无须更新:\nd\n");
    EXPECT_EQ(BookSourceModelManager::importTipText({}), "");
    EXPECT_EQ(BookSourceModelManager::importTipText({{"真站"}, {}, {}, {}, {"别名→真站"}}),
              "\n导入(1个):\n真站\n\n按站点自身名称保存(1个):\n别名→真站\n");

    // An import of a handful of sources names every one of them.
    const QStringList five{"青灯书院", "墨香阁", "书海小站", "听雨轩", "漫画驿站"};
    EXPECT_EQ(BookSourceModelManager::importTipText({five, {}, five, {}}),
              "\n导入(5个):\n青灯书院,墨香阁,书海小站,听雨轩,漫画驿站\n"
              "\n无须更新:\n青灯书院,墨香阁,书海小站,听雨轩,漫画驿站\n");
    // Thousands of names, or long ones, would push the alert's button off the screen: each
    // outcome lists the names that fit some four lines (72 characters with the commas, each
    // name cut to twelve) and sums up the rest with the count.
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("源%1").arg(i));
    const QString twenty = QStringList(many.mid(0, 20)).join(u',');
    ASSERT_LE(twenty.size(), BookSourceModelManager::kTipNamesChars);
    ASSERT_GT(twenty.size() + 4, BookSourceModelManager::kTipNamesChars);
    EXPECT_EQ(BookSourceModelManager::importTipText({many, {}, many.mid(0, 21), many.mid(0, 20)}),
              "\n导入(3000个):\n" + twenty + "等3000个\n\n无须更新(21个):\n" + twenty +
                  "等21个\n\n需升级App版本:\n" + twenty + "\n");
    // Updated sources are all named, however many: an update keeps what the source owned.
    // Only a name past 64 characters is cut.
    const QString longName = QString(70, u'长');
    EXPECT_EQ(BookSourceModelManager::importTipText({{}, many + QStringList{longName}, {}, {}}),
              "\n更新(3001个):\n" + many.join(u',') + u',' + QString(63, u'长') + "…\n");
    EXPECT_EQ(
        BookSourceModelManager::importTipText({{QStringLiteral("一个名字很长很长很长很长的站点"),
                                                QStringLiteral("十二个字的名字刚刚好不长")},
                                               {},
                                               {},
                                               {}}),
        "\n导入(2个):\n一个名字很长很长很长很…,十二个字的名字刚刚好不长\n");
}

// A received file's import, merged on a worker against a snapshot, ends as addModels would
// have: a source set in between is kept (the file is merged again), and a save asked for after
// it is what the file holds at the end, whichever write runs first. Finished at once (as a
// quit does), before its worker read the file or while it merges, it ends the same, and its
// steps still queued do nothing afterwards.
TEST_F(SourceStoreTest, AFileImportedOnWorkersEndsAsAddModelsWould)
{
    const Dict file{{"甲站", source("甲站", {{"lastModifyTime", 200}})}, {"乙站", source("乙站")}};
    const QString path = services.root() + QStringLiteral("/收到.qbs");
    ASSERT_TRUE(fnd::files::writeAtomically(
        path, LCViewLayerDraw::encrypt(fnd::json::write(file), LCViewLayerDraw::defaultKey())));
    enum class Finish { No, AtOnce, WhileMerging };
    struct Case
    {
        const char *what;
        const char *setBefore; // set after the snapshot, before the result is taken
        const char *saveAfter; // set and saved right after the result is taken
        Finish finish;
        QStringList keys;
    } cases[] = {
        {"nothing changed in between", nullptr, nullptr, Finish::No, {"原站", "甲站", "乙站"}},
        {"a source set in between", "丙站", nullptr, Finish::No, {"原站", "甲站", "丙站", "乙站"}},
        {"a save right after", nullptr, "丁站", Finish::No, {"原站", "甲站", "乙站", "丁站"}},
        {"finished at once", nullptr, nullptr, Finish::AtOnce, {"原站", "甲站", "乙站"}},
        {"finished while merging",
         nullptr,
         nullptr,
         Finish::WhileMerging,
         {"原站", "甲站", "乙站"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(savePath());
        BookSourceModelManager &s = make();
        ASSERT_TRUE(s.addModels(
            Dict{{"原站", source("原站")}, {"甲站", source("甲站", {{"lastModifyTime", 100}})}},
            false, false, true, false, false));
        const double savedAt = s.lastChangeTime();
        clock.advance(10);

        QList<qsizetype> merging;
        QStringList done;
        s.importFile(
            path,
            [&](qsizetype count) {
                merging.append(count);
                if (c.setBefore) s.setModel(c.setBefore, source(c.setBefore));
                if (c.finish == Finish::WhileMerging) s.finishImports();
            },
            [&](const QString &error) {
                done.append(error);
                if (c.saveAfter) {
                    s.setModel(c.saveAfter, source(c.saveAfter));
                    s.save();
                }
            });
        if (c.finish == Finish::AtOnce) {
            s.finishImports();
            EXPECT_EQ(done, QStringList{QString()}) << "not completed at once";
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !done.isEmpty(); }));
        s.waitForWrites();
        fnd::dispatch::waitForGlobal();
        testsupport::drainEvents();

        EXPECT_EQ(done, QStringList{QString()}) << "done once, without an error";
        EXPECT_EQ(merging, c.finish == Finish::AtOnce ? QList<qsizetype>{} : QList<qsizetype>{2});
        EXPECT_EQ(s.dicModelList().keys(), c.keys);
        EXPECT_EQ(s.snapshot()->keys(), c.keys);
        EXPECT_EQ(onDisk().dict().keys(), c.keys);
        EXPECT_EQ(onDisk()["甲站"]["lastModifyTime"].toInt(), 200);
        EXPECT_EQ(s.modelByName("甲站")["lastModifyTime"].toInt(), 200);
        EXPECT_GT(s.lastChangeTime(), savedAt) << "the backups see the change";
    }
}

// A source deleted (or renamed, or the whole store emptied) takes its cookie partition along: a
// source imported later under its name starts logged out. Other sources' partitions and that
// of no source stay.
TEST_F(SourceStoreTest, ADeletedSourceTakesItsCookiesAlong)
{
    BookSourceModelManager &s = make();
    ASSERT_TRUE(s.addModels(Dict{{"甲站", source("甲站")}, {"乙站", source("乙站")}}, false, false,
                            true, false, false));
    net::CookieJar &jar = net::CookieJar::shared();
    const QString url = "https://shared.example/login";
    for (const QString &partition : {QString("甲站"), QString("乙站"), QString()})
        jar.storeFromReply(partition, url, {"sid=" + partition + "; Path=/"});
    const auto held = [&](const QString &partition) {
        return jar.cookieHeader(partition, url).toStdString();
    };

    s.setModel("甲站", Value());
    EXPECT_EQ(held("甲站"), "");
    EXPECT_EQ(held("乙站"), "sid=乙站");
    ASSERT_TRUE(s.addModels(Dict{{"甲站", source("甲站")}}, false, false, true, false, false));
    EXPECT_EQ(held("甲站"), "") << "a new source of the name";

    s.reset();
    EXPECT_EQ(held("乙站"), "");
    EXPECT_EQ(held(""), "sid=");
}

// A file that is no book-source file is refused through done, at once or on the workers,
// and changes nothing.
TEST_F(SourceStoreTest, AFileThatIsNoSourceFileIsRefusedByTheImport)
{
    const QString path = services.root() + QStringLiteral("/坏.qbs");
    ASSERT_TRUE(fnd::files::writeAtomically(path, "not enciphered"));
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "finished at once" : "on the workers");
        QFile::remove(savePath());
        BookSourceModelManager &s = make();
        ASSERT_TRUE(s.addModels(Dict{{"原站", source("原站")}}, false, false, true, false, false));
        const QByteArray before = fnd::files::readAll(savePath());
        int merging = 0;
        QStringList done;
        s.importFile(
            path, [&](qsizetype) { ++merging; }, [&](const QString &error) { done.append(error); });
        if (atOnce) s.finishImports();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !done.isEmpty(); }));
        fnd::dispatch::waitForGlobal();
        testsupport::drainEvents();
        EXPECT_EQ(done, QStringList{QStringLiteral("不是书源文件")});
        EXPECT_EQ(merging, 0);
        EXPECT_EQ(s.dicModelList().keys(), QStringList{"原站"});
        EXPECT_EQ(fnd::files::readAll(savePath()), before);
    }
}
