#pragma once
// The strip mode of the comic reader: the chapters' pictures one under another, a section a
// chapter and a row a picture. A row's height must be known before its picture arrives, so
// each picture's height is kept beside it in the image disk cache and read back when the
// chapter is listed again; a picture that arrives taller or shorter than its row corrects
// the row (3 points or more) without moving the picture under the reader's eye. Rows off
// screen keep their height until drawn again (unless prefetching is on). A picture refused
// is asked again when the reader learns a header field it lacked. Main thread only.

#include "reader/containers/ReadScrollContainer.h"

namespace kit {
class ImageView;
class Label;
} // namespace kit
class ComicReadVC;

class ComicRScrollContainerCell : public ReadScrollContainerCell
{
public:
    explicit ComicRScrollContainerCell(const QString &reuseIdentifier);

    kit::ImageView *imgView() const { return m_imgView; }
    kit::Label *placeLb() const { return m_placeLb; }
    // The row's last picture load was refused.
    bool refused() const { return m_refused; }
    void setRefused(bool refused) { m_refused = refused; }

    void showContent(const std::any *entry) override;
    void showErrorView(const QString &message) override;

private:
    kit::ImageView *m_imgView = nullptr;
    kit::Label *m_placeLb = nullptr;
    bool m_refused = false;
};

class ComicRScrollContainer : public ReadScrollContainer
{
public:
    // A row keeps its height when its picture differs by less than this.
    static constexpr int kMinCorrection = 3;

    explicit ComicRScrollContainer(ComicReadVC *reader);

    bool prefetchingEnabled() const { return m_prefetchingEnabled; }
    void setPrefetchingEnabled(bool enabled) { m_prefetchingEnabled = enabled; }

    void gotoRecord(const fnd::Value &record) override;
    void clearPreSection(int) override {}
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    // Keeps a picture's row height beside it in the disk cache.
    static void saveHeightToImageExtendedData(int height, const QString &url);
    // A row's picture arrived with this height (points): stored, and the row corrected.
    void pictureArrived(const kit::IndexPath &path, qint64 cp, const QString &url, int height);
    void cancelImageLoads();
    // Rows on screen whose picture was refused load it again.
    void reloadRefusedPictures();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    Division divisionResponse() const override;

private:
    bool m_prefetchingEnabled = false;
};
