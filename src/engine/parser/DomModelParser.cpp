/*
 * Builds page requests and turns replies into records by evaluating the rules in a config. For a
 * reply, parse2() yields a list or a single item, parse1() adds paging fields or falls back on the
 * "success" rule, and getResponseInfoForResponse() finally lets an optional "JSParser" script
 * replace the result. The "nextPageUrl" found in one response returns through "lastResponse" and
 * becomes the address of the next request. All of this shares one script runner, which can be
 * swapped under a mutex.
 */
#include "engine/parser/DomModelParser.h"

#include "engine/rules/RuleLanguage.h"
#include "engine/script/LCJSExecute.h"
#include "platform/foundation/character_set.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;
using queryrec::isPresent;

namespace {

const QString kList = QStringLiteral("list");
const QString kSuccess = QStringLiteral("success");
const QString kNextPageUrl = QStringLiteral("nextPageUrl");
const QString kUpdateTime = QStringLiteral("updateTime");
const QString kMoreKeys = QStringLiteral("moreKeys");
const QString kActionID = QStringLiteral("actionID");
const QString kChapterList = QStringLiteral("chapterList");
const QString kChapterContent = QStringLiteral("chapterContent");

// The fields an item can have: parseNormalNode() passes over any config key not listed here, so a
// new field has to be added to this table.
const char *const kNormalRuleKeys[] = {
    "id",      "cover",      "title",       "detail",       "bookName",      "author",
    "desc",    "cat",        "status",      "wordCount",    "detailUrl",     "lastChapterTitle",
    "url",     "replyCount", "createdTime", "fromUserName", "fromUserCover", "score",
    "content",
};

// An empty record stands in for a missing or mistyped "moreKeys", so callers can look up keys
// without a check.
Dict moreKeysOf(const Dict &config)
{
    const Value v = config.value(kMoreKeys);
    return v.isDict() ? v.dict() : Dict();
}

// Rule keys whose values keep their HTML: "moreKeys" "removeHtmlKeys", one key or a list.
QStringList keptHtmlKeys(const Dict &config)
{
    const Value v = moreKeysOf(config).value(QStringLiteral("removeHtmlKeys"));
    if (v.isText()) return {v.text()};
    QStringList keys;
    for (const Value &key : v.array())
        if (key.isText() && !keys.contains(key.text())) keys.append(key.text());
    return keys;
}

// The field of the queried record that holds the page address of an action.
QString queryInfoAddressKey(const QString &action)
{
    if (action == kChapterContent) return QStringLiteral("url");
    if (action == QLatin1String("bookDetail") || action == kChapterList)
        return QStringLiteral("detailUrl");
    // For these actions the "id" field takes the place of an address. An action matched nowhere
    // gets an empty key, and pageAddress() then answers nil.
    static const QStringList byId = {"searchShudan", "shudanDetail", "shupingList", "shupingHome"};
    if (byId.contains(action)) return QStringLiteral("id");
    return {};
}

// The page address ("result") a request template is filled with; nil when there is none.
// Sets noMorePages when the previous page said there is no further page.
Value pageAddress(const Dict &config, const Dict &parserParams, bool &noMorePages)
{
    Value result;
    // The previous page's next address takes precedence; the queried record is consulted only when
    // there is none.
    const Value next = parserParams.value(QStringLiteral("lastResponse"))[kNextPageUrl];
    if (isPresent(next)) {
        // A next address beginning with "#", such as "#end", marks the last page.
        if (next.isText() && next.text().startsWith(u'#')) {
            noMorePages = true;
            return {};
        }
        result = next;
    } else if (isPresent(parserParams.value(QStringLiteral("queryInfo")))) {
        const QString key = queryInfoAddressKey(config.value(kActionID).toString());
        if (!key.isEmpty()) result = parserParams.value(QStringLiteral("queryInfo"))[key];
    }
    if (result.isNothing()) return {};
    if (result.isText()) return result;
    // An id stored as the number 42 becomes the text "42", so the caller receives either text or
    // nil.
    return result.isNumber() ? result.toString() : result.description();
}

} // namespace

DomModelParser &DomModelParser::sharedInstance()
{
    static DomModelParser parser;
    return parser;
}

DomModelParser::DomModelParser()
{
    for (const char *key : kNormalRuleKeys) {
        m_dicNormalRuleKey.set(QString::fromLatin1(key), QString::fromLatin1(key));
        m_dicCheckConfigValidKey.set(QString::fromLatin1(key), QString::fromLatin1(key));
    }
    // These go into the check table only, apart from "content", which the loop above has already
    // put in both. "list" therefore never counts as an item field.
    for (const char *key : {"requestInfo", "JSParser", "content", "list"})
        m_dicCheckConfigValidKey.set(QString::fromLatin1(key), QString::fromLatin1(key));
    m_dicUpgradeKey211031 = Dict{{"ruleList", "list"},
                                 {"ruleContent", "content"},
                                 {"ruleSuccess", "success"},
                                 {"ruleNextPage", "nextPageUrl"},
                                 {"ruleJSParser", "JSParser"}};
}

