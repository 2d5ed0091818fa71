/*
 * Lays out one book's page and handles the taps on it: cover, name, author, facts and description
 * on top, then the site panel, the catalogue panel and the update switch. The views are built once
 * in the constructor, and resetPosition stacks the lower ones under the description whenever its
 * text changes. The controller writes the texts, while this view loads the cover itself and
 * reaches the book and the navigation stack through detailVC(). A picked picture is stored as a
 * file in the book's directory, and the book's "cover" entry is then set to "localCover", which
 * sends resetBookCover to that file.
 */
#include "discovery/detail/BookDetailScrollView.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/detail/BookDetailController.h"
#include "discovery/detail/CatalogCon.h"
#include "discovery/DiscoveryServices.h"
#include "engine/records/BookRecord.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/foundation/inbox.h"
#include "platform/image/image_manager.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/lists/refresh_control.h"
#include "storage/shelf/BookKeys.h"
#include "ui/widgets/BookCoverTransformer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QColor kLinkColor = QColor::fromRgbF(0.364746f, 0.639286f, 0.92167f);

QColor grey(int level)
{
    return LCDeviceInfoManager::colorWithWhite(float(level)).current();
}

AppConfig &appConfig()
{
    return *discovery::DiscoveryServices::current().app;
}

kit::Label *label(kit::View *parent, const QRectF &frame, double points, const QColor &color)
{
    auto *l = new kit::Label(frame, parent);
    l->setFont(kit::systemFont(points));
    l->setTextColor(color);
    return l;
}

} // namespace

// ---- BookDetailPannel

BookDetailPannel::BookDetailPannel(const QRectF &frame, const QString &btnTitle,
                                   std::function<void()> action)
    : kit::View(frame)
{
    setAutoresizingMask(kit::FlexibleWidth);
    const double w = frame.width() - 32;
    const QColor title = appConfig().bookShelfTitleColor().current();
    const QColor second = appConfig().bookShelfDesColor().current();
    // The rows stand 30 points apart and are 20 high, so the button ends at 106 + 20 = 126.
    // createViews takes the panel's final height from that edge, so moving a row here moves what
    // lies below the panel too.
    m_titleLb = label(this, {16, 16, w, 20}, 18, title);
    m_secondLb = label(this, {16, 46, w, 20}, 16, second);
    m_thirdLb = label(this, {16, 76, w, 20}, 16, second);
    m_moreBtn = new kit::Button(kit::Button::Custom, this);
    m_moreBtn->setFrame({16, 106, w, 20});
    m_moreBtn->setTitle(btnTitle);
    m_moreBtn->setTitleFont(kit::systemFont(16));
    m_moreBtn->setTitleColor(kLinkColor);
    m_moreBtn->setContentHorizontalAlignment(Qt::AlignLeft);
    // The action is called without a test, so a panel has to be given a real function.
    m_moreBtn->addTarget(kit::TouchUpInside, [action](kit::Control *) { action(); });
    for (kit::View *row :
         {static_cast<kit::View *>(m_titleLb), static_cast<kit::View *>(m_secondLb),
          static_cast<kit::View *>(m_thirdLb), static_cast<kit::View *>(m_moreBtn)})
        row->setAutoresizingMask(kit::FlexibleWidth);
}

// The spinner is made on the first show; hiding it before that creates nothing.
void BookDetailPannel::resetLoadingView(bool show)
{
    if (!m_loading) {
        if (!show) return;
        m_loading = new kit::ActivityIndicator(kit::ActivityIndicator::Gray, this);
        m_loading->setAutoresizingMask(kit::FlexibleLeftMargin);
        // An indicator without a size of its own yet counts as 20 by 20. On a panel 375 wide it
        // sits at x = 375 - 16 - 20 = 339 and, centred on the title's middle at 26, at y = 16.
        const QSizeF size =
            m_loading->frame().size().isEmpty() ? QSizeF(20, 20) : m_loading->frame().size();
        m_loading->setFrame({frame().width() - 16 - size.width(),
                             m_titleLb->frame().center().y() - size.height() / 2, size.width(),
                             size.height()});
    }
    m_loading->setHidden(!show);
    if (show)
        m_loading->startAnimating();
    else
        m_loading->stopAnimating();
}

void BookDetailPannel::reset()
{
    m_titleLb->setText({});
    m_secondLb->setText({});
    m_thirdLb->setText({});
    resetLoadingView(false);
}

// ---- BookDetailScrollView

