/*
 * Builds the text reader's settings panel and runs the brightness overlay its slider drives.
 * createTextReaderSettingBar() picks the scale, adds slider, font, list and theme controls, then
 * hands the reader's view to setBrightnessTarget(). Button taps go to the reader's
 * onToolBarEvent(), while slider moves go through setBrightness(), which stores the value and
 * updates the overlay. Because the brightness and the overlay belong to the creator and not to a
 * panel, a newly built panel starts at the current value. Theme cells use their theme id as tag,
 * which is how the current theme's cell is found and marked at the end.
 */
#include "readerui/toolbar/ToolBarCreator.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "reader/controllers/ReadVCBase2.h"
#include "reader/typesetting/ThemeManager.h"
#include "readerui/ChromeServices.h"
#include "readerui/toolbar/ReaderImages.h"
#include "readerui/toolbar/ToolBarParts.h"

#include <algorithm>

namespace readerui {
using namespace toolbar_parts;

// ---- Settings panel
//
// The panel is laid out in its own 320-point space and drawn at the scale for the screen:
// every position, size, font and image of it is multiplied by the scale, which is what a
// uniform scale of the whole panel shows.

namespace {

// The reader's theme event that shows the theme list.
constexpr int kThemeListTag = 299;

// Turns panel units into screen points. Apply it exactly once: sizes read back from a scaled image
// or a placed button already contain k.
struct PanelScale
{
    double k;
    double operator()(double v) const { return v * k; }
    QRectF operator()(const QRectF &r) const
    {
        return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
    }
    QPointF operator()(const QPointF &pt) const { return pt * k; }
    QImage image(QImage img) const
    {
        // Lowering the pixel ratio enlarges the image in points without resampling it: 88 pixels
        // at ratio 2 are 44 points, and with k = 1.2 the ratio becomes 1.67 and the size 52.8
        // points. A null image passes through unchanged.
        if (!img.isNull()) img.setDevicePixelRatio(img.devicePixelRatio() / k);
        return img;
    }
    QFont font(double points, bool bold = false) const { return kit::systemFont(points * k, bold); }
};

// The button takes its size from the normal image, already scaled, and is left for the caller to
// place. Callers must not scale its frame again.
kit::Button *panelButton(kit::View *panel, ReadVCBase2 *reader, const PanelScale &k, int tag,
                         const QString &normal, const QString &highlighted)
{
    auto *b = new kit::Button(kit::Button::Custom, panel);
    b->setTag(tag);
    const QImage image = k.image(readerImage(normal));
    b->setBackgroundImage(image, kit::StateNormal);
    b->setBackgroundImage(k.image(readerImage(highlighted)), kit::StateHighlighted);
    b->setSize(pointSize(image));
    b->setBackgroundColor(panel->backgroundColor());
    // The guarded pointer turns a tap into a no-op if the reader is destroyed before the panel.
    QPointer<ReadVCBase2> target(reader);
    b->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
        if (target) target->onToolBarEvent(c);
    });
    return b;
}

// A missing name gives a null image, which addThemeRow() takes as the sign to draw a cover itself.
QImage coverImage(const fnd::Value &name)
{
    const QString s = name.toString();
    if (s.isEmpty()) return {};
    return LCInterfaceTool::sharedInstance().loadBundleImage(s, false, QSizeF(-1, -1), true);
}

