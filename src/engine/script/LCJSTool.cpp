/*
 * Backs the script-facing operations for logging, text and digest conversion, cookies, the
 * per-source cache and HTML parsing. A call first checks the kind of its arguments, then hands the
 * work to the toolbox, the cookie jar or the HTML parser and wraps the answer as a script value.
 * The source name fixed at construction selects the cookie partition and the cache type, so
 * bridges of different sources keep apart. The log is the exception: it lives in the shared
 * instance alone, and setDebug(true) or setArrLog() must supply an array before entries are kept.
 */
#include "engine/script/LCJSTool.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/source/SourceData.h"
#include "platform/html/dom.h"
#include "platform/net/cookie_jar.h"

#include <QDir>
#include <QUrl>

namespace {

const QString kCacheType = QStringLiteral("cct_jscache");
// 32 lower-case hex digits: one id per installation.
const QString kDeviceIdTemplate = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
constexpr qsizetype kMaxIdTemplate = 128;

fnd::Value fromOptional(const std::optional<QString> &text)
{
    // No text becomes nil, while an empty text stays a text, so scripts can tell failure from an
    // empty result.
    return text ? fnd::Value(*text) : fnd::Value();
}

} // namespace

LCJSTool::LCJSTool(QString source) : m_source(std::move(source)) {}

LCJSTool &LCJSTool::sharedInstance()
{
    static const std::shared_ptr<LCJSTool> instance = std::make_shared<LCJSTool>();
    return *instance;
}

// ---- Log

void LCJSTool::log(const fnd::Value &value)
{
    log(value, fnd::Value());
}

// Forwarding comes before the debug check because a query's bridge starts with its own flag off
// and would otherwise drop every line. A key that is not text is replaced by the time stamp, so an
// entry always has a key.
void LCJSTool::log(const fnd::Value &value, const fnd::Value &key)
{
    // A query's bridge writes into the shared log the workshop reads.
    if (this != &sharedInstance()) return sharedInstance().log(value, key);
    if (!m_debug || value.isNil()) return;
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    const fnd::Dict entry{
        {"key", key.isText() ? key : fnd::Value(now)}, {"timeStamp", now}, {"value", value}};
    std::lock_guard lock(m_mutex);
    // The debug flag was read before the lock was taken; setDebug(false) may have dropped the log
    // since then, and this second check keeps the entry from bringing it back.
    if (!m_arrLog.isArray()) return;
    fnd::Array log = m_arrLog.array();
    // The oldest half goes once the log is full, so a script logging in a loop neither grows
    // it without end nor pays for a shift on every line.
    if (log.size() >= kMaxLogEntries) {
        // With 5000 entries, the copy starts at index 2500 and keeps 2500; the new entry then
        // makes 2501.
        fnd::Array kept;
        for (qsizetype i = log.size() / 2; i < log.size(); ++i)
            kept.append(log.at(i));
        m_arrLog = kept;
        log = kept;
    }
    // The array handle shares its contents with m_arrLog, so appending here changes the stored
    // log. That is also why the trimming above has to replace both.
    log.append(entry);
}

void LCJSTool::setDebug(bool debug)
{
    std::lock_guard lock(m_mutex);
    m_debug = debug;
    // Switching on while already on also starts over with an empty log.
    m_arrLog = debug ? fnd::Value(fnd::Array()) : fnd::Value();
}

fnd::Value LCJSTool::arrLog() const
{
    std::lock_guard lock(m_mutex);
    // Copied under the lock, so that later appends do not change the list a reader is walking
    // through.
    return m_arrLog.isArray() ? fnd::Value(m_arrLog.array().shallowCopy()) : fnd::Value();
}

void LCJSTool::setArrLog(const fnd::Value &log)
{
    std::lock_guard lock(m_mutex);
    // Leaves the debug flag alone: after a value that is no array, log() drops its entries even in
    // debug mode until an array is set again.
    m_arrLog = log.isArray() ? log : fnd::Value();
}

// ---- Texts, ids and digests

fnd::Value LCJSTool::stringByObject(const fnd::Value &value)
{
    return fromOptional(LCCommonTool::parseObjectToString(value));
}

fnd::Value LCJSTool::deviceIdWithTemplate(const fnd::Value &templateText,
                                          const fnd::Value &separator)
{
    // A template of 128 characters is still used; one of 129, or a value that is not text, gives
    // the plain device id, and the separator is then ignored.
    if (!templateText.isText() || templateText.text().size() > kMaxIdTemplate) return deviceId();
    return fromOptional(LCCommonTool::randomId(templateText, separator, true));
}