BookDetailScrollView::BookDetailScrollView(const QRectF &frame) : kit::ScrollView(frame)
{
    setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    // The view listens to its own scrolling, which is how scrollViewDidScroll gets to set the
    // page's title.
    setDelegate(this);
    setAlwaysBounceVertical(true);
    createViews();
}

BookDetailVCBase *BookDetailScrollView::detailVC() const
{
    return m_detailVC;
}

void BookDetailScrollView::createLine(const QPointF &point, kit::View *superView)
{
    const double hair = 1.0 / kit::DeviceProfile::current().scale;
    const double w = superView->frame().width() - 2 * point.x();
    auto *first = new kit::View(QRectF(point.x(), point.y(), w, hair), superView);
    first->setBackgroundColor(grey(240));
    first->setAutoresizingMask(kit::FlexibleWidth);
    auto *second = new kit::View(QRectF(point.x(), point.y() + hair, w, hair), superView);
    second->setBackgroundColor(grey(245));
    second->setAutoresizingMask(kit::FlexibleWidth);
}

void BookDetailScrollView::createViews()
{
    const double W = frame().width();
    const QColor title = appConfig().bookShelfTitleColor().current();
    const QColor second = appConfig().bookShelfDesColor().current();

    m_imgCover = new kit::ImageView(QImage(), this);
    m_imgCover->setFrame({16, 16, 93, 124});
    m_imgCover->setBackgroundColor(appConfig().bookCoverBgColor().current());
    m_imgCover->setContentMode(kit::ContentMode::ScaleAspectFill);
    // Filling the 93 by 124 box can push a picture of another shape past its edges, so the surplus
    // is clipped.
    m_imgCover->setClipsToBounds(true);
    m_imgCover->addGestureRecognizer(
        new kit::TapGestureRecognizer([this](kit::GestureRecognizer *) { onCoverEvent(); }));

    // The text column starts at 125, which is the cover's left edge 16, its width 93 and a gap of
    // 16. Down the column the name ends at 42, the author runs from 45 to 68 and the facts from 70
    // to 116, all above the cover's lower edge at 140.
    m_lbName = label(this, {125, 16, W - 125, 26}, 18, title);
    m_lbName->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleRightMargin);
    m_lbName->addGestureRecognizer(
        new kit::TapGestureRecognizer([this](kit::GestureRecognizer *) { onBookNameEvent(); }));

    m_btnAuthor = new kit::Button(kit::Button::Custom, this);
    m_btnAuthor->setFrame({125, m_lbName->frame().bottom() + 3, W - 125, 23});
    m_btnAuthor->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleRightMargin);
    m_btnAuthor->setContentHorizontalAlignment(Qt::AlignLeft);
    m_btnAuthor->setTitleFont(kit::systemFont(16));
    m_btnAuthor->setTitleColor(kLinkColor);
    m_btnAuthor->addTarget(kit::TouchUpInside, [this](kit::Control *) { onAuthorEvent(); });

    m_lbInfo = label(this, {125, m_btnAuthor->frame().bottom() + 2, W - 125, 46}, 15, second);
    m_lbInfo->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleRightMargin);
    m_lbInfo->setNumberOfLines(2);

    const double lineY = m_imgCover->frame().bottom() + 16;
    createLine({16, lineY}, this);
    kit::Label *heading = label(this, {16, lineY + 16, W - 32, 20}, 18, title);
    heading->setText(QStringLiteral("简介"));

    // The size is provisional: resetPosition, called at the end, measures the text and sets the
    // real one. Zero lines means no limit on their number.
    m_lbDesc = label(this, {16, heading->frame().bottom() + 10, 100, 100}, 16, second);
    m_lbDesc->setAutoresizingMask(kit::FlexibleWidth);
    m_lbDesc->setNumberOfLines(0);

    m_sourceView = new BookDetailPannel({0, 0, W, 200}, QStringLiteral("查看更多站点信息"),
                                        [this] { onShowSourceListEvent(); });
    // The height of 200 was just for building; the panel is cut to its button's lower edge, 126.
    // The catalogue panel gets 16 + 1 more, 143 in all, to hold the line drawn along its own
    // bottom.
    m_sourceView->setSize({W, m_sourceView->moreBtn()->frame().bottom()});
    addSubview(m_sourceView);
    m_catalogView = new BookDetailPannel({0, 0, W, 200}, QStringLiteral("查看所有目录"),
                                         [this] { onShowCatalogEvent(); });
    m_catalogView->setSize({W, m_catalogView->moreBtn()->frame().bottom() + 16 + 1});
    addSubview(m_catalogView);

    m_updateRow = new kit::Button(kit::Button::Custom, this);
    m_updateRow->setFrame({0, 0, W - 32, 50});
    m_updateRow->setAutoresizingMask(kit::FlexibleWidth);
    m_updateRow->setContentHorizontalAlignment(Qt::AlignLeft);
    m_updateRow->setTitle(QStringLiteral("停止更新本书(仅书架)"));
    m_updateRow->setTitleFont(kit::systemFont(16));
    m_updateRow->setTitleColor(title);
    m_updateSwitch = new kit::Switch(m_updateRow);
    const QSizeF sw =
        m_updateSwitch->frame().size().isEmpty() ? QSizeF(51, 31) : m_updateSwitch->frame().size();
    // Placed at the row's right end and centred in its 50 points: a switch of 51 by 31 in a row
    // 343 wide lands at x = 292, y = 9.5.
    m_updateSwitch->setFrame({m_updateRow->frame().width() - sw.width(), (50 - sw.height()) / 2,
                              sw.width(), sw.height()});
    m_updateSwitch->setAutoresizingMask(kit::FlexibleLeftMargin);
    m_updateSwitch->addTarget(kit::ValueChanged,
                              [this](kit::Control *) { onUpdateSwitchChanged(); });

    // The lines come after the panels have their sizes, because createLine takes its width from
    // the panel and the lower line its position from the panel's height.
    createLine({16, 0}, m_sourceView);
    createLine({16, 0}, m_catalogView);
    createLine({16, m_catalogView->frame().height() - 1}, m_catalogView);
    createLine({0, m_updateRow->frame().height() - 2}, m_updateRow);
    resetPosition();
}

