#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"

using fnd::Value;

// ---- Shared state of the text and code halves

Value LCCommonTool::cachedValue(const QString &type, const QString &key,
                                const std::function<Value()> &make, int emptyAt)
{
    Value cached = getCacheByType(type, key);
    if (!cached.isNil()) return cached;
    // Made outside the cache's lock: two threads may both make it, the last one is kept.
    Value made = make();
    clearCacheByType(type, emptyAt);
    setCache(made, type, key);
    return made;
}

QString LCCommonTool::bundleText(const QString &name)
{
    return QString::fromUtf8(fnd::files::readAll(fnd::paths::file(fnd::paths::Bundle, name)));
}

// ---- Simplified and traditional Chinese

void LCCommonTool::createSimplifiedAndTraditionalCode()
{
    {
        std::lock_guard lock(m_textMutex);
        if (m_dicSimplifiedCode) return;
    }
    const QString simplified = bundleText(QStringLiteral("dir_res/tool_txt_simplifiedcode"));
    const QString traditional = bundleText(QStringLiteral("dir_res/tool_txt_traditionalcode"));
    auto toSimplified = std::make_shared<CharTable>();
    auto toTraditional = std::make_shared<CharTable>();
    // Tables of different lengths are not parallel: they stay empty and nothing converts.
    if (!simplified.isEmpty() && simplified.size() == traditional.size()) {
        toSimplified->reserve(simplified.size());
        toTraditional->reserve(simplified.size());
        for (qsizetype i = 0; i < simplified.size(); ++i) {
            const char16_t s = simplified.at(i).unicode();
            const char16_t t = traditional.at(i).unicode();
            toTraditional->insert(s, t);
            toSimplified->insert(t, s);
        }
    }
    // Built outside the lock and published whole: a thread that lost the race keeps the
    // tables already there, and no reader ever sees half-filled ones.
    std::lock_guard lock(m_textMutex);
    if (!m_dicSimplifiedCode) {
        m_dicSimplifiedCode = std::move(toSimplified);
        m_dicTraditionalCode = std::move(toTraditional);
    }
}

LCCommonTool::CharTable LCCommonTool::dicSimplifiedCode() const
{
    std::lock_guard lock(m_textMutex);
    return m_dicSimplifiedCode ? *m_dicSimplifiedCode : CharTable();
}

LCCommonTool::CharTable LCCommonTool::dicTraditionalCode() const
{
    std::lock_guard lock(m_textMutex);
    return m_dicTraditionalCode ? *m_dicTraditionalCode : CharTable();
}

std::shared_ptr<const LCCommonTool::CharTable> LCCommonTool::builtTable(bool toTraditional)
{
    createSimplifiedAndTraditionalCode();
    std::lock_guard lock(m_textMutex);
    return toTraditional ? m_dicTraditionalCode : m_dicSimplifiedCode;
}

QString LCCommonTool::parseStringToSimplified(const QString &text)
{
    return parseStringToSimplifiedOrTraditional(text, *builtTable(false));
}

QString LCCommonTool::parseStringToTraditional(const QString &text)
{
    return parseStringToSimplifiedOrTraditional(text, *builtTable(true));
}

QString LCCommonTool::parseStringToSimplifiedOrTraditional(const QString &text,
                                                           const CharTable &code)
{
    if (text.isEmpty() || code.isEmpty()) return text;
    QString out = text;
    QChar *units = out.data();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto it = code.constFind(units[i].unicode());
        if (it != code.constEnd()) units[i] = QChar(*it);
    }
    return out;
}

// ---- Small text tests

QString LCCommonTool::replaceQuotationMarksToEn(const QString &text)
{
    QString out = text;
    out.replace(u'\u201C', u'"').replace(u'\u201D', u'"');
    out.replace(u'\u2018', u'\'').replace(u'\u2019', u'\'');
    return out;
}

namespace {

// A unit that is one character of U+0800..U+FFFF on its own: three bytes in UTF-8.
bool isThreeByteUnit(QChar c)
{
    return c.unicode() >= 0x800 && !c.isSurrogate();
}

// The integer value of a dotted-version component, read as far as it is a number.
qint64 leadingInt(QStringView s)
{
    s = s.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    qint64 n = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        n = qMin<qint64>(n * 10 + (s[i].unicode() - u'0'), std::numeric_limits<int>::max());
    return negative ? -n : n;
}

} // namespace

bool LCCommonTool::hasChineseZi(const QString &text)
{
    // Surrogate pairs are four-byte characters: they are passed over, not taken as the end
    // of the text, so an emoji before a Chinese character does not hide it.
    for (QChar c : text)
        if (isThreeByteUnit(c)) return true;
    return false;
}

