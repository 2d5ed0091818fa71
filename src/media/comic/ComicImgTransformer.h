#pragma once
// The comic's one image transformer: every picture is fitted to the screen's narrower side
// before it is cached and shown, so long strips never keep full-size bitmaps. Its key names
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

    // The transformer for the current screen's narrower side.
    static std::shared_ptr<const ComicImgTransformer> sharedInstance();
    explicit ComicImgTransformer(int narrowSide) : m_width(narrowSide) {}

    int width() const { return m_width; }
    QString transformerKey() const override;
    QImage transformedImage(QImage image, const QString &key) const override;
    // What every comic load, prefetch and cache-key look-up carries; headers are added by
    // the chapter whose pictures need them.
    static image::Context webImageContext();

    // The narrower side of the current screen, in whole points.
    static int narrowSide();

private:
    int m_width;
};
