/*
 * Turns a JSON list of rules into an immutable rule set, then answers from it in two ways.
 * Compiling is all or nothing: each entry goes through parseRule, and one malformed entry discards
 * the whole list. Blocking rules are matched here, request by request, against type, page host and
 * address. Hiding rules are only written out as data inside a script, which repeats the domain and
 * address tests in the page. The two kinds share one list, told apart by the hide flag.
 */
#include "platform/web/content_rules.h"

#include "platform/foundation/json.h"

#include <algorithm>

namespace web {

namespace {

// Names are compared exactly, which works for "Image" too because texts() has already lower-cased
// them. An unknown name gives nullopt, and parseRule then fails the rule.
std::optional<ResourceType> resourceType(const QString &name)
{
    static const std::pair<const char *, ResourceType> names[] = {
        {"document", ResourceType::Document},
        {"image", ResourceType::Image},
        {"style-sheet", ResourceType::StyleSheet},
        {"script", ResourceType::Script},
        {"font", ResourceType::Font},
        {"media", ResourceType::Media},
        {"popup", ResourceType::Popup},
        {"raw", ResourceType::Raw},
        {"svg-document", ResourceType::Document}};
    for (const auto &[text, type] : names) {
        if (name == QLatin1String(text)) return type;
    }
    return std::nullopt;
}

// Lists of texts only; anything else in the list fails the rule.
std::optional<QStringList> texts(const fnd::Value &v)
{
    QStringList out;
    // Nil gives an empty list, which later reads as "no condition"; nullopt is kept for a
    // malformed value, so callers must test the optional before the list.
    if (v.isNil()) return out;
    if (!v.isArray()) return std::nullopt;
    for (const fnd::Value &item : v.array()) {
        if (!item.isText()) return std::nullopt;
        // Lower case here matches the lower-cased host in appliesTo and in the script.
        out.append(item.text().toLower());
    }
    return out;
}

} // namespace

std::shared_ptr<const ContentRules> ContentRules::compile(const QString &json)
{
    QString error;
    const fnd::Value v = fnd::json::parse(json, &error);
    if (!error.isEmpty()) return nullptr;
    return compile(v);
}

std::shared_ptr<const ContentRules> ContentRules::compile(const fnd::Value &rules)
{
    if (!rules.isArray()) return nullptr;
    auto out = std::make_shared<ContentRules>();
    for (const fnd::Value &item : rules.array()) {
        if (!item.isDict()) return nullptr;
        bool skip = false;
        std::optional<Rule> rule = parseRule(item.dict(), &skip);
        // An empty result has two meanings: with skip set the rule is well formed but left out,
        // without it the whole list is refused.
        if (!rule && !skip) return nullptr;
        if (rule) out->m_rules.push_back(std::move(*rule));
    }
    return out;
}

// Sets skip only at the very end, so a rule with an unsupported action must still have a valid
// trigger to be passed over. The caller sets skip to false beforehand, as the early returns leave
// it alone.
std::optional<ContentRules::Rule> ContentRules::parseRule(const fnd::Dict &rule, bool *skip)
{
    const fnd::Value trigger = rule.value(QStringLiteral("trigger"));
    const fnd::Value action = rule.value(QStringLiteral("action"));
    if (!trigger.isDict() || !action.isDict()) return std::nullopt;
    const fnd::Value filter = trigger[QStringLiteral("url-filter")];
    if (!filter.isNonEmptyText()) return std::nullopt;
    Rule r;
    r.filterSource = filter.text();
    r.caseSensitive = trigger[QStringLiteral("url-filter-is-case-sensitive")].toBool();
    r.filter = QRegularExpression(r.filterSource, r.caseSensitive
                                                      ? QRegularExpression::NoPatternOption
                                                      : QRegularExpression::CaseInsensitiveOption);
    if (!r.filter.isValid()) return std::nullopt;
    const auto types = texts(trigger[QStringLiteral("resource-type")]);
    const auto ifDomain = texts(trigger[QStringLiteral("if-domain")]);
    const auto unlessDomain = texts(trigger[QStringLiteral("unless-domain")]);
    // The two domain conditions exclude each other, but an empty list counts as absent.
    if (!types || !ifDomain || !unlessDomain || (!ifDomain->isEmpty() && !unlessDomain->isEmpty()))
        return std::nullopt;
    for (const QString &name : *types) {
        const auto type = resourceType(name);
        if (!type) return std::nullopt;
        r.types.push_back(*type);
    }
    r.ifDomain = *ifDomain;
    r.unlessDomain = *unlessDomain;
    const QString kind = action[QStringLiteral("type")].toString();
    if (kind == QLatin1String("css-display-none")) {
        r.selector = action[QStringLiteral("selector")].toString();
        // Without a selector there is nothing to hide, so the rule is malformed.
        if (r.selector.isEmpty()) return std::nullopt;
        r.hide = true;
        return r;
    }
    if (kind == QLatin1String("block")) return r;
    // Valid actions this engine does not carry out.
    static const char *const others[] = {"block-cookies", "ignore-previous-rules", "make-https",
                                         "notify"};
    *skip = std::any_of(std::begin(others), std::end(others),
                        [&](const char *o) { return kind == QLatin1String(o); });
    return std::nullopt;
}

bool ContentRules::domainMatches(const QStringList &domains, const QString &host)
{
    return std::any_of(domains.begin(), domains.end(), [&](const QString &d) {
        // "*example.com" has the base "example.com": it takes in "example.com" and "a.example.com"
        // but not "myexample.com", since the suffix must start at a dot.
        if (d.startsWith(u'*')) {
            const QString base = d.mid(1);
            return host == base || host.endsWith(u'.' + base);
        }
        return host == d;
    });
}

bool ContentRules::appliesTo(const Rule &rule, const QUrl &pageUrl) const
{
    const QString host = pageUrl.host().toLower();
    if (!rule.ifDomain.isEmpty() && !domainMatches(rule.ifDomain, host)) return false;
    return rule.unlessDomain.isEmpty() || !domainMatches(rule.unlessDomain, host);
}

bool ContentRules::blocks(const QUrl &url, ResourceType type, const QUrl &pageUrl) const
{
    const QString address = url.toString(QUrl::FullyEncoded);
    // One matching rule is enough, so the order of the rules does not matter.
    return std::any_of(m_rules.begin(), m_rules.end(), [&](const Rule &r) {
        if (r.hide) return false;
        if (!r.types.empty() && std::find(r.types.begin(), r.types.end(), type) == r.types.end())
            return false;
        // The domain test comes first and spares the regular expression for pages the rule leaves
        // out.
        return appliesTo(r, pageUrl) && r.filter.match(address).hasMatch();
    });
}

QString ContentRules::hidingScript() const
{
    // The page matches its own rules in the page: the script is installed before the page
    // is known and runs in each document.
    QStringList entries;
    for (const Rule &r : m_rules) {
        if (!r.hide) continue;
        // These short keys are the ones the script below reads, so both must change together. The
        // pattern goes as source text because the page builds its own RegExp from it.
        fnd::Dict entry{{"re", r.filterSource},
                        {"cs", r.caseSensitive},
                        {"sel", r.selector},
                        {"if", fnd::Value::fromStringList(r.ifDomain)},
                        {"unless", fnd::Value::fromStringList(r.unlessDomain)}};
        entries.append(fnd::json::writeText(entry));
    }
    if (entries.isEmpty()) return {};
    // Each rule has its own try block: a pattern that the page's RegExp rejects throws and drops
    // that rule alone. A style element is added only when at least one rule applied.
    return QStringLiteral("(function(){var rules=[%1];var h=location.hostname.toLowerCase();"
                          "function m(l){return l.some(function(d){return d[0]=='*'?"
                          "(h==d.slice(1)||h.endsWith('.'+d.slice(1))):h==d;});}"
                          "var css='';rules.forEach(function(r){try{"
                          "if(r.if.length&&!m(r.if))return;if(r.unless.length&&m(r.unless))return;"
                          "if(!new RegExp(r.re,r.cs?'':'i').test(location.href))return;"
                          "css+=r.sel+'{display:none!important}';}catch(e){}});"
                          "if(!css)return;var s=document.createElement('style');s.textContent=css;"
                          "(document.head||document.documentElement).appendChild(s);})();")
        .arg(entries.join(u','));
}

} // namespace web