DomModelParser::~DomModelParser() = default;

void DomModelParser::setJsExecute(std::shared_ptr<LCJSExecute> runner)
{
    std::lock_guard lock(m_runnerMutex);
    m_jsExecute = std::move(runner);
}

// Creates a runner on first use or after null was set. The returned reference keeps a runner alive
// for its user even if setJsExecute() replaces it meanwhile.
std::shared_ptr<LCJSExecute> DomModelParser::jsExecute() const
{
    std::lock_guard lock(m_runnerMutex);
    if (!m_jsExecute) m_jsExecute = std::make_shared<LCJSExecute>();
    return m_jsExecute;
}

// ---- Request

Value DomModelParser::getRequestInfoForConfig(const Dict &config, const Dict &parserParams,
                                              QString *error)
{
    Q_UNUSED(error);
    bool noMorePages = false;
    const Value result = pageAddress(config, parserParams, noMorePages);
    // Must come before the template is filled: a template that doesn't depend on the address could
    // otherwise yield a request past the last page.
    if (noMorePages) return {};
    return rules::fillRequestTemplate(config.value(QStringLiteral("requestInfo")), result, config,
                                      parserParams, *jsExecute());
}

// ---- Response

Value DomModelParser::getResponseInfoForResponse(const Value &response, const Dict &config,
                                                 Dict userInfo, QString *error)
{
    Value parsed = parse1(response, config, userInfo);
    const std::shared_ptr<LCJSExecute> runner = jsExecute();
    // Comes after parse1(), because that is the last step here to evaluate rules with this
    // userInfo.
    rules::endScriptContext(userInfo, *runner);
    const Value jsParser = config.value(QStringLiteral("JSParser"));
    if (isPresent(jsParser)) {
        // The script receives the parsed record, or the raw reply when the rules found nothing, so
        // a config can leave all the parsing to its script. Whatever the script returns replaces
        // the record, nil included.
        const Value third = parsed.isDict() && !parsed.dict().isEmpty() ? parsed : response;
        QString runError;
        parsed = runner->execute(
            QStringLiteral("functionName"), jsParser.toString(),
            Array{config, userInfo.value(QStringLiteral("parserParams")), third}, &runError);
        // The error goes out alongside the script's result; processReceiveData() fails the page
        // whenever this text is not empty.
        if (!runError.isEmpty() && error) *error = runError;
    }
    if (isPresent(userInfo.value(QStringLiteral("testMode"))) && parsed[kList].isArray())
        parsed.dict().set(QStringLiteral("listLengthOnlyDebug"), parsed[kList].array().size());
    return parsed;
}

Value DomModelParser::parse1(const Value &reply, const Dict &config, const Dict &userInfo)
{
    const QStringList kept = keptHtmlKeys(config);
    Value r = parse2(reply, config, userInfo, kept);
    if (r.isDict() && r[kSuccess].toBool()) {
        // The copied Dict still refers to the record in r, so the paging keys set through it
        // appear in the result.
        Dict page = r.dict();
        setPagingKeys(page, reply, config, userInfo, kept);
    }
    // Reached with no "success" key when, for instance, the list rule found nothing. Any non-nil
    // value from the success rule then marks the page as successful, whatever that value is. A
    // "success" of false already in the record is left alone.
    if (!r.isDict() || !r.dict().contains(kSuccess)) {
        const Value found = valueForNode(reply, config, config.value(kSuccess), kSuccess, userInfo,
                                         !kept.contains(kSuccess));
        if (!found.isNil()) {
            if (!r.isDict()) r = Dict();
            r.dict().set(kSuccess, true);
        }
    }
    if (r.isDict() && !kept.isEmpty())
        r.dict().set(QStringLiteral("removeHtmlKeys"), Value::fromStringList(kept));
    return r;
}

void DomModelParser::setPagingKeys(Dict &r, const Value &reply, const Dict &config,
                                   const Dict &userInfo, const QStringList &kept)
{
    const QString action = config.value(kActionID).toString();
    const Dict moreKeys = moreKeysOf(config);
    const Value pageSize = moreKeys.value(QStringLiteral("pageSize"));
    // With a page size of 20, a list of 12 sets "more" to false, while a list of 20 leaves the key
    // unset. Chapter lists, chapter contents and configs without a page size get "maxPage"
    // instead, which is 1 unless the config gives another.
    if (action != kChapterList && action != kChapterContent && isPresent(pageSize)) {
        const Value list = r.value(kList);
        if (list.isArray() && list.array().size() < pageSize.toInt())
            r.set(QStringLiteral("more"), false);
    } else {
        const Value maxPage = moreKeys.value(QStringLiteral("maxPage"));
        r.set(QStringLiteral("maxPage"), isPresent(maxPage) ? maxPage : Value(1));
    }
    const Value next = nextPageUrl(reply, config, userInfo, kept);
    if (!next.isNil()) {
        r.set(QStringLiteral("autoRequestMore"), true);
        r.set(kNextPageUrl, next);
    }
    if (action == kChapterList && config.value(kUpdateTime).isText()) {
        // Asks for HTML removal regardless of the kept keys, unlike the other rules evaluated on
        // the whole reply.
        const Value time =
            valueForNode(reply, config, config.value(kUpdateTime), kUpdateTime, userInfo, true);
        if (!time.isNil()) r.set(kUpdateTime, time.isText() ? time : Value(time.description()));
    }
}

