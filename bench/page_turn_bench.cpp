// Typeset chapters turned end to end (typesetting, drawing each page's text frame and the
// turn's slide frames) against bare QTextLayout drawing of the same page texts with the
// same turn frames.
//
// 300 frames of a page curl between two typeset-looking page images of a phone's full
// resolution (1170 x 2532 pixels), against painting the same two images with a plain
// translated QPainter per frame: the cost floor of any animated turn. The back of the leaf
// (its own print washed and mirrored) is made once per turn, as the page view does.

#include "support/app_services.h"

#include "platform/kit/navigation/page_curl.h"
#include "platform/text/framesetter.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <memory>

#include "ratio_main.h"

namespace {

constexpr int kFrames = 300;
constexpr double kScale = 3;
const QRectF kPage(0, 0, 390, 844);

QImage typesetPage(int number)
{
    QImage page((kPage.size() * kScale).toSize(), QImage::Format_RGB32);
    page.setDevicePixelRatio(kScale);
    page.fill(QColor(250, 246, 236));
    QPainter p(&page);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 18));
    p.setPen(QColor(40, 40, 40));
    const QString line = QStringLiteral("天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。寒来暑往，");
    for (int row = 0; row < 30; ++row)
        p.drawText(QPointF(20, 60 + row * 26), line.mid((row + number) % 7));
    p.drawText(QPointF(180, 830), QString::number(number));
    return page;
}

struct Pages
{
    QImage a = typesetPage(1), b = typesetPage(2);
    QImage target{(kPage.size() * kScale).toSize(), QImage::Format_RGB32};
    Pages() { target.setDevicePixelRatio(kScale); }
};

Pages &pages()
{
    static Pages p;
    return p;
}

// A turn by tap or a drag straight across folds upright; a drag from a corner tilts the
// fold (state.range(0) in thousandths of a radian). One curl painter per turn, as the page
// view keeps one.
void BM_CurlTurn(benchmark::State &state)
{
    Pages &pg = pages();
    const double tilt = double(state.range(0)) / 1000;
    for (auto _ : state) {
        const QImage back = kit::paperBack(pg.a, true);
        kit::CurlPainter curl;
        for (int i = 0; i < kFrames; ++i) {
            QPainter p(&pg.target);
            kit::TurnFrame f;
            f.leaf = pg.a;
            f.under = pg.b;
            f.leafBack = back;
            f.progress = double(i + 1) / (kFrames + 1);
            f.tilt = tilt;
            curl.paint(p, kPage, f);
        }
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_TranslateBaseline(benchmark::State &state)
{
    Pages &pg = pages();
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            QPainter p(&pg.target);
            const double shift = kPage.width() * (i + 1) / (kFrames + 1);
            p.translate(-shift, 0);
            p.drawImage(kPage, pg.a);
            p.translate(kPage.width(), 0);
            p.drawImage(kPage, pg.b);
        }
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CurlTurn)->Arg(0)->Arg(120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateBaseline)->Unit(benchmark::kMillisecond);

// ---- Typeset chapters turned end to end

// 500 pages of typeset chapters as the reader turns them: chapters typeset into phone
// columns, each page drawn as its column's text frame over the paper colour, and the
// slide frames of each turn; against drawing the same lines with bare QTextLayout into the
// same images with the same turn frames.
constexpr int kTurnPages = 500;
constexpr int kTurnFrames = 6;
const QSizeF kColumn(342, 748);
const QPointF kColumnAt(24, 52);

struct Typeset
{
    Typeset()
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOME"))
            qputenv("QUORVEL_HOME", home.path().toUtf8());
        services = std::make_unique<testsupport::AppServices>();
        fonts = std::make_unique<LCFontManager>(*services->config, *services->defaults);
        fonts->setCurFontInfo(fnd::Dict{{"name", QStringLiteral("WenQuanYi Micro Hei")}});
        paiban = std::make_unique<PaibanManager>(*services->config, *services->device,
                                                 *services->settings, *fonts, *services->defaults);
        QStringList paragraphs;
        for (int p = 0; p < 40; ++p)
            paragraphs << QStringLiteral("夜色渐深，长街上的灯一盏一盏亮起来，远处传来更夫的梆子声"
                                         "，他把书卷合上，推开窗，"
                                         "看见月光落在院中的石阶上。第%1段。")
                              .arg(p + 1);
        chapter = paragraphs.join(QLatin1Char('\n'));
    }
    fnd::Dict record() const
    {
        return fnd::Dict{
            {"lineSpacing", 8}, {"paraSpacing", 10}, {"headIndent", 2}, {"titleFontSizeOffset", 6}};
    }
    QTemporaryDir home;
    std::unique_ptr<testsupport::AppServices> services;
    std::unique_ptr<LCFontManager> fonts;
    std::unique_ptr<PaibanManager> paiban;
    QString chapter;
    QImage from{kPage.size().toSize(), QImage::Format_RGB32},
        to{kPage.size().toSize(), QImage::Format_RGB32},
        screen{kPage.size().toSize(), QImage::Format_RGB32};
};

