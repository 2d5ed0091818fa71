#pragma once
// The rating prompt: when to ask the user to rate the app, the asking (an action item the
// configuration can reword), sending the user to the project's page, and judging by the
// time away whether a review was written. The page is the configuration's "commenturl"
// (else "appstoreurl"); without one nothing opens and nothing is marked.
//
// Main thread only.

#include "platform/foundation/value.h"

class LCDeviceInfoManager;
class LCLocalConfigBase;
class LCQuorvelConfig;
namespace fnd {
class UserDefaults;
}

class LCCommentTool
{
public:
    static LCCommentTool &sharedInstance();
    LCCommentTool(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                  fnd::UserDefaults &defaults, LCQuorvelConfig &actions);
    LCCommentTool(const LCCommentTool &) = delete;
    LCCommentTool &operator=(const LCCommentTool &) = delete;

    bool canShowTip(bool force);
    bool showTip(qint64 times) { return showTipForce(times, false); }
    bool showTipForce(qint64 times, bool force);
    bool showTipForceAndTitleAndContentAndCancelTitleAndOkTitle(qint64 times, bool force,
                                                                const QString &title,
                                                                const QString &content,
                                                                const QString &cancelTitle,
                                                                const QString &okTitle);
    bool showTipForceAndTitleAndContentAndActions(qint64 times, bool force, const QString &title,
                                                  const QString &content,
                                                  const fnd::Array &actions);
    bool showTipByUseTime(qint64 seconds, bool force);

    void goComment();
    void setHasComment();
    void setHasShowTip();
    // The app came back to the front (the delegate calls this); judges a pending visit.
    void onApplicationDidBecomeActiveNotify();

    QString appstoreUrl() const;
    QString commentUrl() const;

    bool hasComment() const { return m_hasComment; }
    bool hasShowCommentTip() const { return m_hasShowCommentTip; }
    bool hasShowCommentTipCurVersion() const { return m_hasShowCommentTipCurVersion; }
    bool hasShowCommentTipCurProcess() const { return m_hasShowCommentTipCurProcess; }
    bool canUseForceCommentPublic() const { return m_canUseForceCommentPublic; }
    bool useForceCommentPrivate() const { return m_useForceCommentPrivate; }
    qint64 nCheckTime() const { return m_nCheckTime; }
    double dbGotoCommentTime() const { return m_dbGotoCommentTime; }
    quint64 eShowCommentTipMode() const { return m_eShowCommentTipMode; }

private:
    LCLocalConfigBase &m_config;
    LCDeviceInfoManager &m_device;
    fnd::UserDefaults &m_defaults;
    LCQuorvelConfig &m_actions;

    qint64 m_nCheckTime = 6;
    double m_dbGotoCommentTime = 0;
    qint64 m_nTryCommentCounter = 0;
    quint64 m_eShowCommentTipMode = 1;
    bool m_useForceCommentPrivate = false;
    bool m_hasComment = false;
    bool m_hasShowCommentTip = false;
    bool m_hasShowCommentTipCurVersion = false;
    bool m_hasShowCommentTipCurProcess = false;
    bool m_canUseForceCommentPublic = false;
    bool m_observing = false;
};
