// The reply cache before sending: which pages are cacheable, and whether a stored reply
// answers the page without a send.

#include "engine/network/LPNetWork1.h"
#include "engine/network/NetWorkKeys.h"
#include "storage/cache/LCDiskCacheManager.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace netkey;

// Looks up the page in the reply cache and tells the caller whether a send is still needed. With
// true the query has already gone on, with stored data or as a failure, so the caller must not
// send.
bool LPNetWork1::answerFromCache(const Dict &config, Dict userInfo, const Dict &requestInfo,
                                 qint64 cacheTime)
{
    const QueryUserInfo info{userInfo};
    const CachePolicy policy = info.cachePolicy();
    const bool storeOnly = policy == CachePolicy::StoreOnly;
    // Without a usable copy: the store-only policy fails, every other one sends.
    auto noCopy = [&] {
        if (storeOnly) queryConfigFail(config, userInfo, QStringLiteral("找不到缓存"));
        return storeOnly;
    };
    const QString key = getCacheKeyByConfig(config, requestInfo, info.sourceName());
    if (key.isEmpty()) return noCopy();
    // A page with no cache time leaves before its key is noted, so its reply is not stored later
    // either.
    if (cacheTime <= 0 && !storeOnly) return false;

    // Noted before the policy is looked at: a NoRead query skips the lookup but still stores its
    // fetched reply under this key.
    userInfo.set(kCacheTime, cacheTime);
    userInfo.set(kCacheKey, key);
    Value keys = userInfo.value(kCacheKeys);
    if (!keys.isArray()) {
        keys = Array();
        userInfo.set(kCacheKeys, keys);
    }
    keys.array().append(key);
    if (policy == CachePolicy::NoRead) return false;

    bool valid = false;
    const Value entry = LCDiskCacheManager::sharedInstance().getInfo(
        key, false, replyCacheDirPath(userInfo), double(cacheTime), &valid);
    const Value data = entry[kEntryData];
    const bool anyAge = policy == CachePolicy::AnyStored || storeOnly;
    // An expired copy is refused unless the policy takes any age; a 10-minute-old reply with a
    // cacheTime of 300 serves AnyStored and StoreOnly only.
    if (!data.isBytes() || !(valid || anyAge)) return noCopy();

    // Puts back the addresses and headers saved with the reply, so parsing sees those of the
    // original exchange.
    const Value extra = entry[kEntryExtraData];
    if (extra.isDict()) {
        ParserParams params = QueryUserInfo{userInfo}.parserParams();
        const Dict kept = extra.dict();
        params.d.set(kRequestUrls, kept.value(kRequestUrls));
        params.d.set(kResponseUrl, kept.value(kResponseUrl));
        params.d.set(kResponseHeaders, kept.value(kResponseHeaders));
    }
    if (!valid) userInfo.set(kExpireCache, true);
    queryConfigSuccessConfigUserInfoFromCache(config, userInfo, data.bytes(), true);
    return true;
}
