// What a source keeps apart from the others (its script cache, its scripts' files, its stored
// replies, its cookies) goes with it when the store deletes it and stays when an import updates it
// by name.

#include "source_fixture.h"

#include "engine/network/LPNetWork1.h"
#include "engine/script/LCJSTool.h"
#include "platform/net/cookie_jar.h"
#include "platform/foundation/dispatch.h"
#include "storage/cache/LCDiskCacheManager.h"

#include <QFileInfo>

namespace {

class SourceDataInStore : public SourceStoreTest
{
protected:
    // Gives the source a cached token, a saved file, a stored reply and a cookie.
    static void plant(const QString &name)
    {
        net::CookieJar::shared().storeFromReply(name, "https://site.example/",
                                                {"sid=" + name + "; Path=/"});
        LCJSTool(name).set(fnd::Value("token"), fnd::Value(name));
        ASSERT_TRUE(fnd::files::writeAtomically(LCJSTool::sandboxDirPath(name) + "/saved", "f"));
        LCDiskCacheManager::sharedInstance().set("page", fnd::Value(QByteArray("p")), {}, false,
                                                 LPNetWork1::replyCacheDirOfSource(name), 600);
        fnd::dispatch::waitForGlobal();
    }
    // Which of the three the source still has.
    static QStringList kept(const QString &name)
    {
        QStringList out;
        if (LCJSTool(name).getCache(fnd::Value("token")) == fnd::Value(name)) out << "cache";
        if (QFileInfo::exists(LCJSTool::sandboxDirPath(name) + "/saved")) out << "file";
        if (LCDiskCacheManager::sharedInstance()
                .getInfo("page", false, LPNetWork1::replyCacheDirOfSource(name), 0)
                .isDict())
            out << "reply";
        if (!net::CookieJar::shared().cookiesNamed(name, "sid").isEmpty()) out << "cookie";
        return out;
    }
};

const QStringList kAll{"cache", "file", "reply", "cookie"};

} // namespace

TEST_F(SourceDataInStore, DeletingASourceTakesItsDataAlongAndUpdatingItKeepsIt)
{
    BookSourceModelManager &s = make();
    s.addModels(fnd::Dict{{"甲站", source("甲站", {{"lastModifyTime", 10}})},
                          {"乙站", source("乙站", {{"lastModifyTime", 10}})}},
                false, false, true, false, false);
    for (const QString name : {"甲站", "乙站"})
        plant(name);

    BookSourceModelManager::ImportLists lists;
    ASSERT_TRUE(s.addModels(fnd::Dict{{"甲站", source("甲站", {{"lastModifyTime", 20}})}}, false,
                            false, true, false, false, &lists));
    ASSERT_EQ(lists.updated, QStringList{"甲站"});
    EXPECT_EQ(kept("甲站"), kAll) << "updated by name";

    s.setModel("乙站", fnd::Value());
    EXPECT_EQ(kept("乙站"), QStringList()) << "deleted";
    EXPECT_EQ(kept("甲站"), kAll);

    s.reset();
    EXPECT_EQ(kept("甲站"), QStringList()) << "the store emptied";
}
