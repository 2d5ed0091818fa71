/*
 * Fills a list cell with a book's cover, name and a detail text of up to three lines. reset
 * composes the text and hands the cover to resetBookCover, which picks a site picture, a local
 * file or a placeholder with the name's first character. Each path goes through setCoverUrl, which
 * first clears what the view showed or waited for. A property on the image view names the local
 * file it is waiting for, so a late read can't land in a cell that now shows another book.
 */
#include "discovery/lists/BookListCellBase.h"

#include "core/constants/AppConfig.h"
#include "discovery/DiscoveryServices.h"
#include "engine/records/BookRecord.h"
#include "platform/foundation/dispatch.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "ui/bases/CellClasses.h"
#include "ui/widgets/BookCoverTransformer.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using fnd::Value;

namespace {

// Names the property that holds the awaited local file's path; it is empty when no local file is
// wanted.
const char *const kCoverKey = "lcCoverSource";

// Dereferenced without a check, so the services must be installed before the first cell is made.
AppConfig &app()
{
    return *discovery::DiscoveryServices::current().app;
}

// The picture file is read on the global queue; the view takes it only if it still waits
// for that file (a reused cell may have moved on).
void loadLocalCover(kit::ImageView *view, const QString &path)
{
    // Set before the read is queued, since the finished read compares its path with this value.
    // The guard is only copied on the global queue and tested back on the main one, where the view
    // lives.
    view->setProperty(kCoverKey, path);
    QPointer<kit::ImageView> guard(view);
    fnd::dispatch::global([guard, path] {
        QImage image(path);
        fnd::dispatch::main([guard, path, image] {
            if (guard && guard->property(kCoverKey).toString() == path) guard->setImage(image);
        });
    });
}

} // namespace

BookListCellBase::BookListCellBase(const QString &reuseIdentifier)
    : kit::TableViewCell(kit::CellStyle::Subtitle, reuseIdentifier)
{
    AppConfig &config = app();
    const QSizeF cover = config.bookListImgSize();
    m_coverView = new kit::ImageView(QRectF(QPointF(16, 12), cover), contentView());
    m_coverView->setBackgroundColor(config.bookCoverBgColor().current());
    // Text starts 15 points right of the cover: a cover 70 wide gives 16 + 70 + 15 = 101, and a
    // cell 320 wide then leaves 320 - 101 - 15 = 204 for the text.
    const double x = std::floor(m_coverView->frame().right() + 15);
    const double width = std::floor(bounds().width() - x - 15);
    m_titleLb = new kit::Label(QRectF(x, 15, width, 21), contentView());
    m_titleLb->setAutoresizingMask(kit::FlexibleWidth);
    m_titleLb->setFont(kit::systemFont(17));
    m_titleLb->setTextColor(config.bookShelfTitleColor().current());
    m_detailLb = new kit::Label(QRectF(x, 50, width, 60), contentView());
    m_detailLb->setAutoresizingMask(kit::FlexibleWidth);
    m_detailLb->setFont(kit::systemFont(14));
    m_detailLb->setTextColor(config.bookShelfDesColor().current());
    m_detailLb->setNumberOfLines(3);
    m_detailLb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Refits both labels to the content view, which can be narrower than the cell bounds the
// constructor measured. Only the width changes, and it stops at 0 when the content is narrower
// than the text's left edge plus the margin.
void BookListCellBase::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double x = m_titleLb->frame().x();
    const double width = std::max(0.0, std::floor(contentView()->bounds().width() - x - 15));
    m_titleLb->setFrame(QRectF(x, m_titleLb->frame().y(), width, m_titleLb->frame().height()));
    m_detailLb->setFrame(QRectF(x, m_detailLb->frame().y(), width, m_detailLb->frame().height()));
}