// Stacks everything below the description and has to run after each change of its text. A
// description 60 high starting at 202 ends at 262; the site panel then takes 278 to 404, the
// catalogue 420 to 563 and the row 563 to 613, which makes the content 729 high.
void BookDetailScrollView::resetPosition()
{
    const double W = frame().width();
    // Measured by the label's own layout, so the lines it draws are the lines it gets room for.
    const QSizeF measured = m_lbDesc->sizeThatFits(QSizeF(W - 32, 1000));
    const QRectF desc = m_lbDesc->frame();
    // A description taller than 1000 points is cut at that height.
    m_lbDesc->setFrame({desc.x(), desc.y(), W - 32, std::min(1000.0, measured.height())});
    m_sourceView->setFrame({0, m_lbDesc->frame().bottom() + 16, W, m_sourceView->frame().height()});
    m_catalogView->setFrame(
        {0, m_sourceView->frame().bottom() + 16, W, m_catalogView->frame().height()});
    const QRectF row = m_updateRow->frame();
    m_updateRow->setFrame(
        {(W - row.width()) / 2, m_catalogView->frame().bottom(), row.width(), row.height()});
    // The width of 0 leaves nothing to scroll sideways. The extra 116 points let the switch row
    // scroll clear of the buttons the controller lays over the bottom of the page.
    setContentSize({0, m_updateRow->frame().bottom() + 16 + 100});
}

void BookDetailScrollView::resetCoverHelp(bool show)
{
    // The hint is made when first needed, over the lowest 20 points of the cover. Hiding it before
    // then is a no-op.
    if (!m_coverHelp) {
        if (!show) return;
        const QRectF c = m_imgCover->frame();
        m_coverHelp = label(this, {c.x(), c.bottom() - 20, c.width(), 20}, 15, grey(203));
        m_coverHelp->setAlignment(Qt::AlignCenter);
        m_coverHelp->setText(QStringLiteral("点击修改图标"));
    }
    m_coverHelp->setHidden(!show);
}

QString BookDetailScrollView::localCoverPath(const QString &bookKey)
{
    // Loading, storing and the cache key all go through this path, so they agree on the file.
    // Without a book directory the path is empty.
    const QString dir = appConfig().getBookDirByBookKey(bookKey).toString();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/localCover");
}

