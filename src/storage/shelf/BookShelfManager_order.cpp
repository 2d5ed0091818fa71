// The shelf order and the bookmark list.

#include "storage/shelf/BookShelfManager.h"

#include "core/constants/AppConfig.h"
#include "storage/records/LCRecordManagerV2.h"
#include "storage/shelf/BookKeys.h"

#include <algorithm>
#include <map>

namespace {

// What the shelf order compares of one book, read once per sort.
struct OrderKey
{
    fnd::Value book;
    // Zero means not pinned; a larger value is a later pin.
    double pin = 0;
    // Filled for sort type 2 only; the other types leave it false and do not compare it.
    bool newChapters = false;
    bool hasUpdate = false;
    double key = 0;
};

// The keys read, made once: a sort of a thousand books reads eight thousand of them.
struct OrderKeys
{
    const QString time = QStringLiteral("time");
    const QString updateTime = QStringLiteral("updateTime");
};

// Reduces a book to the few values the comparison needs. With added 100, last read 250 and updated
// 400, the key is 250 for type 0, 100 for type 1, and 400 for type 2 and for the default.
OrderKey orderKeyOf(const fnd::Value &book, qint64 sortType)
{
    static const OrderKeys keys;
    OrderKey k;
    k.book = book;
    k.pin = book[bookkey::kToTop].toDouble();
    const double added = book[bookkey::kABsTime].toDouble();
    const fnd::Value entry = book[bookkey::kSourceIL][book[bookkey::kUseSName].toString()];
    double read = entry[bookkey::kLRTime].toDouble();
    // Without a read time on the source in use, for example after a change of source, the time in
    // the book's reading record stands in.
    if (read == 0 && book.dict().contains(bookkey::kLRecord))
        read = book[bookkey::kLRecord][keys.time].toDouble();
    const fnd::Value update = entry[keys.updateTime];
    // Presence is kept apart from the time, so that type 2 can rank books with an update time
    // above those without, whatever their keys are.
    k.hasUpdate = !update.isNothing();
    const double updated = k.hasUpdate ? update.toDouble() : 0;
    switch (sortType) {
    case 0:
        k.key = std::max(read, added);
        break;
    case 1:
        k.key = added;
        break;
    case 2:
        k.newChapters = book.dict().contains(bookkey::kNewUpdate);
        k.key = k.hasUpdate ? updated : std::max(read, added);
        break;
    default:
        k.key = std::max({read, added, updated});
        break;
    }
    return k;
}

} // namespace

fnd::Array BookShelfManager::sortBooks(const fnd::Array &books, qint64 sortType)
{
    std::vector<OrderKey> keys;
    keys.reserve(size_t(books.size()));
    for (const fnd::Value &book : books)
        keys.push_back(orderKeyOf(book, sortType));
    // Stable, so books that tie on everything keep their incoming order.
    std::stable_sort(keys.begin(), keys.end(), [sortType](const OrderKey &a, const OrderKey &b) {
        // Pins come before any other rule: pins 300, 200 and 0 sort in that order, and two
        // unpinned books fall through to the rules below.
        if ((a.pin > 0 || b.pin > 0) && a.pin != b.pin) return a.pin > b.pin;
        if (sortType == 2) {
            // For type 2, a book marked with new chapters and key 50 comes before an unmarked one
            // with key 900; keys decide only when both flags are equal.
            if (a.newChapters != b.newChapters) return a.newChapters;
            if (a.hasUpdate != b.hasUpdate) return a.hasUpdate;
        }
        return a.key > b.key;
    });
    fnd::Array sorted;
    for (const OrderKey &k : keys)
        sorted.append(k.book);
    return sorted;
}

fnd::Array BookShelfManager::getBookMarkList(const QString &bookKey)
{
    const QString dir = bookDirOf(bookKey);
    fnd::Array chapters;
    // An empty folder must stop here, because the record store would take it to mean its own
    // default folder.
    if (dir.isEmpty()) return chapters;
    const fnd::Value records =
        m_services.records.getRecordsByFileName(QStringLiteral("bookMark2.plist"), dir, 0);
    // Chapter index -> its bookmarks; the map's reverse order is the largest index first.
    std::map<qint64, std::vector<fnd::Value>> byChapter;
    // Grouping by number lets the map order the chapters. Marks at chapter 2 with progress 0.1 and
    // 0.7 and one at chapter 5 come out as chapter 5 first, then chapter 2 with 0.7 before 0.1.
    for (const fnd::Value &record : records.array())
        byChapter[record[kRecordKeyContent]["cpIndex"].toInt()].push_back(record);
    for (auto it = byChapter.rbegin(); it != byChapter.rend(); ++it) {
        std::vector<fnd::Value> &marks = it->second;
        std::stable_sort(marks.begin(), marks.end(), [](const fnd::Value &a, const fnd::Value &b) {
            return a[kRecordKeyContent]["progress"].toFloat() >
                   b[kRecordKeyContent]["progress"].toFloat();
        });
        fnd::Array chapter;
        for (const fnd::Value &mark : marks)
            chapter.append(mark);
        chapters.append(chapter);
    }
    return chapters;
}
