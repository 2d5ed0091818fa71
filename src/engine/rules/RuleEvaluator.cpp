/*
 * Evaluates a response rule on one node of a reply and bounds the size of the text that rules may
 * produce. valueForNode runs the rule's steps in order, handing the value found so far to a path,
 * replace or script helper; a script step ends the run. When the user info is a dictionary, the
 * script steps of a reply share one context kept in it, so endScriptContext has to follow the
 * reply's last rule.
 */
#include "engine/rules/RuleLanguage.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/records/QueryRecords.h"
#include "engine/script/LCJSExecute.h"
#include "platform/foundation/limit_note.h"
#include "platform/html/dom.h"

#include <QHash>

namespace rules {

bool fitsRuleText(qint64 chars)
{
    if (chars <= kMaxRuleTextChars) return true;
    fnd::noteLimit(QStringLiteral("规则结果超过%1字，已停止").arg(kMaxRuleTextChars));
    return false;
}

std::optional<QString> boundedReplace(const QString &text, const QString &from, const QString &to)
{
    // QString::replace would insert `to` at every position for an empty `from`, so the text is
    // given back unchanged.
    if (from.isEmpty()) return text;
    const qint64 growth = qint64(to.size()) - qint64(from.size());
    // The size is worked out before the copy is made: a 10-character text with three "a" turned
    // into "bbb" needs 10 + 3 * 2 = 16. A replacement that does not lengthen the text skips the
    // check.
    if (growth > 0 && !fitsRuleText(qint64(text.size()) + text.count(from) * growth))
        return std::nullopt;
    return QString(text).replace(from, to);
}

namespace {

const QString kContextKey = QStringLiteral("jsContextTmp");
const QString kFunctionName = QStringLiteral("functionName");
const QString kListKey = QStringLiteral("list");

// A markup node: a document or one of its elements.
struct Markup
{
    std::shared_ptr<html::Document> document;
    std::shared_ptr<html::Element> element;
    explicit operator bool() const { return document || element; }
};

// Both pointers stay null for a node that is neither kind; the result then tests false and
// pathValue treats the node as structure or plain.
Markup markupOf(const fnd::Value &node)
{
    if (!node.isObject()) return {};
    return {node.objectAs<html::Document>(), node.objectAs<html::Element>()};
}

QString stripChapterHtml(const QString &raw)
{
    return LCCommonTool::sharedInstance()
        .removeHtmlRegexCacheRegex(raw, queryrec::defRemoveHtmlRegex(), true)
        .value_or(QString());
}

// Holds ruleKey by reference, so a request must not outlive the valueForNode call that made it.
struct PathRequest
{
    const QString &ruleKey;
    bool removeHtml;
    bool chapterText;
};

// The empty path on markup: the element itself, or the document node of a document.
fnd::Value wholeMarkup(const Markup &m, const PathRequest &req)
{
    html::ElementPtr element = m.element;
    // The document can be used unchecked here: pathValue comes this way only when one of the two
    // pointers is set.
    if (!element) {
        const html::Elements top = m.document->query(QStringLiteral("/"));
        if (top.empty()) return {};
        element = top.front();
    }
    if (req.ruleKey == kListKey) return fnd::Array{fnd::Value(fnd::ObjectPtr(element))};
    if (req.chapterText) {
        const QString text = stripChapterHtml(element->raw());
        // A chapter left empty by the stripping counts as not found, so a later path step still
        // gets its turn.
        return text.isEmpty() ? fnd::Value() : fnd::Value(text);
    }
    return req.removeHtml ? element->content() : element->raw();
}

fnd::Value xpathValue(const Markup &m, const QString &xpath, const PathRequest &req)
{
    if (xpath.isEmpty()) return wholeMarkup(m, req);
    const html::Elements found = m.element ? m.element->query(xpath) : m.document->query(xpath);
    if (found.empty()) return {};
    if (req.ruleKey == kListKey) return html::toArray(found);
    // Attributes are plain text even in a chapter, whose HTML is otherwise stripped.
    const bool attribute = QStringView(xpath).mid(xpath.lastIndexOf(u'/') + 1).startsWith(u'@');
    QString text;
    bool first = true;
    for (const html::ElementPtr &e : found) {
        const QString piece = attribute || !req.chapterText
                                  ? (req.removeHtml ? e->content() : e->raw())
                                  : stripChapterHtml(e->raw());
        // Skipped before the separator is added, so the pieces "a", "" and "b" give "a\nb" without
        // a blank line.
        if (piece.isEmpty()) continue;
        if (!first) text += u'\n';
        text += piece;
        first = false;
    }
    return text; // found elements whose texts are all empty give the empty text
}

fnd::Value pathValue(const fnd::Value &node, const Markup &m, const QString &path,
                     const PathRequest &req)
{
    if (m) return xpathValue(m, path, req);
    if (node.isDict() || node.isArray()) return valueForNodeJsonPath(node, path);
    return node;
}

// The value is turned into text first, whatever its kind. For example, "-@replace: b" on "abc"
// splits into "-" and " b", trims the latter to "b" and gives "a-c".
fnd::Value replaceValue(const fnd::Value &value, const QString &step)
{
    static const QString kResult = QStringLiteral("%@result");
    static const QString kReplace = QStringLiteral("@replace:");
    QString s = LCCommonTool::parseObjectToString(value).value_or(QString());
    if (step.contains(kResult)) {
        auto expanded = boundedReplace(step, kResult, s);
        if (!expanded) return {};
        s = std::move(*expanded);
    }
    if (step.contains(kReplace)) {
        const QStringList pieces = step.split(kReplace);
        // A step with the marker more than once does not split into two pieces, and its
        // replacement is left out.
        if (pieces.size() == 2) {
            const QString from = fnd::CharacterSet::whitespaceAndNewlines().trimmed(pieces[1]);
            if (!from.isEmpty()) {
                auto replaced = boundedReplace(s, from, pieces[0]);
                if (!replaced) return {};
                s = std::move(*replaced);
            }
        }
    }
    return s;
}

// The reply's shared context, made on the first script step when the user info can hold it.
std::shared_ptr<js::Context> scriptContext(const EvalContext &ctx)
{
    if (ctx.userInfo.isDict()) {
        if (auto kept = ctx.userInfo[kContextKey].objectAs<js::Context>();
            kept && !kept->isClosed())
            return kept;
        // A context closed by a run stopped at the memory bound gives its machine back.
        else if (kept)
            ctx.runner->contextEnd(kept);
    }
    auto context = ctx.runner->contextBegin();
    // dict() has to alias the user info rather than copy it: the lookup above and endScriptContext
    // find the context through this entry.
    if (ctx.userInfo.isDict())
        ctx.userInfo.dict().set(kContextKey, fnd::Value(fnd::ObjectPtr(context)));
    return context;
}

fnd::Value scriptValue(const fnd::Value &third, const QString &wrapped, const EvalContext &ctx)
{
    if (!ctx.runner) return {};
    const std::shared_ptr<js::Context> context = scriptContext(ctx);
    // Steps share the context: a body that does not compile must not leave the previous
    // step's function to be called in its place.
    context->setGlobal(kFunctionName, fnd::Value());
    fnd::Value out;
    if (!context->evaluate(wrapped).stopped && context->isFunction(kFunctionName)) {
        js::Args args{fnd::Value(ctx.config), ctx.userInfo[QStringLiteral("parserParams")]};
        // A nil value is left out of the arguments, so the script sees its result parameter as
        // undefined.
        if (!third.isNil()) args.push_back(third);
        out = context->call(kFunctionName, args).value;
    }
    // Without a user info dictionary nothing keeps the context for a later step, so it ends here,
    // after the call has given its value.
    if (!ctx.userInfo.isDict()) ctx.runner->contextEnd(context);
    return out;
}

// The steps of a rule, split once per thread: a page's rules are evaluated on every item.
// Past kMaxSplitRules rules the cache starts again empty.
constexpr qsizetype kMaxSplitRules = 64;

// Returns the list by value, so a caller's steps stay valid when a later rule empties the cache.
// The 65th distinct rule on a thread clears the 64 held and is then stored alone.
QList<Step> stepsOf(const QString &rule)
{
    thread_local QHash<QString, QList<Step>> split;
    if (const auto found = split.constFind(rule); found != split.constEnd()) return *found;
    if (split.size() >= kMaxSplitRules) split.clear();
    return *split.insert(rule, divisionRule(rule));
}

} // namespace

fnd::Value valueForNode(const fnd::Value &node, const fnd::Value &rule, const QString &ruleKey,
                        bool removeHtml, const EvalContext &ctx)
{
    if (node.isNil() || !rule.isText()) return {};
    const Markup markup = markupOf(node);
    // Chapter stripping needs all four conditions: a markup node, removeHtml, the key "content"
    // and a "chapterContent" config.
    const PathRequest req{ruleKey, removeHtml,
                          markup && removeHtml && ruleKey == QLatin1String("content") &&
                              ctx.config.value(QStringLiteral("actionID")).toString() ==
                                  QLatin1String("chapterContent")};
    const QList<Step> steps = stepsOf(rule.text());
    fnd::Value value;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // A null found by the previous step counts as nothing found, so the next path step is
        // tried. A null from the last step is returned as it is.
        if (value.isNull()) value = fnd::Value();
        const Step &step = steps[i];
        switch (step.kind) {
        case Step::Kind::Path:
            // With "//h1||//h2", the second path is read only if the first gave nil, and it starts
            // from the node again, not from an earlier value.
            if (value.isNil()) value = pathValue(node, markup, step.text, req);
            break;
        case Step::Kind::Replace:
            // Nothing found stays nil; otherwise a step such as "Title: %@result" would make a
            // text out of a missing value.
            if (!value.isNil()) value = replaceValue(value, step.text);
            break;
        case Step::Kind::Script:
            // Only a script that opens the rule receives the node itself. In "//a||@js:..." with
            // no match the script gets no result argument, so it can tell a failed path from a
            // found value.
            return scriptValue(!value.isNil() ? value
                               : i == 0       ? node
                                              : fnd::Value(),
                               step.text, ctx);
        }
    }
    return value;
}

void endScriptContext(fnd::Dict &userInfo, LCJSExecute &runner)
{
    const auto context = userInfo.value(kContextKey).objectAs<js::Context>();
    if (!context) return;
    // Removed before the context is ended, so no later rule picks it up and a second call returns
    // early.
    userInfo.remove(kContextKey);
    runner.contextEnd(context);
}

} // namespace rules
