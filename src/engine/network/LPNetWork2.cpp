/*
 * Takes a query from its reply or failed send to delivery, going back into the base engine for
 * retries and further pages. A reply is parsed, noted for the cache, replaced by a stored copy if
 * it gave nothing, and merged, before queryConfigFinish passes the result on. Pages accumulate in
 * the userInfo under kResponse, while the parser params there carry page index, offset and last
 * page into the next request. A step that restarts the query makes its callers return at once,
 * because the userInfo has no lock and then belongs to the restarted run.
 */
#include "engine/network/LPNetWork2.h"

#include "core/device/LCDeviceInfoManager.h"
#include "engine/network/NetWorkKeys.h"
#include "engine/network/ReplyCacheLedger.h"
#include "engine/script/LCJSTool.h"
#include "platform/foundation/dispatch.h"
#include "storage/cache/LCDiskCacheManager.h"

#include <algorithm>

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using namespace netkey;

namespace {

const QString kLogStop = QStringLiteral("autoRequestMore stop");
const QString kLogBegin = QStringLiteral("autoRequestMore begin");

// Merges a page into the accumulated result: lists append, contents join, every other key
// takes the page's value.
void mergeInto(Dict acc, const Dict &page)
{
    for (const auto &[key, value] : page.entries()) {
        const Value old = acc.value(key);
        // Appends into the accumulated array itself, so whatever else holds that array sees it
        // grow; mergePage copies the first page of an automatic run for this reason.
        if (key == kList && old.isArray() && value.isArray()) {
            old.array().appendAll(value.array());
            continue;
        }
        if (key == kContent && old.isText() && value.isText()) {
            acc.set(key, old.text() + u'\n' + value.text());
            continue;
        }
        // Unlike the list, array content is joined in a copy, which leaves the earlier array as it
        // was for other holders.
        if (key == kContent && old.isArray() && value.isArray()) {
            Array joined = old.array().shallowCopy();
            joined.appendAll(value.array());
            acc.set(key, joined);
            continue;
        }
        if (key == kContent && old.isDict() && value.isDict()) {
            Dict joined = old.dict().shallowCopy();
            joined.merge(value.dict());
            acc.set(key, joined);
            continue;
        }
        // Also reached when the two kinds differ: text content followed by array content is
        // replaced, not joined.
        acc.set(key, value);
    }
}

// Why the page's own keys end automatic paging after it; empty to go on.
QString pageStopReason(const Dict &page, qint64 count, qint64 pageIndex)
{
    // When present, "more" decides alone, and total and maxPage are not looked at.
    const Value more = page.value(kMore);
    if (queryrec::isPresent(more))
        return more.toBool() ? QString() : QStringLiteral("more为false，手动停止");
    // A total that is not reached yet settles nothing; the page index is still held against
    // maxPage or the default below.
    const Value total = page.value(kTotal);
    if (queryrec::isPresent(total) && count >= total.toInt())
        return QStringLiteral("超过最大数量(total)");
    const Value maxPage = page.value(kMaxPage);
    if (queryrec::isPresent(maxPage)) {
        // With maxPage 5, page 4 goes on and page 5 stops; a maxPage of 5000 is cut to kMaxPages,
        // 1000.
        const qint64 last = std::min(maxPage.toInt(), LPNetWork2::kMaxPages);
        return pageIndex < last ? QString() : QStringLiteral("超过最大页(maxPage)");
    }
    return pageIndex < LPNetWork2::kDefaultMaxPages
               ? QString()
               : QStringLiteral("默认最多50页，更多页需手动声明maxPage");
}

// Why automatic paging ends after this page: the page's keys, else the limits no page lifts.
QString stopReason(const Dict &page, const Dict &merged, qint64 pageIndex)
{
    // Counts the merged list, not the page's own: three pages of 20 items give 60, which is what
    // total is compared with.
    const Value list = merged.value(kList);
    const qint64 count = list.isArray() ? list.array().size() : 0;
    QString reason = pageStopReason(page, count, pageIndex);
    if (!reason.isEmpty()) return reason;
    // These limits come after the page's keys have said to go on, so a page whose "more" stays
    // true still ends here at index 1000.
    if (pageIndex >= LPNetWork2::kMaxPages)
        return QStringLiteral("超过最大页(%1)，自动终止").arg(LPNetWork2::kMaxPages);
    if (count >= LPNetWork2::kMaxListItems)
        return QStringLiteral("列表超过%1条，自动终止").arg(LPNetWork2::kMaxListItems);
    const Value content = merged.value(kContent);
    if (content.isText() && content.text().size() >= LPNetWork2::kMaxContentChars)
        return QStringLiteral("正文超过%1字，自动终止").arg(LPNetWork2::kMaxContentChars);
    return {};
}

// What the cache keeps beside a reply: where it came from and the addresses fetched so far,
// as they are now (later pages change the live values).
Value extraDataOf(const Dict &params)
{
    Dict extra;
    for (const QString &key : {kResponseUrl, kResponseHeaders, kRequestUrls}) {
        if (params.contains(key)) extra.set(key, params.value(key).deepCopy());
    }
    return extra.isEmpty() ? Value() : Value(extra);
}

} // namespace

