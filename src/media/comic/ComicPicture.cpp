/*
 * Puts a page's picture into its view, or the drawn 404 picture when the entry had no usable
 * address. loadPicture() remembers the fields it sent, so a refusal can be checked against what
 * the page would send now and asked again if that differs. A final refusal reaches the caller's
 * completion, which can hand it to RefusalPanel together with a retry.
 */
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
        // An earlier load for this view may still be out, and its answer would replace the 404
        // picture.
        image::cancelImageLoad(view);
        const QImage picture = missingPagePicture();
        view->setImage(picture);
        // This answer comes before loadPicture() returns, so callers must have their state ready
        // before the call.
        if (done) done(picture, QString(), image::CacheType::Memory, page.url);
        return;
    }
    // Sent with no fields and refused, a page whose reader has since taken a Referer now gives a
    // different set and is loaded again. A second refusal with the same set goes to done.
    const net::Headers sent = page.headersToSend();
    image::ViewLoad load;
    load.options = kPageLoadOptions;
    load.context = ComicImgTransformer::webImageContext();
    load.context.headers = sent;
    QPointer<kit::ImageView> guard(view);
    load.completion = [guard, page, sent, done](const QImage &image, const QString &error,
                                                image::CacheType type, const QString &url) {
        // The reader learned a field while the load was out without it: the refusal may be
        // for want of it. The reader's set only grows, so this ends.
        if (image.isNull() && guard && !(page.headersToSend() == sent)) {
            loadPicture(guard, page, done);
            return;
        }
        if (done) done(image, error, type, url);
    };
    image::setImageWithURL(view, page.url, page.source, load);
}

RefusalPanel::RefusalPanel(kit::View *host, std::function<ReadErrorViewDelegate *()> reader)
    : m_host(host), m_reader(std::move(reader))
{
}

RefusalPanel::~RefusalPanel()
{
    // The host keeps the view, which can outlast this panel; its buttons must not call a destroyed
    // delegate.
    if (m_view) m_view->setDelegate(nullptr);
}

void RefusalPanel::show(const QString &error, std::function<void()> retry)
{
    if (!m_view) {
        m_view = ReadErrorView::create(m_host);
        m_view->setDelegate(this);
        m_view->titleLb()->setTextColor(Qt::white);
    }
    // In the middle of the host as it is now: a strip row takes its picture's height.
    m_view->setCenter(
        QPointF(m_host->bounds().center().x(),
                m_host->bounds().center().y() - (m_view->frame().height() - 200) / 2));
    m_view->titleLb()->setText(error.isEmpty() ? QStringLiteral("图片下载失败") : error);
    m_view->setHidden(false);
    m_view->raise();
    // The retry doubles as the shown flag: an empty one would make isShown() false with the panel
    // still visible.
    m_retry = std::move(retry);
}

void RefusalPanel::hide()
{
    m_retry = nullptr;
    if (m_view) m_view->setHidden(true);
}

void RefusalPanel::readErrorViewDelegateBtnEvent(kit::Button *button)
{
    if (button->tag() == ReadErrorView::kRetryTag) {
        // Copied because hide() clears m_retry. Hiding comes first so that a retry refused at once
        // can show the panel again and have it stay.
        const std::function<void()> retry = m_retry;
        hide();
        if (retry) retry();
        return;
    }
    if (ReadErrorViewDelegate *reader = m_reader ? m_reader() : nullptr)
        reader->readErrorViewDelegateBtnEvent(button);
}

} // namespace comic
