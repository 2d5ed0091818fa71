/*
 * Builds one shelf row for a book: cover, title, two text lines, a source type badge and, at the
 * right edge, an update badge or a spinner. The constructor makes the views that a row needs from
 * the start, while the badges and the spinner are made on first use, so their pointers stay null
 * until then. reset() sets the texts and what is shown or hidden, then asks for layout.
 * layoutSubviews() places the views that exist and reads that shown state to decide how wide the
 * title may be.
 */
#include "shelf/cells/BookShelfCells.h"

#include "core/constants/AppConfig.h"
#include "core/device/DynamicColor.h"
#include "core/device/LCDeviceInfoManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/records/BookRecord.h"
#include "engine/records/ReadingRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/application/device_profile.h"
#include "shelf/cells/ShelfCover.h"
#include "shelf/ShelfServices.h"
#include "storage/shelf/BookKeys.h"
#include "ui/bases/UiServices.h"

namespace shelf {

namespace {
} // namespace

fnd::Dict currentSourceEntry(const fnd::Dict &fatBook)
{
    return BookRecord{fatBook}.currentEntry();
}

// An empty result means "no badge", and reset() hides the label on it. One author value is exempt
// before the source is even looked up, and sources of type "text" get no badge, so the badge marks
// the remaining types.
QString sourceTypeBadge(const fnd::Dict &fatBook)
{
    const ShelfServices &s = ShelfServices::current();
    if (fatBook.value(QStringLiteral("author")).toString() == QLatin1String("Miravo")) return {};
    const QString source = BookRecord{fatBook}.useSName();
    if (s.store->sourceTypeBySourceName(source) == QLatin1String("text")) return {};
    return s.store->sourceTypeTitleBySourceName(source);
}

// Cover placeholder look shared by the row and the grid item.
void styleCover(kit::ImageView *img, kit::Label *letter, double radius)
{
    const AppConfig *app = ShelfServices::current().app;
    img->setBackgroundColor(app ? app->bookCoverBgColor().current() : QColor(230, 230, 230));
    img->setCornerRadius(radius);
    // An aspect-filled image can be larger than the view, so without clipping it would spill over
    // the edges and the rounded corners.
    img->setClipsToBounds(true);
    img->setContentMode(kit::ContentMode::ScaleAspectFill);
    // One device pixel, given in points: at a scale of 3 the border is 1/3 point wide.
    img->setBorder(1.0 / kit::DeviceProfile::current().scale, QColor::fromRgbF(0.5, 0.5, 0.5, 0.2));
    letter->setFont(kit::systemFont(30));
    letter->setTextColor(QColor(150, 150, 156));
    letter->setAlignment(Qt::AlignCenter);
}

kit::Label *makeBadge(kit::View *parent, const QColor &bg, double points, double radius)
{
    auto *badge = new kit::Label(parent);
    badge->setBackgroundColor(bg);
    badge->setTextColor(Qt::white);
    badge->setFont(kit::systemFont(points));
    badge->setAlignment(Qt::AlignCenter);
    badge->setCornerRadius(radius);
    badge->setClipsToBounds(true);
    return badge;
}

} // namespace shelf

namespace {

QColor titleColor()
{
    const AppConfig *app = ShelfServices::current().app;
    return app ? app->bookShelfTitleColor().current() : QColor(19, 22, 26);
}

QColor desColor()
{
    const AppConfig *app = ShelfServices::current().app;
    return app ? app->bookShelfDesColor().current() : QColor(128, 128, 128);
}

} // namespace

