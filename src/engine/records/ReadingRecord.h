#pragma once
// A reading record: where a book was left ({"cpIndex", "progress", "cpTitle", "time", and
// "place" from a reader that has one}), kept
// in the shelf book's "_lRecord", in bookmarks and in the reading history. A view over the
// caller's value (handles alias); a value that is no dictionary reads as no record. The
// builders are the one place the keys are written, so every reader stores the same record.
//
// "progress" keeps the kind its reader gives it: the text and video readers measure it as a
// 32-bit float, the audio reader as a double, and a jump to a chapter's start writes 0.
// "place" is the text reader's place in its pages: the character of the chapter the person
// last moved to, which another typesetting keeps where the share read would move.

#include "platform/foundation/value.h"

struct ReadingRecord
{
    fnd::Value v;

    static inline const QString kCpIndex = QStringLiteral("cpIndex");
    static inline const QString kProgress = QStringLiteral("progress");
    static inline const QString kCpTitle = QStringLiteral("cpTitle");
    static inline const QString kTime = QStringLiteral("time");
    static inline const QString kPlace = QStringLiteral("place");

    // The record a reader stores: position, chapter title and the time it was taken.
    static fnd::Dict stamped(qint64 cpIndex, float progress, const QString &cpTitle);
    static fnd::Dict stamped(qint64 cpIndex, double progress, const QString &cpTitle);
    // The same with the place in the chapter; none is written for -1.
    static fnd::Dict stamped(qint64 cpIndex, float progress, const QString &cpTitle, qint64 place);
    // A position to open: a chapter and the share of it already read.
    static fnd::Dict at(qint64 cpIndex, float progress)
    {
        return fnd::Dict{{kCpIndex, cpIndex}, {kProgress, progress}};
    }
    static fnd::Dict at(qint64 cpIndex, double progress)
    {
        return fnd::Dict{{kCpIndex, cpIndex}, {kProgress, progress}};
    }
    // The start of a chapter.
    static fnd::Dict chapterStart(qint64 cpIndex)
    {
        return fnd::Dict{{kCpIndex, cpIndex}, {kProgress, 0}};
    }

    bool exists() const { return v.isDict(); }
    bool hasCpIndex() const { return !v[kCpIndex].isNothing(); }
    // The chapter (0 when absent; a record read from a file may hold a numeric text).
    qint64 cpIndex() const { return v[kCpIndex].toInt(); }
    // The share of the chapter read, 0 to 1.
    double progress() const { return v[kProgress].toDouble(); }
    QString cpTitle() const { return v[kCpTitle].toString(); }
    double time() const { return v[kTime].toDouble(); }
    // The place in the chapter; -1 when the record names none.
    qint64 place() const
    {
        const fnd::Value at = v[kPlace];
        return at.isNothing() || at.toInt() < 0 ? -1 : at.toInt();
    }
};
