#pragma once
// The comic's one image transformer: every picture is fitted to the screen's narrower side
// before it is cached and shown, so long strips never keep full-size bitmaps, and no fitted
// picture is larger than a bound, however narrow and tall the picture a site sends. Its key names
// that width, so pictures fitted for one screen are never reused on another. The first use
// sizes the shared image cache for comics. Transforming runs on the image pool's workers;
// sharedInstance() and webImageContext() on the main thread.

#include "platform/image/image_manager.h"

#include <memory>

class ComicImgTransformer : public image::Transformer
{
public:
    static constexpr qint64 kMaxDiskSize = 1048576000;
    static constexpr qint64 kMaxMemoryCost = 125829120;
    // Fitted pictures are drawn at this many pixels a point.
    static constexpr double kScale = 2.0;
    // The bound of a fitted picture. 16 Mi pixels of 4 bytes (64 MiB) hold a page 780 pixels
    // wide and 21,500 tall (27 phone screens), 1,640 wide and 10,200 tall on a pad; six
    // pictures made at once stay under 400 MiB. No side is longer than the disk cache's
    // encoder takes, so every fitted picture is cached and made once. A picture that cannot
    // keep the screen's width within the bound is scaled down whole until it fits.
    static constexpr qint64 kMaxPixels = qint64(16) << 20;
    static constexpr qint64 kMaxBytes = kMaxPixels * 4;
    static constexpr int kMaxSide = 65500;

    // The transformer for the current screen's narrower side.
    static std::shared_ptr<const ComicImgTransformer> sharedInstance();
    explicit ComicImgTransformer(int narrowSide) : m_width(narrowSide) {}

    int width() const { return m_width; }
    QString transformerKey() const override;
    QImage transformedImage(QImage image, const QString &key) const override;
    // The pixels a picture of this size is fitted to: the screen's width at kScale, or the
    // whole picture scaled down within the bound.
    QSize fittedPixelSize(const QSize &picture) const;
    // What every comic load, prefetch and cache-key look-up carries; headers are added by
    // the chapter whose pictures need them.
    static image::Context webImageContext();

    // The narrower side of the current screen, in whole points.
    static int narrowSide();

private:
    int m_width;
};
