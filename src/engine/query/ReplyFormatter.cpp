#include "engine/query/ReplyFormatter.h"

#include "core/constants/AppConfig.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork1.h"
#include "engine/query/MainThreadEdit.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"

#include <iterator>

namespace {

const QString kList = QStringLiteral("list");
const QString kTitle = QStringLiteral("title");
const QString kRemoveHtmlKeys = QStringLiteral("removeHtmlKeys");
const QString kRemoveHtmlRegex = QStringLiteral("removeHtmlRegex");

bool isRunSpace(QChar c)
{
    return c == u' ' || c == u'\u3000' || c == u'\u00A0';
}

// Finds, left to right, where runs of two or more ideographic, plain and no-break spaces
// begin. Each kind of space is looked for with Qt's vectorised search for one character,
// which passes over the text far faster than a test of each character; a kind's next place
// is kept, so the text is gone through once for each kind.
class SpaceRunFinder
{
public:
    explicit SpaceRunFinder(QStringView text) : m_text(text) {}

    // Where the first run at or after from begins; the text's size when none does.
    qsizetype next(qsizetype from)
    {
        const qsizetype n = m_text.size();
        qsizetype first = n;
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            qsizetype &at = m_at[k];
            if (at < from) at = find(k, from);
            while (at < first) {
                if (at + 1 < n && isRunSpace(m_text[at + 1])) {
                    first = at;
                    break;
                }
                at = find(k, at + 1);
            }
        }
        return first;
    }

private:
    static constexpr char16_t kKinds[] = {u' ', u'\u3000', u'\u00A0'};
    qsizetype find(size_t kind, qsizetype from) const
    {
        const qsizetype at = m_text.indexOf(QChar(kKinds[kind]), from);
        return at < 0 ? m_text.size() : at;
    }

    QStringView m_text;
    qsizetype m_at[3] = {-1, -1, -1}; // each kind's next place; -1 before the first search
};

// Each run of two or more ideographic, plain and no-break spaces becomes one plain space.
// Not a regular expression: every chapter read or searched passes here, and the expression
// cost more than searching the chapter; a text without a run is handed back as it is.
QString collapseSpaceRuns(const QString &text)
{
    const qsizetype n = text.size();
    SpaceRunFinder runs(text);
    qsizetype i = runs.next(0);
    if (i == n) return text;
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    while (i < n) {
        out.append(QStringView(text).mid(copied, i - copied));
        out.append(u' ');
        while (i < n && isRunSpace(text[i]))
            ++i;
        copied = i;
        i = runs.next(i);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

// "fanjianZi": 1 shows simplified characters, 2 traditional, anything else the text as sent.
enum FanJian { kToSimplified = 1, kToTraditional = 2 };

// The keys a reply asked to strip of HTML: a list of texts, or one text.
QStringList htmlKeys(const fnd::Dict &userInfo)
{
    const fnd::Value keys = userInfo.value(kRemoveHtmlKeys);
    if (keys.isText()) return {keys.text()};
    QStringList names;
    for (const fnd::Value &key : keys.array()) {
        if (key.isText()) names.append(key.text());
    }
    return names;
}

// The text without HTML; the text itself when there is no usable pattern.
QString withoutHtml(const QString &text, const fnd::Dict &userInfo)
{
    return LCCommonTool::sharedInstance()
        .removeHtmlRegexCacheRegex(text, userInfo.value(kRemoveHtmlRegex).toString(), true)
        .value_or(text);
}

} // namespace

ReplyFormatter::ReplyFormatter(const Services &services, const ContentFilterTable &filters)
    : m_services(services), m_filters(filters)
{
}

QString ReplyFormatter::trimmed(const QString &text) const
{
    return m_services.app.bookInfoCharSet().trimmed(text);
}

fnd::Value ReplyFormatter::chapterText(const fnd::Value &reply, const fnd::Dict &userInfo) const
{
    const fnd::Value content = reply.isDict() ? reply[QStringLiteral("content")] : reply;
    if (!content.isText()) return content;
    QString text = content.text();
    if (htmlKeys(userInfo).contains(QStringLiteral("content"))) text = withoutHtml(text, userInfo);

    const QString sourceName = userInfo.value(QStringLiteral("querySourceName")).toString();
    if (m_services.store.sourceTypeBySourceName(sourceName) != u"text")
        return fnd::CharacterSet::whitespaceAndNewlines().trimmed(text);

    LCCommonTool &tool = LCCommonTool::sharedInstance();
    text = collapseSpaceRuns(text);
    const qint64 fanJian = m_services.settings.integerForKey(QStringLiteral("fanjianZi"));
    if (fanJian == kToSimplified)
        text = tool.parseStringToSimplified(text);
    else if (fanJian == kToTraditional)
        text = tool.parseStringToTraditional(text);
    // After the conversion, so the user's filter texts meet the characters shown.
    if (auto filter = m_filters.filterFor(userInfo.value(QStringLiteral("bookKey")).toString()))
        text = filter->apply(text);
    return text;
}

void ReplyFormatter::stripEntry(fnd::Dict entry, const fnd::Dict &userInfo) const
{
    for (const QString &key : htmlKeys(userInfo)) {
        const fnd::Value value = entry.value(key);
        if (value.isText()) entry.set(key, trimmed(withoutHtml(value.text(), userInfo)));
    }
}

void ReplyFormatter::chapterList(const fnd::Value &reply, const fnd::Dict &userInfo) const
{
    const bool strip = userInfo.contains(kRemoveHtmlRegex);
    const fnd::Array list = reply[kList].array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const fnd::Value entry = list.at(i);
        if (!entry.isDict()) continue;
        if (strip) stripEntry(entry.dict(), userInfo);
        QString title =
            LCCommonTool::parseObjectToString(entry[kTitle], &m_services.app.bookInfoCharSet())
                .value_or(QString());
        title.replace(u'\n', u'.');
        if (title.isEmpty()) title = QStringLiteral("第%1章").arg(i + 1);
        entry.dict().set(kTitle, title);
    }
}

