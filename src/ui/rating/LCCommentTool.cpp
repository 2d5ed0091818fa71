/*
 * Decides whether a rating prompt may appear, shows it as an action item, and turns a visit to the
 * rating page into a lasting mark. The constructor reads the stored flags, mode, rate and check
 * time once; later changes to them are not picked up. The prompt calls narrow down to
 * showTipForceAndTitleAndContentAndActions(), which alone counts attempts and opens the item.
 * goComment() stamps the departure and onApplicationDidBecomeActiveNotify() measures the return;
 * they share m_dbGotoCommentTime, where zero means no visit is pending.
 */
#include "ui/rating/LCCommentTool.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "core/analytics/LCUmengManager.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/application/application.h"

#include <QRandomGenerator>

namespace {

const QString kHasComment = QStringLiteral("comment_hasCommentKey");
const QString kHasShowTip = QStringLiteral("comment_hasShowCommentTipKey");
const QString kLastShowVersion = QStringLiteral("comment_lastShowVersion");
const QString kCanUseForce = QStringLiteral("comment_canUseForceComment");

QString forceKey(const char *prefix, bool force)
{
    // The flag becomes the last character of the key, so forced and ordinary prompts are
    // configured apart: "comment_times_force" gives "comment_times_force1" when forced, else
    // "comment_times_force0".
    return QString::fromLatin1(prefix) + QString::number(force ? 1 : 0);
}

} // namespace

LCCommentTool &LCCommentTool::sharedInstance()
{
    static LCCommentTool tool(LCLocalConfigBase::sharedInstance(),
                              LCDeviceInfoManager::sharedInstance(), fnd::UserDefaults::standard(),
                              LCQuorvelConfig::sharedInstance());
    return tool;
}

LCCommentTool::LCCommentTool(LCLocalConfigBase &config, LCDeviceInfoManager &device,
                             fnd::UserDefaults &defaults, LCQuorvelConfig &actions)
    : m_config(config), m_device(device), m_defaults(defaults), m_actions(actions)
{
    m_hasComment = m_defaults.boolValue(kHasComment);
    m_hasShowCommentTip = m_defaults.boolValue(kHasShowTip);
    // An update changes the bundle version, so the comparison fails and the once-per-version limit
    // starts afresh, while m_hasShowCommentTip stays set.
    m_hasShowCommentTipCurVersion = m_defaults.string(kLastShowVersion) == m_device.bundleVersion();
    if (m_defaults.contains(kCanUseForce)) {
        m_canUseForceCommentPublic = m_defaults.boolValue(kCanUseForce);
    } else {
        // Drawn once: the result is stored, false included, and later launches read it above. A
        // rate of 1 always gives true, 4 about one time in four. Testing the rate first also keeps
        // 0 out of the remainder.
        const qint64 rate = m_config.getInteger(QStringLiteral("comment_force_rate"), 0);
        m_canUseForceCommentPublic =
            rate >= 1 && QRandomGenerator::global()->generate() % quint64(rate) == 0;
        m_defaults.set(kCanUseForce, m_canUseForceCommentPublic);
    }
    const qint64 mode = m_config.getInteger(QStringLiteral("comment_showcommenttipmode"), 1);
    m_eShowCommentTipMode = (mode < 0 || mode >= 3) ? 1 : quint64(mode);
    m_nCheckTime = m_config.getInteger(QStringLiteral("comment_nchecktime"), 6);
    // A check time below 1 switches the time-away test off; goComment() then marks the comment at
    // once.
    m_observing = m_nCheckTime >= 1;
}

bool LCCommentTool::canShowTip(bool force)
{
    // A recorded comment or a configuration still synchronizing refuses even a forced prompt. Past
    // that, force helps only if the stored draw was true; otherwise the mode decides: 0 once ever,
    // 1 once per version, 2 once per process.
    if (m_hasComment || m_config.inSynchronize()) return false;
    if (force && m_canUseForceCommentPublic) return true;
    switch (m_eShowCommentTipMode) {
    case 2:
        return !m_hasShowCommentTipCurProcess;
    case 0:
        return !m_hasShowCommentTip;
    default:
        return !m_hasShowCommentTipCurVersion;
    }
}

bool LCCommentTool::showTipForce(qint64 times, bool force)
{
    if (!canShowTip(force)) return false;
    auto text = [&](const char *prefix, const char *def) {
        const fnd::Value v = m_config.getConfig(forceKey(prefix, force), fnd::Value());
        return v.isText() ? v.toString() : QString::fromUtf8(def);
    };
    return showTipForceAndTitleAndContentAndCancelTitleAndOkTitle(
        times, force, text("comment_title_force", "请给我5星好评"),
        text("comment_content_force", "您的肯定是我们前进的动力，请您赏5颗星吧。"),
        text("comment_canceltitle_force", "残忍滴拒绝"), text("comment_oktitle_force", "去去就回"));
}

