#pragma once
// Local text books: a text file cut into chapters, and the chapters stored as a book read
// through the local source "localSourceText". The book folder holds one UTF-8 file per
// chapter ("localSourceText0", "localSourceText1", ...) and the catalogue "localSourceText",
// a property list {"list": [{"url": file name, "title": chapter title}, ...]}.
//
// splitLocalText, writeLocalBookFiles and removeUnfinishedImports run on any thread and touch
// nothing shared; shelveLocalBook runs on the main thread.

#include "platform/foundation/value.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class AppConfig;
class BookShelfManager;
class BookSourceManagerBase;

namespace shelf {

inline const QString kLocalSourceName = QStringLiteral("localSourceText");
// The largest text file taken: tens of millions of characters, several times the longest
// novels, read whole with its decoded text and chapters beside it.
constexpr qint64 kMaxTextFileBytes = qint64(128) << 20;

struct LocalChapter
{
    QString title;
    QString titlesub; // the chapter's text
};

// Headings ("第…章/回/节" at the start of a line, leading blanks allowed) when there are at
// least three, the text before the first as "序"; otherwise slices of about 3000 UTF-16 units
// ending before a line break, titled "第N章". Nullopt when the text is empty after trimming.
std::optional<std::vector<LocalChapter>> splitLocalText(const QString &text);

// Reads and decodes the file (as loadTextFile does) and splits it; nullopt when it yields
// no text.
std::optional<std::vector<LocalChapter>> loadLocalTextFile(const QString &path);

// Writes the chapter files and the catalogue into the book folder: each under a temporary
// name first, every write checked, then renamed into place, the catalogue last; chapter
// files of a longer earlier import are removed afterwards. progress (may be null) hears the
// share done, 0 to 1. On failure nothing of this import is left and the error is returned;
// a book already in the folder keeps its files.
QString writeLocalBookFiles(const QString &bookDir, const std::vector<LocalChapter> &chapters,
                            const std::function<void(double)> &progress = {});

// Removes from every book folder the parts ("localSourceText…" with ".import") of an import
// that never finished (the app was killed while it wrote them), leaving the files a finished
// book's catalogue names. Runs on any thread; an import writing meanwhile waits for it.
void removeUnfinishedImports(const AppConfig &app);

struct LocalBookInfo
{
    QString bookName;
    QString author;
    QString desc;
};

// Puts the book on the shelf (a new record in the current group, or the shelved one of the
// same key), gives it the local source with the title of the import's last chapter as its
// last chapter and saves the shelf now. Call only after writeLocalBookFiles succeeded.
// Returns the shelved record.
fnd::Dict shelveLocalBook(BookShelfManager &shelf, BookSourceManagerBase &sources, AppConfig &app,
                          const LocalBookInfo &info, const QString &lastChapterTitle);

} // namespace shelf
