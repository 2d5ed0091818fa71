// Loading a 50 MB GB18030 novel into a QString with the toolbox's text loader (read, UTF-8
// attempt, detection, decoding), against iconv(3) in this process reading the same file and
// converting its bytes to UTF-16LE into a buffer made beforehand. Both timed by real time.

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/files.h"
#include "platform/foundation/text_encoding.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iconv.h>
#include <random>
#include <vector>

#include "ratio_main.h"

namespace {

constexpr qsizetype kTargetBytes = 50 * 1024 * 1024;

// Paragraphs of common hanzi (the GB2312 level-one block), full-width punctuation, a few
// characters beyond the basic plane (four bytes in GB18030) and ASCII digits.
QByteArray makeNovel()
{
    std::mt19937 random(20240525);
    QString paragraph;
    const QString punctuation = QStringLiteral("，。！？、“”：；");
    for (int i = 0; i < 4000; ++i) {
        const int r = int(random() % 100);
        if (r < 88) {
            const char pair[2] = {char(0xB0 + random() % 40), char(0xA1 + random() % 94)};
            paragraph += fnd::encoding::decode(QByteArray(pair, 2), fnd::encoding::kGB18030)
                             .value_or(QString());
        } else if (r < 97) {
            paragraph += punctuation.at(int(random() % punctuation.size()));
        } else if (r < 99) {
            paragraph += QString::number(random() % 1000);
        } else {
            paragraph += QStringLiteral("𠮷");
        }
    }
    paragraph += QStringLiteral("\n\n");
    const QByteArray block = fnd::encoding::encode(paragraph, fnd::encoding::kGB18030).value();
    QByteArray novel;
    novel.reserve(kTargetBytes + block.size());
    while (novel.size() < kTargetBytes)
        novel += block;
    return novel;
}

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

void BM_LoadTextFile(benchmark::State &state)
{
    const QString &path = novel().path; // made outside the timed loop
    for (auto _ : state) {
        int decodedAs = 0;
        fnd::Value text = LCCommonTool::sharedInstance().loadTextFile(path, &decodedAs);
        if (decodedAs != 1 || text.text().isEmpty())
            state.SkipWithError("the novel did not decode as GB18030");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_LoadTextFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Iconv(benchmark::State &state)
{
    const QString &path = novel().path;
    // Room for the whole output, touched once here so that iconv's side pays no page faults.
    std::vector<char> out(size_t(kTargetBytes) * 2 + (1 << 20), 1);
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1)) {
        state.SkipWithError("no GB18030 in iconv");
        return;
    }
    for (auto _ : state) {
        QByteArray bytes = fnd::files::readAll(path);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = bytes.data();
        size_t inLeft = size_t(bytes.size());
        char *to = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1) || inLeft != 0)
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
}
BENCHMARK(BM_Iconv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_LoadTextFile/real_time", "BM_Iconv/real_time"}});
}