bool LCCommentTool::showTipForceAndTitleAndContentAndCancelTitleAndOkTitle(
    qint64 times, bool force, const QString &title, const QString &content,
    const QString &cancelTitle, const QString &okTitle)
{
    if (!canShowTip(force)) return false;
    const fnd::Array actions{
        fnd::Dict{{QStringLiteral("cf_title"),
                   cancelTitle.isEmpty() ? QStringLiteral("取消") : cancelTitle},
                  {QStringLiteral("UIAlertActionStyle"), 1}},
        fnd::Dict{
            {QStringLiteral("cf_title"), okTitle.isEmpty() ? QStringLiteral("确定") : okTitle},
            {QStringLiteral("cf_opentype"), QStringLiteral("3")},
            {QStringLiteral("UIAlertActionStyle"), 0}}};
    return showTipForceAndTitleAndContentAndActions(times, force, title, content, actions);
}

bool LCCommentTool::showTipForceAndTitleAndContentAndActions(qint64 times, bool force,
                                                             const QString &title,
                                                             const QString &content,
                                                             const fnd::Array &actions)
{
    if (times < 0) return false;
    m_useForceCommentPrivate = force;
    if (!canShowTip(force)) return false;
    // A configured threshold outranks the caller's. The counter is shared by forced and ordinary
    // prompts, lives in memory only and is not reset after showing. With a threshold of 3, the
    // first three attempts see 0, 1 and 2 and are refused; the fourth sees 3 and shows.
    const qint64 threshold = m_config.getInteger(forceKey("comment_times_force", force), times);
    const qint64 counted = m_nTryCommentCounter++;
    if (counted < threshold) return false;
    setHasShowTip();
    LCUmengManager::sharedInstance().eventLabel(QStringLiteral("counter_showcomment"), QString());
    m_actions.openQuorvelConfigOutSide(fnd::Dict{{QStringLiteral("cf_title"), title},
                                                 {QStringLiteral("cf_titlesub"), content},
                                                 {QStringLiteral("cf_items"), actions}},
                                       nullptr);
    return true;
}

bool LCCommentTool::showTipByUseTime(qint64 seconds, bool force)
{
    if (!canShowTip(force)) return false;
    if (fnd::Clock::current().now() - m_device.firstUseTimeByVersion() < double(seconds))
        return false;
    // Zero attempts are asked for, but a configured "comment_times_force" value still overrides
    // that, so enough use time alone may not bring the prompt up.
    return showTipForce(0, force);
}

void LCCommentTool::goComment()
{
    if (m_config.getBool(QStringLiteral("comment_usesyscomment"), false)) {
        // The desktop has no review prompt of its own: the page is the only way to rate.
        setHasComment();
    }
    const QString url = commentUrl();
    if (url.isEmpty()) return;
    if (m_nCheckTime >= 1)
        m_dbGotoCommentTime = fnd::Clock::current().now();
    else
        setHasComment();
    // The address is captured by value, so the delayed call does not depend on this object. The
    // time was stamped before the 0.2 second delay, which therefore counts as time away.
    fnd::dispatch::after(0.2, fnd::dispatch::Queue::Main,
                         [url] { kit::Application::shared().openURL(QUrl(url)); });
}

void LCCommentTool::onApplicationDidBecomeActiveNotify()
{
    if (!m_observing || m_nCheckTime < 1 || m_dbGotoCommentTime <= 0) return;
    const double elapsed = fnd::Clock::current().now() - m_dbGotoCommentTime;
    // With the default of 6, a return after 7 seconds counts as a comment and one after exactly 6
    // does not. Success also ends the observing; a short visit opens the item for the two force
    // flags, such as "comment_commentfail_force(1,0)", if one is configured.
    if (elapsed > double(m_nCheckTime)) {
        m_observing = false;
        setHasComment();
    } else {
        const QString key = QStringLiteral("comment_commentfail_force(%1,%2)")
                                .arg(m_useForceCommentPrivate ? 1 : 0)
                                .arg(m_canUseForceCommentPublic ? 1 : 0);
        const fnd::Value item = m_config.getConfig(key, fnd::Value());
        if (!item.isNothing()) m_actions.openQuorvelConfigOutSide(item, nullptr);
    }
    m_dbGotoCommentTime = 0;
}

void LCCommentTool::setHasComment()
{
    if (m_hasComment) return;
    m_hasComment = true;
    LCUmengManager::sharedInstance().eventLabel(QStringLiteral("counter_comment"), QString());
    m_defaults.set(kHasComment, true);
    m_defaults.synchronize();
}

void LCCommentTool::setHasShowTip()
{
    // Set ahead of the early return: in mode 2 the prompt may appear in a version already
    // recorded, and without this flag it would repeat within the process.
    m_hasShowCommentTipCurProcess = true;
    if (m_hasShowCommentTipCurVersion) return;
    m_hasShowCommentTip = true;
    m_hasShowCommentTipCurVersion = true;
    m_defaults.set(kHasShowTip, true);
    m_defaults.set(kLastShowVersion, m_device.bundleVersion());
    m_defaults.synchronize();
}

QString LCCommentTool::appstoreUrl() const
{
    return m_config.getConfig(QStringLiteral("appstoreurl"), fnd::Value()).toString();
}

QString LCCommentTool::commentUrl() const
{
    const QString url = m_config.getConfig(QStringLiteral("commenturl"), fnd::Value()).toString();
    return url.isEmpty() ? appstoreUrl() : url;
}
