/*
 * Binds class names to factories, so that cells and screens can be made from strings such as the
 * cf_controller_class of a drawer row. Cells go through a one-time guard because the registration
 * has two callers; the screens and the methods called by name are entered in the shared registry
 * after them. A name here must match the string used elsewhere exactly, since the compiler checks
 * neither.
 */
#include "shelf/ShelfScreens.h"

#include "platform/kit/navigation/registry.h"
#include "shelf/BookShelfController.h"
#include "shelf/BookShelfListVC.h"
#include "shelf/LeftViewController.h"
#include "shelf/backup/CloudItemListVCs.h"
#include "shelf/backup/CloudSettingVC.h"
#include "shelf/history/BookMarkCon.h"
#include "shelf/history/ReadHistoryCon.h"
#include "shelf/local/LocalBookListVC.h"
#include "shelf/local/LocalTextImportVC.h"
#include "shelf/settings/BookSettingVC.h"
#include "shelf/cells/BookShelfCells.h"
#include "ui/bases/CellClasses.h"

#include <mutex>

void registerShelfCells()
{
    // The app's start and the shelf both come through here; whichever is first registers, and
    // later calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        ui::registerTableCellClass(QStringLiteral("BookShelfListCell"),
                                   [](const QString &id) { return new BookShelfListCell(id); });
        ui::registerCollectionCellClass(
            QStringLiteral("BookShelfCollectionViewCell"),
            [](const QString &id) { return new BookShelfCollectionViewCell(id); });
        ui::registerScrollViewClass(QStringLiteral("BookShelfCollectionView"),
                                    [](int kind, kit::TableStyle) -> kit::ScrollView * {
                                        // Only kind 1 gets the shelf's own grid; for other kinds
                                        // the factory returns null.
                                        return kind == 1 ? new BookShelfCollectionView : nullptr;
                                    });
    });
}

void registerShelfScreens()
{
    registerShelfCells();
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<BookShelfController>(QStringLiteral("BookShelfController"));
    registry.registerController<BookShelfListVC>(QStringLiteral("BookShelfListVC"));
    registry.registerController<LeftViewController>(QStringLiteral("LeftViewController"));
    registry.registerController<LocalTextImportVC>(QStringLiteral("LocalTextImportVC"));
    registry.registerController<ReadHistoryCon>(QStringLiteral("ReadHistoryCon"));
    registry.registerController<BookMarkCon>(QStringLiteral("BookMarkCon"));
    registry.registerController<LocalBookListVC>(QStringLiteral("LocalBookListVC"));
    registry.registerController<BookSettingVC>(QStringLiteral("BookSettingVC"));
    // Registering a screen does not register its methods: one that is called by name needs its own
    // entry under the same class name.
    registry.registerMethod(QStringLiteral("BookSettingVC"), QStringLiteral("clearImageAndAudio"));
    registry.registerController<CloudSettingVC>(QStringLiteral("CloudSettingVC"));
    registry.registerMethod(QStringLiteral("CloudSettingVC"), QStringLiteral("chooseCloudStore"));
    registry.registerController<CloudBookShelfVC>(QStringLiteral("CloudBookShelfVC"));
    registry.registerController<CloudBookSourceVC>(QStringLiteral("CloudBookSourceVC"));
    registry.registerController<CloudReadHistoryVC>(QStringLiteral("CloudReadHistoryVC"));
    // The drawer's group rows reach this method by name; their cf_selectorname ends in a colon,
    // the name registered here does not.
    registry.registerMethod(QStringLiteral("LeftViewController"),
                            QStringLiteral("selectedBookShelfGroup"));
}