void BookDetailScrollView::resetBookCover()
{
    BookDetailVCBase *vc = detailVC();
    const fnd::Value book = vc ? vc->dicBook() : fnd::Value();
    const QString cover = book["cover"].toString();
    // An earlier load is stopped before the picture is cleared; otherwise it could finish later
    // and put the previous book's cover on this page.
    image::cancelImageLoad(m_imgCover);
    m_imgCover->setImage(QImage());
    if (cover.isEmpty()) return;
    // A marker and not an address: the picture lies in the book's own directory. vc needs no test
    // here, since a cover text can only have come from its book.
    if (cover == QLatin1String("localCover")) {
        showLocalCover(localCoverPath(vc->bookKey()));
        return;
    }
    image::ViewLoad load;
    load.context = BookCoverTransformer::webImageContext();
    image::setImageWithURL(m_imgCover, cover, BookRecord{book}.coverSName(), load);
}

void BookDetailScrollView::showLocalCover(const QString &path)
{
    // The book's own picture is a file of ours: read from the memory cache, or from disk
    // off the main thread, under the key of its file address.
    image::ImageManager &manager = image::ImageManager::shared();
    const QString key = manager.cacheKeyForURL(QUrl::fromLocalFile(path).toString(),
                                               BookCoverTransformer::webImageContext());
    // A picture in memory is shown in the same pass, without the blank moment a read from disk
    // brings.
    const QImage cached = manager.cache().imageFromMemory(key);
    if (!cached.isNull()) {
        m_imgCover->setImage(cached);
        return;
    }
    // The view may be gone before the read ends, so the guarded pointer is passed along and used
    // on the main thread alone.
    QPointer<BookDetailScrollView> self(this);
    fnd::dispatch::global([self, path, key] {
        const QImage picture = image::ImageManager::decode(fnd::files::readAll(path));
        // A missing or unreadable file ends here and the cover stays blank.
        if (picture.isNull()) return;
        image::ImageManager::shared().cache().storeToMemory(key, picture);
        fnd::dispatch::main([self, picture, path] {
            // The page may have moved on during the read. The picture is set only if the view and
            // its controller still exist, the book shown has the same cover path, and its cover is
            // still the local one. The cached copy is kept in any case.
            if (self && self->detailVC() && localCoverPath(self->detailVC()->bookKey()) == path &&
                self->detailVC()->dicBook()["cover"].toString() == QLatin1String("localCover"))
                self->m_imgCover->setImage(picture);
        });
    });
}

// Empties the page for its next book. The layout is left alone: the next non-empty description
// differs from the cleared one, so resetBookInfo runs resetPosition itself.
void BookDetailScrollView::reset()
{
    // A refresh still running for the old book is ended here, because its reply will no longer
    // match the shown book and so will not end it.
    if (refreshHeader()) refreshHeader()->endRefreshing();
    setContentOffset(minimumContentOffset());
    m_lbName->setText({});
    m_lbInfo->setText({});
    m_lbDesc->setText({});
    m_btnAuthor->setTitle({});
    image::cancelImageLoad(m_imgCover);
    m_imgCover->setImage(QImage());
    m_sourceView->reset();
    m_catalogView->reset();
}

void BookDetailScrollView::onAuthorEvent()
{
    BookDetailVCBase *vc = detailVC();
    // A page that is on no navigation stack has nowhere to lead on to, so the tap is ignored; the
    // catalogue and site list handlers do the same.
    if (!vc || !vc->navigationController()) return;
    LCControllerManager::sharedInstance().show(
        QStringLiteral("BookSearchController"),
        fnd::Dict{{"searchTextOutSide", m_btnAuthor->currentTitle()}}, vc, 0);
}

void BookDetailScrollView::onShowCatalogEvent()
{
    BookDetailVCBase *vc = detailVC();
    if (!vc || !vc->navigationController()) return;
    CatalogCon *catalog = CatalogCon::create();
    catalog->setDicFatBook(vc->dicBook());
    vc->navigationController()->pushViewController(catalog, true);
}

void BookDetailScrollView::onShowSourceListEvent()
{
    BookDetailVCBase *vc = detailVC();
    if (!vc || !vc->navigationController()) return;
    LCControllerManager::sharedInstance().show(QStringLiteral("BookSourceSwitchVC1"),
                                               fnd::Dict{{"dicFatBook", vc->dicBook()}}, vc, 0);
}

void BookDetailScrollView::onUpdateSwitchChanged()
{
    BookDetailVCBase *vc = detailVC();
    if (!vc || !vc->dicBook().isDict()) return;
    fnd::Dict book = vc->dicBook().dict();
    // The state lies in the key being present: on sets it, off removes it, and the value carries
    // nothing. resetBookInfo sets the switch again from the book's updatesStopped().
    if (m_updateSwitch->isOn())
        book.set(bookkey::kStopUpdate, QString());
    else
        book.remove(bookkey::kStopUpdate);
}

