#pragma once
// Content-blocking rules in the web engine's JSON list format, the part of it book sources
// use: a trigger with "url-filter" (a regular expression, case-insensitive unless
// "url-filter-is-case-sensitive"), "resource-type", "if-domain" / "unless-domain" (a
// leading "*" takes in subdomains), and an action "block" or "css-display-none" with a
// "selector". Rules of the format's other actions are skipped; a list the format does not
// allow (no trigger, a bad expression, an unknown action) does not compile at all, so the
// page loads without any of it.

#include "platform/foundation/value.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace web {

// What a request fetches, in the rule format's names.
enum class ResourceType { Document, Image, StyleSheet, Script, Font, Media, Popup, Raw };

class ContentRules
{
public:
    // A list of rules, as a value or as its JSON text; nil when it does not compile.
    static std::shared_ptr<const ContentRules> compile(const fnd::Value &rules);
    static std::shared_ptr<const ContentRules> compile(const QString &json);

    // Whether a request of that type for url, made by a page at pageUrl, is blocked.
    bool blocks(const QUrl &url, ResourceType type, const QUrl &pageUrl) const;
    // A script that hides the elements of the "css-display-none" rules that apply to the
    // page it runs in; empty when the list has none.
    QString hidingScript() const;

private:
    struct Rule
    {
        QRegularExpression filter;
        QString filterSource;
        bool caseSensitive = false;
        std::vector<ResourceType> types; // empty: any
        QStringList ifDomain, unlessDomain;
        bool hide = false; // css-display-none
        QString selector;
    };
    static std::optional<Rule> parseRule(const fnd::Dict &rule, bool *skip);
    static bool domainMatches(const QStringList &domains, const QString &host);
    bool appliesTo(const Rule &rule, const QUrl &pageUrl) const;

    std::vector<Rule> m_rules;
};

} // namespace web
