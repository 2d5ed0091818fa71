// 300 frames of a page curl between two typeset-looking page images of a phone's full
// resolution (1170 x 2532 pixels), against painting the same two images with a plain
// translated QPainter per frame: the cost floor of any animated turn. The back of the leaf
// (its own print washed and mirrored) is made once per turn, as the page view does.

#include "platform/kit/page_curl.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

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
// fold (state.range(0) in thousandths of a radian), which needs clipping and rotation.
void BM_CurlTurn(benchmark::State &state)
{
    Pages &pg = pages();
    const double tilt = double(state.range(0)) / 1000;
    for (auto _ : state) {
        const QImage back = kit::paperBack(pg.a, true);
        for (int i = 0; i < kFrames; ++i) {
            QPainter p(&pg.target);
            kit::TurnFrame f;
            f.leaf = pg.a;
            f.under = pg.b;
            f.leafBack = back;
            f.progress = double(i + 1) / (kFrames + 1);
            f.tilt = tilt;
            kit::paintCurl(p, kPage, f);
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchsupport::runWithRatios(argc, argv, {{"BM_CurlTurn/0", "BM_TranslateBaseline"}, {"BM_CurlTurn/120", "BM_TranslateBaseline"}});
}