bool LCCommonTool::isChineseZi(const QString &text)
{
    return text.size() == 1 && isThreeByteUnit(text.at(0));
}

bool LCCommonTool::isPureInt(const QString &text)
{
    const QString t = fnd::CharacterSet::whitespaceAndNewlines().trimmed(text);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) ++i;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}

int LCCommonTool::version(const QString &version1, const QString &version2)
{
    const QList<QStringView> a = QStringView(version1).split(u'.');
    const QList<QStringView> b = QStringView(version2).split(u'.');
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = leadingInt(a[i]);
        const qint64 y = leadingInt(b[i]);
        if (x != y) return x > y ? 1 : -1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() > b.size() ? 1 : -1;
}

QString LCCommonTool::removePrefixNumber(const QString &text, const QString &locString,
                                         int limitNum)
{
    if (text.isEmpty() || locString.isEmpty()) return text;
    // The separator is one character, which may take two units: skipping only one would
    // leave half of a surrogate pair at the start of the result.
    const bool pair = locString.size() > 1 && locString.at(0).isHighSurrogate() &&
                      locString.at(1).isLowSurrogate();
    const qsizetype sepLength = pair ? 2 : 1;
    const QStringView separator = QStringView(locString).left(sepLength);
    const qsizetype p = text.indexOf(separator);
    if (p < 0 || p + sepLength >= text.size()) return text;
    if (p <= limitNum && isPureInt(text.left(p))) return text.mid(p + sepLength);
    return text;
}

// ---- Removing spans

QString LCCommonTool::removeString(const QString &text, const QString &from, const QString &to)
{
    if (text.isEmpty() || from.isEmpty() || to.isEmpty()) return text;
    const auto &skip = fnd::CharacterSet::whitespaceAndNewlines();
    const qsizetype n = text.size();
    QString result = text;
    qsizetype loc = 0;
    auto skipBlank = [&] {
        while (loc < n && skip.contains(text.at(loc).unicode()))
            ++loc;
    };
    skipBlank();
    while (loc < n) {
        const qsizetype before = loc;
        const qsizetype start = text.indexOf(from, loc);
        loc = start < 0 ? n : start;
        skipBlank();
        if (loc < n) {
            const qsizetype found = text.indexOf(to, loc);
            const qsizetype end = found < 0 ? n : found;
            if (end > loc) result.remove(text.mid(loc, end - loc) + to);
            loc = end;
        }
        // Equal markers would leave the scan standing on the end marker for ever.
        if (loc == before) ++loc;
        skipBlank();
    }
    return result;
}

// ---- Null markers, key search

Value LCCommonTool::processNSNullData(const Value &data)
{
    if (data.isArray()) {
        fnd::Array out;
        for (const Value &item : data.array())
            out.append(processNSNullData(item));
        return out;
    }
    if (data.isDict()) {
        fnd::Dict out;
        for (const auto &[key, item] : data.dict())
            if (!item.isNull()) out.set(key, processNSNullData(item));
        return out;
    }
    return data;
}

namespace {

// Number kinds stand for one class, as a boxed number would.
bool isKind(const Value &v, Value::Type cls)
{
    switch (cls) {
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::Double:
    case Value::Type::Float:
        return v.isNumber();
    default:
        return v.type() == cls;
    }
}

Value findKey(const Value &source, const QString &key, bool checkClass, Value::Type cls)
{
    if (source.isDict()) {
        const fnd::Dict d = source.dict();
        const Value v = d.value(key);
        if (!v.isNil() && (!checkClass || isKind(v, cls))) return v;
        for (const auto &entry : d) {
            const Value found = findKey(entry.second, key, checkClass, cls);
            if (!found.isNil()) return found;
        }
    } else if (source.isArray()) {
        for (const Value &item : source.array()) {
            const Value found = findKey(item, key, checkClass, cls);
            if (!found.isNil()) return found;
        }
    }
    return {};
}

} // namespace

Value LCCommonTool::findObjectFromSourceKeyCheckClassClass(const Value &source, const QString &key,
                                                           bool checkClass, Value::Type cls)
{
    if (source.isNil() || key.isNull()) return source;
    return findKey(source, key, checkClass, cls);
}

Value LCCommonTool::findObjectFromSourceKeyPathCheckClassClass(const Value &source,
                                                               const QStringList &keyPath,
                                                               bool checkClass, Value::Type cls)
{
    if (!source.isDict()) return {};
    Value current = source;
    for (const QString &key : keyPath) {
        if (!current.isDict()) return {};
        current = current.dict().value(key);
    }
    if (checkClass && !isKind(current, cls)) return {};
    return current;
}
