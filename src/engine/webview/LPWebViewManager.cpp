/*
 * Pairs page requests with hidden views and recycles the views. A request either gets a view from
 * getIdleWebView and starts on it, or is parked in m_waitTask. A delivered view comes back through
 * setWebViewIdle, blanks its page, and its ready signal leads to viewReady, which marks it idle
 * and tries to start the oldest waiting task. The idle time is the shared state behind this: 0
 * means taken, above 0 means free, and the close timer compares it to see whether the view was
 * used.
 */
#include "engine/webview/LPWebViewManager.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/records/QueryRecords.h"
#include "engine/webview/LPWebView.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/json.h"
#include "platform/kit/application/device_profile.h"
#include "platform/web/content_rules.h"

#include <QPointer>

#include <algorithm>

using fnd::Dict;
using fnd::Value;

namespace {

// Images and style sheets are not fetched unless the rule asks for other rules.
const QString kDefaultRules = QStringLiteral(
    R"([{"trigger":{"url-filter":".*","resource-type":["image","style-sheet"]},"action":{"type":"block"}}])");

} // namespace

std::shared_ptr<LPWebViewManager> LPWebViewManager::sharedInstance()
{
    static std::shared_ptr<LPWebViewManager> manager =
        std::make_shared<LPWebViewManager>(kit::DeviceProfile::current().size.toSize());
    return manager;
}

LPWebViewManager::LPWebViewManager(QSize screen) : m_screen(screen) {}

// Defined here because the pools' unique_ptr members need the complete LPWebView type to destroy
// their views.
LPWebViewManager::~LPWebViewManager() = default;

bool LPWebViewManager::wantsSniffing(const Dict &requestInfo)
{
    const Value sniff = requestInfo.value(QStringLiteral("webViewSniff"));
    // Plain needs all of this: webViewSniff present, no sourceRegex key, a false value, and not an
    // empty text. So false alone gives a plain view, but false with a sourceRegex, or a request
    // with neither key, gives a sniffing one.
    const bool plain = !sniff.isNil() && !requestInfo.contains(QStringLiteral("sourceRegex")) &&
                       !sniff.toBool() && (!sniff.isText() || !sniff.text().isEmpty());
    return !plain;
}

void LPWebViewManager::requestWithUrl(const QString &url, const Dict &requestInfo,
                                      const Dict &config, const Dict &userInfo, Completion done)
{
    if (LPWebView *view = getIdleWebView(requestInfo, QueryUserInfo{userInfo}.sourceName()))
        view->startWithUrl(url, requestInfo, config, userInfo, std::move(done));
    else
        m_waitTask.push_back(Task{url, config, userInfo, requestInfo, std::move(done)});
}

LPWebView *LPWebViewManager::getIdleWebView(const Dict &requestInfo, const QString &partition)
{
    const bool sniffing = wantsSniffing(requestInfo);
    auto &pool = sniffing ? m_sniff : m_base;
    LPWebView *view = nullptr;
    // Partition decides before age, since a page of another source has to be replaced. With an own
    // view idle since 200 and a foreign one since 100, the own one wins; between two own views,
    // 100 wins.
    auto better = [&](const LPWebView &v) {
        if (!view) return true;
        const bool own = v.partition() == partition;
        if (own != (view->partition() == partition)) return own;
        return v.idleTime() < view->idleTime();
    };
    for (const auto &v : pool) {
        if (v->idleTime() > 0 && better(*v)) view = v.get();
    }
    if (!view) {
        if (int(pool.size()) >= kMaxViews) return nullptr;
        pool.push_back(std::make_unique<LPWebView>(*this, partition, sniffing, m_screen));
        view = pool.back().get();
        QObject::connect(view, &LPWebView::ready, view, [this](LPWebView *v) { viewReady(v); });
    }
    // Marks the view as taken, so the caller must start a task on it: only a later viewReady makes
    // it free again.
    view->setIdleTime(0);
    return view;
}

void LPWebViewManager::setWebViewIdle(LPWebView *view)
{
    view->clear();
}

void LPWebViewManager::viewReady(LPWebView *view)
{
    // Two views can share a moment; the order of return still decides.
    view->setIdleTime(std::max(LCCommonTool::sharedInstance().getLastestTimeStamp(), 1e-6));
    closeWhenLeftIdle(view);
    if (m_waitTask.empty()) return;
    const Task &first = m_waitTask.front();
    LPWebView *next = getIdleWebView(first.requestInfo, QueryUserInfo{first.userInfo}.sourceName());
    if (!next) return;
    // Moved out before the pop, which ends the life of the element that first refers to.
    Task task = std::move(m_waitTask.front());
    m_waitTask.pop_front();
    next->startWithUrl(task.url, task.requestInfo, task.config, task.userInfo,
                       std::move(task.done));
}

void LPWebViewManager::closeWhenLeftIdle(LPWebView *view)
{
    // The view is the manager's: while it is there, so is the manager.
    QPointer<LPWebView> guard(view);
    // The idle time serves as a token. A view idle at 500, taken, and idle again at 560 fails the
    // check of its first timer; the second one closes it at 680.
    const double since = view->idleTime();
    fnd::Clock::current().schedule(kIdleClose, [this, guard, since] {
        if (!guard || guard->idleTime() != since) return;
        auto &pool = guard->isSniffing() ? m_sniff : m_base;
        pool.erase(std::find_if(pool.begin(), pool.end(),
                                [&](const auto &v) { return v.get() == guard.data(); }));
    });
}

void LPWebViewManager::cleanTask()
{
    std::deque<Task> tasks;
    // Swapped out first, so a completion that requests another page adds to the new queue and not
    // to the one being walked.
    tasks.swap(m_waitTask);
    for (Task &task : tasks) {
        if (task.done) task.done(std::nullopt, UrlResponse{});
    }
}

std::shared_ptr<const web::ContentRules> LPWebViewManager::contentRules(const Dict &requestInfo)
{
    const Value rules = requestInfo.value(QStringLiteral("webViewContentRules"));
    QString text;
    if (rules.isNil())
        text = kDefaultRules;
    else if (rules.isArray())
        text = fnd::json::writeText(rules);
    else if (rules.isText())
        text = rules.text();
    if (text.isEmpty()) return nullptr;
    // A null result is kept under its text too, so the same rules that fail to compile are not
    // compiled again on each load.
    if (text != m_rulesText) {
        m_rulesText = text;
        m_rules = web::ContentRules::compile(text);
    }
    return m_rules;
}
