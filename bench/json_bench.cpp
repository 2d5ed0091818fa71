// Parsing a 1 MB JSON reply of nested book records into Value, against Qt's own
// QJsonDocument::fromJson alone (a parsed document, as ours gives a parsed value).

#include "platform/foundation/json.h"

#include <QJsonDocument>

#include "ratio_main.h"

namespace {

// Mixes strings, integers, fractions, booleans and nested arrays, so parsing meets each of these
// kinds and not just long text.
QByteArray makeReply()
{
    fnd::Array books;
    qsizetype size = 0;
    // The loop stops at the first record that brings the running size to 1048576 bytes, so the
    // reply ends slightly above 1 MB.
    for (int i = 0; size < (1 << 20); ++i) {
        fnd::Array chapters;
        for (int c = 0; c < 5; ++c)
            chapters.append(fnd::Dict{{"title", QStringLiteral("第%1章 标题").arg(c)},
                                      {"url", QStringLiteral("/book/%1/%2.html").arg(i).arg(c)}});
        books.append(fnd::Dict{{"bookName", QStringLiteral("书名%1").arg(i)},
                               {"author", QStringLiteral("作者%1").arg(i % 97)},
                               {"cover", QStringLiteral("http://img.example/%1.jpg").arg(i)},
                               {"wordCount", 120000 + i},
                               {"score", 7.5 + (i % 10) / 10.0},
                               {"finished", i % 2 == 0},
                               {"tags", fnd::Array{"玄幻", "连载"}},
                               {"chapters", chapters}});
        // Each record is written out once just to measure it; the extra byte stands for the comma
        // between records.
        size += fnd::json::write(books.last()).size() + 1;
    }
    return fnd::json::write(fnd::Dict{{"code", 0}, {"list", books}});
}

// Both benchmarks parse this one buffer, so they read identical bytes.
const QByteArray &reply()
{
    static const QByteArray r = makeReply();
    return r;
}

void BM_ValueFromJson(benchmark::State &state)
{
    reply(); // built outside the timed loop
    for (auto _ : state) {
        fnd::Value v = fnd::json::parse(reply());
        benchmark::DoNotOptimize(v);
    }
    // Turns the timing into a bytes-per-second figure.
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_ValueFromJson)->Unit(benchmark::kMillisecond);

void BM_QtJsonDocument(benchmark::State &state)
{
    // The document is built and destroyed in each iteration, as the Value is above, so both sides'
    // times include the teardown.
    for (auto _ : state) {
        QJsonDocument d = QJsonDocument::fromJson(reply());
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply().size());
}
BENCHMARK(BM_QtJsonDocument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithRatios(argc, argv, {{"BM_ValueFromJson", "BM_QtJsonDocument"}});
}
