/*
 * Builds the dictionary a reader stores when it leaves a book; the overloads share one helper, so
 * they differ only in the type of progress and the optional place.
 */
#include "engine/records/ReadingRecord.h"

#include "core/toolbox/LCCommonTool.h"

namespace {

fnd::Dict stamp(qint64 cpIndex, fnd::Value progress, const QString &cpTitle)
{
    return fnd::Dict{{ReadingRecord::kCpIndex, cpIndex},
                     {ReadingRecord::kProgress, std::move(progress)},
                     {ReadingRecord::kCpTitle, cpTitle},
                     {ReadingRecord::kTime, LCCommonTool::sharedInstance().getLastestTimeStamp()}};
}

} // namespace

fnd::Dict ReadingRecord::stamped(qint64 cpIndex, float progress, const QString &cpTitle)
{
    return stamp(cpIndex, progress, cpTitle);
}

fnd::Dict ReadingRecord::stamped(qint64 cpIndex, double progress, const QString &cpTitle)
{
    return stamp(cpIndex, progress, cpTitle);
}

fnd::Dict ReadingRecord::stamped(qint64 cpIndex, float progress, const QString &cpTitle,
                                 qint64 place)
{
    fnd::Dict record = stamp(cpIndex, progress, cpTitle);
    // Zero is a valid place, the chapter's first character, so only negatives leave the key out;
    // place() then gives -1.
    if (place >= 0) record.set(kPlace, place);
    return record;
}
