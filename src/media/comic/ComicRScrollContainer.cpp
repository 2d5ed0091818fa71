/*
 * Makes the strip's rows, loads a picture into each, and keeps row heights in step with the
 * pictures that arrive. Making a row starts its load; the answer either puts up the refusal panel
 * or is measured and queued to pictureArrived, which stores the height for a later listing and may
 * resize the row and shift the scroll offset. Answers carry a chapter and a row, which pathOf
 * turns into a place in the list only when it is needed. Weak pointers guard the callbacks, since
 * the container or the cell may be gone when one runs.
 */
#include "media/comic/ComicRScrollContainer.h"

#include "media/comic/ComicChapter.h"
#include "media/comic/ComicImgTransformer.h"
#include "media/comic/ComicPicture.h"
#include "media/comic/ComicReadVC.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/lists/table_view.h"
#include "reader/containers/ContainerServices.h"

#include <algorithm>
#include <cmath>

namespace {

QColor nearBlack()
{
    // Comes to 28: 0.109816 * 255 is about 28.003, and the added 0.5 makes the cast round to the
    // nearest level.
    const int level = int(0.109816 * 255 + 0.5);
    return QColor(level, level, level);
}

// A picture's height in points: fitted pictures carry their scale; a plain one counts two
// pixels a point.
int pointHeight(const QImage &image)
{
    // The cast drops the fraction: a plain picture 1501 pixels high gives 750, and one 1500 high
    // at ratio 3 gives 500. A plain picture one pixel high gives 0, which the load callback drops.
    const double ratio = image.devicePixelRatio();
    return int(ratio == 1.0 ? image.height() * 0.5 : image.height() / ratio);
}

} // namespace

// ---- Cell

ComicRScrollContainerCell::ComicRScrollContainerCell(const QString &reuseIdentifier)
    : ReadScrollContainerCell(reuseIdentifier),
      m_refusal(contentView(), [this]() -> ReadErrorViewDelegate * {
          // Looked up each time the panel asks, not kept: a cell can be without a container, and
          // removePageContainer sets the container's reader to null.
          return container() ? container()->reader() : nullptr;
      })
{
    setBackgroundColor(nearBlack());
    contentView()->setBackgroundColor(nearBlack());
    const QRectF bounds = contentView()->bounds();
    m_placeLb = new kit::Label(contentView());
    m_placeLb->setFrame(bounds);
    m_placeLb->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_placeLb->setAlignment(Qt::AlignCenter);
    m_placeLb->setTextColor(Qt::white);
    m_placeLb->setFont(kit::systemFont(100));
    m_imgView = new kit::ImageView(contentView());
    m_imgView->setFrame(bounds);
    m_imgView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    // Keeps the picture's proportions while the row still has a height that does not match it.
    m_imgView->setContentMode(kit::ContentMode::ScaleAspectFit);
}

void ComicRScrollContainerCell::showContent(const std::any *entry)
{
    if (!entry) {
        m_placeLb->setText(QString());
        return;
    }
    m_placeLb->setText(QString::number(pageModel().nPageIndex() + 1));
}

void ComicRScrollContainerCell::showErrorView(const QString &message)
{
    ReadScrollContainerCell::showErrorView(message);
    // The row behind the error is near black, so its title must be light to be read. A null
    // message leaves the colour alone.
    if (!message.isNull())
        if (ReadErrorView *error = errorView();
            error && error->titleLb()->textColor() != QColor(Qt::white))
            error->titleLb()->setTextColor(Qt::white);
}

// ---- Container

ComicRScrollContainer::ComicRScrollContainer(ComicReadVC *reader) : ReadScrollContainer(reader) {}

void ComicRScrollContainer::viewDidLoad()
{
    ReadScrollContainer::viewDidLoad();
    // tableViewCellForRowAtIndexPath casts the base's cell to this class without a check, so the
    // registered factory must go on making this type or one derived from it.
    tableView()->registerCell(QStringLiteral("cellId"),
                              [](const QString &id) { return new ComicRScrollContainerCell(id); });
    m_prefetchingEnabled =
        containers::config().getBool(QStringLiteral("comic_prefetchingEnabled"), false);
}

