#include "platform/kit/image.h"

#include "platform/kit/device_profile.h"

#include <QFont>
#include <QPainter>

namespace kit {

namespace {
const QString kRenderingKey = QStringLiteral("kitRendering");
}

QImage templateImage(const QImage &image)
{
    QImage out = image;
    out.setText(kRenderingKey, QStringLiteral("template"));
    return out;
}

bool isTemplateImage(const QImage &image)
{
    return image.text(kRenderingKey) == QLatin1String("template");
}

QImage tinted(const QImage &image, const QColor &color)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    p.end();
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage iconImage(char16_t glyph, double points, const QColor &color, double scale)
{
    if (scale <= 0)
        scale = DeviceProfile::current().scale;
    const int px = qMax(1, qRound(points * scale));
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QFont font(QStringLiteral("Material Design Icons"));
    font.setPixelSize(px);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRect(0, 0, px, px), Qt::AlignCenter, QString(QChar(glyph)));
    p.end();
    img.setDevicePixelRatio(scale);
    return img;
}

} // namespace kit