// A theme without cover images gets one drawn from its colours: its page colour, a
// character in its text colour, the selection ring when selected.
QImage drawnCover(const fnd::Dict &theme, bool selected)
{
    constexpr double side = 44;
    const double scale = kit::DeviceProfile::current().scale;
    QImage img(qRound(side * scale), qRound(side * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Set before the painter is opened, so that the drawing below is in points while the bitmap
    // has full screen resolution.
    img.setDevicePixelRatio(scale);
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const QColor bg = tool.colorWithRgbString(theme.value(QStringLiteral("bg")).toString(), false);
    const QColor fg =
        tool.colorWithRgbString(theme.value(QStringLiteral("content")).toString(), false);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-point inset leaves room for the ring: the selected pen is 2.5 wide and reaches 1.25
    // points outside the ellipse, so it isn't cut at the image edge.
    const QRectF box(2, 2, side - 4, side - 4);
    p.setPen(QPen(selected ? kSelectionRed : QColor(90, 90, 90), selected ? 2.5 : 1));
    p.setBrush(bg.isValid() ? bg : QColor(240, 240, 240));
    p.drawEllipse(box);
    p.setFont(kit::systemFont(15));
    p.setPen(fg.isValid() ? fg : QColor(40, 40, 40));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("文"));
    return img;
}

// The cover of the cell that opens the whole theme list: a palette on the panel's grey.
QImage themeListCover()
{
    constexpr double side = 44;
    const double scale = kit::DeviceProfile::current().scale;
    QImage img(qRound(side * scale), qRound(side * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(75, 75, 75));
    p.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    constexpr double glyph = 22;
    p.drawImage(QPointF((side - glyph) / 2, (side - glyph) / 2),
                kit::iconImage(0xF3D8, glyph, QColor(204, 204, 204), scale)); // palette
    return img;
}

void addThemeRow(kit::View *panel, ReadVCBase2 *reader, const PanelScale &k)
{
    ThemeManager &themes = ThemeManager::sharedInstance();
    // Works on a copy, so the cell appended below doesn't end up in the theme manager's own list.
    fnd::Array rmd = themes.arrThemeRmd().shallowCopy();
    // The row's last cell opens the theme list (its custom colours, pictures and saved
    // themes), unless the configuration places that cell itself.
    const bool listed = std::any_of(rmd.begin(), rmd.end(), [](const fnd::Value &entry) {
        return entry[QStringLiteral("themeId")].toInt() == kThemeListTag;
    });
    if (!listed) rmd.append(fnd::Dict{{"themeId", kThemeListTag}, {"title", "更多主题"}});
    QPointer<ReadVCBase2> target(reader);
    for (int i = 0; i < rmd.size(); ++i) {
        // The recommended entry over the theme it names (title and colours).
        const fnd::Dict entry = rmd.at(i).dict();
        // Copied before the merge so that the entry's values don't overwrite the stored theme.
        fnd::Dict theme =
            themes.themeById(entry.value(QStringLiteral("themeId")).toInt()).dict().shallowCopy();
        theme.merge(entry);
        auto *b = new StackedButton(kit::Button::Custom, panel);
        b->setTag(int(theme.value(QStringLiteral("themeId")).toInt()));
        QImage cover = coverImage(theme.value(QStringLiteral("cover")));
        QImage coverS = coverImage(theme.value(QStringLiteral("coverS")));
        if (cover.isNull() && b->tag() == kThemeListTag) {
            cover = themeListCover();
        } else if (cover.isNull()) {
            // Both states are drawn together, replacing even a configured coverS, so the normal
            // and selected looks match.
            cover = drawnCover(theme, false);
            coverS = drawnCover(theme, true);
        }
        cover = k.image(cover);
        b->setImage(cover, kit::StateNormal);
        // Without a coverS the cell has just its normal image, as with the palette cell when none
        // is configured.
        if (!coverS.isNull()) {
            b->setImage(k.image(coverS), kit::StateSelected);
            b->setImage(k.image(coverS), kit::StateHighlighted);
        }
        b->setTitle(theme.value(QStringLiteral("title")).toString());
        b->setTitleFont(k.font(10));
        b->setTitleColor(kControlGrey);
        const QSizeF size = pointSize(cover);
        b->gap = k(4);
        // The title's height is read from the font, so the font has to be set before this line.
        b->area = size.height() + b->gap + QFontMetricsF(b->titleFont()).height();
        b->setSize(QSizeF(size.width(), b->area));
        // The pitch is the cover width plus 11. With k = 1 and 44-point covers the centres are
        // 34.5, 89.5, 144.5 and so on, so five cells fit in 320 points. Each cell uses its own
        // cover's width, so the spacing is even only when the covers are equally wide.
        b->setCenter(QPointF((i + 0.5) * (size.width() + k(11)) + k(7), k(102.5) + k(6)));
        b->addTarget(kit::TouchUpInside, [target](kit::Control *c) {
            if (target) target->onToolBarEvent(c);
        });
    }
}

} // namespace

// The reader must not be null, since its view is used near the end. The panel is created without a
// parent, so the caller has to add it to a view.
kit::View *ToolBarCreator::createTextReaderSettingBar(ReadVCBase2 *reader)
{
    const kit::DeviceProfile &profile = kit::DeviceProfile::current();
    // Phones use the shorter side, so the orientation doesn't change the scale: 390 by 844 gives
    // 390 / 320 = 1.22.
    m_settingScale =
        profile.isPad() ? 1.2 : qMin(profile.size.width(), profile.size.height()) / 320;
    const PanelScale k{m_settingScale};
    const double width = 320;
    // The controls end at 223 + 45 = 268; a notch screen gets 32 more points of empty panel
    // beneath them.
    const double height = notchScreen() ? 300 : 268;
    auto *panel = new kit::View(k(QRectF(0, 0, width, height)));
    panel->setBackgroundColor(white(55));
    panel->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleRightMargin |
                               kit::FlexibleTopMargin);
    panel->setClipsToBounds(true);

    auto *slider = new kit::Slider(panel);
    slider->setTag(15);
    // The slider spans 40 to 280, exactly between the two 30-point icons placed at 10 and 280.
    slider->setFrame(k(QRectF(10 + 30, 223, width - 20 - 60, 45)));
    slider->setBackgroundColor(panel->backgroundColor());
    styleSlider(slider);
    slider->setValue(float(m_brightness));
    slider->addTarget(kit::ValueChanged, [this](kit::Control *c) {
        setBrightness(static_cast<kit::Slider *>(c)->value());
    });
    for (const auto &[name, x] : {std::pair{QStringLiteral("font_liang"), 10.0},
                                  std::pair{QStringLiteral("font_zuiliang"), width - 40}}) {
        auto *icon = new kit::ImageView(k.image(readerImage(name)), panel);
        icon->setFrame(k(QRectF(x, 223, 30, 45)));
        icon->setContentMode(kit::ContentMode::Center);
    }

    // Font size: the current size in the middle, smaller and larger touching it.
    const double midWidth = pointSize(k.image(readerImage(QStringLiteral("font_A_n")))).width();
    const QStringList fontImages{QStringLiteral("font_A-_"), QStringLiteral("font_A_"),
                                 QStringLiteral("font_A+_")};
    for (int i = 0; i < 3; ++i) {
        kit::Button *b = panelButton(panel, reader, k, 16 + i, fontImages[i] + QLatin1Char('n'),
                                     fontImages[i] + QLatin1Char('s'));
        // The offset is half of each width, so edges meet: a middle of 100 and a side button of 80
        // put the centres 90 apart. The widths are already scaled and so stay outside k().
        b->setCenter(QPointF(
            k(width / 2) + (i - 1) * (midWidth / 2 + b->frame().width() / 2) + k(1), k(31.5)));
    }
    auto *size = static_cast<kit::Button *>(panel->viewWithTag(17));
    size->setTitleColor(white(204));
    size->setTitleFont(k.font(21, true));
    size->titleEdgeInsets = {-k(3), 0, k(3), 0};

    // The list buttons: one segmented strip from the smaller-font button's left edge.
    const QStringList titles{QStringLiteral("翻页"), QStringLiteral("排版"), QStringLiteral("字体"),
                             QStringLiteral("更多>")};
    const QStringList strip{QStringLiteral("font_left"), QStringLiteral("font_center"),
                            QStringLiteral("font_center"), QStringLiteral("font_right")};
    // Needs the font buttons above to be in place, as the strip starts at the left edge of tag 16.
    double x = panel->viewWithTag(16)->frame().left();
    for (int i = 0; i < 4; ++i) {
        kit::Button *b = panelButton(panel, reader, k, 19 + i, strip[i] + QLatin1Char('n'),
                                     strip[i] + QLatin1Char('s'));
        b->setTitle(titles[i]);
        b->setTitleFont(k.font(12));
        b->setTitleColor(i == 3 ? kSelectionRed : white(204));
        // Centred on 189, midway between the separators at 156 and 222. Each button starts where
        // the previous one ended.
        b->setFrame(
            QRectF(x, k(189) - b->frame().height() / 2, b->frame().width(), b->frame().height()));
        x = b->frame().right();
    }

    addThemeRow(panel, reader, k);

    // Pairs of y and grey level. A darker line followed by a lighter one, against the panel's 55,
    // reads as a groove. The positions are scaled but the thickness stays 1.
    const std::pair<double, int> separators[] = {{0, 63},   {63, 44},  {64, 59}, {155, 44},
                                                 {156, 59}, {222, 44}, {223, 59}};
    for (const auto &[y, level] : separators)
        line(panel, QRectF(0, k(y), k(width), 1), level, kit::FlexibleWidth);

    // Centred on the screen, its centre half a panel height below the bottom edge.
    panel->setCenter(QPointF(profile.size.width() / 2, profile.size.height() + k(height) / 2));

    setBrightnessTarget(reader->view());
    ThemeManager &themes = ThemeManager::sharedInstance();
    // In dark mode no theme cell is marked as selected.
    if (!themes.darkModel())
        resetButtonSelected(true, panel,
                            int(themes.curTheme().value(QStringLiteral("themeId")).toInt()));
    size->setTitle(QString::number(chromeSettings().integerForKey(QStringLiteral("tr_fontSize"))));
    return panel;
}

