#pragma once
// The page modes of the comic reader: each picture of a chapter is one page of the page-turn
// container, shown in a page that zooms (1x to 2x by pinch, ctrl+wheel or a double tap) and
// keeps a picture smaller than the page centred. A page shows its number while its picture
// loads; leaving a page resets its zoom. A picture refused shows why over its page (the comic
// refusal panel, as a strip row shows it), and is asked again by itself when the reader learns
// a header field it lacked. Main thread only.

#include "media/comic/ComicChapter.h"
#include "media/comic/ComicPicture.h"
#include "platform/kit/lists/scroll_view.h"
#include "reader/containers/ReadPageContainer.h"

#include <memory>
#include <optional>

namespace kit {
class ActivityIndicator;
class ImageView;
class Label;
class ScrollView;
} // namespace kit
class ComicReadVC;

class ComicRPageContainerPage : public ReadPageContainerPage, public kit::ScrollViewDelegate
{
public:
    static constexpr double kMaxZoom = 2.0;

    // container: the page's owner, whose reader the refusal panel's 换源 and 返回 go to.
    explicit ComicRPageContainerPage(ReadPageContainer *container = nullptr);
    ~ComicRPageContainerPage() override;

    kit::ScrollView *scrollView() const { return m_scrollView; }
    kit::ImageView *imgView() const { return m_imgView; }
    kit::Label *placeLb() const { return m_placeLb; }
    kit::ActivityIndicator *indicator() const { return m_indicator; }
    // What shows when the page's picture is refused; none before the view loads.
    comic::RefusalPanel *refusal() const { return m_refusal.get(); }

    void showContent(const std::any *entry, const QString &title) override;
    void showErrorView(const QString &message, const QString &title,
                       ReadErrorViewDelegate *delegate) override;
    void onDoubleTapEvent();
    void cancelImageLoad();
    // Asks for the page's picture again when its last load was refused.
    void reloadIfRefused();

    kit::View *viewForZoomingInScrollView(kit::ScrollView *) override;
    void scrollViewDidZoom(kit::ScrollView *scrollView) override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void loadPicture();

    QPointer<ReadPageContainer> m_container;
    QPointer<kit::ScrollView> m_scrollView; // goes with the view, which may go first
    std::optional<ComicPage> m_page;
    std::unique_ptr<comic::RefusalPanel> m_refusal;
    kit::ImageView *m_imgView = nullptr;
    kit::Label *m_placeLb = nullptr;
    kit::ActivityIndicator *m_indicator = nullptr;
};

class ComicRPageContainer : public ReadPageContainer
{
public:
    ComicRPageContainer(ComicReadVC *reader, const kit::PageViewOptions &options);

    void onDoubleTapEvent();
    void gotoRecord(const fnd::Value &record) override;
    void cancelImageLoads();
    void reloadRefusedPictures();

protected:
    void viewDidLoad() override;
    ChapterTypesetting divisionResponse() const override;
    ReadPageContainerPage *makeContentPage() override;
};
