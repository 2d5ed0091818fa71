/*
 * Reads and repairs the dictionaries a query carries, falling back to a default where a key is
 * absent or of the wrong kind. The views hold handles, so what clean(), parserParams() and
 * requestUrls() write lands in the caller's own dictionary. The caller to be answered travels in
 * the same user info: targetValue() wraps it in an object and callbackTarget() unwraps it, giving
 * null once its guard is gone.
 */
#include "engine/records/QueryRecords.h"

#include "core/toolbox/LCCommonTool.h"

namespace queryrec {

// An empty text, 0 and false all count as present; only nil and null do not.
bool isPresent(const Value &v)
{
    return !v.isNothing();
}

bool isScalar(const Value &v)
{
    return v.isNumber() || v.isText();
}

// The script branch must stand before the general tag branch, which would otherwise take just the
// opening tag and leave the code as text. "<script>a()</script>Hi&nbsp;" becomes "Hi".
const QString &defRemoveHtmlRegex()
{
    static const QString pattern =
        QStringLiteral("<script[^>]*?>.*?</script>|<[^>]*>|&nbsp;|&ensp;|&emsp;|\t");
    return pattern;
}

namespace {

// The handle stored under "callback_target".
class DelegateTarget final : public fnd::Object
{
public:
    DelegateTarget(LPNetWorkDelegate *delegate, QObject *guard)
        : m_delegate(delegate), m_guard(guard), m_guarded(guard != nullptr)
    {
    }
    QString typeName() const override { return QStringLiteral("LPNetWorkDelegate"); }
    // A guard that has died and a guard never given both read as a null QPointer, so m_guarded
    // keeps the two apart. The target is not owned; without a guard it must outlive the query.
    LPNetWorkDelegate *target() const
    {
        if (m_guarded && !m_guard) return nullptr;
        return m_delegate;
    }

private:
    LPNetWorkDelegate *m_delegate;
    QPointer<QObject> m_guard;
    bool m_guarded;
};

enum class Kind { Text, Boolean, Integer, TextOrDict, Dict };

struct KeyKind
{
    const char *key;
    Kind kind;
};

// The request-info keys and the kinds they may hold.
constexpr KeyKind kRequestKeys[] = {
    {"url", Kind::Text},
    {"POST", Kind::Boolean},
    {"httpParams", Kind::TextOrDict},
    {"httpHeaders", Kind::Dict},
    {"forbidCookie", Kind::Boolean},
    {"cacheTime", Kind::Integer},
    {"cacheKey", Kind::Text},
    {"tryCount", Kind::Integer},
    {"requestChannel", Kind::Integer},
    {"requestCreateType", Kind::Integer},
    {"requestParamsEncode", Kind::Integer},
    {"responseFormatType", Kind::Text},
    {"responseDecryptType", Kind::Text},
    {"responseEncode", Kind::Integer},
};

// Checks the kind of value, not its content: a number is refused as "url", while any text passes
// for an integer key, numeric or not.
bool fits(const Value &v, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return v.isText();
    case Kind::Boolean:
    case Kind::Integer:
        return isScalar(v);
    case Kind::TextOrDict:
        return v.isText() || v.isDict();
    case Kind::Dict:
        return v.isDict();
    default:
        return true;
    }
}

} // namespace
} // namespace queryrec

using namespace queryrec;

bool QueryConfig::existConfig(const fnd::Value &config)
{
    return config.isDict() && isPresent(config[QStringLiteral("validConfig")]);
}

// 4 stands in when the key is absent or holds a container; a given 0 stays 0.
int QueryConfig::requestParamsEncode() const
{
    const Value v = d.value(QStringLiteral("requestParamsEncode"));
    return isScalar(v) ? int(v.toInt()) : 4;
}

QString QueryConfig::responseDecryptType() const
{
    return d.value(QStringLiteral("responseDecryptType")).toString();
}

QString QueryConfig::responseFormatType() const
{
    return d.value(QStringLiteral("responseFormatType")).toString();
}

