// Screenshots of the shelf for a person to look at: the list and the grid with covers from
// the loopback site, edit mode, and the left menu open.

#include "shelf_fixture.h"

#include "platform/kit/drawer.h"
#include "shelf/LeftViewController.h"
#include "shelf/cells/BookShelfCells.h"

namespace {

using fnd::Dict;

class ShelfScreenshotTest : public ShelfTest
{
protected:
    void TearDown() override
    {
        kit::dismissDrawer(LeftViewController::create(), false);
        driver.waitForAnimations();
        ShelfTest::TearDown();
    }

    void aFullShelf()
    {
        struct B
        {
            const char16_t *name, *author, *last;
            int cpCount, cpIndex;
            double updatedAgo;
            const char *source;
            bool fresh;
        };
        const B list[] = {
            {u"雪中悍刀行", u"烽火戏诸侯", u"第一千一百章 江湖再见", 1100, 1040, 3 * 3600, "site", true},
            {u"诡秘之主", u"爱潜水的乌贼", u"第一千三百九十四章 愚者", 1394, 1393, 5 * 86400, "site", false},
            {u"剑来", u"烽火", u"第六百章 山水有相逢", 600, 120, 40 * 60, "site", true},
            {u"一人之下", u"米二", u"第六百八十话 全性", 680, 400, 2 * 86400, "comics", false},
            {u"凡人修仙传", u"忘语", u"第二千四百四十六章 飞升", 2446, 2446, 400 * 86400, "site", false},
            {u"遮天", u"辰东", u"第一千八百二十二章 终章", 1822, -1, 70 * 86400, "site", false},
            {u"斗破苍穹", u"天蚕土豆", u"第一千六百二十三章 结局", 1623, 800, 20, "site", false},
        };
        int n = 0;
        for (const B &b : list) {
            ++n;
            Dict record = book(QString::fromUtf16(b.name), QString::fromUtf16(b.author), n, b.source);
            entry(record).set("_cpCount", QString::number(b.cpCount));
            entry(record).set("lastChapterTitle", QString::fromUtf16(b.last));
            entry(record).set("updateTime", QString::asprintf("%f", kStart - b.updatedAgo));
            entry(record).set("_qCTime", QString::asprintf("%f", kStart));
            if (b.cpIndex >= 0)
                record.set("_lRecord", Dict{{"cpIndex", b.cpIndex}, {"cpTitle", u"某章"}, {"progress", 0.3f}});
            if (b.fresh)
                record.set("_newUpdate", "");
            if (n == 2)
                record.set("_toTop", QString::asprintf("%f", kStart));
            shelve(record);
        }
    }

    // Waits until every visible cover shows its picture.
    void waitForCovers()
    {
        auto loaded = [&] {
            std::vector<kit::ImageView *> covers;
            if (screen->scrollViewType() == 1) {
                for (kit::CollectionViewCell *c : screen->collectionView()->visibleCells())
                    covers.push_back(static_cast<BookShelfCollectionViewCell *>(c)->imgView());
            } else {
                for (kit::TableViewCell *c : screen->tableView()->visibleCells())
                    covers.push_back(static_cast<BookShelfListCell *>(c)->imgView());
            }
            return !covers.empty()
                   && std::all_of(covers.begin(), covers.end(), [](kit::ImageView *v) { return !v->image().isNull(); });
        };
        EXPECT_TRUE(testsupport::waitUntil(loaded));
        driver.waitForAnimations();
    }

    void save(const QString &name)
    {
        const QString path = screenshotPath(name);
        EXPECT_TRUE(driver.saveScreenshot(path)) << path.toStdString();
    }
};

TEST_F(ShelfScreenshotTest, ListGridEditAndMenu)
{
    aFullShelf();
    showShelf();
    waitForCovers();
    save(QStringLiteral("shelf_list.png"));

    screen->onChangeEditStatus();
    driver.waitForAnimations();
    screen->tableView()->selectRowAtIndexPath(kit::IndexPath{0, 1}, false, kit::ScrollPosition::None);
    screen->tableView()->selectRowAtIndexPath(kit::IndexPath{0, 3}, false, kit::ScrollPosition::None);
    screen->resetToolBarBtnStatus();
    driver.waitForAnimations();
    save(QStringLiteral("shelf_list_edit.png"));
    screen->onEndEditEvent();

    screen->onChangeStyleEvent();
    driver.waitForAnimations();
    waitForCovers();
    save(QStringLiteral("shelf_grid.png"));

    screen->onChangeEditStatus();
    driver.waitForAnimations();
    screen->collectionView()->selectItemAtIndexPath(kit::IndexPath{0, 0}, false, kit::ScrollPosition::None);
    screen->collectionView()->selectItemAtIndexPath(kit::IndexPath{0, 4}, false, kit::ScrollPosition::None);
    screen->resetToolBarBtnStatus();
    driver.waitForAnimations();
    save(QStringLiteral("shelf_grid_edit.png"));
    screen->onEndEditEvent();
    screen->onChangeStyleEvent();
    driver.waitForAnimations();

    screen->onLeftBtnEvent();
    driver.waitForAnimations();
    save(QStringLiteral("shelf_left_menu.png"));
}

} // namespace
