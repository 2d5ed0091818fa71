#pragma once
// The backup screens in a phone window over the test's folder drive: opening a list and
// waiting for its load, the HUDs, rows and alert buttons showing, screenshots, and cloud
// documents with a given age.

#include "backup_fixture.h"

#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/backup/CloudItemListVCs.h"
#include "ui/toolbox/InterfaceHooks.h"

#include <QFile>

class BackupScreensTest : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // The source store's import report reaches the screen through the interface's HUD.
        ui::installInterfaceHooks();
    }
    void show(kit::ViewController *vc)
    {
        window = std::make_unique<kit::Window>(kit::DeviceProfile::phone());
        nav = new kit::NavigationController(vc);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        driver.waitForAnimations();
    }
    // Opens a backup screen and waits until its list is loaded.
    template <class Screen> Screen *open(const QString &title)
    {
        auto *screen = Screen::create();
        screen->setListTitle(title);
        show(screen);
        waitLoaded(screen);
        return screen;
    }
    void waitLoaded(CloudItemListVC *screen)
    {
        // The first page loads after the refresh base's short delay, on the manual clock.
        clock.advance(1);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            settle();
            return !screen->tableView()->refreshHeader()->isRefreshing();
        }));
        driver.waitForAnimations();
    }
    // Texts of the HUDs showing now, title and detail joined by "|".
    QStringList huds() const
    {
        QStringList texts;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            const auto *hud = dynamic_cast<const kit::Hud *>(w);
            if (hud && hud->isShowing()) texts << hud->labelText() + "|" + hud->detailsText();
        }
        return texts;
    }
    QStringList rows(kit::TableView *table)
    {
        QStringList texts;
        for (int i = 0; i < table->numberOfRowsInSection(0); ++i) {
            kit::TableViewCell *cell = table->cellForRowAtIndexPath({0, i});
            texts << (cell ? cell->textLabel()->text() + "|" + cell->detailTextLabel()->text()
                           : "?");
        }
        return texts;
    }
    void save(const QString &name)
    {
        const QString path = screenshotPath(name);
        EXPECT_TRUE(driver.saveScreenshot(path)) << path.toStdString();
    }
    // Clicks the shown button of that title under the view (the bar's "管理", a "重试").
    void click(QWidget *in, const QString &title)
    {
        for (QWidget *w : in->findChildren<QWidget *>()) {
            auto *button = dynamic_cast<kit::Button *>(w);
            if (button && button->isVisible() && button->currentTitle() == title) {
                driver.tap(button);
                driver.waitForAnimations();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    // "管理" and then the menu's option.
    void manage(const QString &option)
    {
        click(nav->navigationBar(), QStringLiteral("管理"));
        ASSERT_TRUE(driver.topAlert());
        ASSERT_TRUE(driver.answerAlert(option)) << option.toStdString();
        driver.waitForAnimations();
    }
    QStringList alertTitles()
    {
        QStringList titles;
        if (kit::AlertController *alert = driver.topAlert()) {
            for (kit::AlertAction *a : alert->actions())
                titles << a->title();
        }
        return titles;
    }
    // The cloud document, its change time set to the given age.
    void putCloud(const QString &name, const QByteArray &bytes, double ago)
    {
        writeCloud(name, bytes);
        QFile f(cloudPath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::fromMSecsSinceEpoch(qint64((clock.now() - ago) * 1000)),
                          QFileDevice::FileModificationTime));
    }
    fnd::Dict cloudBook(const QString &name, const QString &author, double readTime,
                        const QString &groupKey, const QString &groupTitle)
    {
        fnd::Dict b = readBook(name, readTime);
        b.set("author", author);
        b.set("_cloudGroupKey", groupKey);
        b.set("_cloudGroupTitle", groupTitle);
        return b;
    }
};