quint32 QueryConfig::responseEncode() const
{
    return quint32(d.value(QStringLiteral("responseEncode")).toInt());
}

// A dictionary is not copied, so removed keys vanish from raw as well. Keys outside the table are
// kept unchecked.
std::optional<RequestInfo> RequestInfo::clean(const fnd::Value &raw)
{
    if (raw.isText()) return RequestInfo{Dict{{QStringLiteral("url"), raw}}};
    if (!raw.isDict()) return std::nullopt;
    RequestInfo info{raw.dict()};
    for (const KeyKind &k : kRequestKeys) {
        const QString key = QString::fromLatin1(k.key);
        const Value v = info.d.value(key);
        if (!v.isNil() && !fits(v, k.kind)) info.d.remove(key);
    }
    // Removing empty headers lets hasHttpHeaders() mean, after this call, that there is at least
    // one field. The cleaned fields form a new dictionary, which replaces the old one.
    if (info.d.contains(QStringLiteral("httpHeaders"))) {
        const Dict headers = cleanHeaders(info.d.value(QStringLiteral("httpHeaders")));
        if (headers.isEmpty())
            info.d.remove(QStringLiteral("httpHeaders"));
        else
            info.d.set(QStringLiteral("httpHeaders"), headers);
    }
    return info;
}

fnd::Dict RequestInfo::cleanHeaders(const fnd::Value &headers)
{
    Dict out;
    for (const auto &[key, value] : headers.dict()) {
        // Texts as they are; numbers printed, containers as JSON, as every value sent as text.
        if (auto text = LCCommonTool::parseObjectToString(value)) out.set(key, *text);
    }
    return out;
}

// nullopt means no time was given, which the caller can tell from a time of 0.
std::optional<qint64> RequestInfo::cacheTime() const
{
    const Value v = d.value(QStringLiteral("cacheTime"));
    if (!isScalar(v)) return std::nullopt;
    return v.toInt();
}

// An own value of 0 or an empty text still wins over the config; nil and null fall through to it.
fnd::Value RequestInfo::overriding(const QueryConfig &config, const QString &key) const
{
    const Value own = d.value(key);
    return isPresent(own) ? own : config.d.value(key);
}

qint64 ParserParams::pageIndex() const
{
    const Value v = d.value(QStringLiteral("pageIndex"));
    return isScalar(v) ? v.toInt() : 1;
}

// A new list is stored before it is returned, so URLs the caller appends stay with the params. A
// value that is no array is replaced.
fnd::Array ParserParams::requestUrls()
{
    Value v = d.value(QStringLiteral("requestUrls"));
    if (!v.isArray()) {
        v = Array();
        d.set(QStringLiteral("requestUrls"), v);
    }
    return v.array();
}

// Stored for the same reason: a list made through parserParams().requestUrls() ends up inside this
// user info.
ParserParams QueryUserInfo::parserParams()
{
    Value v = d.value(QStringLiteral("parserParams"));
    if (!v.isDict()) {
        v = Dict();
        d.set(QStringLiteral("parserParams"), v);
    }
    return ParserParams{v.dict()};
}

CachePolicy QueryUserInfo::cachePolicy() const
{
    const qint64 p = d.value(QStringLiteral("cachePolicy")).toInt();
    // The range is checked before the cast, so a stray 7 acts as FreshOrFetch instead of an enum
    // value no case covers.
    return p >= 0 && p <= 3 ? CachePolicy(p) : CachePolicy::FreshOrFetch;
}

// The guard is tested on each call, so ask again when answering and do not keep the pointer.
LPNetWorkDelegate *QueryUserInfo::callbackTarget() const
{
    auto handle = d.value(QStringLiteral("callback_target")).objectAs<DelegateTarget>();
    return handle ? handle->target() : nullptr;
}

// Without a delegate the value is empty, and callbackTarget() then finds no handle and returns
// null.
fnd::Value LPNetWorkDelegate::targetValue(LPNetWorkDelegate *delegate, QObject *guard)
{
    if (!delegate) return {};
    return Value(std::make_shared<DelegateTarget>(delegate, guard));
}