// Moves the single overlay to the given view, creating it on first use or after it was destroyed
// with an earlier host. A null view leaves it where it is.
void ToolBarCreator::setBrightnessTarget(kit::View *view)
{
    if (!m_dimming) {
        m_dimming = new kit::View;
        // Lets touches reach the page under the overlay.
        m_dimming->setUserInteractionEnabled(false);
        m_dimming->setBackgroundColor(Qt::black);
        m_dimming->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
    if (!view) return;
    // The overlay is a child of the view, so it needs the view's own coordinates: bounds, not
    // frame.
    m_dimming->setFrame(view->bounds());
    view->addSubview(m_dimming);
    // Gives a newly made overlay the alpha and visibility for the stored brightness.
    setBrightness(m_brightness);
}

// Works before any overlay exists: the value is kept and applied by setBrightnessTarget().
// Out-of-range input is clamped to 0 to 1. Brightness 0.5 gives an alpha of 0.35, and 0 gives 0.7.
void ToolBarCreator::setBrightness(double value)
{
    m_brightness = qBound(0.0, value, 1.0);
    if (m_dimming) {
        // The darkest setting still leaves the page readable.
        m_dimming->setAlpha((1 - m_brightness) * 0.7);
        // At full brightness the overlay is hidden rather than left in place fully transparent.
        m_dimming->setHidden(m_brightness >= 1);
    }
}

} // namespace readerui