LPNetWork2::LPNetWork2() = default;

LPNetWork2::~LPNetWork2() = default;

const QString &LPNetWork2::defRemoveHtmlRegex() const
{
    return queryrec::defRemoveHtmlRegex();
}

void LPNetWork2::queryConfigFail(const Dict &config, Dict userInfo,
                                 const std::optional<QString> &configError)
{
    // A configuration error is neither sent again nor answered from the store; pages merged
    // earlier can still be delivered, since queryConfigFinish falls back on them for a nil
    // response.
    if (configError) {
        userInfo.set(kConfigError, *configError);
        queryConfigFinish(config, userInfo, Value());
        return;
    }
    const QueryUserInfo info{userInfo};
    const qint64 limit = std::min(info.tryCount(), kMaxSends);
    // The counter goes up in send(), so a tryCount of 3 allows three sends. An offline send()
    // fails before counting, so without the network check here an offline query could re-enter
    // over and over with its counter unchanged.
    if (info.tryCounter() < limit && LCDeviceInfoManager::sharedInstance().networkEnable()) {
        queryConfig(config, userInfo);
        return;
    }
    queryConfigSuccessConfigUserInfoFromCache(config, userInfo, std::nullopt, false);
}

void LPNetWork2::queryConfigSuccessConfigUserInfoFromCache(const Dict &config, Dict userInfo,
                                                           const std::optional<QByteArray> &data,
                                                           bool fromCache)
{
    if (data && QueryUserInfo{userInfo}.testMode()) userInfo.set(kTestOriData, *data);
    QString error;
    Value result = processReceiveData(data, config, userInfo, &error);
    // Must come before mergePage, because starting the next page removes the cache key this page
    // is noted under.
    noteForCache(userInfo, data, result, fromCache);
    // Only fetched or missing data may fall back. The stored copy re-enters this method with
    // fromCache true, which prevents a second lookup if that copy gives nothing either.
    if (!fromCache && fallBackOnStore(config, userInfo, result)) return;
    if (result.isDict()) {
        // On false the next page is already under way and may be using the userInfo on another
        // thread, so nothing here may touch it again.
        if (!mergePage(config, userInfo, result.dict())) return;
        result = userInfo.value(kResponse);
    }
    userInfo.set(kSuccess, result.isNil() ? 0 : 1);
    if (result.isNil())
        userInfo.set(kConfigError, error.isEmpty() ? QStringLiteral("无内容4") : error);
    if (fromCache) userInfo.set(kFromCache, true);
    queryConfigFinish(config, userInfo, result);
}

void LPNetWork2::noteForCache(Dict userInfo, const std::optional<QByteArray> &data,
                              const Value &result, bool fromCache)
{
    const QString key = userInfo.value(kCacheKey).toString();
    if (key.isEmpty()) return;
    const QString dir = replyCacheDirPath(userInfo);
    if (fromCache && result.isNil()) {
        // A stored reply that no longer gives a page is of no use to anyone.
        LCDiskCacheManager::sharedInstance().deleteCache(key, false, dir);
    } else if (fromCache) {
        // The ledger only records what was read or fetched; a fetched reply that gave no result is
        // not recorded, so it cannot replace an earlier good copy.
        ReplyCacheLedger::of(userInfo)->addReadFromStore(key);
    } else if (!result.isNil() && data) {
        const Dict params = QueryUserInfo{userInfo}.parserParams().d;
        ReplyCacheLedger::of(userInfo)->addFetched(key, *data, extraDataOf(params),
                                                   userInfo.value(kCacheTime).toDouble());
    }
}

bool LPNetWork2::fallBackOnStore(const Dict &config, Dict userInfo, const Value &result)
{
    const QueryUserInfo info{userInfo};
    const QString key = userInfo.value(kCacheKey).toString();
    if (!result.isNil() || key.isEmpty() || info.cachePolicy() == CachePolicy::NoRead) return false;
    // No validity flag is asked for, so the age of the copy is not checked: after a failed fetch
    // an old page is preferred to none.
    const Value stored =
        LCDiskCacheManager::sharedInstance().getInfo(key, false, replyCacheDirPath(userInfo), 0);
    const Value data = stored[kEntryData];
    if (!data.isBytes()) return false;
    queryConfigSuccessConfigUserInfoFromCache(config, userInfo, data.bytes(), true);
    return true;
}