BookShelfListCell::BookShelfListCell(const QString &reuseIdentifier)
    : kit::TableViewCell(kit::CellStyle::Subtitle, reuseIdentifier)
{
    showsSeparator = false;
    m_imgView = new kit::ImageView(contentView());
    // The letter is a child of the cover, so it moves with it, and layoutSubviews() gives it the
    // cover's bounds, not its frame.
    m_letter = new kit::Label(m_imgView);
    shelf::styleCover(m_imgView, m_letter, 10);
    m_titleLb = new kit::Label(contentView());
    m_titleLb->setFont(kit::systemFont(17));
    m_titleLb->setTextColor(titleColor());
    m_secondLb = new kit::Label(contentView());
    m_thirdLb = new kit::Label(contentView());
    for (kit::Label *l : {m_secondLb, m_thirdLb}) {
        l->setFont(kit::systemFont(14));
        l->setTextColor(desColor());
    }
}

QString BookShelfListCell::dot()
{
    return ui::UiServices::current().device->isPad() ? QStringLiteral(" • ") : QStringLiteral("•");
}

// Returns a null string when the book has no reading record. reset() tests isNull() to choose
// which lines to show, so this case must not become a text.
QString BookShelfListCell::getReadRecordStr(const fnd::Dict &fatBook)
{
    const ReadingRecord record{BookRecord{fatBook}.readingRecord()};
    if (!record.exists()) return {};
    const QString cpTitle = record.cpTitle();
    if (!BookRecord{fatBook}.useSName().isEmpty()) {
        const fnd::Dict entry = shelf::currentSourceEntry(fatBook);
        // The chapter index counts from 0: with 10 chapters and the reader at index 6, 10 - 6 - 1
        // = 3 are unread, and at index 9 none. A negative result, from a record beyond the known
        // count, falls through to the chapter title below.
        const qint64 unread = entry.value(bookkey::kCpCount).toInt() - record.cpIndex() - 1;
        if (unread >= 1) return QStringLiteral("%1章未读").arg(unread);
        // A count of 0 is not enough to call the book finished: the newest title must also equal
        // the recorded one. Otherwise the row names the chapter last read.
        if (unread == 0 && entry.value(QStringLiteral("lastChapterTitle")).toString() == cpTitle)
            return QStringLiteral("已读完");
    }
    return QStringLiteral("读") + dot() + cpTitle;
}

kit::Label *BookShelfListCell::typeLb()
{
    if (!m_typeLb) m_typeLb = shelf::makeBadge(contentView(), QColor(93, 163, 235), 10, 0);
    return m_typeLb;
}

// Creates the badge on first call. Code that only hides it tests m_updatedLb instead, so a row
// without updates never builds the label.
kit::Label *BookShelfListCell::updatedLb()
{
    if (!m_updatedLb) {
        m_updatedLb = shelf::makeBadge(contentView(), QColor(255, 88, 89), 10, 2);
        m_updatedLb->setText(QStringLiteral("更新"));
    }
    return m_updatedLb;
}

kit::ActivityIndicator *BookShelfListCell::updatingView()
{
    if (!m_updatingView)
        m_updatingView = new kit::ActivityIndicator(kit::ActivityIndicator::Gray, contentView());
    return m_updatingView;
}

