#pragma once
// The reader of comic books: the paged reader base with five page modes ("cr_pageType": 0
// the vertical strip, 1 to 4 page turns, 2 and 4 with a gap, 3 and 4 right to left), the
// reading of chapter content as picture addresses (ComicChapter), the prefetch of the
// pictures not cached yet and the progress tip in the lower right corner.
//
// Keys, the wheel, taps and swipes work as in the text reader: arrows, Page Up/Down and space
// turn pages (a screen in the strip), Escape shows or hides the bars, the wheel turns a page
// per notch, and taps act by the same nine zones. In the right-to-left modes the next page
// lies to the left: the arrows, the zones' columns and the swipes are mirrored.
//
// Header fields a chapter asks for travel with that chapter's pictures only (each page
// carries them into its own load and prefetch); nothing is set on a shared downloader, so
// no other picture of the app, and no other chapter, ever sends them. Main thread only.

#include "media/comic/ComicChapter.h"
#include "media/comic/ComicRPageContainer.h"
#include "media/comic/ComicRScrollContainer.h"
#include "reader/controllers/ReadVCBase2.h"

#include <QPointer>

namespace kit {
class Label;
}

class ComicReadVC : public ReadVCBase2
{
    Q_OBJECT

public:
    static constexpr double kPageGap = 10;
    static constexpr double kMenuWidth = 180;
    // The bottom bar's page-turn button and the settings button.
    static constexpr int kModeTag = 2;
    static constexpr int kSettingsTag = 3;
    static const QString kSettingsFile;

    ComicReadVC() = default;
    ~ComicReadVC() override;
    static ComicReadVC *create() { return ui::createScreen<ComicReadVC>(); }

    // The stored "cr_pageType" (0 when nothing is stored).
    static qint64 pageType();
    // The mode menu's titles, the current mode marked.
    static QStringList modeTitles(qint64 current);

    ComicRPageContainer *pageContainerA() const { return m_pageContainerA; }
    ComicRScrollContainer *pageContainerB() const { return m_pageContainerB; }
    kit::Label *lbProgress();

    ReadPageContainerProtocol *pageContainer() override;
    void removePageContainer() override;
    void didPagingCompleted(bool byReader) override;
    void onToolBarEvent(kit::Control *button) override;
    void onTapGestureEvent(kit::GestureRecognizer *tap) override;

    void onToolBarCache(kit::View *button);
    void onToolBarCacheByIndex(int index);
    // Chapter content, from chapterAddress, to addresses (and heights, when given),
    // prefetching what is not cached.
    QStringList formatUrl(const QString &content, const QString &chapterAddress,
                          std::vector<double> *arrHeight);
    // Warms the cache for a chapter's pictures with its header fields.
    void prefetch(const QStringList &urls, const net::Headers &headers);
    // Stops the prefetch and every picture load of the shown pages and rows.
    void cancelImgLoad();
    void resetProgressTip();
    // The longer screen side: a row's height before its picture is known.
    int defaultRowHeight();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    ReadPageContainer *pagedContainer() const override;

private:
    QPointer<ComicRPageContainer> m_pageContainerA;
    QPointer<ComicRScrollContainer> m_pageContainerB;
    QPointer<kit::Label> m_lbProgress;
};
