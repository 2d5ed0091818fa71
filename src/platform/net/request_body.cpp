/*
 * Turns parameters into what a request carries: a query in its address for GET, a body for the
 * other methods. setParameters() takes structured values and writes them as a form, JSON or a
 * property list, while setFormattedParameters() takes text that is already laid out and only
 * encodes it. Both finish the encoding before they touch the request, so a failure leaves it as it
 * was. The two escaping paths share escape() and differ in the characters they leave bare.
 */
#include "platform/net/request_body.h"

#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text_encoding.h"

namespace net::body {

namespace {

// The characters that give a form its structure (&, =, +, brackets) are not in this set, so a key
// or value holding them cannot split a pair. A space becomes %20, not a plus sign.
bool isFormSafe(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/' || c == '?';
}

// Separators such as ?, & and = stay bare because the text is already a whole query. The percent
// sign is not in the set, so an existing %20 comes out as %2520.
bool isQuerySafe(char c)
{
    static const QByteArray marks("-_.!~*'();/?:@&=+$,");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           marks.contains(c);
}

QByteArray escape(const QByteArray &bytes, bool (*safe)(char))
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (safe(c)) {
            out.append(c);
        } else {
            // char may be signed; without the cast a byte above 127 could give a negative index
            // into hex. The byte 0xE4 becomes %E4.
            const auto b = uchar(c);
            out.append('%').append(hex[b >> 4]).append(hex[b & 15]);
        }
    }
    return out;
}

QByteArray formEscape(const QString &text)
{
    return escape(text.toUtf8(), isFormSafe);
}

// Flattens nested values by growing the key on the way down and escaping it whole at the leaf.
// {"a": {"b": ["x", "y"]}} gives the keys a[b][] twice, written a%5Bb%5D%5B%5D=x and
// a%5Bb%5D%5B%5D=y. A null writes the bare key without an equals sign; a nil, an empty dictionary
// or an empty array writes nothing.
void formPairs(const QString &key, const fnd::Value &value, QList<QByteArray> &out)
{
    if (value.isDict()) {
        for (const auto &[sub, v] : value.dict())
            formPairs(key.isEmpty() ? sub : QStringLiteral("%1[%2]").arg(key, sub), v, out);
    } else if (value.isArray()) {
        for (const fnd::Value &v : value.array())
            formPairs(key + QStringLiteral("[]"), v, out);
    } else if (value.isNull()) {
        out.append(formEscape(key));
    } else if (!value.isNil()) {
        out.append(formEscape(key) + '=' + formEscape(value.description()));
    }
}

void setContentType(Request &request, const char *type)
{
    // A content type the caller has set stands, even though the body is replaced.
    if (!request.headers.contains(QStringLiteral("Content-Type")))
        request.headers.set(QStringLiteral("Content-Type"), QString::fromLatin1(type));
}

} // namespace

QByteArray form(const fnd::Dict &params)
{
    QList<QByteArray> pairs;
    formPairs(QString(), params, pairs);
    return pairs.join('&');
}

QString withQuery(const QString &url, const QByteArray &query)
{
    if (query.isEmpty()) return url;
    const qsizetype hash = url.indexOf(u'#');
    const QString head = hash < 0 ? url : url.left(hash);
    const QString tail = hash < 0 ? QString() : url.mid(hash);
    const QChar joint = head.contains(u'?') ? u'&' : u'?';
    return head + joint + QString::fromLatin1(query) + tail;
}

bool setParameters(Request &request, const fnd::Value &params, Kind kind, QString *error)
{
    if (params.isNil()) return true;
    // error may be null when the caller only needs the result.
    auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    // Every kind sends a GET's parameters in the address, as a form.
    if (request.method == Method::Get || kind == Kind::Form) {
        if (!params.isDict()) return fail(QStringLiteral("请求参数须为字典"));
        const QByteArray query = form(params.dict());
        // An empty dictionary leaves a GET's address unchanged, but gives other methods an empty
        // body and still sets the content type.
        if (request.method == Method::Get) {
            request.url = withQuery(request.url, query);
        } else {
            request.body = query;
            setContentType(request, "application/x-www-form-urlencoded");
        }
        return true;
    }
    if (kind == Kind::Json) {
        if (!params.isDict() && !params.isArray())
            return fail(QStringLiteral("JSON参数须为字典或数组"));
        request.body = fnd::json::write(params);
        setContentType(request, "application/json");
        return true;
    }
    QString why;
    const QByteArray xml = fnd::plist::writeXml(params, &why);
    // Failure is judged by the message, not by whether the output is empty.
    if (!why.isEmpty()) return fail(QStringLiteral("属性列表参数无法写出：") + why);
    request.body = xml;
    setContentType(request, "application/x-plist");
    return true;
}

std::optional<QByteArray> encodeText(const QString &text, quint32 encoding)
{
    return fnd::encoding::encode(text, encoding);
}

std::optional<QByteArray> escapeQuery(const QString &text, quint32 encoding)
{
    const auto bytes = fnd::encoding::encode(text, encoding);
    if (!bytes) return std::nullopt;
    return escape(*bytes, isQuerySafe);
}

bool setFormattedParameters(Request &request, const QString &text, quint32 encoding)
{
    if (request.method == Method::Get) {
        const auto query = escapeQuery(text, encoding);
        if (!query) return false;
        if (!query->isEmpty()) request.url += u'?' + QString::fromLatin1(*query);
        return true;
    }
    // The body takes the encoded bytes without percent escaping, and no content type is set here.
    const auto bytes = encodeText(text, encoding);
    if (!bytes) return false;
    request.body = *bytes;
    return true;
}

} // namespace net::body
