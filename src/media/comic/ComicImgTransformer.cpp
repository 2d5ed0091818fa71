#include "media/comic/ComicImgTransformer.h"

#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/application/device_profile.h"

#include <algorithm>
#include <cmath>

int ComicImgTransformer::narrowSide()
{
    const QSizeF size = kit::DeviceProfile::current().size;
    return int(std::min(size.width(), size.height()));
}

std::shared_ptr<const ComicImgTransformer> ComicImgTransformer::sharedInstance()
{
    static std::shared_ptr<const ComicImgTransformer> shared;
    if (!shared) {
        image::ImageCache &cache = image::ImageCache::shared();
        cache.setMaxDiskSize(kMaxDiskSize);
        cache.setMaxMemoryCost(kMaxMemoryCost);
    }
    const int side = narrowSide();
    if (!shared || shared->width() != side)
        shared = std::make_shared<const ComicImgTransformer>(side);
    return shared;
}

QString ComicImgTransformer::transformerKey() const
{
    return QStringLiteral("ComicImageTransformer({%1})").arg(m_width);
}

QSize ComicImgTransformer::fittedPixelSize(const QSize &picture) const
{
    if (picture.width() < 1 || picture.height() < 1) return {};
    // The screen's width, and the height that keeps the proportions, in whole points.
    const double width = m_width * kScale;
    const double height =
        std::max(1, int(double(picture.height()) * m_width / picture.width())) * kScale;
    // Kept whole within the bound: scaled down as a whole, never cut.
    const double shrink = std::min(
        {1.0, std::sqrt(double(kMaxPixels) / (width * height)), double(kMaxSide) / height});
    return QSize(std::max(1, int(width * shrink)), std::max(1, int(height * shrink)));
}

QImage ComicImgTransformer::transformedImage(QImage image, const QString &) const
{
    if (image.isNull() || image.width() < 1) return image;
    const QSize fitted = fittedPixelSize(image.size());
    // Decoded at the fitted size already (the loader decodes at this transformer's width):
    // only its scale is set, no second drawing (nor a copy: the image is ours alone).
    if (image.width() == fitted.width() &&
        int(image.height() / kScale) == int(fitted.height() / kScale) &&
        image.sizeInBytes() <= kMaxBytes) {
        image.setDevicePixelRatio(kScale);
        return image;
    }
    // A picture already fitted at another scale is still redrawn at kScale: the strip reads a
    // row's height from the fitted picture's scale, and a 390-pixel picture kept at scale 1
    // would give its row half the height it is shown at.
    const bool force = image.devicePixelRatio() != kScale;
    return LCInterfaceTool::sharedInstance().reSizeImage(image, QSizeF(fitted) / kScale, true,
                                                         force, kScale);
}

image::Context ComicImgTransformer::webImageContext()
{
    image::Context context;
    const auto transformer = sharedInstance();
    context.transformer = transformer;
    // Decode no wider than the fitted picture needs: a strip of 1000 x 15000 pixels is read
    // at 780 pixels wide, never whole.
    context.thumbnailPixelSize = QSize(int(transformer->width() * kScale), 1);
    return context;
}
