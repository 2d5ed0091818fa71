/*
 * Shows one found book as a table row. The constructor creates the views once, reset() fills them
 * from a book record and layoutSubviews() places them. A row can be filled again for another book,
 * so reset() has to overwrite every view it shows.
 */
#include "discovery/search/SearchBookCell.h"

#include "core/device/LCDeviceInfoManager.h"
#include "discovery/DiscoveryServices.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "engine/records/BookRecord.h"
#include "platform/image/image_view_loading.h"
#include "platform/kit/controls/controls.h"

SearchBookCell::SearchBookCell()
    : kit::TableViewCell(kit::CellStyle::Default, QStringLiteral("cellId"))
{
    m_cover = new kit::ImageView(contentView());
    m_cover->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_cover->setClipsToBounds(true);
    m_cover->setBackgroundColor(LCDeviceInfoManager::colorWithWhite(235).current());
    m_name = new kit::Label(contentView());
    QFont bold;
    bold.setPointSizeF(16);
    bold.setBold(true);
    m_name->setFont(bold);
    m_name->setTextColor(LCDeviceInfoManager::colorWithWhite(30).current());
    QFont small;
    small.setPointSizeF(13);
    m_author = new kit::Label(contentView());
    m_latest = new kit::Label(contentView());
    m_sources = new kit::Label(contentView());
    for (kit::Label *label : {m_author, m_latest, m_sources}) {
        label->setFont(small);
        label->setTextColor(LCDeviceInfoManager::colorWithWhite(110).current());
    }
}

void SearchBookCell::reset(const fnd::Dict &book)
{
    m_name->setText(book.value(QStringLiteral("bookName")).toString());
    m_author->setText(
        QStringLiteral("作者：%1").arg(book.value(QStringLiteral("author")).toString()));
    const fnd::Dict sources = BookRecord{book}.sources();
    // The latest chapter is taken from the source the book is currently read on; without a title
    // there the label stays blank.
    const fnd::Value inUse = sources.value(BookRecord{book}.useSName());
    const QString latest = inUse["lastChapterTitle"].toString();
    m_latest->setText(latest.isEmpty() ? QString() : QStringLiteral("最新：%1").arg(latest));
    // A site switched off in the store is not one to read the book on: a shelf record that
    // learnt of it before is not counted on it.
    BookSourceModelManager *store = discovery::DiscoveryServices::current().store;
    // Each name adds 0 or 1: two enabled sites, one local source and one switched-off site give 3.
    qsizetype usable = 0;
    for (const QString &name : sources.keys())
        usable +=
            booksource::isLocalSourceName(name) || booksource::isEnabled(store->modelByName(name));
    m_sources->setText(QStringLiteral("%1个站点").arg(usable));
    // The old picture goes first, so the previous book's cover is not shown while the new one
    // loads.
    m_cover->setImage(QImage());
    const QString cover = book.value(QStringLiteral("cover")).toString();
    // Without a cover the pending load is cancelled, or the previous book's picture could still
    // arrive in this row.
    if (!cover.isEmpty())
        image::setImageWithURL(m_cover, cover, BookRecord{book}.coverSName());
    else
        image::cancelImageLoad(m_cover);
}

void SearchBookCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const QRectF b = contentView()->bounds();
    // The cover keeps 12 above and below and a 3:4 shape. A row 120 high and 375 wide gives a
    // cover of 72 by 96, texts starting at x 99 and 261 left for their width.
    const double coverH = b.height() - 24;
    m_cover->setFrame(QRectF(15, 12, coverH * 0.75, coverH));
    const double x = m_cover->frame().right() + 12;
    const double w = b.width() - x - 15;
    m_name->setFrame(QRectF(x, 14, w, 22));
    m_author->setFrame(QRectF(x, 42, w, 18));
    m_latest->setFrame(QRectF(x, 64, w, 18));
    m_sources->setFrame(QRectF(x, 86, w, 18));
}