// The next page's address, or nil when the rule finds none.
Value DomModelParser::nextPageUrl(const Value &reply, const Dict &config, const Dict &userInfo,
                                  const QStringList &kept)
{
    const Value rule = config.value(kNextPageUrl);
    if (!rule.isText()) return {};
    Value next =
        valueForNode(reply, config, rule, kNextPageUrl, userInfo, !kept.contains(kNextPageUrl));
    // A JSON reply says "no next page" with null; it must not start another page.
    if (next.isNothing()) return {};
    if (next.isText()) {
        const fnd::CharacterSet &blank = fnd::CharacterSet::whitespaceAndNewlines();
        QString text = blank.trimmed(next.text());
        // Only the first line is kept, so "/p2\n/p3" gives "/p2"; a rule containing "@js:" keeps
        // all its lines. Trimming beforehand stops a leading line break from producing an empty
        // first line.
        const qsizetype lineEnd = text.indexOf(u'\n');
        if (lineEnd >= 0 && !rule.text().contains(QStringLiteral("@js:")))
            text = blank.trimmed(text.left(lineEnd));
        // Blank text counts as no next page, which keeps setPagingKeys() from setting
        // "autoRequestMore".
        if (text.isEmpty()) return {};
        next = text;
    }
    return next;
}

Value DomModelParser::parse2(const Value &reply, const Dict &config, const Dict &userInfo,
                             const QStringList &dontRmHtmlKeys)
{
    const Value listRule = config.value(kList);
    // Without a list rule the whole reply is treated as one item, and it is marked successful only
    // if at least one field was found.
    if (!listRule.isText()) {
        Value item = parseNormalNode(reply, config, userInfo, dontRmHtmlKeys);
        if (item.isDict()) item.dict().set(kSuccess, true);
        return item;
    }
    // HTML removal is off because the nodes found here are the input of the field rules.
    const Value found = valueForNode(reply, config, listRule, kList, userInfo, false);
    // A dictionary is taken as the finished page: no field rules run on it, and it has a "success"
    // only if it brought one.
    if (found.isDict()) {
        // The reply's own dictionary is not changed; a script's is already a fresh one.
        return listRule.text().contains(QStringLiteral("@js:")) ? found : found.deepCopy();
    }
    // Answering nil rather than an empty page sends parse1() on to the success rule.
    if (!found.isArray() || found.array().isEmpty()) return {};
    const Array nodes = found.array();
    const qint64 skip = moreKeysOf(config).value(QStringLiteral("skipCount")).toInt();
    Array items;
    // With a skip count of 2, ten nodes are read from index 2. A negative count, or one that would
    // skip the entire list, is ignored: two nodes are both read.
    for (qsizetype i = skip > 0 && skip < nodes.size() ? skip : 0; i < nodes.size(); ++i) {
        const Value item = parseNormalNode(nodes.at(i), config, userInfo, dontRmHtmlKeys);
        if (!item.isNil()) items.append(item);
    }
    return Dict{{kList, items}, {kSuccess, true}};
}

Value DomModelParser::parseNormalNode(const Value &node, const Dict &config, const Dict &userInfo,
                                      const QStringList &dontRmHtmlKeys)
{
    Dict fields;
    // Walks the config rather than the key table, so absent rules cost nothing. Page-level rules
    // such as "nextPageUrl" are not item fields and are passed over.
    for (const auto &[key, rule] : config) {
        if (!m_dicNormalRuleKey.contains(key)) continue;
        const Value v =
            valueForNode(node, config, rule, key, userInfo, !dontRmHtmlKeys.contains(key));
        if (!v.isNil()) fields.set(key, v);
    }
    // A node without any field gives nil, which makes parse2() leave it out of the list.
    return fields.isEmpty() ? Value() : Value(fields);
}

Value DomModelParser::valueForNode(const Value &node, const Dict &config, const Value &rule,
                                   const QString &ruleKey, const Dict &userInfo, bool removeHtml)
{
    // The local reference keeps the runner alive during the evaluation, since the context carries
    // only a raw pointer.
    const std::shared_ptr<LCJSExecute> runner = jsExecute();
    return rules::valueForNode(node, rule, ruleKey, removeHtml,
                               rules::EvalContext{config, userInfo, runner.get()});
}