bool LPNetWork2::mergePage(const Dict &config, Dict userInfo, const Dict &page)
{
    ParserParams params = QueryUserInfo{userInfo}.parserParams();
    const bool autoMore = page.value(kAutoRequestMore).toBool();
    // lastResponse is the previous page alone, as startNextPage left it, not the merged result.
    const bool repeated = autoMore && params.lastResponse() == Value(page);
    const Value acc = userInfo.value(kResponse);
    // A page equal to the one before ends paging before it is merged, so its items are not
    // delivered twice.
    if (repeated && acc.isDict()) {
        LCJSTool::sharedInstance().log(QStringLiteral("两次lastRespone相同，自动终止"), kLogStop);
        return true;
    }
    // The first page of an automatic run is stored as a deep copy, so later appends change the
    // result but not the page kept as lastResponse. A page without automatic paging is stored as
    // it is.
    if (acc.isDict())
        mergeInto(acc.dict(), page);
    else
        userInfo.set(kResponse, autoMore ? page.deepCopy() : page);
    if (!autoMore) return true;

    const Dict merged = userInfo.value(kResponse).dict();
    const Value list = merged.value(kList);
    const qint64 count = list.isArray() ? list.array().size() : 0;
    // A repeated page gets this far only when nothing was accumulated yet; it is then kept as the
    // result, but paging still ends.
    const QString stop = repeated ? QStringLiteral("两次lastRespone相同，自动终止")
                                  : stopReason(page, merged, params.pageIndex());
    if (!stop.isEmpty()) {
        LCJSTool::sharedInstance().log(stop, kLogStop);
        return true;
    }
    startNextPage(config, userInfo, page, count);
    return false;
}

void LPNetWork2::startNextPage(const Dict &config, Dict userInfo, const Dict &page, qint64 count)
{
    LCJSTool::sharedInstance().log(QString(), kLogBegin);
    ParserParams params = QueryUserInfo{userInfo}.parserParams();
    const qint64 pageIndex = params.pageIndex();
    // The next request is built from these values, so they are set before the worker starts. After
    // two pages of 20 items the offset is 40.
    params.d.set(kLastResponse, page);
    params.d.set(kPageIndex, pageIndex + 1);
    params.d.set(kOffset, count);
    // The base sets these again only for a cacheable page; left in place, they would file an
    // uncacheable next page under this page's key.
    userInfo.remove(kCacheKey);
    userInfo.remove(kCacheTime);
    if (!queryrec::isPresent(userInfo.value(kTryCount))) userInfo.set(kTryCount, 2);
    // A delay already in the userInfo wins, so the first one adopted from a page stays in force
    // for the pages after it.
    if (queryrec::isPresent(page.value(kRequestDelay)) &&
        !queryrec::isPresent(userInfo.value(kRequestDelay)))
        userInfo.set(kRequestDelay, page.value(kRequestDelay));
    if (QueryUserInfo{userInfo}.requestDelay() > 0) {
        queryConfig(config, userInfo);
        return;
    }
    // The next page starts at once on the pool rather than nested in this call: pages
    // answered from the cache would otherwise nest one call chain per page on one stack.
    fnd::dispatch::global(
        [self = keepAlive(), this, config, userInfo] { queryConfigInThread(config, userInfo); });
}

void LPNetWork2::queryConfigFinish(const Dict &config, Dict userInfo, const Value &response)
{
    // A nil response, such as a failed third page, is replaced by the pages merged before it.
    const Value result = response.isNil() ? userInfo.value(kResponse) : response;
    if (result.isDict()) {
        const Value keys = result.dict().value(kRemoveHtmlKeys);
        QStringList list;
        if (keys.isNonEmptyText()) {
            list.append(keys.text());
        } else if (keys.isArray()) {
            for (const Value &k : keys.array())
                list.append(k.text());
            // One entry that is not text drops the whole list: "title" next to a number strips
            // nothing on the page's behalf.
            if (!std::all_of(keys.array().begin(), keys.array().end(),
                             [](const Value &k) { return k.isText(); }))
                list.clear();
        }
        // The page's keys replace those the caller put in the userInfo; an empty list leaves the
        // caller's in force.
        if (!list.isEmpty()) userInfo.set(kRemoveHtmlKeys, Value::fromStringList(list));
    }
    if (queryrec::isPresent(userInfo.value(kRemoveHtmlKeys))) {
        // The pattern comes from the result or is the default, and overwrites one already in the
        // userInfo.
        const Value own = result[kRemoveHtmlRegex];
        userInfo.set(kRemoveHtmlRegex, own.isNonEmptyText() ? own.text() : defRemoveHtmlRegex());
    }
    callBackResponse(result, config, userInfo);
}
