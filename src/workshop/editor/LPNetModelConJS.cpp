/*
 * Builds the rows of the script request editor and keeps the usability mark of the configuration
 * it edits. The key information comes from the toolbox cache or, on a miss, is read from the
 * bundle, deciphered and parsed; viewDidLoad hands it to the key-value base before it sets the
 * rows. Leaving by the back button marks the configuration first and closes the screen after. The
 * workshop variant runs the same setup and may then drop the rows for a configured item.
 */
#include "workshop/editor/LPNetModelConJS.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/json.h"
#include "ui/bases/UiServices.h"

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

bool hasText(const fnd::Dict &config, const char *key)
{
    const fnd::Value v = config.value(QString::fromLatin1(key));
    return !v.isNothing() && !v.toString().isEmpty();
}

} // namespace

fnd::Value LPNetModelConJS::modelInfo()
{
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const QString cache = QStringLiteral("cct_common");
    const QString key = QStringLiteral("lpnet_modelInfo");
    fnd::Value info = tool.getCacheByType(cache, key);
    if (!info.isNil()) return info;
    const fnd::Value bytes = tool.loadBundleFileClassNameCache(QStringLiteral("dir_res/") + key,
                                                               QStringLiteral("NSData"), false);
    const fnd::Value plain = LCViewLayerDraw::sharedInstance().xxteaDecrypt(bytes, fnd::Value());
    if (!plain.isBytes()) return {};
    info = fnd::json::parse(plain.bytes());
    if (!info.isDict()) return {};
    // Only a parsed dictionary is cached, so after a failure the next call reads the file again.
    tool.setCache(info, cache, key);
    return info;
}

// The mark is the presence of the key, not its text. With requestFunction and actionID filled but
// requestJavascript empty, the key is removed. The dictionary comes by value, yet the mark reaches
// the edited model because copies share their contents.
void LPNetModelConJS::markUsable(fnd::Dict config)
{
    if (hasText(config, "requestJavascript") && hasText(config, "requestFunction") &&
        hasText(config, "actionID"))
        config.set(QStringLiteral("validConfig"), QStringLiteral(""));
    else
        config.remove(QStringLiteral("validConfig"));
}

void LPNetModelConJS::viewDidLoad()
{
    LPNetModelCon::viewDidLoad();
    const fnd::Value info = modelInfo();
    if (!info.isDict()) return;
    setDicKeyInfo(info.dict());
    setArrBaseData(fnd::Array{
        fnd::Dict{{"title", s(u"请求配置")},
                  {"items", fnd::Array{"requestFunction", "requestJavascript",
                                       "requestParamsEncode", "moreKeys"}}},
        fnd::Dict{{"title", s(u"响应配置")},
                  {"items", fnd::Array{"responseFunction", "responseJavascript",
                                       "responseFormatType", "responseEncode"}}},
        fnd::Dict{{"title", s(u"测试")}, {"items", fnd::Array{"testConfig", "testRegex"}}}});
}

void LPNetModelConJS::onBackEvent()
{
    markUsable(dicModel());
    close();
}

void ConfigLPNetModelConJS::viewDidLoad()
{
    LPNetModelConJS::viewDidLoad();
    const ui::UiServices &services = ui::UiServices::current();
    // During synchronization the configured item is not even looked up, and the rows set by the
    // base stay.
    if (services.config->inSynchronize()) return;
    // A configured item may stand in for the rows (a notice, another page). Only an item the
    // configuration really gives does: the built-in one names nothing to show, and dropping
    // the rows for it would leave an empty screen with no word why.
    const fnd::Value item =
        services.config->getConfig(QStringLiteral("rmd_viewDidLoad_ConfigLPNetModelConJS"), {});
    if (!item.isNil() && services.actions->openQuorvelConfigOutSide(item, this))
        setArrBaseData(fnd::Value());
}