Typeset &typeset()
{
    static Typeset t;
    return t;
}

void turnFrames(Typeset &t)
{
    for (int i = 0; i < kTurnFrames; ++i) {
        QPainter p(&t.screen);
        kit::paintSlide(p, kPage, t.from, t.to, double(i + 1) / (kTurnFrames + 1), false, false, 0);
    }
    std::swap(t.from, t.to);
}

// Pages typeset, drawn and turned; the pages' plain texts go to the baseline.
int typesetTurns(Typeset &t, QStringList *texts)
{
    int pages = 0;
    for (int cp = 0; pages < kTurnPages; ++cp) {
        const PaibanPages chapterPages =
            t.paiban->divisionText(t.chapter, QStringLiteral("第%1章").arg(cp + 1), cp, kColumn,
                                   false, nullptr, t.record());
        for (const PaibanPage &page : chapterPages) {
            if (pages++ == kTurnPages) break;
            t.to.fill(QColor(247, 241, 227));
            QPainter p(&t.to);
            text::Framesetter setter(page.front());
            setter.createFrame(0, QRectF(QPointF(), kColumn)).draw(p, kColumnAt);
            p.end();
            if (texts) texts->append(page.front().string());
            turnFrames(t);
        }
    }
    return pages;
}

int bareTurns(Typeset &t, const QStringList &texts)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(20);
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &page : texts) {
        t.to.fill(QColor(247, 241, 227));
        QPainter p(&t.to);
        double y = kColumnAt.y();
        for (const QStringView paragraph : QStringView(page).split(u'\n')) {
            QTextLayout layout(paragraph.toString(), font);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(kColumn.width());
                line.setPosition(QPointF(0, y - kColumnAt.y()));
                y += line.height() + 8;
            }
            layout.endLayout();
            layout.draw(&p, kColumnAt);
            y += 10;
        }
        p.end();
        turnFrames(t);
    }
    return int(texts.size());
}

QStringList &pageTexts()
{
    static QStringList texts = [] {
        QStringList out;
        typesetTurns(typeset(), &out);
        return out;
    }();
    return texts;
}

void BM_TypesetChapterTurns(benchmark::State &state)
{
    Typeset &t = typeset();
    pageTexts();
    int pages = 0;
    for (auto _ : state)
        pages = typesetTurns(t, nullptr);
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareLayoutTurns(benchmark::State &state)
{
    Typeset &t = typeset();
    const QStringList &texts = pageTexts();
    int pages = 0;
    for (auto _ : state)
        pages = bareTurns(t, texts);
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TypesetChapterTurns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLayoutTurns)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_CurlTurn/0", "BM_TranslateBaseline"},
                                        {"BM_CurlTurn/120", "BM_TranslateBaseline"},
                                        {"BM_TypesetChapterTurns", "BM_BareLayoutTurns"}});
}