// A reused cell still carries the previous book's state, so each branch below also hides, stops or
// overwrites what the other branch may have left behind.
void BookShelfListCell::reset(const fnd::Dict &fatBook, bool updating, double lastTimeStamp)
{
    m_titleLb->setText(fatBook.value(QStringLiteral("bookName")).toString());
    const QString record = getReadRecordStr(fatBook);
    QString chapterLine;
    const fnd::Dict entry = shelf::currentSourceEntry(fatBook);
    const fnd::Value lastTitle = entry.value(QStringLiteral("lastChapterTitle"));
    if (!lastTitle.isNothing()) {
        const fnd::Value updateTime = entry.value(QStringLiteral("updateTime"));
        // The age is the difference of two timestamps: 1000 passed in and an update time of 400
        // give 600 to format. A chapter without an update time is marked as new instead.
        const QString age = updateTime.isNothing()
                                ? QStringLiteral("新")
                                : LCCommonTool::sharedInstance().getLCFormatTimeStringV1(
                                      lastTimeStamp - updateTime.toDouble());
        chapterLine = age + dot() + lastTitle.toString();
    }
    // With both texts present the author is not shown. With one of them it takes the third line
    // and the author the second; with neither, the third line is set to a null string, which
    // clears the old text.
    if (!record.isNull() && !chapterLine.isNull()) {
        m_secondLb->setText(record);
        m_thirdLb->setText(chapterLine);
    } else {
        m_thirdLb->setText(!record.isNull() ? record : chapterLine);
        m_secondLb->setText(fatBook.value(QStringLiteral("author")).toString());
    }

    if (updating) {
        // updatingView() creates the spinner if needed, so m_updatingView is valid after it. A
        // spinner already running is left alone.
        if (!updatingView()->isAnimating()) m_updatingView->startAnimating();
        if (m_updatedLb) m_updatedLb->setHidden(true);
    } else {
        if (m_updatingView && m_updatingView->isAnimating()) m_updatingView->stopAnimating();
        if (BookRecord{fatBook}.hasNewChapters())
            updatedLb()->setHidden(false);
        else if (m_updatedLb)
            m_updatedLb->setHidden(true);
    }

    const QString badge = shelf::sourceTypeBadge(fatBook);
    if (badge.isEmpty()) {
        if (m_typeLb) m_typeLb->setHidden(true);
    } else {
        typeLb()->setText(badge);
        m_typeLb->setHidden(false);
    }
    shelf::resetBookCover(m_imgView, m_letter, fatBook);
    // Needed even when the row keeps its size, because showing or hiding the badge or spinner
    // changes the title's width.
    setNeedsLayout();
}

void BookShelfListCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    // The row's actions (置顶, 删除) slide the content left by their width: the cover and the
    // name keep to what still shows of it, so the row names the book its actions are for.
    const double left = swipeOffset();
    const AppConfig *app = ShelfServices::current().app;
    const QSizeF cover = app ? app->bookShelfImgSize() : QSizeF(60, 84);
    m_imgView->setFrame(QRectF(QPointF(left + 16, 12), cover));
    m_letter->setFrame(m_imgView->bounds());
    const double x = m_imgView->frame().right() + 15;
    // Example without a swipe, for a row 375 wide and a cover 60 wide: x = 16 + 60 + 15 = 91 and
    // the text is 375 - 91 - 15 = 269 wide. With a badge the title gets 235 and ends at 326, while
    // the 28 wide badge centred at 345 starts at 331.
    const double textWidth = std::max(0.0, width - x - 15);
    const bool badgeShown = (m_updatedLb && !m_updatedLb->hidden()) ||
                            (m_updatingView && m_updatingView->isAnimating());
    // The name leaves room for the badge or the spinner at the right edge.
    m_titleLb->setFrame(QRectF(x, 15, badgeShown ? textWidth - 34 : textWidth, 23));
    m_secondLb->setFrame(QRectF(x, 56, textWidth, 18));
    m_thirdLb->setFrame(QRectF(x, 56 + 18 + 4, textWidth, 18));
    const QPointF badgeCentre(width - 30, m_titleLb->frame().center().y());
    if (m_updatedLb) {
        m_updatedLb->setSize(QSizeF(28, 14));
        m_updatedLb->setCenter(badgeCentre);
    }
    if (m_updatingView) {
        m_updatingView->setSize(QSizeF(20, 20));
        m_updatingView->setCenter(badgeCentre);
    }
    if (m_typeLb) {
        const QRectF c = m_imgView->frame();
        // The label belongs to the content view, so it is placed from the cover's frame: flush
        // with the right edge and 6 above the bottom. A cover from y = 12 to 96 puts its top at 96
        // - 6 - 14 = 76.
        m_typeLb->setFrame(QRectF(c.right() - 28, c.bottom() - 6 - 14, 28, 14));
    }
}
