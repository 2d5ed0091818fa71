/*
 * Keeps running totals in members and writes each new total through to the user defaults at once,
 * so nothing has to be saved at exit. The setters take the new total, not a step: a caller counts
 * one more by passing the getter's value plus one. Advertisement counts have no member; a key
 * built from type and status finds them in the defaults and in the memory cache.
 */
#include "core/user/LCUserActionManager.h"

#include "core/analytics/LCUmengManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/user_defaults.h"

namespace {
const QString kLaunching = QStringLiteral("dActionCounter_AppLaunching");
const QString kForeground = QStringLiteral("dActionCounter_EnterForeground");
const QString kShare = QStringLiteral("dActionCounter_Share");
const QString kComment = QStringLiteral("dActionCounter_Community_CommentCreate");
} // namespace

// The first call makes the object, and so counts the launch.
LCUserActionManager &LCUserActionManager::sharedInstance()
{
    static LCUserActionManager manager(fnd::UserDefaults::standard());
    return manager;
}

LCUserActionManager::LCUserActionManager(fnd::UserDefaults &defaults) : m_defaults(defaults)
{
    m_enterForegroundCounter = defaults.integer(kForeground);
    m_sharedCounterHis = defaults.integer(kShare);
    m_commentHis = defaults.integer(kComment);
    // Through the setter, so the sum is also written back: a stored 4 becomes 5 in both places.
    setAppLaunchingCounter(defaults.integer(kLaunching) + 1);
}

void LCUserActionManager::setAppLaunchingCounter(qint64 v)
{
    m_appLaunchingCounter = v;
    m_defaults.set(kLaunching, v);
}

void LCUserActionManager::setEnterForegroundCounter(qint64 v)
{
    m_enterForegroundCounter = v;
    m_defaults.set(kForeground, v);
}

void LCUserActionManager::setSharedCounterHis(qint64 v)
{
    m_sharedCounterHis = v;
    m_defaults.set(kShare, v);
    // Counts calls, not the difference: a total going from 7 to 10 adds one here.
    ++m_sharedCounterCur;
}

void LCUserActionManager::setCommunityCommentCreateCounterHis(qint64 v)
{
    m_commentHis = v;
    m_defaults.set(kComment, v);
    ++m_commentCur;
}

QString LCUserActionManager::adCounterKey(qint64 type, qint64 status)
{
    // Stored totals are found by this exact text; another format would start them over.
    return QStringLiteral("dActionCounter_Ad_type%1_status%2").arg(type).arg(status);
}

void LCUserActionManager::setAdCounterWithTypeStatusCount(qint64 type, qint64 status, qint64 count)
{
    // The cached count of this run stays as it was.
    m_defaults.set(adCounterKey(type, status), count);
}

void LCUserActionManager::setAdCounterWithTypeStatus(qint64 type, qint64 status)
{
    const QString key = adCounterKey(type, status);
    m_defaults.set(key, m_defaults.integer(key) + 1);
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    // Counted apart from the total: with 10 stored and 2 cached, one event leaves 11 and 3.
    tool.setCache(tool.getCacheByType(QString(), key).toInt() + 1, QString(), key);
    if (status == 2 || status == 4 || status == 1001)
        LCUmengManager::sharedInstance().eventLabel(QStringLiteral("actionCounter"), key);
}

qint64 LCUserActionManager::getAdCounterFromMemoryWithTypeStatus(qint64 type, qint64 status) const
{
    return LCCommonTool::sharedInstance()
        .getCacheByType(QString(), adCounterKey(type, status))
        .toInt();
}

qint64 LCUserActionManager::getAdCounterFromHistoryWithTypeStatus(qint64 type, qint64 status) const
{
    return m_defaults.integer(adCounterKey(type, status));
}
