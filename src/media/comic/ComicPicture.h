#pragma once
// Loading one comic page's picture into an image view: the comic's context (the fitted
// transformer, the header fields of the page's reader and chapter), retry of failed addresses, high
// priority. The missing-page address is drawn here and never fetched. Main thread.

#include "media/comic/ComicChapter.h"
#include "platform/image/image_view_loading.h"

namespace kit {
class ImageView;
}

namespace comic {

// Retry failed, allow invalid certificates, high priority.
constexpr int kPageLoadOptions =
    image::RetryFailed | image::AllowInvalidSSLCertificates | image::HighPriority;

// The picture that stands for a missing page.
QImage missingPagePicture();

void loadPicture(kit::ImageView *view, const ComicPage &page,
                 image::ImageManager::Completion done = {});

} // namespace comic
