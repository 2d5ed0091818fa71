/*
 * Loads the bookshelf's settings list and empties the caches on request. clearImageAndAudio
 * collects its paths on the main thread, deletes files on the global queue, then returns to the
 * main thread to clear the shelf's cache, hide the HUD and allow the next run.
 */
#include "shelf/settings/BookSettingVC.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/script/LCJSTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/image/image_cache.h"
#include "platform/kit/alerts/hud.h"
#include "shelf/ShelfServices.h"
#include "storage/cache/LCDiskCacheManager.h"
#include "storage/shelf/BookShelfManager.h"

#include <QDir>
#include <QPointer>

namespace {

void emptyFolder(const QString &path)
{
    // An empty path has to stop here: QDir takes it as the current directory, which would then be
    // deleted.
    if (path.isEmpty() || !QDir(path).exists()) return;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

} // namespace

void BookSettingVC::viewDidLoad()
{
    setFileName(QStringLiteral("dir_res/plist_settingBookShelf.plist"));
    LCSettingVCBase::viewDidLoad();
}

void BookSettingVC::clearImageAndAudio()
{
    // Set and cleared on the main thread alone, so a plain bool is enough to turn away a second
    // tap.
    if (m_clearing) return;
    m_clearing = true;
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
    QPointer<kit::Hud> hud =
        uiTool.showHudAnnular(QStringLiteral("清理中..."), QString(), 2.0f, view(), false, false);
    image::ImageCache::shared().clearMemory();
    const QString audio = tool.cacheDirPath() + QStringLiteral("/lcaudio");
    const QString pages = LCJSTool::sandboxRootPath();
    QPointer<BookSettingVC> self(this);
    fnd::dispatch::global([self, hud, audio, pages] {
        image::ImageCache::shared().clearDisk();
        emptyFolder(audio);
        emptyFolder(pages);
        // This only queues a job of its own, which may still be running when the HUD is hidden.
        LCDiskCacheManager::sharedInstance().clearCache();
        fnd::dispatch::main([self, hud] {
            // Keeps each book's cover, bookmarks and filter, and local books' folders whole.
            ShelfServices::current().shelf->removeAllCache(false);
            if (hud) hud->hide(true);
            if (self) self->m_clearing = false;
        });
    });
}
