/*
 * Tidies replies by working on the reply's own containers: dictionaries and arrays are shared
 * handles, so catalogue and store-page edits reach the caller without a return value, while
 * chapter text and related words come back as results. The user info decides per query whether
 * HTML is stripped, from which keys and with which pattern. The app's services supply the trimming
 * set, the forbidden books and the chapter settings. A detail is the one result passed on to
 * another thread, as a deep copy.
 */
#include "engine/query/ReplyFormatter.h"

#include "core/constants/AppConfig.h"
#include "core/settings/LCSettingManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/network/LPNetWork1.h"
#include "engine/query/MainThreadEdit.h"
#include "engine/source/BookSourceManagerBase.h"
#include "engine/source/BookSourceModelManager.h"

namespace {

const QString kList = QStringLiteral("list");
const QString kTitle = QStringLiteral("title");
const QString kRemoveHtmlKeys = QStringLiteral("removeHtmlKeys");
const QString kRemoveHtmlRegex = QStringLiteral("removeHtmlRegex");

// The keys a reply asked to strip of HTML: a list of texts, or one text.
QStringList htmlKeys(const fnd::Dict &userInfo)
{
    const fnd::Value keys = userInfo.value(kRemoveHtmlKeys);
    if (keys.isText()) return {keys.text()};
    QStringList names;
    for (const fnd::Value &key : keys.array()) {
        // Members that are not texts cannot name a key and are passed over.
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

// Only sources of type "text" get the character conversion and the book's filter; for the others
// both fields keep their defaults. The setting and the filter are read on each call, so a change
// yields a different format, which LocalChapterCache then sees as a mismatch and reads the file
// again.
ChapterFormat ReplyFormatter::chapterFormat(const QString &bookKey, const QString &sourceName) const
{
    ChapterFormat format;
    if (m_services.store.sourceTypeBySourceName(sourceName) != u"text") {
        format.kind = ChapterFormat::Kind::Trimmed;
        return format;
    }
    format.kind = ChapterFormat::Kind::Cleaned;
    format.fanJian = m_services.settings.integerForKey(QStringLiteral("fanjianZi"));
    format.filter = m_filters.filterFor(bookKey);
    return format;
}

// A dictionary is reduced to its "content", so the caller gets that value and not the dictionary.
// Content that is not text skips both the stripping and the format.
fnd::Value ReplyFormatter::chapterText(const fnd::Value &reply, const fnd::Dict &userInfo) const
{
    const fnd::Value content = reply.isDict() ? reply[QStringLiteral("content")] : reply;
    if (!content.isText()) return content;
    QString text = content.text();
    // Stripped before the format is applied, so that the format works on text already free of
    // tags.
    if (htmlKeys(userInfo).contains(QStringLiteral("content"))) text = withoutHtml(text, userInfo);
    return chapterFormat(userInfo.value(QStringLiteral("bookKey")).toString(),
                         userInfo.value(QStringLiteral("querySourceName")).toString())
        .apply(text);
}

// The entry is passed by value but is a handle, so set() changes the caller's record. A key that
// is absent or holds no text is left alone, not created.
void ReplyFormatter::stripEntry(fnd::Dict entry, const fnd::Dict &userInfo) const
{
    for (const QString &key : htmlKeys(userInfo)) {
        const fnd::Value value = entry.value(key);
        // Trimming comes after stripping because removing tags can bare spaces at the ends, as in
        // "<b> x</b>".
        if (value.isText()) entry.set(key, trimmed(withoutHtml(value.text(), userInfo)));
    }
}

// Each break becomes one dot, so "A\nB" gives "A.B" and two breaks in a row give two dots.
QString ReplyFormatter::oneLine(QString title)
{
    return title.replace(u'\n', u'.');
}

void ReplyFormatter::chapterList(const fnd::Value &reply, const fnd::Dict &userInfo) const
{
    // The pattern's key switches stripping on; naming keys in "removeHtmlKeys" without it changes
    // nothing here.
    const bool strip = userInfo.contains(kRemoveHtmlRegex);
    const fnd::Array list = reply[kList].array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const fnd::Value entry = list.at(i);
        if (!entry.isDict()) continue;
        if (strip) stripEntry(entry.dict(), userInfo);
        // Read after the stripping, so a title made only of tags is empty by now and gets a number
        // below.
        QString title =
            LCCommonTool::parseObjectToString(entry[kTitle], &m_services.app.bookInfoCharSet())
                .value_or(QString());
        title = oneLine(title);
        // The number is the place in the whole list, with skipped entries counted: index 2 gives
        // "第3章".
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
    // Walked from the end because removeAt() shifts the later entries down: dropping index 1 of 3
    // leaves index 0, still to be visited, in its place.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const fnd::Value item = list.at(i);
        // An item that is no dictionary has no name either and goes the same way.
        if (!item[QStringLiteral("bookName")].isNonEmptyText()) {
            list.removeAt(i);
            continue;
        }
        fnd::Dict entry = item.dict();
        const QString name = trimmed(entry.value(QStringLiteral("bookName")).text());
        entry.set(QStringLiteral("bookName"), name);
        // An empty or non-text author is removed first, so the book key below is never built from
        // one.
        if (!entry.value(QStringLiteral("author")).isNonEmptyText())
            entry.remove(QStringLiteral("author"));
        const fnd::Value key =
            m_services.app.getBookKeyByBookName(name, entry.value(QStringLiteral("author")));
        // Checked before the cover and description, which need no work for an entry that is going.
        if (key.isText() && forbidden.dict().contains(key.text())) {
            list.removeAt(i);
            continue;
        }

        const fnd::Value cover = entry.value(QStringLiteral("cover"));
        const QString coverText = trimmed(cover.toString());
        // "http" anywhere in the text marks a cover as absolute and leaves it as it came; one like
        // "/img/1.jpg" is completed with the host.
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

// Items may be texts or dictionaries with a text "title"; others are dropped. Order and duplicates
// are kept, and the reply itself is not changed.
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

// The two removals act on the caller's own detail, and do so even when there is no book to merge
// into. The queued edit holds a pointer to the book manager, not to this formatter, so the manager
// must outlive the edit while the formatter need not.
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