void BookDetailScrollView::onBookNameEvent()
{
    BookDetailVCBase *vc = detailVC();
    LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("已复制"), this);
    if (vc) kit::Pasteboard::general().setString(vc->dicBook()["bookName"].toString());
}

void BookDetailScrollView::onCoverEvent()
{
    BookDetailVCBase *vc = detailVC();
    // The picked picture is filed under the book's key, so without one the album is not opened.
    if (!vc || vc->bookKey().isEmpty()) return;
    LCInterfaceTool::sharedInstance().openPhotosAlbum(this, vc);
}

void BookDetailScrollView::scrollViewDidScroll(kit::ScrollView *)
{
    BookDetailVCBase *vc = detailVC();
    if (!vc) return;
    // The title appears once the name has scrolled out of sight. Under a translucent bar the page
    // runs on beneath it, so the name is hidden earlier: its lower edge is 42, and with a bar of
    // 44 and a top inset of 44 the threshold becomes 42 - 88 = -46.
    double threshold = m_lbName->frame().bottom();
    if (kit::NavigationController *nav = vc->navigationController()) {
        if (nav->navigationBar()->isTranslucent())
            threshold -=
                nav->navigationBar()->frame().height() + kit::DeviceProfile::current().safeArea.top;
    }
    const QString title = contentOffset().y() > threshold ? m_lbName->text() : QString();
    // This runs on every scroll step, so the title is set only when it changes.
    if (vc->title() != title) vc->setTitle(title);
}

// Returns an empty text on success and a message for the user otherwise. resized is filled only
// after the file is written, so a caller must not use it when there is an error.
QString BookDetailScrollView::storeLocalCover(const QImage &picked, QImage *resized)
{
    BookDetailVCBase *vc = detailVC();
    if (!vc || vc->bookKey().isEmpty() || picked.isNull()) return QStringLiteral("获取图片失败");
    // The shelf's cover size is in points and the picture in pixels: 90 by 120 at scale 3 would
    // give 270 by 360. The picture is stretched to that shape rather than cropped, and the RGB32
    // format drops transparency, which JPEG cannot hold.
    const QSizeF size = appConfig().bookShelfImgSize() * kit::DeviceProfile::current().scale;
    QImage cover = picked.scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!cover.save(&buffer, "JPEG", 100) || jpeg.isEmpty()) return QStringLiteral("获取图片失败");
    // The new file takes the old one's place in one step: a failed write keeps the old cover.
    const QString path = localCoverPath(vc->bookKey());
    // The book's directory may not exist yet, and the write needs it; an existing one is left as
    // it is.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!fnd::files::writeAtomically(path, jpeg, &error))
        return error.isEmpty() ? QStringLiteral("获取图片失败") : error;
    if (resized) *resized = cover;
    return {};
}

void BookDetailScrollView::imagePickerDidFinish(kit::ImagePickerController *picker,
                                                const QImage &image, const fnd::Dict &info)
{
    QImage resized;
    const QString error = storeLocalCover(image, &resized);
    // The picture is read: the picker's copy of it goes.
    fnd::inbox::remove(info.value(QStringLiteral("path")).toString());
    QPointer<BookDetailScrollView> self(this);
    // The page is updated once the picker has closed, by which time the view may be gone. On an
    // error the book's "cover" entry stays as it was.
    picker->dismissViewController(true, [self, error, resized] {
        if (!self) return;
        BookDetailVCBase *vc = self->detailVC();
        if (!error.isEmpty() || !vc) {
            LCInterfaceTool::sharedInstance().showHudText(error, self);
            return;
        }
        // Set after the file is in place, so the marker does not point at a picture that was not
        // written.
        vc->dicBook().dict().set(QStringLiteral("cover"), QStringLiteral("localCover"));
        const QString url = QUrl::fromLocalFile(localCoverPath(vc->bookKey())).toString();
        image::ImageManager &manager = image::ImageManager::shared();
        const QString key = manager.cacheKeyForURL(url, BookCoverTransformer::webImageContext());
        // Each local cover of a book has the same path and so the same key. The new picture has to
        // replace the cached one before resetBookCover looks there, or the old cover would be
        // shown again.
        manager.cache().storeToMemory(key, resized);
        self->resetBookCover();
    });
}

void BookDetailScrollView::imagePickerDidCancel(kit::ImagePickerController *picker)
{
    picker->dismissViewController(true);
}