void ReplyFormatter::bookWorld(const fnd::Value &reply, const fnd::Dict &config,
                               const fnd::Dict &userInfo) const
{
    const bool strip = userInfo.contains(kRemoveHtmlRegex);
    const fnd::Value forbidden = m_services.app.forbidBookkeys();
    fnd::Array list = reply[kList].array();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const fnd::Value item = list.at(i);
        if (!item[QStringLiteral("bookName")].isNonEmptyText()) {
            list.removeAt(i);
            continue;
        }
        fnd::Dict entry = item.dict();
        const QString name = trimmed(entry.value(QStringLiteral("bookName")).text());
        entry.set(QStringLiteral("bookName"), name);
        if (!entry.value(QStringLiteral("author")).isNonEmptyText())
            entry.remove(QStringLiteral("author"));
        const fnd::Value key =
            m_services.app.getBookKeyByBookName(name, entry.value(QStringLiteral("author")));
        if (key.isText() && forbidden.dict().contains(key.text())) {
            list.removeAt(i);
            continue;
        }

        const fnd::Value cover = entry.value(QStringLiteral("cover"));
        const QString coverText = trimmed(cover.toString());
        if (!cover.isText() || coverText.isEmpty())
            entry.remove(QStringLiteral("cover"));
        else if (!coverText.contains(u"http"))
            entry.set(QStringLiteral("cover"),
                      LPNetWork1::getFullUrlByHost(config.value(QStringLiteral("host")).toString(),
                                                   coverText));

        const fnd::Value desc = entry.value(QStringLiteral("desc"));
        const QString descText = trimmed(desc.toString());
        if (!desc.isText() || descText.isEmpty())
            entry.remove(QStringLiteral("desc"));
        else
            entry.set(QStringLiteral("desc"), descText);

        if (strip) stripEntry(entry, userInfo);
    }
}

fnd::Array ReplyFormatter::relatedWords(const fnd::Value &reply)
{
    const fnd::Value list = reply.isArray() ? reply : reply[kList];
    fnd::Array words;
    for (const fnd::Value &item : list.array()) {
        if (item.isText())
            words.append(item);
        else if (item[kTitle].isText())
            words.append(item[kTitle]);
    }
    return words;
}

void ReplyFormatter::mergeDetail(const fnd::Value &detail, const fnd::Dict &userInfo) const
{
    if (!detail.isDict()) return;
    fnd::Dict fields = detail.dict();
    fields.remove(QStringLiteral("author"));
    fields.remove(QStringLiteral("bookName"));
    const fnd::Value book = userInfo.value(QStringLiteral("queryBook"));
    if (!book.isDict()) return;
    // The caller gets the detail too and may change it; the book keeps a copy of its own.
    bookquery::editOnMainThread(
        [books = &m_services.books,
         source = userInfo.value(QStringLiteral("querySourceName")).toString(), book = book.dict(),
         fields = fields.deepCopy()] { books->addSuccessSource(source, fields, book); });
}
