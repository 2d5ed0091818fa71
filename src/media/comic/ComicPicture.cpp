#include "media/comic/ComicPicture.h"

#include "media/comic/ComicImgTransformer.h"
#include "platform/kit/controls/controls.h"

#include <QPainter>

namespace comic {

QImage missingPagePicture()
{
    static const QImage picture = [] {
        QImage image(QSize(400, 300), QImage::Format_RGB32);
        image.fill(QColor(60, 60, 60));
        QPainter p(&image);
        p.setPen(QColor(200, 200, 200));
        p.setFont(kit::systemFont(96, true));
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("404"));
        return image;
    }();
    return picture;
}

void loadPicture(kit::ImageView *view, const ComicPage &page, image::ImageManager::Completion done)
{
    if (page.url == kPlaceholderUrl) {
        image::cancelImageLoad(view);
        const QImage picture = missingPagePicture();
        view->setImage(picture);
        if (done) done(picture, QString(), image::CacheType::Memory, page.url);
        return;
    }
    image::ViewLoad load;
    load.options = kPageLoadOptions;
    load.context = ComicImgTransformer::webImageContext();
    load.context.headers = page.headersToSend();
    load.completion = std::move(done);
    image::setImageWithURL(view, page.url, load);
}

} // namespace comic