void ComicRScrollContainer::viewWillAppear(bool animated)
{
    ReadScrollContainer::viewWillAppear(animated);
    // Read at every appearance and not once at load, so a setting changed while another screen was
    // in front takes effect on return. Each value is compared first, so the table is touched only
    // on a real change.
    LCSettingManager &settings = containers::settings();
    kit::TableView *table = tableView();
    const double rate = settings.boolForKey(QStringLiteral("cr_fastS"))
                            ? kit::ScrollView::kDecelerationNormal
                            : kit::ScrollView::kDecelerationFast;
    if (table->decelerationRate() != rate) table->setDecelerationRate(rate);
    const bool indicator = settings.boolForKey(QStringLiteral("cr_showSI"));
    if (table->showsVerticalScrollIndicator() != indicator)
        table->setShowsVerticalScrollIndicator(indicator);
    const bool separators = settings.boolForKey(QStringLiteral("cr_showS"));
    if (table->showsSeparators != separators) {
        table->showsSeparators = separators;
        // Rows already made need making again to follow the switch; with no chapter listed there
        // are none.
        if (!arrCpIndex().empty()) table->reloadData();
    }
}

ReadScrollContainer::Division ComicRScrollContainer::divisionResponse() const
{
    auto *comicReader = dynamic_cast<ComicReadVC *>(reader());
    const QSizeF screen = screenSize();
    // The longer side is the same whichever way the screen is turned, so rotation does not change
    // the size passed on.
    return comic::typesetting(comicReader, true, int(std::max(screen.width(), screen.height())));
}

void ComicRScrollContainer::gotoRecord(const fnd::Value &record)
{
    // Loads for the old place are stopped before the base moves to the new one. The reader's
    // cancelImgLoad comes back to cancelImageLoads below when this is its current container.
    if (auto *comicReader = dynamic_cast<ComicReadVC *>(reader())) comicReader->cancelImgLoad();
    ReadScrollContainer::gotoRecord(record);
}

void ComicRScrollContainer::cancelImageLoads()
{
    image::Prefetcher::shared().cancelPrefetching();
    for (const kit::IndexPath &path : tableView()->indexPathsForVisibleRows())
        if (auto *cell =
                dynamic_cast<ComicRScrollContainerCell *>(tableView()->cellForRowAtIndexPath(path)))
            image::cancelImageLoad(cell->imgView());
}

void ComicRScrollContainer::reloadRefusedPictures()
{
    // Reloading a row sends it through tableViewCellForRowAtIndexPath again, which hides the panel
    // and starts a new load. Rows whose panel is not up are left alone, so loaded pictures do not
    // flicker or load twice.
    for (const kit::IndexPath &path : tableView()->indexPathsForVisibleRows())
        if (auto *cell =
                dynamic_cast<ComicRScrollContainerCell *>(tableView()->cellForRowAtIndexPath(path));
            cell && cell->refusal().isShown())
            tableView()->reloadRowsAtIndexPaths({path}, kit::RowAnimation::None);
}

kit::TableViewCell *
ComicRScrollContainer::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                      const kit::IndexPath &path)
{
    auto *cell = static_cast<ComicRScrollContainerCell *>(
        ReadScrollContainer::tableViewCellForRowAtIndexPath(table, path));
    // Cells are reused, so a panel left by the row shown before must go first.
    cell->refusal().hide();
    if (cell->pageModel().pageStatus() != ReadPageModel::StatusContent) {
        // A row without content must not keep the picture of the cell's earlier row, nor receive
        // one still on its way.
        image::cancelImageLoad(cell->imgView());
        cell->imgView()->setImage(QImage());
        return cell;
    }
    const qint64 cp = cell->pageModel().nCpIndex();
    const int row = path.row;
    const ReadPageEntries pages = dicContents().at(cp);
    const ComicPage page = std::any_cast<ComicPage>(pages->at(size_t(row)));
    QPointer<ComicRScrollContainer> self(this);
    QPointer<ComicRScrollContainerCell> shown(cell);
    // The chapter and row, not the index path: a chapter put above meanwhile moves the row.
    comic::loadPicture(cell->imgView(), page,
                       [self, shown, cp, row](const QImage &image, const QString &error,
                                              image::CacheType, const QString &url) {
                           if (!self) return;
                           // No picture means a refusal: the page number is cleared so it does not
                           // show behind the panel. The retry looks the row up when it is pressed,
                           // and does nothing if the chapter has left the list.
                           if (image.isNull()) {
                               if (!shown) return;
                               shown->placeLb()->setText(QString());
                               shown->refusal().show(error, [self, cp, row] {
                                   if (!self) return;
                                   if (const auto at = self->pathOf(cp, row))
                                       self->tableView()->reloadRowsAtIndexPaths(
                                           {*at}, kit::RowAnimation::None);
                               });
                               return;
                           }
                           // A picture that comes with an error text is not measured, so its
                           // height is neither stored nor given to the row.
                           if (!error.isEmpty()) return;
                           const int height = pointHeight(image);
                           if (height < 1) return;
                           // A picture held in memory answers while the list is still making
                           // its row: the row is measured after.
                           QMetaObject::invokeMethod(
                               self.data(),
                               [self, cp, row, url, height] {
                                   if (self) self->pictureArrived(cp, row, url, height);
                               },
                               Qt::QueuedConnection);
                       });
    return cell;
}

