// Importing a 20 MB GB18030 novel (read, decode, split into chapters by headings) with the
// shelf's loader, against iconv(3) decoding the same file into a QString followed by a plain
// QRegularExpression split over the text (every heading match, titles and bodies cut out).
// Both timed by real time.

#include "platform/foundation/files.h"
#include "platform/foundation/text_encoding.h"
#include "shelf/local/LocalTextImport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <iconv.h>
#include <random>
#include <vector>

#include "ratio_main.h"

namespace {

constexpr qsizetype kTargetBytes = 20 * 1024 * 1024;

// Every chapter shares one random body and differs only in its heading number. The fixed seed
// makes each run measure the same text.
QByteArray makeNovel()
{
    std::mt19937 random(20240601);
    QString text = QStringLiteral("序言：这是一部用来测量导入速度的小说。\n");
    const QString punctuation = QStringLiteral("，。！？、“”：；");
    QString paragraph;
    for (int i = 0; i < 3000; ++i) {
        const int r = int(random() % 100);
        if (r < 90) {
            // Lead bytes run from 0xB0 to 0xD7 and trail bytes from 0xA1 to 0xFE, 40 × 94 = 3760
            // pairs. The braces fix the order of the two draws. A pair that does not decode adds
            // nothing.
            const char pair[2] = {char(0xB0 + random() % 40), char(0xA1 + random() % 94)};
            paragraph += fnd::encoding::decode(QByteArray(pair, 2), fnd::encoding::kGB18030)
                             .value_or(QString());
        } else if (r < 98) {
            paragraph += punctuation.at(int(random() % punctuation.size()));
        } else {
            // About 2 draws in 100 end a line, so a body has some 60 line breaks.
            paragraph += u'\n';
        }
    }
    QByteArray novel = fnd::encoding::encode(text, fnd::encoding::kGB18030).value();
    // A chapter takes nearly 6000 bytes, so reaching 20 MB needs roughly 3500 of them. The last
    // one may run past the target.
    for (int n = 1; novel.size() < kTargetBytes; ++n)
        novel += fnd::encoding::encode(QStringLiteral("第%1章 标题\n").arg(n) + paragraph + u'\n',
                                       fnd::encoding::kGB18030)
                     .value();
    return novel;
}

// Owns the temporary directory, so the file exists only as long as this object does.
struct Novel
{
    Novel()
    {
        path = dir.filePath(QStringLiteral("novel_gb18030.txt"));
        fnd::files::writeAtomically(path, makeNovel());
    }
    QTemporaryDir dir;
    QString path;
};

const Novel &novel()
{
    static const Novel n;
    return n;
}

void BM_ImportSplit(benchmark::State &state)
{
    // The first call to novel() generates and writes the file, which must happen before the timed
    // loop.
    const QString &path = novel().path;
    for (auto _ : state) {
        auto chapters = shelf::loadLocalTextFile(path);
        // The floor of 100 is far below the real count; it catches a failed load or text left in
        // one piece.
        if (!chapters || chapters->size() < 100) state.SkipWithError("the novel did not split");
        benchmark::DoNotOptimize(chapters);
    }
}
BENCHMARK(BM_ImportSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IconvRegexSplit(benchmark::State &state)
{
    const QString &path = novel().path;
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("no GB18030 in iconv");
        return;
    }
    // The closing ".*" stops at the line's end, so a match is the whole title from 第 onwards.
    const QRegularExpression heading(
        QStringLiteral("第[0-9一二两三四五六七八九十零百千]*[章回节].*"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto _ : state) {
        QByteArray bytes = fnd::files::readAll(path);
        // Twice the input size is enough: one byte of ASCII becomes two, a two-byte character
        // stays two and a four-byte one stays four.
        std::vector<char> out(size_t(bytes.size()) * 2 + 16);
        // Returns the shared descriptor to its initial state, so nothing carries over from the
        // previous iteration.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = bytes.data();
        size_t inLeft = size_t(bytes.size());
        char *to = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1) || inLeft != 0)
            state.SkipWithError("iconv failed");
        // The bytes written, halved, give the count of UTF-16 units. The output carries no byte
        // order mark, so the cast assumes a little-endian host.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(out.data()),
                                                qsizetype(out.size() - outLeft) / 2);
        std::vector<std::pair<QString, QString>> chapters;
        QRegularExpressionMatchIterator it = heading.globalMatch(text);
        // Stays negative until the first heading is found, so the preface before it is not stored
        // as a chapter.
        qsizetype lastEnd = -1;
        QString lastTitle;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // A body is known only when the next heading appears, so each match stores the chapter
            // before it.
            if (lastEnd >= 0)
                chapters.emplace_back(lastTitle, text.sliced(lastEnd, m.capturedStart() - lastEnd));
            lastTitle = m.captured();
            lastEnd = m.capturedEnd();
        }
        // No heading follows the last chapter, so its body runs to the end of the text.
        if (lastEnd >= 0) chapters.emplace_back(lastTitle, text.sliced(lastEnd));
        if (chapters.size() < 100) state.SkipWithError("the novel did not split");
        benchmark::DoNotOptimize(chapters);
    }
    iconv_close(cd);
}
BENCHMARK(BM_IconvRegexSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_ImportSplit/real_time", "BM_IconvRegexSplit/real_time"}});
}
