// Cutting a 5 MB book into sentences to speak (boundaries, trimming of blanks and punctuation,
// one item per sentence) against QTextBoundaryFinder alone walking the same text's sentence
// boundaries: what read-aloud adds on top of the platform's sentence finder.

#include "media/speech/LCSpeakItem.h"

#include <QTextBoundaryFinder>

#include "ratio_main.h"

namespace {

// A novel's text: paragraphs indented with full-width spaces, dialogue in quotes, ellipses,
// blank lines and a chapter title now and then, 5 MB as UTF-8.
QString makeBook()
{
    const QStringList sentences{
        QStringLiteral("夜色渐深，长街上的灯一盏一盏亮起来。"),
        QStringLiteral("“你还记得那年冬天吗？”他低声问道。"),
        QStringLiteral("远处传来更夫的梆子声……"),
        QStringLiteral("她没有回答，只是把书卷合上，推开窗！"),
        QStringLiteral("月光落在院中的石阶上，像一层薄薄的霜。"),
        QStringLiteral("The lamp flickered, and then it went out. "),
    };
    QString book;
    book.reserve(2'000'000);
    int n = 0;
    while (book.toUtf8().size() < 5 * 1024 * 1024) {
        QString chunk;
        for (int p = 0; p < 200; ++p, ++n) {
            if (n % 300 == 0) chunk += QStringLiteral("\n\n第%1章 归途\n\n").arg(n / 300 + 1);
            chunk += QStringLiteral("\u3000\u3000");
            for (int s = 0; s < 4; ++s)
                chunk += sentences[(n + s) % sentences.size()];
            chunk += QLatin1Char('\n');
        }
        book += chunk;
    }
    return book;
}

const QString &book()
{
    static const QString b = makeBook();
    return b;
}

void BM_CutSpeakItems(benchmark::State &state)
{
    book();
    for (auto _ : state) {
        LCSpeakTextPtr cut = cutSpeakItems(book(), 1.7e9);
        benchmark::DoNotOptimize(cut->items.data());
    }
}
BENCHMARK(BM_CutSpeakItems)->Unit(benchmark::kMillisecond);

void BM_BoundaryFinderOnly(benchmark::State &state)
{
    book();
    for (auto _ : state) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, book());
        qsizetype count = 0;
        while (finder.toNextBoundary() > 0)
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_BoundaryFinderOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithRatios(argc, argv, {{"BM_CutSpeakItems", "BM_BoundaryFinderOnly"}});
}
