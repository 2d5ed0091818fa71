/*
 * Turns a text file into a stored book in stages. loadLocalTextFile reads and decodes the file and
 * hands the text to splitLocalText, which cuts it at headings or, failing that, by length.
 * writeLocalBookFiles stores the resulting chapters as numbered files with a catalogue, and
 * shelveLocalBook then enters the book on the shelf with its local source, so it has to come after
 * a successful write. The writer and removeUnfinishedImports share a process-wide mutex that keeps
 * them apart.
 */
#include "shelf/local/LocalTextImport.h"

#include "core/constants/AppConfig.h"
#include "core/toolbox/text_detection.h"
#include "engine/source/BookSourceManagerBase.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace shelf {

namespace {

constexpr size_t kMinHeadings = 3;
constexpr qsizetype kSliceLength = 3000;
const QString kPartSuffix = QStringLiteral(".import");

// A heading starts its line (after blanks, full-width ones included) and runs to its end.
const QRegularExpression &headingPattern()
{
    // MultilineOption lets ^ match at each line start, not just at the start of the text. The
    // number may be missing, so a line starting with 第章 counts as a heading too, while 第3部 alone
    // does not.
    static const QRegularExpression pattern(
        QStringLiteral("^[ \\t\\x{3000}]*第[0-9一二两三四五六七八九十零百千]*[章回节][^\\n]*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return pattern;
}

QString orNoContent(QString body)
{
    return body.isEmpty() ? QStringLiteral("无内容") : body;
}

std::vector<LocalChapter> byHeadings(const QString &text)
{
    struct Span
    {
        qsizetype start, end;
    };
    std::vector<Span> spans;
    QRegularExpressionMatchIterator it = headingPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        spans.push_back({m.capturedStart(), m.capturedEnd()});
    }
    std::vector<LocalChapter> chapters;
    // With two headings or fewer the result is empty, which sends splitLocalText on to bySlices.
    if (spans.size() < kMinHeadings) return chapters;
    chapters.reserve(spans.size() + 1);
    // The text arrives trimmed, so what stands before the first heading begins with a non-blank
    // character and this opening chapter is not empty.
    if (spans.front().start > 0)
        chapters.push_back({QStringLiteral("序"), text.first(spans.front().start).trimmed()});
    for (size_t i = 0; i < spans.size(); ++i) {
        // A body runs from the end of its heading to the start of the next one, the last to the
        // end of the text. With headings at 0 to 5 and 20 to 26, the first body is 5 to 20. Two
        // headings in a row leave a blank body, which becomes 无内容.
        const qsizetype bodyEnd = i + 1 < spans.size() ? spans[i + 1].start : text.size();
        chapters.push_back(
            {text.sliced(spans[i].start, spans[i].end - spans[i].start).trimmed(),
             orNoContent(text.sliced(spans[i].end, bodyEnd - spans[i].end).trimmed())});
    }
    return chapters;
}

std::vector<LocalChapter> bySlices(const QString &text)
{
    std::vector<LocalChapter> chapters;
    const qsizetype len = text.size();
    qsizetype pos = 0;
    for (int n = 1; pos < len; ++n) {
        qsizetype end = pos + std::min(len - pos, kSliceLength);
        // A line break is sought only when more than a full slice would remain after the cut. With
        // 7000 units and no line break, the first pass finds nothing and cuts at 3000, the second
        // cuts at 6000 without a search, and the last takes the remaining 1000. A break is
        // accepted less than 3000 units further on, so a slice stays under 6000.
        if (end + kSliceLength < len) {
            const qsizetype k = text.indexOf(u'\n', end);
            if (k >= 0 && k < end + kSliceLength) end = k;
        }
        // Never between the halves of a surrogate pair.
        if (end < len && text.at(end).isLowSurrogate()) --end;
        chapters.push_back(
            {QStringLiteral("第%1章").arg(n), text.sliced(pos, end - pos).trimmed()});
        // After a cut at a line break the next slice starts on the break itself, and trimmed()
        // drops it there.
        pos = end;
    }
    return chapters;
}

// Held by an import while it writes its parts and by the removal of parts left behind, so
// that this never takes the parts of an import still writing.
std::mutex &partsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A part an import writes: "localSourceText" (the catalogue) or a chapter's name with its
// number, then ".import".
bool isPartName(const QString &name)
{
    if (!name.startsWith(kLocalSourceName) || !name.endsWith(kPartSuffix)) return false;
    // The suffix starts with a dot, which the prefix does not contain, so the two cannot overlap
    // and this length is never negative. For localSourceText12.import the middle is 12.
    const QStringView number = QStringView(name).sliced(
        kLocalSourceName.size(), name.size() - kLocalSourceName.size() - kPartSuffix.size());
    // An empty middle passes as well, which is how the catalogue's own part,
    // localSourceText.import, is accepted.
    return std::all_of(number.begin(), number.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString chapterFileName(qsizetype index)
{
    return kLocalSourceName + QString::number(index);
}

// Replaces the target (rename(2) is atomic and overwrites).
bool moveOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

std::optional<std::vector<LocalChapter>> splitLocalText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    std::vector<LocalChapter> chapters = byHeadings(trimmed);
    // byHeadings gives either nothing or at least three chapters, so this test means that too few
    // headings were found.
    if (chapters.size() <= 2) chapters = bySlices(trimmed);
    return chapters;
}

std::optional<std::vector<LocalChapter>> loadLocalTextFile(const QString &path)
{
    bool ok = false;
    // An empty path skips the read and leaves ok false, so it ends like a failed read.
    const QByteArray bytes = path.isEmpty() ? QByteArray() : fnd::files::readAll(path, &ok);
    if (!ok) return std::nullopt;
    const std::optional<QString> text = toolbox::decodeUnknownText(bytes);
    if (!text) return std::nullopt;
    return splitLocalText(*text);
}

// Returns an empty string on success, otherwise the message to show. The lock is held to the end,
// progress calls included, so progress must not call this function or removeUnfinishedImports: the
// mutex is not recursive.
QString writeLocalBookFiles(const QString &bookDir, const std::vector<LocalChapter> &chapters,
                            const std::function<void(double)> &progress)
{
    if (bookDir.isEmpty() || chapters.empty()) return QStringLiteral("书名错误");
    std::lock_guard lock(partsMutex());
    QDir dir(bookDir);
    if (!dir.mkpath(QStringLiteral("."))) return QStringLiteral("无法创建书籍目录");
    const qsizetype n = qsizetype(chapters.size());
    qsizetype written = 0;
    // Relies on written, the number of chapter parts finished so far. Parts already renamed are no
    // longer there under their temporary name, so removing them does nothing.
    auto cleanUp = [&] {
        for (qsizetype i = 0; i < written; ++i)
            dir.remove(chapterFileName(i) + kPartSuffix);
        dir.remove(kLocalSourceName + kPartSuffix);
    };
    fnd::Array list;
    for (; written < n; ++written) {
        const QString name = chapterFileName(written);
        if (!fnd::files::writeAtomically(dir.filePath(name + kPartSuffix),
                                         chapters[size_t(written)].titlesub.toUtf8())) {
            cleanUp();
            return QStringLiteral("写入章节失败");
        }
        list.append(fnd::Dict{{"url", name}, {"title", chapters[size_t(written)].title}});
        // Writing the parts fills nine tenths of the range, with a call every 64 chapters: 200
        // chapters give 0, 0.288, 0.576 and 0.864. The rest is left for the catalogue and the
        // renames.
        if (progress && (written % 64 == 0)) progress(0.9 * double(written) / double(n));
    }
    if (!fnd::plist::writeFile(dir.filePath(kLocalSourceName + kPartSuffix),
                               fnd::Dict{{"list", list}})) {
        cleanUp();
        return QStringLiteral("写入目录失败");
    }
    // Read before the new catalogue replaces the old one, as the earlier chapter count could not
    // be learned from it afterwards.
    const qsizetype oldCount =
        fnd::plist::readFile(dir.filePath(kLocalSourceName))[QStringLiteral("list")].array().size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!moveOver(dir.filePath(chapterFileName(i) + kPartSuffix),
                      dir.filePath(chapterFileName(i)))) {
            cleanUp();
            return QStringLiteral("写入章节失败");
        }
    }
    // Renamed after all the chapters, so the new catalogue does not appear before the files it
    // names.
    if (!moveOver(dir.filePath(kLocalSourceName + kPartSuffix), dir.filePath(kLocalSourceName))) {
        cleanUp();
        return QStringLiteral("写入目录失败");
    }
    // When 100 chapters replace an import of 120, localSourceText100 to localSourceText119 go
    // here; with an equal or smaller old count the loop does nothing.
    for (qsizetype i = n; i < oldCount; ++i)
        dir.remove(chapterFileName(i));
    if (progress) progress(1.0);
    return {};
}

void removeUnfinishedImports(const AppConfig &app)
{
    // Book folders are taken to lie side by side, so the parent of a placeholder key's folder is
    // the one to search.
    const QString books =
        QFileInfo(app.getBookDirByBookKey(QStringLiteral("_")).toString()).absolutePath();
    std::lock_guard lock(partsMutex());
    const QFileInfoList folders =
        QDir(books).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        // Following a link could remove files that lie outside the books folder.
        if (folder.isSymLink()) continue;
        QDir dir(folder.absoluteFilePath());
        // The wildcard also lets through names such as localSourceTextA.import, so isPartName
        // checks each one before it is removed.
        const QStringList parts =
            dir.entryList({kLocalSourceName + u'*' + kPartSuffix}, QDir::Files | QDir::Hidden);
        if (parts.isEmpty()) continue;
        // A finished book reads only the files its catalogue names.
        QSet<QString> used;
        const fnd::Value list =
            fnd::plist::readFile(dir.filePath(kLocalSourceName))[QStringLiteral("list")];
        // A catalogue without a list leaves used empty, and then each part that passes isPartName
        // is removed.
        for (qsizetype i = 0; list.isArray() && i < list.array().size(); ++i)
            used.insert(list.at(i)[QStringLiteral("url")].toString());
        for (const QString &part : parts) {
            if (isPartName(part) && !used.contains(part)) dir.remove(part);
        }
    }
}

fnd::Dict shelveLocalBook(BookShelfManager &shelf, BookSourceManagerBase &sources, AppConfig &app,
                          const LocalBookInfo &info, const QString &lastChapterTitle)
{
    const QString key = app.getBookKeyByBookName(info.bookName, info.author).toString();
    fnd::Value book = shelf.getBookByBookKey(key);
    // Only a new record is filled from info; for a book already shelved, info.desc is not used.
    if (!book.isDict()) {
        book = fnd::Dict{{"bookName", info.bookName}, {"author", info.author}, {"desc", info.desc}};
        shelf.addBook(book.dict());
    }
    sources.addLocalSource(book.dict(), kLocalSourceName, lastChapterTitle);
    // Now, even when the clock has not moved since the last save.
    shelf.bookShelf().saveWithInterval(-1);
    return book.dict();
}

} // namespace shelf
