#include "engine/rules/RuleLanguage.h"

#include "platform/foundation/character_set.h"

namespace rules {

namespace {

const QString kScriptMarker = QStringLiteral("@js:");
const QString kReplaceMarker = QStringLiteral("@replace:");
const QString kResultMarker = QStringLiteral("%@result");

// A single "|" separates steps only where a plain XPath union cannot be meant.
bool splitsOnSingleBar(const QString &rule)
{
    return rule.contains(u'|') && (rule == QLatin1String("|") || rule.contains(kScriptMarker) ||
                                   rule.contains(kReplaceMarker) || rule.contains(kResultMarker));
}

} // namespace

QString Step::key() const
{
    switch (kind) {
    case Kind::Path:
        return QStringLiteral("@path:");
    case Kind::Replace:
        return kReplaceMarker;
    case Kind::Script:
        return kScriptMarker;
    }
    return {};
}

QString scriptWrapper(const QString &body)
{
    return QStringLiteral("function functionName(config, params, result){\n") + body +
           QStringLiteral("\n}");
}

QList<Step> divisionRule(const QString &rule, const QString &split)
{
    QString separator = split;
    QStringList parts = split.isEmpty() ? QStringList{rule} : rule.split(split);
    if (parts.size() == 1 && splitsOnSingleBar(rule)) {
        separator = QStringLiteral("|");
        parts = rule.split(separator);
    }
    const fnd::CharacterSet &blank = fnd::CharacterSet::whitespaceAndNewlines();
    QList<Step> steps;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool hasReplace = parts[i].contains(kReplaceMarker);
        const QString part = hasReplace ? parts[i] : blank.trimmed(parts[i]);
        if (part.startsWith(kScriptMarker)) {
            // The body runs to the end of the rule with its separators, exactly as typed
            // ("a || b" and "a | b" are operators of the script, not step boundaries).
            const QString script = blank.trimmed(parts.mid(i).join(separator));
            steps.append({Step::Kind::Script,
                          scriptWrapper(blank.trimmed(script.mid(kScriptMarker.size())))});
            break;
        }
        if (!hasReplace && !part.contains(kResultMarker))
            steps.append({Step::Kind::Path, part});
        else
            steps.append({Step::Kind::Replace, part});
    }
    return steps;
}

} // namespace rules
