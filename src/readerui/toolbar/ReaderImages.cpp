#include "readerui/toolbar/ReaderImages.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace readerui {
namespace {

const QColor kSelectionRed(255, 59, 48);
const QColor kGrey(163, 163, 163);

struct Glyph
{
    char16_t code;
    double points;
};

// Icon-font code points of the bar buttons.
const QHash<QString, Glyph> &glyphs()
{
    static const QHash<QString, Glyph> table{
        {QStringLiteral("back"), {0xF141, 30}},          // chevron-left
        {QStringLiteral("yuyin"), {0xF57E, 24}},         // volume-high
        {QStringLiteral("shoucang"), {0xF0C3, 24}},      // bookmark-outline
        {QStringLiteral("more"), {0xF1D8, 26}},          // dots-horizontal
        {QStringLiteral("mulu"), {0xF279, 24}},          // format-list-bulleted
        {QStringLiteral("yudu"), {0xF1DA, 24}},          // download
        {QStringLiteral("fanye"), {0xF5DA, 24}},         // book-open-page-variant
        {QStringLiteral("zihao"), {0xF27F, 24}},         // format-size
        {QStringLiteral("shuaxin"), {0xF4E1, 24}},       // swap-horizontal
        {QStringLiteral("yejian"), {0xF594, 28}},        // weather-night
        {QStringLiteral("baitian"), {0xF5A8, 28}},       // white-balance-sunny
        {QStringLiteral("shequ"), {0xF28C, 28}},         // forum
        {QStringLiteral("autoread"), {0xF40D, 28}},      // play-circle-outline
        {QStringLiteral("font_liang"), {0xF0DE, 20}},    // brightness-5
        {QStringLiteral("font_zuiliang"), {0xF0E0, 24}}, // brightness-7
        {QStringLiteral("voice_slow"), {0xF377, 22}},    // minus-circle-outline
        {QStringLiteral("voice_fast"), {0xF419, 22}},    // plus-circle-outline
    };
    return table;
}

QImage canvas(QSizeF size, double scale)
{
    QImage img(qRound(size.width() * scale), qRound(size.height() * scale),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(scale);
    return img;
}

// A glyph centred in a square box a little larger than itself, so bar buttons get room.
QImage glyphImage(const Glyph &g, const QColor &color, double scale)
{
    const double box = g.points + 8;
    QImage icon = kit::iconImage(g.code, g.points, color, scale);
    QImage img = canvas(QSizeF(box, box), scale);
    QPainter p(&img);
    p.drawImage(QPointF(4, 4), icon);
    return img;
}

// The edge columns' buttons lie over the page itself, whatever its theme: a white glyph on a
// dark translucent disc reads on a white page, a dark one and a picture alike.
bool isEdgeButton(const QString &name)
{
    static const QStringList edge{QStringLiteral("yejian"), QStringLiteral("baitian"),
                                  QStringLiteral("shequ"), QStringLiteral("autoread")};
    return edge.contains(name);
}

QImage edgeButtonImage(const Glyph &g, double scale)
{
    const double box = 44;
    QImage img = canvas(QSizeF(box, box), scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(QRectF(0.5, 0.5, box - 1, box - 1));
    const double points = g.points - 4;
    const QImage icon = kit::iconImage(g.code, points, Qt::white, scale);
    p.drawImage(QPointF((box - points) / 2, (box - points) / 2), icon);
    return img;
}

// Segments of the settings panel's button strips: "font_A-", "font_A", "font_A+" (font
// size) and "font_left", "font_center", "font_right" (list buttons); pressed ones darker.
QImage segmentImage(const QString &name, double scale)
{
    const bool pressed = name.endsWith(QLatin1Char('s'));
    QString base = name.left(name.size() - 1);
    if (base.endsWith(QLatin1Char('_'))) base.chop(1);
    const bool fontRow = base.startsWith(QStringLiteral("font_A"));
    // Both strips are 230 points wide, so the list strip starting under the font row's left
    // end also ends under its right end.
    const QSizeF size =
        fontRow ? QSizeF(base == QStringLiteral("font_A") ? 70 : 80, 40) : QSizeF(57.5, 36);
    QImage img = canvas(size, scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = pressed ? QColor(40, 40, 40) : QColor(66, 66, 66);
    const QColor edge(90, 90, 90);
    const bool left = base == QStringLiteral("font_A-") || base == QStringLiteral("font_left");
    const bool right = base == QStringLiteral("font_A+") || base == QStringLiteral("font_right");
    QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    QPainterPath path;
    const double radius = size.height() / 2 - 0.5;
    path.addRoundedRect(r.adjusted(left ? 0 : -radius * 2, 0, right ? 0 : radius * 2, 0), radius,
                        radius);
    p.setClipRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
    if (!left) p.drawLine(QPointF(0.5, 0), QPointF(0.5, size.height()));
    if (fontRow && base != QStringLiteral("font_A")) {
        p.setPen(QPen(QColor(204, 204, 204), 2));
        const QPointF c(size.width() / 2, size.height() / 2);
        p.drawLine(c - QPointF(8, 0), c + QPointF(8, 0));
        if (right) p.drawLine(c - QPointF(0, 8), c + QPointF(0, 8));
    }
    return img;
}

QImage drawnImage(const QString &name, double scale)
{
    if (name == QStringLiteral("slider_btn")) {
        QImage img = canvas(QSizeF(22, 22), scale);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(235, 235, 235));
        p.setPen(QPen(QColor(120, 120, 120), 0.5));
        p.drawEllipse(QRectF(1.5, 1.5, 19, 19));
        return img;
    }
    if (name == QStringLiteral("line")) {
        QImage img = canvas(QSizeF(48, 16), scale);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(130, 130, 130));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(8, 6, 32, 4), 2, 2);
        return img;
    }
    if (name == QStringLiteral("theme_circle")) {
        QImage img = canvas(QSizeF(33, 33), scale);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kSelectionRed, 2));
        p.drawEllipse(QRectF(1, 1, 31, 31));
        return img;
    }
    if (name.startsWith(QStringLiteral("font_"))) return segmentImage(name, scale);
    return {};
}

// The image of a name at a scale, looked up in the bundle or drawn.
QImage makeReaderImage(const QString &name, double scale)
{
    QImage bundled = LCInterfaceTool::sharedInstance().loadBundleImage(
        QStringLiteral("dir_res/dir_readview/") + name, false, QSizeF(-1, -1), true);
    if (!bundled.isNull()) return bundled;
    QString base = name;
    const bool highlighted = base.endsWith(QStringLiteral("_hl"));
    if (highlighted) base.chop(3);
    const auto it = glyphs().constFind(base);
    if (it != glyphs().constEnd()) {
        if (!highlighted && isEdgeButton(base)) return edgeButtonImage(*it, scale);
        return glyphImage(*it, highlighted ? kSelectionRed : kGrey, scale);
    }
    return drawnImage(name, scale);
}

} // namespace

QImage readerImage(const QString &name)
{
    // Every reader that opens builds its bars from the same few dozen images: each is looked
    // up (four file probes when the bundle has none) and drawn with the icon font once per
    // scale, not once per reader.
    static QHash<QPair<QString, double>, QImage> made;
    const double scale = kit::DeviceProfile::current().scale;
    const QPair<QString, double> key(name, scale);
    const auto it = made.constFind(key);
    if (it != made.constEnd()) return *it;
    QImage image = makeReaderImage(name, scale);
    made.insert(key, image);
    return image;
}

} // namespace readerui
