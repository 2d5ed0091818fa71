// A typeset page as a reader shows it on a pad: theme background, chapter title widget,
// the chapter's first page in two columns, page number and time. Saved for a person to
// look at.

#include "typesetting_fixture.h"

#include "platform/foundation/json.h"
#include "platform/kit/controls/controls.h"
#include "platform/text/framesetter.h"
#include "reader/typesetting/ThemeManager.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>

using namespace readertest;

namespace {

const QSizeF kPage(820, 1180);

fnd::Dict padRecord()
{
    return fnd::Dict{{"lineSpacing", 9},
                     {"paraSpacing", 12},
                     {"wordSpacing", 0.5},
                     {"headIndent", 2},
                     {"titleFontSizeOffset", 8},
                     {"titleLineSpacing", 6},
                     {"titleParaSpacing", 30},
                     {"titleFontWeight", 1},
                     {"tMargin", 64},
                     {"bMargin", 48},
                     {"lMargin", 48},
                     {"rMargin", 48},
                     {"widgetTitleTop", 26},
                     {"widgetTitleLeft", 48},
                     {"widgetLeft", 48},
                     {"widgetRight", 48},
                     {"widgetBottom", 18}};
}

QColor colorOf(const fnd::Value &rgb)
{
    return LCCommonTool::sharedInstance().colorWithRgbString(rgb.toString(), false);
}

} // namespace

class PageScreenshotTest : public TypesettingTest
{
};

TEST_F(PageScreenshotTest, ATwoColumnPadPageOnAPaperTheme)
{
    services.app->setBaseConfig(fnd::Dict{
        {"textReaderTheme",
         fnd::json::parse(fixtureText(QStringLiteral("textReaderTheme.json")).toUtf8())}});
    ThemeManager themes(*services.app, *services.device, *services.defaults, reports.hooks());
    themes.setCurThemeId(101);
    const fnd::Dict theme = themes.curTheme();
    const fnd::Dict record = padRecord();
    auto value = [&](const char *key) { return paiban->paibanValue(record, QLatin1String(key)); };

    // The text area of the page, split into two columns with a gutter; the container hands
    // the pagination its column less 20 points of height.
    const double gutter = 40;
    const QRectF area(value("lMargin"), value("tMargin"),
                      kPage.width() - value("lMargin") - value("rMargin"),
                      kPage.height() - value("tMargin") - value("bMargin"));
    const QSizeF column((area.width() - gutter) / 2, area.height() - 20);
    const QString title = QStringLiteral("第一章 山雨欲来");
    // The fixture's supplementary-plane characters test surrogate pairs; the test font has
    // no glyphs for them, so the page shown leaves them out.
    const QString chapter =
        fixtureText(QStringLiteral("chapter_12000.txt"))
            .remove(QRegularExpression(QStringLiteral("“?𠀀字旁边还有𠀁字[^\\p{Han}]*")));
    const PaibanPages pages =
        paiban->divisionText(chapter, title, 0, column, true, nullptr, record);
    ASSERT_GE(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 2u);

    kit::ImageView background;
    background.setFrame(QRectF(QPointF(), kPage));
    background.setBackgroundColor(colorOf(theme["bg"]));
    themes.resetBgImageView(&background, nullptr);
    QImage shot = background.snapshot(true, 2);
    QPainter p(&shot);
    p.setRenderHints(QPainter::Antialiasing |
                     QPainter::TextAntialiasing); // the snapshot is 2x already

    const QColor header = colorOf(theme["header"]);
    QFont small(kTestFont);
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(header);
    p.drawText(QPointF(value("widgetTitleLeft"), value("widgetTitleTop") + 13), title);
    const double footerY = kPage.height() - value("widgetBottom");
    p.drawText(QPointF(value("widgetLeft"), footerY), QStringLiteral("12:30"));
    const QString pageNumber = QStringLiteral("1/%1").arg(pages.size());
    p.drawText(QRectF(0, footerY - 16, kPage.width() - value("widgetRight"), 20),
               Qt::AlignRight | Qt::AlignBottom, pageNumber);

    // Each column as a page view draws it: its text in the theme's colour, one frame.
    for (size_t c = 0; c < 2; ++c) {
        text::AttributedString text = pages[0][c];
        text::Attributes color;
        color.color = colorOf(theme["content"]);
        text.addAttributes({0, text.length()}, color);
        text::Framesetter setter(text);
        const text::Frame frame = setter.createFrame(0, QRectF(QPointF(), column));
        EXPECT_EQ(frame.visibleRange().length, text.length());
        frame.draw(p, area.topLeft() + QPointF(double(c) * (column.width() + gutter), 0));
    }
    p.end();

    const QString dir = QStringLiteral(QUORVEL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/typeset_page_pad.png")));
    // The margins stay clear of text: the background there is the paper's light tone.
    const QRgb margin = shot.pixel(int(area.left() * 2) - 20, int(kPage.height()));
    EXPECT_GT(qGray(margin), 200);
}
