/*
 * Strips HTML and replaces text with regular expressions. Patterns supplied by callers go through
 * compiledRegex, which can keep the compiled form in the memory cache, and an empty or invalid
 * pattern comes back as nullopt, which the callers pass on. Replacement templates are expanded
 * here, match by match, instead of by Qt.
 */
#include "core/toolbox/LCCommonTool.h"

using fnd::Value;

// HTML stripping and replacement by regular expressions. Book-source patterns are written
// for the platform's ICU-style expressions, so they are compiled case-insensitive with
// Unicode classes (\s takes the ideographic space, \d any decimal digit).

namespace {

constexpr auto kRegexOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// A compiled expression kept in the memory cache.
class RegexObject final : public fnd::Object
{
public:
    explicit RegexObject(QRegularExpression re) : regex(std::move(re)) {}
    QString typeName() const override { return QStringLiteral("NSRegularExpression"); }
    // Never changes after construction, because one cached object serves later lookups of the same
    // pattern.
    const QRegularExpression regex;
};

const QRegularExpression &lineBreakRegex()
{
    // The lazy ".*?" stops at the first ">", so an opening tag with attributes becomes one line
    // break. A closing "</p>" is not matched and is left to the caller's pattern.
    static const QRegularExpression re(
        QStringLiteral("<p.*?>|<br.*?>|&lt;br/&gt;|&lt;br&gt;|&#13;"), kRegexOptions);
    return re;
}

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, for which subtracting '0' does not
    // give 0 to 9.
    return c >= u'0' && c <= u'9';
}

// One match's replacement: "$n" is group n (digits are taken while they name a group),
// a backslash takes the next character literally; anything else is copied.
QString expandTemplate(const QString &tmpl, const QRegularExpressionMatch &match, int groups)
{
    QString out;
    const qsizetype n = tmpl.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = tmpl.at(i);
        if (c == u'\\' && i + 1 < n) {
            out.append(tmpl.at(i + 1));
            i += 2;
        } else if (c == u'$' && i + 1 < n && isAsciiDigit(tmpl.at(i + 1))) {
            // The first digit is taken whatever the group count; later ones only while the number
            // still names a group. With one group "$12" is group 1 followed by "2", with twelve it
            // is group 12. A group that does not exist adds nothing.
            int group = tmpl.at(i + 1).unicode() - u'0';
            i += 2;
            while (i < n && isAsciiDigit(tmpl.at(i)) &&
                   group * 10 + (tmpl.at(i).unicode() - u'0') <= groups) {
                group = group * 10 + (tmpl.at(i).unicode() - u'0');
                ++i;
            }
            out.append(match.captured(group));
        } else {
            out.append(c);
            ++i;
        }
    }
    return out;
}

} // namespace

std::optional<QRegularExpression> LCCommonTool::compiledRegex(const QString &pattern, bool cache)
{
    if (pattern.isEmpty()) return std::nullopt;
    auto compile = [&pattern]() -> Value {
        QRegularExpression re(pattern, kRegexOptions);
        if (!re.isValid()) return {};
        return fnd::ObjectPtr(std::make_shared<RegexObject>(std::move(re)));
    };
    // When this cache type already holds kRegexCacheEmptyAt entries, cachedValue empties it before
    // adding the new one. An invalid pattern makes nil, which is not stored, so it is compiled
    // again on each call.
    const Value v =
        cache ? cachedValue(QStringLiteral("cct_regexExp"), pattern, compile, kRegexCacheEmptyAt)
              : compile();
    if (auto object = v.objectAs<RegexObject>()) return object->regex;
    return std::nullopt;
}

std::optional<QString>
LCCommonTool::removeHtmlRegexCacheRegex(const QString &html, const QString &regex, bool cacheRegex)
{
    if (html.isEmpty() || regex.isEmpty()) return std::nullopt;
    const auto re = compiledRegex(regex, cacheRegex);
    if (!re) return std::nullopt;
    QString text = html;
    // The order matters. Unescaping first turns "&lt;b&gt;" into a real tag that the caller's
    // pattern can remove, and line breaks must be made before that removal, or "<br>" would vanish
    // without leaving one.
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(lineBreakRegex(), QStringLiteral("\n"));
    text.remove(*re);
    // The doubly escaped form needs its own search, since "&amp;ldquo;" does not contain
    // "&ldquo;".
    if (text.contains(QStringLiteral("&ldquo;")) || text.contains(QStringLiteral("&amp;ldquo;"))) {
        text.replace(QStringLiteral("&ldquo;"), QStringLiteral("\u201C"));
        text.replace(QStringLiteral("&rdquo;"), QStringLiteral("\u201D"));
        text.replace(QStringLiteral("&amp;ldquo;"), QStringLiteral("\u201C"));
        text.replace(QStringLiteral("&amp;rdquo;"), QStringLiteral("\u201D"));
    }
    return text;
}

std::optional<QString> LCCommonTool::removeHtmlUseRegexCacheRegex(const QString &html,
                                                                  bool useRegex, bool cacheRegex)
{
    // This path only cuts the spans between the markers: entities such as "&nbsp;" stay and no
    // line breaks are made. Empty html comes back unchanged here, but as nullopt from the regex
    // path.
    if (!useRegex) return removeString(html, QStringLiteral("<"), QStringLiteral(">"));
    return removeHtmlRegexCacheRegex(html, QStringLiteral("<[^>]*>|&nbsp;|&ensp;|&emsp;"),
                                     cacheRegex);
}

std::optional<QString> LCCommonTool::replaceString(const QString &text, const QString &withTemplate,
                                                   const QString &regex, bool cacheRegex)
{
    const auto re = compiledRegex(regex, cacheRegex);
    if (!re) return std::nullopt;
    const int groups = re->captureCount();
    QString out;
    // End of the last match handled; the text from here to the next match is copied unchanged.
    // With pattern "\d" and template "[$0]", "a1b2" becomes "a[1]b[2]". A zero-length match at the
    // start can add text while this stays 0, so the check after the loop looks at out too.
    qsizetype copied = 0;
    for (auto it = re->globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(text).mid(copied, m.capturedStart() - copied));
        out.append(expandTemplate(withTemplate, m, groups));
        copied = m.capturedEnd();
    }
    // A text without a match is handed back as it is, not copied.
    if (copied == 0 && out.isNull()) return text;
    out.append(QStringView(text).mid(copied));
    return out;
}