std::optional<kit::IndexPath> ComicRScrollContainer::pathOf(qint64 cp, int row) const
{
    const std::vector<qint64> &chapters = arrCpIndex();
    const auto found = std::find(chapters.begin(), chapters.end(), cp);
    if (found == chapters.end()) return std::nullopt;
    // The section is the chapter's position in the list: with chapters 11, 12, 13, chapter 12 is
    // section 1, and once chapter 10 is put above it is section 2.
    const kit::IndexPath path{int(found - chapters.begin()), row};
    kit::TableView *table = tableView();
    // The table's own counts are checked too, since it may not have taken in a change to the
    // chapter list yet.
    if (path.section >= table->numberOfSections() || row < 0 ||
        row >= table->numberOfRowsInSection(path.section))
        return std::nullopt;
    return path;
}

void ComicRScrollContainer::saveHeightToImageExtendedData(int height, const QString &url)
{
    // The placeholder's height says nothing about the real picture, so it must not be stored as
    // one.
    if (height < 1 || url.isEmpty() || url == comic::kPlaceholderUrl) return;
    image::ImageManager &manager = image::ImageManager::shared();
    comic::storeHeight(manager.cache(),
                       manager.cacheKeyForURL(url, ComicImgTransformer::webImageContext()), height);
}

void ComicRScrollContainer::pictureArrived(qint64 cp, int row, const QString &url, int height)
{
    std::vector<double> *heights = mutableHeights(cp);
    // The chapter may have been dropped, or its row count changed, between the load and this
    // queued call.
    if (!heights || row < 0 || size_t(row) >= heights->size()) return;
    const int old = int((*heights)[size_t(row)]);
    // Stored even when the row is not corrected: for a row of 600, a picture of 602 is saved but
    // the row stays, while 603 goes on to correct it.
    if (height != old) saveHeightToImageExtendedData(height, url);
    if (std::abs(height - old) < kMinCorrection) return;
    const std::optional<kit::IndexPath> path = pathOf(cp, row);
    kit::TableView *table = tableView();
    // A row the list has made (on screen, or just beyond its edges, where rows are made before
    // they show) is corrected now: it is not made again as it comes into view, so its picture
    // would not come again. A row not made keeps its height until it is, when its picture,
    // cached by then, corrects it.
    if (!m_prefetchingEnabled && (!path || !table->cellForRowAtIndexPath(*path))) return;
    (*heights)[size_t(row)] = height;
    // Reached without a path only when prefetching is on: the new height is kept for when the row
    // is listed.
    if (!path) return;
    // A row that begins above the screen moves what is on screen by as much as it changes:
    // the list moves with it, so the picture under the reader's eye stays.
    const QPointF offset = table->contentOffset();
    // Must be worked out before the reload, while the table still has the old layout. With the
    // offset at 2000, a row starting at 1998 counts as above and one at 1999 does not.
    const bool above = table->rectForRowAtIndexPath(*path).top() <= offset.y() - 2;
    table->reloadRowsAtIndexPaths({*path}, kit::RowAnimation::None);
    // With the offset at 2000, a row above growing from 600 to 800 moves it to 2200; shrinking to
    // 400 moves it to 1800.
    if (above) table->setContentOffset(QPointF(0, offset.y() + height - old));
}
