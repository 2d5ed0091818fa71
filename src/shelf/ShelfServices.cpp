#include "shelf/ShelfServices.h"

#include "core/actions/LCQuorvelConfig.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/settings/LCSettingManager.h"
#include "engine/query/BookQueryManager.h"
#include "engine/search/BookSourceManager.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookShelfManager.h"

#include <optional>

namespace {

std::optional<ShelfServices> &installed()
{
    static std::optional<ShelfServices> services;
    return services;
}

} // namespace

ShelfServices &ShelfServices::current()
{
    if (!installed()) {
        ShelfServices s;
        s.config = &LCLocalConfigBase::sharedInstance();
        s.settings = &LCSettingManager::sharedInstance();
        s.device = &LCDeviceInfoManager::sharedInstance();
        s.defaults = &fnd::UserDefaults::standard();
        s.app = &AppConfig::sharedInstance();
        s.shelf = &BookShelfManager::sharedInstance();
        s.db = &BookDbManager::sharedInstance();
        s.records = &LCRecordManagerV2::sharedInstance();
        s.store = &BookSourceModelManager::sharedInstance();
        s.engine = &BookQueryManager::sharedInstance();
        s.search = &BookSourceManager::sharedInstance();
        s.sources = s.search;
        s.actions = &LCQuorvelConfig::sharedInstance();
        installed() = s;
    }
    return *installed();
}

void ShelfServices::install(const ShelfServices &services)
{
    installed() = services;
}