// The latest chapter comes from the row itself when it has one, otherwise from the book's current
// source entry.
void BookListCellBase::reset(const Value &row, const QString &sourceName)
{
    QString last;
    if (row["lastChapterTitle"].isNonEmptyText())
        last = row["lastChapterTitle"].text();
    else if (BookRecord{row}.hasSources())
        last = BookRecord{row}.currentEntry()["lastChapterTitle"].toString();
    QString info = app().formatBookMoreInfo(row, true);
    QString desc = row["desc"].isText() ? row["desc"].text() : QString();
    // The latest chapter fills whichever part is missing, the description before the facts. When
    // both are present it is added only on a pad, as a line under the facts; elsewhere it is left
    // out, which keeps more of the three lines for the description.
    if (!last.isEmpty()) {
        if (desc.isEmpty())
            desc = last;
        else if (info.isEmpty())
            info = last;
        else if (kit::DeviceProfile::current().isPad())
            info += QLatin1Char('\n') + last;
    }
    m_titleLb->setText(row["bookName"].toString());
    m_detailLb->setText(info + QLatin1Char('\n') + desc);
    resetBookCover(m_coverView, row, sourceName);
}

void BookListCellBase::resetBookCover(kit::ImageView *view, const Value &book,
                                      const QString &sourceName)
{
    // The tag lets a reused view find the label made for an earlier book, so a view gets at most
    // one; it is hidden, not deleted, when a cover exists.
    auto *placeholder = static_cast<kit::Label *>(view->viewWithTag(101));
    const Value cover = book["cover"];
    const bool hasCover = !cover.isNothing();
    if (!hasCover && !placeholder) {
        placeholder = new kit::Label(view->bounds(), view);
        placeholder->setTag(101);
        placeholder->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setFont(kit::systemFont(30));
        placeholder->setTextColor(QColor(203, 203, 203));
    }
    QString url;
    QString localFile;
    if (hasCover) {
        if (placeholder) placeholder->setHidden(true);
        const QString text = cover.toString();
        // A cover text that is neither a web address nor "localCover" leaves both targets empty:
        // the view ends up without a picture and the placeholder stays hidden.
        if (text.startsWith(QLatin1String("http"))) {
            url = text;
        } else if (text == QLatin1String("localCover")) {
            const Value dir = app().getBookDir(book);
            if (dir.isText()) localFile = dir.text() + QStringLiteral("/localCover");
        }
    } else {
        const QString name = book["bookName"].toString();
        // Takes one character, which may be two UTF-16 units: "三体" gives "三", while a name
        // starting with an emoji outside the basic plane keeps both halves of its pair. Names
        // under two units are used whole.
        placeholder->setText(name.size() < 2 ? name
                                             : name.left(name.at(0).isHighSurrogate() ? 2 : 1));
        placeholder->setHidden(false);
    }
    // This order matters: setCoverUrl empties the awaited path, so run after loadLocalCover it
    // would make the view refuse the local picture.
    setCoverUrl(view, url, sourceName);
    if (!localFile.isEmpty()) loadLocalCover(view, localFile);
}

void BookListCellBase::setCoverUrl(kit::ImageView *view, const Value &cover,
                                   const QString &sourceName)
{
    // Emptying the path turns away a local read still under way, the cancel drops a pending
    // network load, and the null image removes the previous book's cover. This happens even when
    // no new address follows.
    view->setProperty(kCoverKey, QString());
    image::cancelImageLoad(view);
    view->setImage(QImage());
    // Only network addresses: a site's reply never makes the view read a local file.
    const QString url = cover.isText() ? cover.text() : QString();
    if (!url.startsWith(QLatin1String("http"))) return;
    image::ViewLoad load;
    load.context = BookCoverTransformer::webImageContext();
    image::setImageWithURL(view, url, sourceName, load);
}

// Ties the class name to a factory, so a table can be given this cell by its name; the reuse
// identifier is passed through to the new cell.
void BookListCellBase::registerCellClass()
{
    ui::registerTableCellClass(QStringLiteral("BookListCellBase"),
                               [](const QString &id) { return new BookListCellBase(id); });
}
