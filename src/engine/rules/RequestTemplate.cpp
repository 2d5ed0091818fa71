#include "engine/rules/RuleLanguage.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/records/QueryRecords.h"
#include "engine/script/LCJSExecute.h"

namespace rules {

namespace {

QString textOf(const fnd::Value &value, const QString &fallback)
{
    return LCCommonTool::parseObjectToString(value).value_or(fallback);
}

// Key word and filter go into the address percent-escaped, in the site's own encoding when
// the config names one.
QString encoded(const QString &text, const fnd::Dict &config)
{
    const fnd::Value encoding = config.value(QStringLiteral("requestParamsEncode"));
    if (queryrec::isPresent(encoding)) {
        // An encoding we do not know, or one that lacks a character of the text, falls back
        // to UTF-8: the site may not understand it, but the request is still well-formed.
        if (auto escaped = LCCommonTool::getUrlEncode(text, quint32(encoding.toInt())))
            return *escaped;
    }
    return LCCommonTool::getUrlEncode(text);
}

fnd::Value scriptRequest(const QString &body, const fnd::Value &result, const fnd::Dict &config,
                         const fnd::Dict &parserParams, LCJSExecute &runner)
{
    const auto context = runner.contextBegin();
    const QString name = QStringLiteral("functionName");
    fnd::Value request;
    if (!context->evaluate(scriptWrapper(body)).stopped && context->isFunction(name)) {
        js::Args args{fnd::Value(config), fnd::Value(parserParams)};
        if (!result.isNil()) args.push_back(result);
        request = context->call(name, args).value;
    }
    runner.contextEnd(context);
    return request;
}

QString substituted(QString t, const fnd::Value &result, const fnd::Dict &config,
                    const fnd::Dict &parserParams)
{
    const QString page =
        textOf(parserParams.value(QStringLiteral("pageIndex")), QStringLiteral("1"));
    const QString offset =
        textOf(parserParams.value(QStringLiteral("offset")), QStringLiteral("0"));
    if (!result.isNil()) {
        auto expanded = boundedReplace(t, QStringLiteral("%@result"), result.toString());
        if (!expanded) return {};
        t = std::move(*expanded);
    }
    if (t.contains(QStringLiteral("%@filter"))) {
        QString filter = textOf(parserParams.value(QStringLiteral("filter")), QString());
        filter.replace(QStringLiteral("%@pageIndex"), page);
        filter.replace(QStringLiteral("%@offset"), offset);
        t.replace(QStringLiteral("%@filter"), encoded(filter, config));
    }
    if (t.contains(QStringLiteral("%@keyWord")))
        t.replace(
            QStringLiteral("%@keyWord"),
            encoded(textOf(parserParams.value(QStringLiteral("keyWord")), QString()), config));
    t.replace(QStringLiteral("%@pageIndex"), page);
    t.replace(QStringLiteral("%@offset"), offset);
    return t;
}

} // namespace

fnd::Value fillRequestTemplate(const fnd::Value &templateValue, const fnd::Value &result,
                               const fnd::Dict &config, const fnd::Dict &parserParams,
                               LCJSExecute &runner)
{
    // An empty template field is no template: the page address itself is fetched.
    if (templateValue.isNothing() || (templateValue.isText() && templateValue.text().isEmpty()))
        return result;
    if (!templateValue.isText()) return templateValue;
    const QString &t = templateValue.text();
    if (t.startsWith(QStringLiteral("@js:")))
        return scriptRequest(fnd::CharacterSet::whitespaceAndNewlines().trimmed(t.mid(4)), result,
                             config, parserParams, runner);
    if (!t.contains(QStringLiteral("%@"))) return t;
    return substituted(t, result, config, parserParams);
}

} // namespace rules
