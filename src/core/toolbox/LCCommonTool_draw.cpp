/*
 * Makes plain-coloured images, reads colours from text and measures strings. Both colour parsers
 * hand components of 0-255 to colorFromComponents and return an invalid QColor when the text has
 * the wrong shape. Nothing is kept between calls.
 */
#include "core/toolbox/LCCommonTool.h"

#include <QFontMetricsF>

namespace {

// Text components of 0-255 scale by this factor, so 255 lands a hair above 1.
constexpr double kComponentScale = 0.003922;

QColor colorFromComponents(double r, double g, double b, double a)
{
    // The clamp brings 255 * 0.003922 = 1.00011 back to 1. Alpha is already on a 0 to 1 scale, so
    // it is clamped but not scaled.
    auto c = [](double v) { return std::clamp(v * kComponentScale, 0.0, 1.0); };
    return QColor::fromRgbF(float(c(r)), float(c(g)), float(c(b)), float(std::clamp(a, 0.0, 1.0)));
}

int hexValue(const QString &two)
{
    bool ok = false;
    const int v = two.toInt(&ok, 16);
    // An unreadable pair counts as 0, so "GG0000" gives black, not an invalid colour.
    return ok ? v : 0;
}

} // namespace

QImage LCCommonTool::imageWithColor(const QColor &color, const QSizeF &size)
{
    // An image with no width or height would be null, so each side is at least one pixel.
    QImage img(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

// The dark-model colours of the device facts carry the same components; until that service
// offers its own, both forms give the plain colour.
QColor LCCommonTool::colorWithHexString(const QString &hex, bool)
{
    QString s = hex.trimmed().toUpper();
    if (s.size() < 6) return QColor();
    if (s.startsWith(QLatin1String("0X"))) s = s.mid(2);
    if (s.startsWith(QLatin1Char('#'))) s = s.mid(1);
    // Exactly six digits must remain after the prefix: "#FF8000" gives 255, 128, 0, while
    // "#FFFFFF80" is rejected.
    if (s.size() != 6) return QColor();
    return colorFromComponents(hexValue(s.mid(0, 2)), hexValue(s.mid(2, 2)), hexValue(s.mid(4, 2)),
                               1);
}

QColor LCCommonTool::colorWithRgbString(const QString &rgb, bool)
{
    if (rgb.isEmpty()) return QColor();
    const QStringList parts = rgb.split(QLatin1Char(','));
    auto num = [&](int i) { return fnd::Value(parts[i].trimmed()).toDouble(); };
    if (parts.size() >= 3)
        return colorFromComponents(num(0), num(1), num(2), parts.size() > 3 ? num(3) : 1.0);
    // A single number is a grey level used for all three components; two numbers fit no form.
    if (parts.size() == 1) return colorFromComponents(num(0), num(0), num(0), 1);
    return QColor();
}

QSizeF LCCommonTool::sizeWithFont(const QFont &font, const QString &string)
{
    const QFontMetricsF fm(font);
    return QSizeF(fm.horizontalAdvance(string), fm.height());
}

QSizeF LCCommonTool::sizeWithFont(const QFont &font, const QString &string,
                                  const QSizeF &constrainedToSize)
{
    const QFontMetricsF fm(font);
    // Wraps at word boundaries to the given width. The result can be taller than the given height
    // when the text needs more lines.
    return fm.boundingRect(QRectF(QPointF(0, 0), constrainedToSize), Qt::TextWordWrap, string)
        .size();
}
