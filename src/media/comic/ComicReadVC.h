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
// Header fields a chapter names join the reader's set (ComicHeaders): the first value of a
// field goes with the pictures of every chapter after it, until a jump (the catalogue, a
// reading record) or the reader closes; every reopening of the same place (a page mode
// changed, auto-read started, whenever the catalogue comes) keeps it. A picture on screen
// that was refused before a new field was known is asked again. Each page carries the set into its
// own load and the prefetch passes it on; nothing is set on a shared downloader, so no other
// picture of the app ever sends them. Main thread only.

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
    // Another screen opens a place (the catalogue, a reading record, a source change): a
    // jump, after which the header set starts again.
    void tryOpenRecord(const fnd::Value &record, const QString &sourceName) override;
    // The set starts again when a jump opens, not before: the place on screen until then
    // (the catalogue of another source loading) may still read chapters.
    void onOpenRecord(const fnd::Value &record) override;
    void onToolBarEvent(kit::Control *button) override;
    void onTapGestureEvent(kit::GestureRecognizer *tap) override;

    void onToolBarCache(kit::View *button);
    void onToolBarCacheByIndex(int index);
    // A chapter of the source was read: its header fields join the reader's set, and its
    // pictures not cached yet are fetched ahead in the source's cookie partition.
    void chapterRead(const net::Headers &headers, const QStringList &prefetch,
                     const QString &source);
    // Warms the cache for a chapter's pictures with the fields they send.
    void prefetch(const QStringList &urls, const net::Headers &headers, const QString &source);
    std::shared_ptr<const comic::ReaderHeaders> pictureHeaders() const { return m_headers; }
    // Stops the prefetch and every picture load of the shown pages and rows.
    void cancelImgLoad();
    void resetProgressTip();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    ReadPageContainer *pagedContainer() const override;

private:
    QPointer<ComicRPageContainer> m_pageContainerA;
    QPointer<ComicRScrollContainer> m_pageContainerB;
    QPointer<kit::Label> m_lbProgress;
    std::shared_ptr<comic::ReaderHeaders> m_headers = std::make_shared<comic::ReaderHeaders>();
    // A jump was asked for and has not opened yet.
    bool m_jumping = false;
};
