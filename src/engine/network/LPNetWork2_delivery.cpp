// The last stage of a query: the verdict on the result, the reply cache settled by it, the
// indicator and tip, HTML stripping, and the hand-over to the delegate and/or notification.

#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork2.h"
#include "engine/network/NetworkHud.h"
#include "engine/network/NetWorkKeys.h"
#include "engine/network/ReplyCacheLedger.h"
#include "platform/foundation/character_set.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace netkey;

bool LPNetWork2::checkCallBackResponse(const Value &response, const Dict &, Dict)
{
    return !response.isNil();
}

void LPNetWork2::callBackResponse(const Value &response, const Dict &config, Dict userInfo)
{
    const QueryUserInfo info{userInfo};
    Value result = response;
    const bool accepted = !result.isNil() && checkCallBackResponse(result, config, userInfo);
    ReplyCacheLedger::settle(userInfo, accepted);
    const QString tipKey =
        userInfo.value(kSuccess).toBool() ? kLoadFinishTipEmpty : kLoadFinishTipFail;
    const bool tip = !accepted && info.has(tipKey);
    if (!accepted) result = Value();
    // Queued before the delivery below, so a caller on the main thread finds the indicator
    // already hidden.
    if (tip || info.has(kLoadingView)) hideLoadingView(userInfo);
    if (tip) showTip(userInfo);

    const QString notify = info.callbackNotify();
    if (!notify.isEmpty()) userInfo.set(kNotifyOriConfig, config);
    LPNetWorkDelegate *target = info.callbackTarget();
    if (!target && notify.isEmpty()) return;
    if (accepted && !info.dontFormatResponse())
        result = formatCallBackResponse(result, config, userInfo);
    bool called = false;
    if (target && info.callbackInThread()) {
        target->lpNetWorkDelegateQueryFinish(result, config, userInfo);
        called = true;
    }
    if (notify.isEmpty() && called) return;
    fnd::dispatch::main([self = keepAlive(), result, config, userInfo, notify, called] {
        if (!called) {
            // Looked up again: a target guarded by a screen that closed meanwhile hears nothing.
            if (LPNetWorkDelegate *t = QueryUserInfo{userInfo}.callbackTarget())
                t->lpNetWorkDelegateQueryFinish(result, config, userInfo);
        }
        if (!notify.isEmpty())
            fnd::NotificationCenter::defaultCenter().post(notify, result, userInfo);
    });
}

void LPNetWork2::showTip(const Dict &userInfo)
{
    const QString title = getErrorByUserInfo(userInfo);
    QString detail = userInfo.value(kNetError).toString();
    if (detail.isEmpty()) detail = userInfo.value(kConfigError).toString();
    if (detail == title) detail.clear();
    fnd::dispatch::main([hud = hud(), title, detail] { hud->showTip(title, detail); });
}

Value LPNetWork2::formatCallBackResponse(const Value &response, const Dict &, Dict userInfo)
{
    if (!response.isDict() || !QueryUserInfo{userInfo}.has(kRemoveHtmlKeys)) return response;
    const Value keys = userInfo.value(kRemoveHtmlKeys);
    Dict keysDic;
    if (keys.isText()) keysDic.set(keys.text(), keys.text());
    for (const Value &k : keys.array()) {
        if (k.isText()) keysDic.set(k.text(), k.text());
    }
    userInfo.set(kRemoveHtmlKeysDic, keysDic);
    removeHtml(response, QString(), userInfo);
    return response;
}

Value LPNetWork2::removeHtml(const Value &value, const QString &key, Dict userInfo)
{
    if (value.isText()) {
        if (!userInfo.value(kRemoveHtmlKeysDic).dict().contains(key)) return value;
        const auto stripped = LCCommonTool::sharedInstance().removeHtmlRegexCacheRegex(
            value.text(), userInfo.value(kRemoveHtmlRegex).toString(), true);
        return stripped ? Value(fnd::CharacterSet::whitespaceAndNewlines().trimmed(*stripped))
                        : value;
    }
    if (value.isDict()) {
        Dict d = value.dict();
        for (const QString &k : d.keys()) {
            const Value old = d.value(k);
            const Value cleaned = removeHtml(old, k, userInfo);
            if (!cleaned.same(old)) d.set(k, cleaned);
        }
    } else if (value.isArray()) {
        // Items stand under the array's own key: a list's items are cleaned field by field,
        // and an array of texts under a listed key text by text.
        Array a = value.array();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const Value old = a.at(i);
            const Value cleaned = removeHtml(old, key, userInfo);
            if (!cleaned.same(old)) a.replace(i, cleaned);
        }
    }
    return value;
}
