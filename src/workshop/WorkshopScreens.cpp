/*
 * Fills the shared registry with the workshop's controllers, and with the methods that may be
 * called on them by name. Both are keyed by plain strings, so a lookup depends on the exact
 * spelling here.
 */
#include "workshop/WorkshopScreens.h"

#include "platform/kit/navigation/registry.h"
#include "workshop/console/LCJSLogListVC.h"
#include "workshop/console/LCRegexTestCon.h"
#include "workshop/editor/ConfigSourceModelConBase.h"
#include "workshop/editor/LPNetModelCon.h"
#include "workshop/list/ConfigSourceModelListCon.h"
#include "workshop/switch/BookSourceSwitchVC1.h"
#include "workshop/sync/ConfigSourceModelSyncCon.h"

namespace workshop {

void registerScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    // The name is written separately from the template argument: renaming the class does not
    // rename the key, and changing the key breaks callers that use the old one.
    registry.registerController<ConfigSourceModelListCon>(
        QStringLiteral("ConfigSourceModelListCon"));
    registry.registerController<BookSourceSwitchVC1>(QStringLiteral("BookSourceSwitchVC1"));
    registry.registerController<LCRegexTestCon>(QStringLiteral("LCRegexTestCon"));
    registry.registerController<LCJSLogListVC>(QStringLiteral("LCJSLogListVC"));
    registry.registerMethod(QStringLiteral("LCJSLogListVC"), QStringLiteral("clearLog"));
    // The console's operations without a control of their own.
    for (const char *method : {"onCopyEvent", "onScrollEvent", "onStartEventWithCache"})
        registry.registerMethod(QStringLiteral("LPNetTestCon"), QString::fromLatin1(method));
    registry.registerController<ConfigSourceModelSyncCon>(
        QStringLiteral("ConfigSourceModelSyncCon"));
    registry.registerController<ConfigSourceModelConBase>(
        QStringLiteral("ConfigSourceModelConBase"));
    // What configured action items may call on the list and the editors: the list's bulk
    // operations, which have no control of their own.
    for (const char *method : {"onSourceCheckEvent", "onDeleteDisableEvent", "onDeleteSelectEvent",
                               "onFanzhuanEvent", "onExportEvent", "onResetEvent", "newModel"})
        registry.registerMethod(QStringLiteral("ConfigSourceModelListCon"),
                                QString::fromLatin1(method));
    // Methods are registered per class name, apart from the controllers: LPNetModelCon and
    // ConfigLPNetModelConDom get only a method here.
    registry.registerMethod(QStringLiteral("ConfigSourceModelConBase"),
                            QStringLiteral("openWithReader"));
    registry.registerMethod(QStringLiteral("LPNetModelCon"), QStringLiteral("openLPNetTestCon"));
    registry.registerMethod(QStringLiteral("ConfigLPNetModelConDom"),
                            QStringLiteral("copyRuleFromSearch"));
}

} // namespace workshop
