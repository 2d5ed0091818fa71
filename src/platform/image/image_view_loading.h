#pragma once
// Image views that load by address: the placeholder shows at once, the picture when it
// arrives (decoded no larger than the view needs), the failure image when the load fails.
// A new load on the same view cancels the one before (reused cells). Main thread.

#include "platform/image/image_manager.h"

namespace kit {
class ImageView;
}

namespace image {

struct ViewLoad
{
    QImage placeholder;
    // Shown when the load fails; null keeps the placeholder.
    QImage failureImage;
    int options = 0;
    Context context;
    ImageManager::Completion completion;
};

// partition: the cookie partition of the download (ImageManager::loadImage).
void setImageWithURL(kit::ImageView *view, const QString &url, const QString &partition,
                     const ViewLoad &load = {});
// Stops the view's load, if any.
void cancelImageLoad(kit::ImageView *view);

} // namespace image
