#pragma once
// The parser of every book-source action that is not handled by the source's own script
// functions: it builds the request of one page from the config's template and turns the
// processed reply (an HTML document, a dictionary or array from JSON or XML, or text) into
// the response, by evaluating the config's rules (engine/rules).
//
// Rule keys read: "requestInfo" (template), "list", the item rule keys, "success",
// "nextPageUrl", "updateTime" ("chapterList"), "JSParser" (a script run after the rules),
// "moreKeys" {"removeHtmlKeys", "pageSize", "maxPage", "skipCount"}.
//
// Stateless between calls apart from its fixed tables, so one shared instance serves every
// query thread. The script context that a reply's "@js:" steps share lives in the query's
// user info ("jsContextTmp") and is ended before the reply's "JSParser" runs.

#include "engine/records/QueryRecords.h"

#include <memory>
#include <mutex>

class LCJSExecute;

class DomModelParser final : public LPNetWorkParser
{
public:
    static DomModelParser &sharedInstance();
    DomModelParser();
    ~DomModelParser() override;

    // Scripts run on the shared query engine's runner; the app sets it when it wires the
    // engine. Until then the parser makes a runner of its own on first use.
    void setJsExecute(std::shared_ptr<LCJSExecute> runner);
    std::shared_ptr<LCJSExecute> jsExecute() const;

    // The page address to fetch (a text), a request-info dictionary made by a script, or nil
    // when there is nothing to fetch (the previous page's "nextPageUrl" began with "#").
    // error is never written.
    fnd::Value getRequestInfoForConfig(const fnd::Dict &config, const fnd::Dict &parserParams,
                                       QString *error) override;
    // The response of one processed reply; error gets the "JSParser" run's failure text.
    fnd::Value getResponseInfoForResponse(const fnd::Value &response, const fnd::Dict &config,
                                          fnd::Dict userInfo, QString *error) override;

    // The steps of a response, in the order they run.
    fnd::Value parse1(const fnd::Value &reply, const fnd::Dict &config, const fnd::Dict &userInfo);
    fnd::Value parse2(const fnd::Value &reply, const fnd::Dict &config, const fnd::Dict &userInfo,
                      const QStringList &dontRmHtmlKeys);
    // The item fields of one node; nil when no field gave a value.
    fnd::Value parseNormalNode(const fnd::Value &node, const fnd::Dict &config,
                               const fnd::Dict &userInfo, const QStringList &dontRmHtmlKeys);
    // One rule on one node, with this parser's runner for script steps.
    fnd::Value valueForNode(const fnd::Value &node, const fnd::Dict &config, const fnd::Value &rule,
                            const QString &ruleKey, const fnd::Dict &userInfo, bool removeHtml);

    // The key tables the book-source store and the source editor read (copies).
    // Item rule keys, each mapped to itself.
    fnd::Dict dicNormalRuleKey() const { return m_dicNormalRuleKey.shallowCopy(); }
    // The item rule keys plus "requestInfo", "JSParser", "content" and "list".
    fnd::Dict dicCheckConfigValidKey() const { return m_dicCheckConfigValidKey.shallowCopy(); }
    // Rule keys of older sources -> their names now.
    fnd::Dict dicUpgradeKey211031() const { return m_dicUpgradeKey211031.shallowCopy(); }

private:
    fnd::Value nextPageUrl(const fnd::Value &reply, const fnd::Dict &config,
                           const fnd::Dict &userInfo, const QStringList &kept);
    void setPagingKeys(fnd::Dict &r, const fnd::Value &reply, const fnd::Dict &config,
                       const fnd::Dict &userInfo, const QStringList &kept);

    fnd::Dict m_dicNormalRuleKey;
    fnd::Dict m_dicCheckConfigValidKey;
    fnd::Dict m_dicUpgradeKey211031;

    mutable std::mutex m_runnerMutex;
    mutable std::shared_ptr<LCJSExecute> m_jsExecute;
};
