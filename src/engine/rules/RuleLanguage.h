#pragma once
// The rule language of book sources: the texts users type into the source editor to say
// where a page is fetched from (request templates) and how fields are pulled out of the
// reply (response rules). Every separator, prefix and trimming below is what users rely on,
// so it is kept exactly.
//
// A response rule is cut into steps:
//   "||" always separates steps; a single "|" does so only in a rule without "||" that uses
//   "@js:", "@replace:" or "%@result" (or is exactly "|"), so an XPath union stays whole.
//   Path step      XPath on markup, key path or JSONPath ("$...") on dictionaries and arrays;
//                  later path steps are fallbacks tried only while nothing has been found.
//   Replace step   "A@replace:B" replaces every B (trimmed) in the value by A (untrimmed);
//                  "%@result" in the step text stands for the value.
//   Script step    "@js:" and everything after it (separators included) is a script body,
//                  wrapped as function functionName(config, params, result); ends the rule.
//
// Nodes: markup (html::Document / html::Element), structure (dictionary or array, from JSON
// or XML replies) and plain (anything else, which path steps give back unchanged).

#include "platform/foundation/value.h"

#include <optional>
#include <QList>

class LCJSExecute;

namespace rules {

struct Step
{
    enum class Kind { Path, Replace, Script };
    Kind kind;
    QString text; // for a script step: the wrapped script

    // The step kind as rule editors show it: "@path:", "@replace:", "@js:".
    QString key() const;
    bool operator==(const Step &o) const { return kind == o.kind && text == o.text; }
};

// Characters a replace step or a "%@result" expansion may produce: far beyond any page. A
// step that would pass it gives nil and leaves a limit note (fnd::noteLimit).
constexpr qsizetype kMaxRuleTextChars = qsizetype(16) << 20;
// Whether a text of that size may be made; leaves the limit note when not.
bool fitsRuleText(qint64 chars);
// Replaces every `from` in text by `to` within kMaxRuleTextChars; nullopt past it.
std::optional<QString> boundedReplace(const QString &text, const QString &from, const QString &to);

// The ordered steps of a response rule; split is the step separator ("||").
QList<Step> divisionRule(const QString &rule, const QString &split = QStringLiteral("||"));

// The text every script step and "@js:" template is wrapped in; the body on its own line.
QString scriptWrapper(const QString &body);

// Key path or JSONPath on a structure node; nil when nothing is found.
fnd::Value valueForNodeJsonPath(const fnd::Value &node, const QString &path);

// What a rule evaluation reads besides the node and the rule.
struct EvalContext
{
    fnd::Dict config;
    // The query's user info: scripts get its "parserParams", and the reply's shared script
    // context lives under "jsContextTmp" until endScriptContext(). Nil: each script step
    // gets a context of its own.
    fnd::Value userInfo;
    LCJSExecute *runner = nullptr; // needed only by script steps
};

// Evaluates a response rule (a text; anything else gives nil) on a node. removeHtml picks an
// element's text over its HTML; ruleKey "list" asks for elements instead of text, and
// "content" of a "chapterContent" config strips the chapter's HTML.
fnd::Value valueForNode(const fnd::Value &node, const fnd::Value &rule, const QString &ruleKey,
                        bool removeHtml, const EvalContext &ctx);

// Ends the script context a reply's rules shared, if any, and removes it from userInfo.
void endScriptContext(fnd::Dict &userInfo, LCJSExecute &runner);

// Fills the request template (the config's "requestInfo") for one page. result is the page
// address found for the request (nil when there is none). Gives a text, a request-info
// dictionary from a script, or nil.
fnd::Value fillRequestTemplate(const fnd::Value &templateValue, const fnd::Value &result,
                               const fnd::Dict &config, const fnd::Dict &parserParams,
                               LCJSExecute &runner);

} // namespace rules