fnd::Value LCJSTool::deviceId()
{
    return fromOptional(LCCommonTool::randomId(kDeviceIdTemplate, QString(), true));
}

fnd::Value LCJSTool::base64EncodeWithData(const fnd::Value &data)
{
    return data.isBytes() ? fnd::Value(QString::fromLatin1(data.bytes().toBase64())) : fnd::Value();
}

fnd::Value LCJSTool::base64Encode(const fnd::Value &text)
{
    return fromOptional(LCCommonTool::base64EncodeString(text));
}

fnd::Value LCJSTool::base64Decode(const fnd::Value &text)
{
    return fromOptional(LCCommonTool::base64DecodeString(text));
}

fnd::Value LCJSTool::sha1Encode(const fnd::Value &text)
{
    return fromOptional(LCCommonTool::getSha1(text));
}

fnd::Value LCJSTool::md5Encode(const fnd::Value &text)
{
    return fromOptional(LCCommonTool::sharedInstance().getMd5String(text));
}

// ---- Cookies

fnd::Value LCJSTool::valueForSource(const QString &source)
{
    return fnd::Value(fnd::ObjectPtr(std::make_shared<LCJSTool>(source)));
}

fnd::Value LCJSTool::cookieByKey(const fnd::Value &name)
{
    if (!name.isText() || m_source.isEmpty()) return {};
    // Several cookies may share a name, for example under different paths; the script gets the
    // value of the first one the jar lists.
    const QList<QNetworkCookie> own = net::CookieJar::shared().cookiesNamed(m_source, name.text());
    return own.isEmpty() ? fnd::Value() : fnd::Value(QString::fromUtf8(own.first().value()));
}

fnd::Value LCJSTool::cookiesByUrl(const fnd::Value &url)
{
    if (!url.isText()) return {};
    const QUrl parsed(url.text(), QUrl::StrictMode);
    // An address without scheme or host, such as "example.com/a", gives nil, which a script can
    // tell from the empty list of a valid address without cookies.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) return {};
    // A bridge of no source reads no partition: an empty list, as for a source without cookies.
    fnd::Array list;
    if (m_source.isEmpty()) return list;
    for (const QNetworkCookie &c : net::CookieJar::shared().cookiesForUrl(m_source, url.text()))
        list.append(fnd::Dict{{"name", QString::fromUtf8(c.name())},
                              {"value", QString::fromUtf8(c.value())}});
    return list;
}

// ---- Cache

// Each source's entries are a cache type of their own: a source reads and overwrites its own
// keys only, and filling its cache empties its own and no other's.
QString LCJSTool::scriptCacheType(const QString &source)
{
    // Reading, writing and forgetting must all build the type here, or a source's entries would be
    // missed. Source "abc" gives "cct_jscache", a line break, then "abc".
    return kCacheType + u'\n' + source;
}

fnd::Value LCJSTool::getCache(const fnd::Value &key)
{
    return key.isText() ? LCCommonTool::sharedInstance().getCacheByType(scriptCacheType(m_source),
                                                                        key.text())
                        : fnd::Value();
}

void LCJSTool::set(const fnd::Value &key, const fnd::Value &value)
{
    if (!key.isText() || value.isNothing()) return;
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const QString type = scriptCacheType(m_source);
    // Only a key not yet present can trigger the emptying, so overwriting one in a full cache
    // leaves the other keys alone. Nil means absent here, since set() refuses to store nothing.
    if (tool.getCacheByType(type, key.text()).isNil())
        tool.clearCacheByType(type, kScriptCacheEmptyAt);
    tool.setCache(value, type, key.text());
}

void LCJSTool::forgetSource(const QString &source)
{
    LCCommonTool::sharedInstance().clearCacheByType(scriptCacheType(source), 0);
    // The path is put together here rather than taken from sandboxDirPath(), which would create
    // the folder just to have it deleted.
    QDir(sandboxRootPath() + u'/' + sourcedata::folderName(source)).removeRecursively();
}

// ---- HTML

fnd::Value LCJSTool::XPathParserWithSource(const fnd::Value &html)
{
    return html.isText() ? fnd::Value(fnd::ObjectPtr(html::Document::parse(html.text())))
                         : fnd::Value();
}
