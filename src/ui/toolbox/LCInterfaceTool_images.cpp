/*
 * Looks an image up by name, first in the shared memory cache and then on disk, redraws it to the
 * wanted size, tints it if asked and caches the finished result. The bundle loader only builds a
 * path and passes fixed arguments on to the general loader. Sizes are in points, and pixel counts
 * come from multiplying by the scale.
 */
#include "ui/toolbox/LCInterfaceTool.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/paths.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"

#include <QPainter>

// Images of the bundle and the data folders, kept in the toolbox's memory caches, drawn at
// the device profile's scale.

QImage LCInterfaceTool::reSizeImage(const QImage &image, const QSizeF &toSize, bool opaque,
                                    bool force, double scale)
{
    if (image.isNull()) return QImage();
    if (toSize.width() == 0 || toSize.height() == 0) return image;
    // A 60x60 pixel image with ratio 3 measures 20x20 points, so asking for 20x20 returns it
    // unchanged unless force is set.
    const QSizeF own = QSizeF(image.size()) / image.devicePixelRatio();
    if (!force && own == toSize) return image;
    if (scale <= 0) scale = kit::DeviceProfile::current().scale;
    // At scale 3 a target of 20x20 points gets 60x60 pixels. A QImage with a zero side is null and
    // cannot be painted on, hence the 1x1 minimum.
    QImage out((toSize * scale).toSize().expandedTo(QSize(1, 1)),
               opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(opaque ? Qt::white : Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), toSize), image);
    return out;
}

QImage LCInterfaceTool::reSizeImage(const QImage &image, const QSizeF &toSize, bool opaque,
                                    bool force)
{
    return reSizeImage(image, toSize, opaque, force, 0);
}

QImage LCInterfaceTool::loadImage(const QString &name, int dirType, bool opaque, const QSizeF &size,
                                  bool cache, const QString &cacheType, int renderingMode)
{
    QString key = name;
    // The plain name is the key only without a positive size and a rendering mode; otherwise both
    // join it, so "icon" at 20x20 in mode 2 becomes "icon_20.00_20.00_2".
    if ((size.width() > 0 && size.height() > 0) || renderingMode >= 0)
        key = QString::asprintf("%s_%.2f_%.2f_%li", name.toUtf8().constData(), size.width(),
                                size.height(), long(renderingMode));
    if (cache) {
        const QImage hit =
            kit::imageOf(LCCommonTool::sharedInstance().getCacheByType(cacheType, key));
        if (!hit.isNull()) return hit;
    }
    QImage image = name.isEmpty()
                       ? QImage()
                       : kit::readImageFile(LCCommonTool::pathForName(name, QString(), dirType));
    if (image.isNull()) return image;
    if (size.width() != 0 && size.height() != 0) {
        // One negative side is enough to take both from the image itself; the forced redraw still
        // brings it to the device's scale.
        const QSizeF target =
            size.width() < 0 || size.height() < 0 ? image.deviceIndependentSize() : size;
        image = reSizeImage(image, target, opaque, true);
    }
    // Rendering mode 2 draws in the tint colour; 0 (automatic) and 1 (original) keep it.
    if (renderingMode == 2) image = kit::templateImage(image);
    if (cache) LCCommonTool::sharedInstance().setCache(kit::imageValue(image), cacheType, key);
    return image;
}

QImage LCInterfaceTool::loadBundleImage(const QString &name, bool opaque, const QSizeF &size,
                                        bool cache)
{
    // Bundle images live in dir_res/ unless the name gives its own folder.
    const QString path = name.contains(u'/') ? name : QStringLiteral("dir_res/") + name;
    return loadImage(path, fnd::paths::Bundle, opaque, size, cache, QString(), -1);
}
