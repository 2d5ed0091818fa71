#pragma once
// Counts what the user does: launches, returns to the foreground, shares, community
// comments, and advertisement events by type and status. "His" counters are all-time totals
// kept in the user defaults; "Cur" counters count this run only. Making the object counts
// this launch.
//
// Main thread only.

#include <QString>

namespace fnd {
class UserDefaults;
}

class LCUserActionManager
{
public:
    static LCUserActionManager &sharedInstance();
    // Loads the totals from defaults and counts one launch.
    explicit LCUserActionManager(fnd::UserDefaults &defaults);

    qint64 appLaunchingCounter() const { return m_appLaunchingCounter; }
    void setAppLaunchingCounter(qint64 v);
    qint64 enterForegroundCounter() const { return m_enterForegroundCounter; }
    void setEnterForegroundCounter(qint64 v);

    // Setting a total also adds one to this run's counter.
    qint64 sharedCounterHis() const { return m_sharedCounterHis; }
    void setSharedCounterHis(qint64 v);
    qint64 sharedCounterCur() const { return m_sharedCounterCur; }
    void setSharedCounterCur(qint64 v) { m_sharedCounterCur = v; }
    qint64 communityCommentCreateCounterHis() const { return m_commentHis; }
    void setCommunityCommentCreateCounterHis(qint64 v);
    qint64 communityCommentCreateCounterCur() const { return m_commentCur; }
    void setCommunityCommentCreateCounterCur(qint64 v) { m_commentCur = v; }

    // Advertisement events: the total is kept in defaults, this run's count in the memory
    // cache "cct_common", both under "dActionCounter_Ad_type<t>_status<s>".
    void setAdCounterWithTypeStatusCount(qint64 type, qint64 status, qint64 count);
    // One more event of the type and status; statuses 2, 4 and 1001 are reported as the
    // analytics event "actionCounter".
    void setAdCounterWithTypeStatus(qint64 type, qint64 status);
    qint64 getAdCounterFromMemoryWithTypeStatus(qint64 type, qint64 status) const;
    qint64 getAdCounterFromHistoryWithTypeStatus(qint64 type, qint64 status) const;

    static QString adCounterKey(qint64 type, qint64 status);

private:
    fnd::UserDefaults &m_defaults;
    qint64 m_appLaunchingCounter = 0;
    qint64 m_enterForegroundCounter = 0;
    qint64 m_sharedCounterHis = 0;
    qint64 m_sharedCounterCur = 0;
    qint64 m_commentHis = 0;
    qint64 m_commentCur = 0;
};
