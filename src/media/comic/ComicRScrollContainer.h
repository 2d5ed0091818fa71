#pragma once
// The strip mode of the comic reader: the chapters' pictures one under another, a section a
// chapter and a row a picture. A row's height must be known before its picture arrives, so
// each picture's height is kept beside it in the image disk cache and read back when the
// chapter is listed again; a picture that arrives taller or shorter than its row corrects
// the row (3 points or more) without moving the picture under the reader's eye, whatever
// order pictures arrive in. Rows the list has not made keep their height until they are
// (unless prefetching is on). A picture refused shows why over its row (the comic refusal
// panel, as a page shows it), and is asked again by itself when the reader learns a header
// field it lacked. Main thread only.

#include "media/comic/ComicPicture.h"
#include "reader/containers/ReadScrollContainer.h"

#include <optional>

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
    // What shows when the row's picture is refused.
    comic::RefusalPanel &refusal() { return m_refusal; }

    void showContent(const std::any *entry) override;
    void showErrorView(const QString &message) override;

private:
    kit::ImageView *m_imgView = nullptr;
    kit::Label *m_placeLb = nullptr;
    comic::RefusalPanel m_refusal;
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
    // The picture of chapter cp's row arrived with this height (points): stored, and the row
    // corrected when the list has made it.
    void pictureArrived(qint64 cp, int row, const QString &url, int height);
    void cancelImageLoads();
    // Rows on screen whose picture was refused load it again.
    void reloadRefusedPictures();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    Division divisionResponse() const override;

private:
    // Where chapter cp's row is in the list now; none when it is not there.
    std::optional<kit::IndexPath> pathOf(qint64 cp, int row) const;

    bool m_prefetchingEnabled = false;
};
