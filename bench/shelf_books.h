#pragma once
// A shelf book as the app stores it after some reading: the book's facts, five sources
// with their catalogue state, a preferred-source entry and a reading record. Shared by the
// benchmarks that need a full shelf.

#include "platform/foundation/value.h"

namespace benchsupport {

inline fnd::Dict makeShelfBook(int i,
                               const QString &coverHost = QStringLiteral("https://img.example.com"))
{
    constexpr int kSources = 5;
    fnd::Dict sources;
    for (int s = 0; s < kSources; ++s) {
        sources.set(
            QStringLiteral("书源%1").arg(s),
            fnd::Dict{{"bookId", QString::number(100000 + i)},
                      {"detailUrl",
                       QStringLiteral("https://site%1.example.com/book/%2.html").arg(s).arg(i)},
                      {"lastChapterTitle", QStringLiteral("第%1章 风起云涌").arg(1200 + i % 300)},
                      {"_qCTime", "1750000000.123456"},
                      {"_cpCount", QString::number(1200 + i % 300)},
                      {"updateTime", "1749990000.000000"},
                      {"_lRTime", "1749999000.000000"}});
    }
    return fnd::Dict{
        {"bookName", QStringLiteral("书名第%1号").arg(i)},
        {"author", QStringLiteral("作者%1").arg(i % 97)},
        {"cover", QStringLiteral("%1/cover/%2.jpg").arg(coverHost).arg(i)},
        {"desc", QStringLiteral("这是一本关于远方与归途的长篇小说，第%1部。").repeated(4).arg(i)},
        {"cat", "玄幻"},
        {"status", "0"},
        {"wordCount", "3512345"},
        {"_aBsTime", 1740000000.0 + i},
        {"_useSName", "书源0"},
        {"_sourceIL", sources},
        {"_sourceILF", fnd::Dict{{"书源9", fnd::Dict{{"_aCount", 1}}}}},
        {"_lRecord", fnd::Dict{{"cpIndex", i % 500},
                               {"progress", 0.375f},
                               {"cpTitle", "第十章 夜行"},
                               {"time", 1749999000.5}}}};
}

} // namespace benchsupport
