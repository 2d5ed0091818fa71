// Paginating a 200 KB Chinese chapter into 335 x 607 point columns through the typesetting
// (text preparation, attributes, framesetter, columns as attributed strings) against
// laying out the same prepared text with bare QTextLayout line breaking in the same width
// and font and cutting it by height. Also pages per second and the peak memory of
// paginating a 5 MB book chapter by chapter.

#include "support/app_services.h"

#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextLayout>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "ratio_main.h"

namespace {

const QSizeF kColumn(335, 607);
const QString kFamily = QStringLiteral("WenQuanYi Micro Hei");

// Length is measured in UTF-8 bytes but grown in whole copies of the sample, so the result can
// overshoot by almost one sample. A common Chinese character takes three bytes and one QChar, so
// 200 * 1024 bytes come to roughly 68,000 characters.
QString chineseOfBytes(qsizetype bytes)
{
    QFile f(QStringLiteral(QUORVEL_BENCH_FIXTURES "/reader/chapter_12000.txt"));
    f.open(QIODevice::ReadOnly);
    const QString sample = QString::fromUtf8(f.readAll());
    QString out;
    while (out.toUtf8().size() < bytes)
        out += sample;
    return out;
}

// Given to both preparedBody and divisionText, so the two sides share one set of settings.
// bareLayoutPages repeats lineSpacing and paraSpacing as the literals 9 and 12; change them
// together.
fnd::Dict record()
{
    return fnd::Dict{{"lineSpacing", 9},    {"paraSpacing", 12},        {"wordSpacing", 0.5},
                     {"headIndent", 2},     {"titleFontSizeOffset", 6}, {"titleParaSpacing", 26},
                     {"titleFontWeight", 1}};
}

struct Fixture
{
    Fixture()
    {
        // Set before AppServices is constructed, so anything there that reads the variable sees
        // the temporary directory. A value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        fonts = std::make_unique<LCFontManager>(*services->config, *services->defaults);
        fonts->setCurFontInfo(fnd::Dict{{"name", kFamily}});
        paiban = std::make_unique<PaibanManager>(*services->config, *services->device,
                                                 *services->settings, *fonts, *services->defaults);
        chapter = chineseOfBytes(200 * 1024);
        // Prepared once here, so the bare layout is not timed on text preparation, while ours()
        // passes the raw chapter and pays for it.
        prepared = QStringLiteral("第一章") + paiban->preparedBody(chapter, record());
    }
    // Members are destroyed in reverse order: paiban goes before the fonts and services it was
    // built from, and the directory goes last.
    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<LCFontManager> fonts;
    std::unique_ptr<PaibanManager> paiban;
    QString chapter, prepared;
};

Fixture &fixture()
{
    // Built on the first call, which comes from a running benchmark and so after main has created
    // the QGuiApplication that fonts need.
    static Fixture f;
    return f;
}

// The baseline: one QTextLayout per paragraph in the same font and width, lines stacked
// and cut into pages by height.
qsizetype bareLayoutPages(const QString &text)
{
    // 2835 dots per metre is 72 dots per inch (2835 * 0.0254 = 72.0), so one point equals one
    // pixel and the 20 point font is measured in the same units as kColumn.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    QFont font(kFamily);
    font.setPointSizeF(20);
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    qsizetype pages = 1;
    double y = 0;
    for (const QStringView paragraph : QStringView(text).split(u'\n')) {
        QTextLayout layout(paragraph.toString(), font, &device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what breaks the line, so it must precede reading the ascent and
            // descent and creating the next line.
            line.setLineWidth(kColumn.width());
            const double h = line.ascent() + line.descent();
            // The spacing after a line is left out of the test, so a line may end exactly at the
            // bottom. With h = 24 and no leading, lines start 33 apart: the 18th ends at 561 + 24
            // = 585 and fits, the 19th would end at 618 and opens a new page.
            if (y + h > kColumn.height()) {
                ++pages;
                y = 0;
            }
            y += h + line.leading() + 9;
        }
        layout.endLayout();
        y += 12;
    }
    return pages;
}

// Both ways run in every iteration and only one is timed, so both see the same load of a
// shared machine.
void paired(benchmark::State &state, const std::function<double()> &timed,
            const std::function<double()> &other)
{
    using Clock = std::chrono::steady_clock;
    double pages = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pages = timed();
        const auto t1 = Clock::now();
        // The result is consumed so the untimed run cannot be optimised away.
        benchmark::DoNotOptimize(other());
        // Only the span around timed() is reported, which takes effect because both registrations
        // use UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["pages"] = pages;
}

double ours()
{
    Fixture &f = fixture();
    return double(f.paiban
                      ->divisionText(f.chapter, QStringLiteral("第一章"), 0, kColumn, false,
                                     nullptr, record())
                      .size());
}

double bare()
{
    return double(bareLayoutPages(fixture().prepared));
}

void BM_Paginate(benchmark::State &state)
{
    paired(state, ours, bare);
}
BENCHMARK(BM_Paginate)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareQTextLayout(benchmark::State &state)
{
    paired(state, bare, ours);
}
BENCHMARK(BM_BareQTextLayout)->UseManualTime()->Unit(benchmark::kMillisecond);

double peakRssMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    // A line such as "VmHWM: 204800 kB" loses its label and unit and gives 204800 / 1024 = 200.
    // The figure is the peak of the whole process so far; 0 means no such line was found.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// A 5 MB book as chapters of about 9,000 characters, paginated one after another.
void BM_Book5MB(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString book = chineseOfBytes(5 * 1024 * 1024);
    const qsizetype chapterLength = 9000;
    double pages = 0;
    for (auto _ : state) {
        // Restarted each iteration because the rate below multiplies one pass's count by the
        // number of iterations.
        pages = 0;
        for (qsizetype at = 0; at < book.size(); at += chapterLength) {
            qsizetype n = std::min(chapterLength, book.size() - at);
            if (at + n < book.size() && book.at(at + n).isLowSurrogate()) ++n;
            pages += double(f.paiban
                                ->divisionText(book.mid(at, n),
                                               QStringLiteral("第%1章").arg(at / chapterLength), 0,
                                               kColumn, false, nullptr, record())
                                .size());
        }
    }
    state.counters["pages_per_s"] =
        benchmark::Counter(pages * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_Book5MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // UseManualTime appends "/manual_time" to the benchmark names, and timeOf matches whole names,
    // so the suffix is required for a ratio.
    return benchsupport::runWithRatios(
        argc, argv, {{"BM_Paginate/manual_time", "BM_BareQTextLayout/manual_time"}});
}
