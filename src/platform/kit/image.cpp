/*
 * Makes, marks, tints, wraps and loads QImages for the kit. A template mark is stored as text
 * inside the image itself, so it stays with copies and no separate table is needed. Images built
 * or loaded here carry a device pixel ratio, which lets painting code work in points while the
 * pixels stay at full density.
 */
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
    // QImage shares its data until written to, so setText() detaches this copy and the caller's
    // image stays unmarked.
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
    // SourceIn takes the colour from the fill and keeps the image's alpha: an opaque red over a
    // half-transparent pixel gives half-transparent red.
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
    // 24 points at scale 3 give 72 pixels. The minimum of 1 avoids a null image, which could not
    // be painted on.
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
    // Set after painting, since the font size and rectangle above are in pixels and the painter
    // would scale them again.
    img.setDevicePixelRatio(scale);
    return img;
}

} // namespace kit

namespace kit {

fnd::Value imageValue(const QImage &image)
{
    // A null image becomes a default-constructed value, not an object that holds a null image.
    if (image.isNull())
        return {};
    return fnd::Value(std::make_shared<ImageValue>(image));
}

QImage imageOf(const fnd::Value &value)
{
    auto held = value.objectAs<ImageValue>();
    return held ? held->image : QImage();
}

QImage readImageFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    struct Candidate
    {
        QString path;
        qreal ratio;
    };
    const Candidate candidates[] = {
        {path, path.contains(QLatin1String("@3x.")) ? 3.0
                                                    : (path.contains(QLatin1String("@2x.")) ? 2.0 : 1.0)},
        {path + QStringLiteral("@2x.png"), 2.0},
        {path + QStringLiteral("@3x.png"), 3.0},
        {path + QStringLiteral(".png"), 1.0},
    };
    for (const Candidate &c : candidates) {
        QImage img(c.path);
        if (img.isNull())
            continue;
        img.setDevicePixelRatio(c.ratio);
        return img;
    }
    return {};
}

} // namespace kit
