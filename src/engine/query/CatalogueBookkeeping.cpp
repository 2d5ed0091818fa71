/*
 * Turns a catalogue reply into a small set of facts and later writes them into one source's entry
 * of a book. The work is split in two: fromReply reads the reply and cleans the title without
 * touching the book, and recordInto compares the result with what the entry already holds. The
 * comparison relies on the title having been cleaned the same way each time, so a change in the
 * cleaning steps would make unchanged catalogues look new.
 */
#include "engine/query/CatalogueBookkeeping.h"

#include "core/toolbox/LCCommonTool.h"
#include "engine/query/CatalogueDates.h"
#include "engine/query/ReplyFormatter.h"
#include "storage/shelf/BookKeys.h"

namespace {

// Seconds since 1970 written by a site as a plain number are taken from this value on
// (2011); smaller numbers are something else.
constexpr double kPlausibleSeconds = 1.3e9;

} // namespace

std::optional<CatalogueNews> CatalogueNews::fromReply(const fnd::Dict &reply,
                                                      const fnd::Dict &userInfo,
                                                      const fnd::CharacterSet &bookInfoCharSet,
                                                      double now)
{
    // The list must not be empty, as its last entry is read next; the caller's list check ensures
    // this.
    const fnd::Array list = reply.value(QStringLiteral("list")).array();
    CatalogueNews news;
    news.lastTitle =
        LCCommonTool::parseObjectToString(list.last()[QStringLiteral("title")]).value_or(QString());
    if (news.lastTitle.isEmpty()) return std::nullopt;
    const QString regex = userInfo.value(QStringLiteral("removeHtmlRegex")).toString();
    // HTML is removed only when the query carries the regex key, and the title stays as it was
    // when the removal returns nothing.
    if (userInfo.contains(QStringLiteral("removeHtmlRegex")))
        news.lastTitle = LCCommonTool::sharedInstance()
                             .removeHtmlRegexCacheRegex(news.lastTitle, regex, true)
                             .value_or(news.lastTitle);
    news.lastTitle = ReplyFormatter::oneLine(bookInfoCharSet.trimmed(news.lastTitle));
    news.count = list.size();
    news.updateText = LCCommonTool::parseObjectToString(reply.value(QStringLiteral("updateTime")),
                                                        &bookInfoCharSet)
                          .value_or(QString());
    // Words such as "昨天" are resolved against the time the reply was handled, not the later moment
    // when the news is recorded.
    news.updateDates = cataloguedates::datesInText(news.updateText, now);
    news.fromCache = userInfo.value(QStringLiteral("fromCache")).toBool();
    return news;
}

void CatalogueNews::recordInto(fnd::Dict book, const QString &sourceName) const
{
    fnd::Value found = book.value(bookkey::kSourceIL)[sourceName];
    if (!found.isDict()) return;
    fnd::Dict info = found.dict();
    // The check time is stamped even when the catalogue turns out to be unchanged.
    info.set(bookkey::kQCTime, LCCommonTool::sharedInstance().getLastestTimeStampStr());

    const fnd::Value knownCount = info.value(bookkey::kCpCount);
    const QString knownTitle = info.value(QStringLiteral("lastChapterTitle")).toString();
    // With 100 and "A\nB" stored, a reply of 100 and "A B" can enter here just to rewrite the
    // title, if oneLine joins the lines that way; the book is not flagged, as changed stays false.
    // A reply of 101 entries sets changed.
    if (knownCount.toInt() != count || knownTitle != lastTitle) {
        // The first catalogue of a source is no news; a change of the source in use is. A
        // title kept with its line breaks, as earlier versions kept it, is the same title.
        const bool changed =
            knownCount.toInt() != count || ReplyFormatter::oneLine(knownTitle) != lastTitle;
        if (changed && !knownCount.isNothing() &&
            book.value(bookkey::kUseSName).toString() == sourceName)
            book.set(bookkey::kNewUpdate, QString());
        info.set(QStringLiteral("lastChapterTitle"), lastTitle);
        info.set(bookkey::kCpCount, QString::number(count));
    }

    if (updateText.isEmpty()) return;
    // A cached reply may fill in a missing update time but never replaces one already stored.
    if (fromCache && info.contains(QStringLiteral("updateTime"))) return;
    // Each date overwrites the one before, so the last date in the text is the one kept. "%f"
    // writes six decimals: 1700000000 becomes "1700000000.000000".
    for (double date : updateDates)
        info.set(QStringLiteral("updateTime"), QString::asprintf("%f", date));
    // Reached with effect only when no date was recognised. "1700000000" passes the limit and is
    // stored as written; "1200000000" is ignored.
    if (updateDates.isEmpty() && fnd::Value(updateText).toDouble() > kPlausibleSeconds)
        info.set(QStringLiteral("updateTime"), updateText);
}
