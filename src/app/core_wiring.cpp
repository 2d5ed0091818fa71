/*
 * Joins the engine and the screens to services they reach only through callbacks, service tables
 * and class names. wireCoreHooks fills the action engine's callbacks and the registry's handler
 * for unknown keys; wireScreens completes the service tables and then registers screens by name.
 * main() runs both after the delegate is made and before the launch, so they are in place when the
 * first screen asks. The callbacks look up their shared instances when called, not while wiring.
 */
#include "app/core_wiring.h"

#include "app/AppDelegate.h"
#include "app/screens/AboutController.h"
#include "app/screens/LCFeedbackController.h"
#include "ui/actions/LCQuorvelConfig.h"
#include "core/analytics/LCUmengManager.h"
#include "ui/rating/LCCommentTool.h"
#include "engine/search/BookSourceManager.h"
#include "platform/kit/navigation/registry.h"
#include "media/audio/AudioScreens.h"
#include "media/comic/ComicScreens.h"
#include "media/video/VideoScreens.h"
#include "reader/controllers/ReaderScreens.h"
#include "readerui/toolbar/TextReaderChrome.h"
#include "shelf/ShelfScreens.h"
#include "shelf/ShelfServices.h"
#include "storage/database/LCCommonDb.h"
#include "ui/bases/ScreenRegistry.h"
#include "ui/bases/UiServices.h"
#include "workshop/WorkshopScreens.h"
#include "workshop/WorkshopServices.h"

#include <QObject>

void wireCoreHooks()
{
    LCQuorvelConfig &engine = LCQuorvelConfig::sharedInstance();
    LCQuorvelConfig::Hooks hooks;
    hooks.readCounter = [](const QString &key) {
        return LCCommonDb::sharedInstance().stringForKey(key);
    };
    // The order turns round here: the hook gets key then value, setString takes value then key.
    // Both are strings, so a mix-up would still compile.
    hooks.writeCounter = [](const QString &key, const QString &value) {
        LCCommonDb::sharedInstance().setString(value, key);
    };
    // The delegate's own link (the search link) is served after the configured ones.
    hooks.appLinks = [](const QString &link) {
        AppDelegate *app = AppDelegate::sharedInstance();
        // With a delegate, its openLocalLink first checks for "://" and the "locallink" prefix;
        // without one the link goes straight to the search handler.
        return app ? app->openLocalLink(link) : LCQuorvelConfig::openSearchBookLink(link);
    };
    hooks.goComment = [] { LCCommentTool::sharedInstance().goComment(); };
    hooks.appstoreUrl = [] { return LCCommentTool::sharedInstance().appstoreUrl(); };
    // The callbacks are handed over first, so they are set by the time installConfigHooks runs.
    engine.setHooks(hooks);
    engine.installConfigHooks();
    kit::Registry::shared().setUnknownKeyHandler([](QObject *target, const QString &key) {
        LCUmengManager::sharedInstance().reportKvoError(
            QString::fromLatin1(target->metaObject()->className()), key);
    });
}

namespace {

// The screens ask for the rating prompt through this.
class RatingPromptAdapter final : public ui::RatingPrompt
{
public:
    bool showTip(qint64 times) override { return LCCommentTool::sharedInstance().showTip(times); }
    bool showTipByUseTime(qint64 seconds, bool force) override
    {
        return LCCommentTool::sharedInstance().showTipByUseTime(seconds, force);
    }
};

} // namespace

void wireScreens()
{
    // Static because the services keep its address, which must stay valid after this function
    // returns.
    static RatingPromptAdapter rating;
    // Reads the current table, changes one field and installs it again, so services set earlier
    // survive. The two tables below are handled the same way.
    ui::UiServices services = ui::UiServices::current();
    services.rating = &rating;
    ui::UiServices::install(services);
    // The shelf stops the multi-source search whenever it appears.
    ShelfServices shelf = ShelfServices::current();
    shelf.search = &BookSourceManager::sharedInstance();
    ShelfServices::install(shelf);
    // So does the book-source list.
    workshop::WorkshopServices workshopServices = workshop::WorkshopServices::current();
    workshopServices.search = &BookSourceManager::sharedInstance();
    workshop::WorkshopServices::install(workshopServices);
    ui::registerScreens();
    registerShelfScreens();
    registerReaderScreens();
    registerComicScreens();
    registerAudioScreens();
    registerVideoScreens();
    readerui::registerChromeScreens();
    workshop::registerScreens();
    // openReader asks this registry before making a reader: one whose class name is not registered
    // sends the book to its detail instead.
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<LCFeedbackController>(QStringLiteral("LCFeedbackController"));
    registry.registerController<AboutController>(QStringLiteral("AboutController"));
    registry.registerMethod(QStringLiteral("AboutController"), QStringLiteral("sendLog"));
}
