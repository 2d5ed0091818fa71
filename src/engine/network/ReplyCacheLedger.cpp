/*
 * Collects a query's pending cache writes and deletions in an object stored in its userInfo, until
 * settle() carries out one set and discards the other.
 */
#include "engine/network/ReplyCacheLedger.h"

#include "engine/network/LPNetWork1.h"
#include "storage/cache/LCDiskCacheManager.h"

namespace {

const QString kLedger = QStringLiteral("cacheLedger");

} // namespace

std::shared_ptr<ReplyCacheLedger> ReplyCacheLedger::of(fnd::Dict userInfo)
{
    auto ledger = userInfo.value(kLedger).objectAs<ReplyCacheLedger>();
    if (!ledger) {
        ledger = std::make_shared<ReplyCacheLedger>();
        userInfo.set(kLedger, fnd::ObjectPtr(ledger));
    }
    return ledger;
}

void ReplyCacheLedger::settle(fnd::Dict userInfo, bool accepted)
{
    const auto ledger = userInfo.value(kLedger).objectAs<ReplyCacheLedger>();
    // Taken out before any cache work, so a second settle() on the same userInfo does nothing.
    userInfo.remove(kLedger);
    if (!ledger) return;
    const QString dir = LPNetWork1::replyCacheDirPath(userInfo);
    LCDiskCacheManager &cache = LCDiskCacheManager::sharedInstance();
    if (accepted) {
        for (const Write &w : ledger->m_writes)
            cache.set(w.key, w.data, w.extraData, false, dir, w.validTime);
        return;
    }
    for (const QString &key : ledger->m_readKeys)
        cache.deleteCache(key, false, dir);
}

void ReplyCacheLedger::addFetched(const QString &key, const QByteArray &data,
                                  const fnd::Value &extraData, double validTime)
{
    // Compares with the room left, which avoids overflowing a sum. With 60 MiB held, a 5 MiB page
    // is dropped, yet a later 3 MiB page still fits.
    if (data.size() > kMaxHeldBytes - m_heldBytes) return;
    m_heldBytes += data.size();
    m_writes.push_back(Write{key, data, extraData, validTime});
}

void ReplyCacheLedger::addReadFromStore(const QString &key)
{
    if (!m_readKeys.contains(key)) m_readKeys.append(key);
}
