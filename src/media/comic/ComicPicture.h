#pragma once
// Loading one comic page's picture into an image view: the comic's context (the fitted
// transformer, the header fields of the page's reader and chapter), retry of failed addresses,
// high priority; a load refused while the reader learned a field it lacked is asked again at
// once with it. The missing-page address is drawn here and never fetched. And what a refused
// picture shows, over its page or its strip row alike (RefusalPanel). Main thread.

#include "media/comic/ComicChapter.h"
#include "platform/image/image_view_loading.h"
#include "reader/containers/ReadErrorView.h"

#include <QPointer>

#include <functional>

namespace kit {
class ImageView;
}

namespace comic {

// Retry failed, allow invalid certificates, high priority.
constexpr int kPageLoadOptions =
    image::RetryFailed | image::AllowInvalidSSLCertificates | image::HighPriority;

// The picture that stands for a missing page.
QImage missingPagePicture();

// done hears the last answer: a load asked again is answered once, by its last try.
void loadPicture(kit::ImageView *view, const ComicPage &page,
                 image::ImageManager::Completion done = {});

// The error panel of a refused picture, in the middle of the view it covers (a page, a strip
// row): why, in white, with the panel's buttons: 重试 asks for the picture again, 换源 and
// 返回 go to the reader. Made on first show; the host keeps it.
class RefusalPanel : public ReadErrorViewDelegate
{
public:
    // host: the view covered; reader: where 换源 and 返回 go (asked when tapped, may be none).
    RefusalPanel(kit::View *host, std::function<ReadErrorViewDelegate *()> reader);
    ~RefusalPanel() override;

    // The last load was refused and the panel shows it.
    bool isShown() const { return bool(m_retry); }
    ReadErrorView *view() const { return m_view; }
    // An empty error reads "图片下载失败".
    void show(const QString &error, std::function<void()> retry);
    void hide();

    void readErrorViewDelegateBtnEvent(kit::Button *button) override;

private:
    kit::View *m_host;
    std::function<ReadErrorViewDelegate *()> m_reader;
    QPointer<ReadErrorView> m_view;
    std::function<void()> m_retry;
};

} // namespace comic
